#!/usr/bin/env bash
# Installs what is missing, builds Quintavel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINTAVEL_WERROR=OFF
cmake --build build-release --target quintavel quintavel_quickstart -j"$(nproc)"
source scripts/sound-server.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen: run on a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" build-release/quintavel "$@"
fi
exec build-release/quintavel "$@"
