#!/usr/bin/env bash
# The window tests on a real X server (with and without a window manager), once more on an
# optimised build without sanitizers: what a window does races with the window manager, and a
# build several times faster than the sanitizer build shows what that one hides (and the other
# way round). Only the targets these tests need are built.
# Usage: windows-release.sh build | run
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "${1:-}" in
  build)
    # GCC 12 reports false string overflows in the optimised window files with the compiled
    # headers (its bug 105651, as with -Wrestrict in CMakeLists.txt): this build compiles them one by one.
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINTAVEL_LLD=ON -DQUINTAVEL_PCH=OFF -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build build-rel -j"$jobs" --target app_screen_fit_uitest effects_window_xcb effects_system_plugins
    ;;
  run)
    source scripts/sound-server.sh
    trap stop_own_sound_server EXIT
    cd build-rel
    ctest -L x11 --output-on-failure -j"$jobs"
    ;;
  *)
    echo "usage: $0 build | run" >&2
    exit 2
    ;;
esac
