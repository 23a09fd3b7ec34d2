#!/usr/bin/env bash
# Installs what Quintavel needs (Debian 12), in one of two sets:
#   install-deps.sh run    what building and running the program needs (scripts/run.sh)
#   install-deps.sh test   that and what its tests, benchmarks and fuzzing need (scripts/test.sh;
#                          the default)
#   install-deps.sh package   what building and checking the Debian package needs (scripts/package.sh,
#                          scripts/package-check.sh)
# Neither replaces the desktop's sound server. The run set installs no sound server at all. The
# test set's servers (PulseAudio null sinks, jackd on its dummy driver) are the tests' own; on a
# machine where PipeWire's PulseAudio server is installed they use that one, and PulseAudio
# (which would remove pipewire-alsa and run beside PipeWire) is not installed.
set -euo pipefail
set_name="${1:-test}"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-pdf-dev libgl-dev
  libfluidsynth-dev timgm6mb-soundfont
  # JACK 2's development package in the same install as RtMidi and cubeb: they would otherwise
  # pull in JACK 1's, which jackd2 (the tests' JACK server) removes together with them.
  librtmidi-dev libcubeb-dev libjack-jackd2-dev
  # The sound server's client library: the watch for a server that goes away and comes back.
  libpulse-dev
  libsndfile1-dev libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # OSC for the session manager's protocol (NSM).
  liblo-dev
  # The X display tried before the window is made.
  libxcb1-dev
  # LV2 effects: discovery, instances and state.
  liblilv-dev lv2-dev
  # Tempo sync with Ableton Link (a header library over asio).
  ableton-link-dev libasio-dev
  # The lyrics' calligraphic face.
  fonts-urw-base35
)
case "$set_name" in
  run)
    # No screen: scripts/run.sh runs the program on a virtual one.
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then packages+=(xvfb xauth); fi
    packages+=(liblo7)
    ;;
  test)
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      # Independent readers of the exported MIDI and karaoke files.
      midicsv python3-mido
      # The JACK tests' own server and tools; pactl and parec for the null sinks and recordings.
      jackd2 pulseaudio-utils
      xvfb xauth poppler-utils openbox
      # The walk of the real window over AT-SPI (tests/a11y/atspi-walk.py).
      python3-pyatspi at-spi2-core dbus-daemon
      # The ffmpeg command: the long-file benchmark encodes its MP3 with it and decodes beside it.
      ffmpeg
      # FluidSynth's own file renderer (fluidsynth -F), beside the export's speed by cores.
      fluidsynth
      lsp-plugins-vst zam-plugins dpf-plugins-vst libxcb-xtest0-dev
      # The LV2 host's reference (lv2apply) and the plug-ins it is compared on.
      lilv-utils swh-lv2 mda-lv2
      # Ableton Link's reference peer (LinkHut); ip for the Link tests' own network namespace.
      ableton-link-utils iproute2
      # An LV2 effect with its own X11 editor (x42-eq) for the LV2 editor test.
      x42-plugins
      # libFuzzer and its runtime for the fuzz targets (scripts/fuzz.sh).
      clang libclang-rt-14-dev
      # The test builds' linker.
      lld
      # The desktop's files checked by their own tools, an install's MIME type and default program
      # (xdg-mime asks gio), and the manual page.
      desktop-file-utils appstream shared-mime-info xdg-utils libglib2.0-bin file man-db groff
    )
    installed pipewire-pulse || packages+=(pulseaudio)
    ;;
  package)
    # dpkg-shlibdeps names the linked libraries' packages; lintian checks the package.
    packages+=(liblo7 dpkg-dev lintian)
    ;;
  *)
    echo "usage: $0 [run|test|package]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
