#!/usr/bin/env bash
# Sets up, builds and runs every test: clang-tidy over src/, the unit and
# end-to-end tests in a normal build, the browser tests against that build,
# the unit and end-to-end tests again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests that start threads (the service,
# the watcher, the build) in a build with ThreadSanitizer, and the fuzz
# targets of fuzz/ on their corpus and for a short while each. The Debian
# package is made from the normal build, checked with lintian and installed
# into a throwaway root (tests/package/install_test.sh).
# The three builds treat compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh tests

scripts/build.sh build -DVANTOREL_WERROR=ON
scripts/tidy.sh build
(cd build && ctest --output-on-failure -j "$(nproc)")
scripts/browser-test.sh
# The Debian package, made from this build: lintian, and the installed program run by a user.
tests/package/install_test.sh build

scripts/build.sh build-asan -DVANTOREL_WERROR=ON -DVANTOREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# The jobs test compares whole builds at several job counts: its time goes to ffmpeg, which is
# not instrumented, and the normal and ThreadSanitizer runs cover it.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)" \
  -E '^JobsTest\.AnyNumberOfJobsGivesWhatOneJobGives$')

# ThreadSanitizer: every report of the program or of a test binary lands in
# its own file; any report fails the run.
scripts/build.sh build-tsan -DVANTOREL_WERROR=ON -DVANTOREL_TSAN=ON
tsan_reports="$(mktemp -d)"
tsan_suppressions="$PWD/tests/tsan-suppressions.txt"
(cd build-tsan && TSAN_OPTIONS="log_path=$tsan_reports/report second_deadlock_stack=1 suppressions=$tsan_suppressions" \
  ctest --output-on-failure -j "$(nproc)" -R "$(cat ../tests/threaded-tests.txt | paste -sd '|')")
if compgen -G "$tsan_reports/report*" >/dev/null; then
  cat "$tsan_reports"/report*
  echo "ThreadSanitizer reported data races" >&2
  exit 1
fi
rm -rf "$tsan_reports"

# libFuzzer: the committed corpus replayed, then 10 seconds of each target.
scripts/fuzz.sh --replay
