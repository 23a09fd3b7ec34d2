#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (QUINTAVEL_FUZZ_SECONDS,
# 30 by default; the audio decoder target 20). A crash or a hang fails, and its input is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUINTAVEL_ASAN=ON -DQUINTAVEL_LLD=ON -DQUINTAVEL_WERROR=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DQUINTAVEL_FUZZ_SECONDS="${QUINTAVEL_FUZZ_SECONDS:-30}" -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target project_loader_fuzz prop_file_fuzz track_import_fuzz lyrics_timing_fuzz lyrics_text_fuzz \
  audio_stream_fuzz
# Leaks inside system libraries (libvorbis among them) are not ours: the same suppressions as the tests.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd build-fuzz
ctest -L fuzz --output-on-failure -j"$jobs"
