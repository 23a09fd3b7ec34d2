#!/usr/bin/env bash
# Installs what building and running needs (no sound server: the desktop's plays), builds
# Quintavel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUINTAVEL_WERROR=OFF -DQUINTAVEL_TESTS=OFF
cmake --build build-release --target quintavel quintavel_quickstart -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No screen: run on a virtual one, and where no sound server runs, on a null sink when
  # PulseAudio is installed.
  source scripts/sound-server.sh
  trap stop_own_sound_server EXIT
  xvfb-run -a -s "-screen 0 1920x1080x24" build-release/quintavel "$@"
  exit
fi
exec build-release/quintavel "$@"
