#!/usr/bin/env bash
# Installs what is missing, builds Quintavel with AddressSanitizer and runs every test; then
# fuzzes the file readers (scripts/fuzz.sh), runs the X window tests on an optimised build
# (scripts/windows-release.sh) and the threaded core under ThreadSanitizer (scripts/tsan.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
# Line tables are all a sanitizer's report needs: full debug information doubles the objects and
# the links of some sixty test programs.
# The libraries compile in batches (CMAKE_UNITY_BUILD): less than half the time on two processors.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUINTAVEL_LLD=ON -DQUINTAVEL_ASAN=ON -DQUINTAVEL_BENCH=ON \
  -DCMAKE_UNITY_BUILD=ON
cmake --build build-test -j"$(nproc)"
# The optimised build of the X window tests goes on beside the tests below, at a lower priority,
# so that it adds little to the whole run; its tests run once the fuzzing is done.
mkdir -p build-rel
setsid nice -n 10 bash scripts/windows-release.sh build >build-rel/windows-build.log 2>&1 &
release_build=$!
trap 'kill -- -"$release_build" 2>/dev/null || true' EXIT
source scripts/sound-server.sh
trap 'kill -- -"$release_build" 2>/dev/null || true; stop_own_sound_server' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-test && ctest --output-on-failure -j"$(nproc)" -LE timing)
if ! wait "$release_build"; then
  cat build-rel/windows-build.log
  exit 1
fi
# The tests timed against the sound run last and alone, the optimised build beside them over:
# on a machine of two processors that build took the share of the sound server they measure.
(cd build-test && ctest --output-on-failure -L timing)
bash scripts/fuzz.sh
bash scripts/windows-release.sh run
bash scripts/tsan.sh
