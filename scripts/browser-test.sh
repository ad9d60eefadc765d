#!/usr/bin/env bash
# Runs the browser tests: the real vantorel program (build/vantorel, or the
# one VANTOREL_BINARY names) in Debian's Chromium, driven by playwright-core.
# Needs Node.js 20 or later with npm, the Debian package chromium, and a
# built program. The exit status is the test result.
set -euo pipefail
cd "$(dirname "$0")/.."
export VANTOREL_BINARY="${VANTOREL_BINARY:-$PWD/build/vantorel}"
export VANTOREL_CHROMIUM="${VANTOREL_CHROMIUM:-/usr/bin/chromium}"
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "browser-test: $tool is missing" >&2; exit 1; }
done
if [ ! -x "$VANTOREL_CHROMIUM" ]; then
  echo "browser-test: no Chromium at $VANTOREL_CHROMIUM (Debian package chromium)" >&2
  exit 1
fi
if [ ! -x "$VANTOREL_BINARY" ]; then
  echo "browser-test: no program at $VANTOREL_BINARY; build it first (scripts/build.sh build)" >&2
  exit 1
fi
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
exec node --test tests/browser/
