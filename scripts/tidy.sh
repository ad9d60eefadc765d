#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the sources of src/,
# using the compile commands of a configured build folder (default: build).
# Any finding fails the run.
# Usage: scripts/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
if [ ! -f "$dir/compile_commands.json" ]; then
  echo "No $dir/compile_commands.json: configure the build first (scripts/build.sh $dir)" >&2
  exit 1
fi
run-clang-tidy -quiet -p "$dir" -j 2 "$PWD/src/.*\.cpp\$"
