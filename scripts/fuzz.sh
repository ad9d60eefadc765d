#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz and runs
# each of them on its seed corpus (fuzz/corpus/<target>).
#
# Usage: scripts/fuzz.sh [seconds]       every target for `seconds` (default
#                                        300); new inputs are kept in
#                                        build-fuzz/corpus/<target>, outside git
#        scripts/fuzz.sh --replay        the committed corpus, then 10 seconds
#                                        of each target (the test command's run)
#        scripts/fuzz.sh ... target...   only the named targets (e.g. json)
#
# An input that crashes, hangs (over 10 s) or uses too much memory (a single
# allocation over 512 MB, or 2 GB in all) stops its target and is written to
# build-fuzz/findings/<target>-...; once fixed, copy it into
# fuzz/corpus/<target>/ under a name that says what the fault was.
set -euo pipefail
cd "$(dirname "$0")/.."

replay=0
seconds=300
targets=()
for arg in "$@"; do
  case "$arg" in
    --replay) replay=1; seconds=10 ;;
    ''|*[!0-9]*) targets+=("$arg") ;;
    *) seconds="$arg" ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=(json buildlog imagesize videolocation location pathtext wholeoutput)
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null

mkdir -p build-fuzz/findings build-fuzz/logs
failed=()
for t in "${targets[@]}"; do
  if [ "$replay" -eq 1 ]; then
    # New inputs of a short run are of no further use.
    scratch="$(mktemp -d)"
  else
    scratch="build-fuzz/corpus/$t"
    mkdir -p "$scratch"
  fi
  log="build-fuzz/logs/$t.log"
  # The first folder receives new inputs; the committed corpus is only read.
  if "build-fuzz/${t}_fuzz" "$scratch" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -artifact_prefix="build-fuzz/findings/$t-" -print_final_stats=1 >"$log" 2>&1; then
    echo "fuzz $t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in ${seconds}s, nothing found"
  else
    failed+=("$t")
    tail -n 60 "$log"
    echo "fuzz $t: FAILED (log: $log, input: build-fuzz/findings/$t-*)" >&2
  fi
  if [ "$replay" -eq 1 ]; then
    rm -rf "$scratch"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}" >&2
  exit 1
fi
