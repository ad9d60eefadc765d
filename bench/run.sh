#!/usr/bin/env bash
# Builds vantorel in release mode with the benchmarks and runs them all:
#   bash bench/run.sh [--reps N] [--slow-reps N] [--only S,L,photos,micro]
# ("--only XL" runs the 500,000-file archive alone: one to two hours)
# Prints a table of medians beside baselines and writes it to
# bench/results/latest.md. Takes about 10 to 15 minutes on 2 cores.
# Scratch data (archives, program copies) goes to build-bench/bench-work.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
# The benchmarks also need GNU time (peak memory), Google Benchmark and Python.
missing=()
for p in time libbenchmark-dev python3; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target vantorel vantorel_fake_ffmpeg vantorel_bench

python3 bench/bench.py --build build-bench --work build-bench/bench-work \
  --out bench/results/latest.md "$@"
