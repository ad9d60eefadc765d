#!/usr/bin/env bash
# Sets up, builds and starts vantorel from the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
exec build/vantorel "$@"
