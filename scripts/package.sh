#!/usr/bin/env bash
# Builds the Debian package of Quintavel in one step: a Release build with Debian's own build
# flags (hardening), installed under /usr and packed by CPack; dpkg-shlibdeps finds the packages
# of the linked libraries. Prints the package's path last.
#   scripts/package.sh [BUILD_DIR]      (default build-package)
# JOBS sets the build's parallel jobs (default: the processors, at most 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" package >&2
build=${1:-$root/build-package}
cpus=$(nproc)
jobs=${JOBS:-$((cpus < 6 ? cpus : 6))}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINTAVEL_WERROR=OFF \
  -DQUINTAVEL_TESTS=OFF -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
  >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
rm -f "$build"/quintavel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/quintavel_*.deb
