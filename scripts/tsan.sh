#!/usr/bin/env bash
# Builds the core and io layers with ThreadSanitizer and runs every subsystem's unit tests that
# use fakes. Qt is not built with the sanitizer, so the window tests stay out; so do the tests
# that talk to real sound and MIDI servers, whose libraries are not instrumented either.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
targets=(sequencer_tests midi_tests audio_tests record_tests lyrics_tests effects_tests song_tests app_tests edit_tests
  project_tests generate_tests grid_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUINTAVEL_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
export OMP_NUM_THREADS=1  # no OpenMP pool in the synthesiser: uninstrumented threads only hide races
# SessionEnd starts the real program, which is Qt through and through.
export GTEST_FILTER="-SessionEnd.*:JackMidi.*:AudioDevices.*:AudioEngine.*:Track0Device.*:RecorderDevice.*:MidiInput.*:MidiOutputs.*:MidiLogDeathTest.*"
cd build-tsan
regex="^($(IFS='|'; echo "${targets[*]}"))\$"
ctest -R "$regex" --output-on-failure -j"$jobs"
