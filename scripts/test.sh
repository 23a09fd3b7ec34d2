#!/usr/bin/env bash
# Installs what is missing, builds Quintavel with AddressSanitizer and runs every test; then
# fuzzes the file readers (scripts/fuzz.sh) and runs the threaded core under ThreadSanitizer
# (scripts/tsan.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINTAVEL_ASAN=ON -DQUINTAVEL_BENCH=ON
cmake --build build-test -j"$(nproc)"
source scripts/sound-server.sh
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-test && ctest --output-on-failure -j"$(nproc)")
bash scripts/fuzz.sh
bash scripts/tsan.sh
