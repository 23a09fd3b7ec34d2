#!/usr/bin/env bash
# Installs what building, running and testing Quintavel needs (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-pdf-dev libgl-dev
  libfluidsynth-dev timgm6mb-soundfont
  # jackd2 with libjack-jackd2-dev in the same install as RtMidi and cubeb: installed later,
  # jackd2 would remove them.
  librtmidi-dev libcubeb-dev jackd2 libjack-jackd2-dev
  # The sound server's client library: the watch for a server that goes away and comes back.
  libpulse-dev
  libsndfile1-dev libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils xvfb xauth poppler-utils openbox
  # The ffmpeg command: the long-file benchmark encodes its MP3 with it and decodes beside it.
  ffmpeg
  lsp-plugins-vst zam-plugins dpf-plugins-vst libxcb1-dev
  fonts-urw-base35
  # libFuzzer and its runtime for the fuzz targets (scripts/fuzz.sh).
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
