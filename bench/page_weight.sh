#!/usr/bin/env bash
# Runs the page-weight benchmark (bench/page_weight.mjs) with the modules of
# the browser tests, against build/vantorel or the program VANTOREL_BINARY
# names, in Debian's Chromium:
#   bash bench/page_weight.sh [--camera] [--out FILE] [--details all]
# Not part of the test command; the tutorial run takes about two minutes,
# the camera run (--camera) about five more the first time.
set -euo pipefail
cd "$(dirname "$0")/.."
export VANTOREL_BINARY="${VANTOREL_BINARY:-$PWD/build/vantorel}"
if [ ! -x "$VANTOREL_BINARY" ]; then
  echo "page-weight: no program at $VANTOREL_BINARY; build it first" >&2
  exit 1
fi
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
exec node bench/page_weight.mjs "$@"
