#!/usr/bin/env bash
# Builds the core and io layers with ThreadSanitizer and runs every subsystem's unit tests, the
# device tests on a sound server included: the program's own audio callbacks and the sound
# server's watch are checked. The server's client libraries are not suppressed: only the memory
# copies they make themselves are left out (ignore_noninstrumented_modules below); tests/tsan.supp
# names only the synthesiser's OpenMP runtime.
# Qt is not built with the sanitizer, so the window tests stay out; so do the tests that talk
# to the MIDI servers and the JACK audio test (threads that libjack starts and ends trip the
# sanitizer's ignores of uninstrumented code).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
targets=(platform_tests sequencer_tests midi_tests audio_tests soundserver_tests soundfile_tests record_tests lyrics_tests effects_tests song_tests app_tests edit_tests
  project_tests generate_tests grid_tests export_tests sync_tests)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUINTAVEL_LLD=ON -DQUINTAVEL_TSAN=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target "${targets[@]}"
# The device tests play through a PulseAudio null sink.
source scripts/sound-server.sh
trap stop_own_sound_server EXIT
# Copies made inside libraries that are not instrumented (the sound server's clients) are not
# checked; the program's own accesses all are (see tests/tsan.supp).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp"
export OMP_NUM_THREADS=1  # no OpenMP pool in the synthesiser: uninstrumented threads only hide races
# SessionEnd, ServerStart and JackProgram start the real program, which is Qt through and
# through, and QuickStartGuide reads the guide it lays out: neither is built here, only the core
# and io layers the others need. JackMidiFault talks to jackd as JackMidi does. The export's
# command line cases run the program too (the LV2 effect's against lv2apply among them); its thread,
# its Cancel, its effect and its synthesiser's parts on several threads (ExportJobs) are checked here.
# The sync's JACK and Link cases talk to jackd as JackMidi does; its clock ring and hub are checked.
export GTEST_FILTER="-SessionEnd.*:ServerStart*:ExportCommand.*:ExportAudioCommand.*:Lv2Export.*:JackProgram.*:QuickStartGuide.*:JackMidi.*:JackMidiFault.*:JackAudio.*:MidiInput.*:MidiOutputs.*:MidiLogDeathTest.*:ClockInJack.*:ClockOutJack.*:JackTransport.*:JackLeaderStop.*:LinkSession.*"
cd build-tsan
regex="^($(IFS='|'; echo "${targets[*]}"))\$"
ctest -R "$regex" --output-on-failure -j"$jobs"
