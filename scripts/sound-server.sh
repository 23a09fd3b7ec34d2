#!/usr/bin/env bash
# Sourced: makes sure a PulseAudio server runs, so that the program and the tests find a real
# audio output and input device on a machine without a sound card. A server that answers already
# (PulseAudio, or PipeWire's PulseAudio server on a desktop) is used as it is; otherwise, where
# PulseAudio is installed, one of this session's own starts with a null sink. That one, and only
# that one, stop_own_sound_server ends (by its process id): the caller calls it on its way out.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/quintavel-runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
own_sound_server_pid=""
if command -v pulseaudio >/dev/null 2>&1 && ! pactl info >/dev/null 2>&1; then
  # Not daemonised, so that its process id is this shell's child's. Realtime where the machine
  # allows it, as a desktop's sound server runs.
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --realtime=yes --high-priority=yes \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=quintavel_null sink_properties=device.description=QuintavelNull" \
    </dev/null >/dev/null 2>&1 &
  own_sound_server_pid=$!
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink quintavel_null >/dev/null 2>&1 || true
  pactl set-default-source quintavel_null.monitor >/dev/null 2>&1 || true
fi

stop_own_sound_server() {
  if [ -n "${own_sound_server_pid:-}" ]; then
    kill "$own_sound_server_pid" 2>/dev/null || true
    wait "$own_sound_server_pid" 2>/dev/null || true
    own_sound_server_pid=""
  fi
}
