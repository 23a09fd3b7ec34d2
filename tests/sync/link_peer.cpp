// A Link peer of the tests' own, on Link's own clock (CLOCK_MONOTONIC_RAW on Linux): it answers
// one line for each command line on its input, times given and told on CLOCK_MONOTONIC.
//   peers | tempo | playing          the session as the peer sees it
//   settempo BPM | play | stop       the peer's changes (play as LinkHut starts: beat 0 at once,
//                                    moved to the next quantum when it has peers)
//   phase NS                         the peer's phase at that time in its quantum of 4 beats
//   quit
#include <ableton/Link.hpp>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr double kQuantum = 4;

std::int64_t ReadNs(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Link's time of a CLOCK_MONOTONIC time: the two clocks read back to back, the closest of a few
// readings, measured again for every question.
std::chrono::microseconds LinkTimeOf(std::int64_t monotonicNs) {
  std::int64_t best = -1, offset = 0;
  for (int i = 0; i < 5; ++i) {
    const std::int64_t before = ReadNs(CLOCK_MONOTONIC);
    const std::int64_t raw = ReadNs(CLOCK_MONOTONIC_RAW);
    const std::int64_t after = ReadNs(CLOCK_MONOTONIC);
    if (best < 0 || after - before < best) {
      best = after - before;
      offset = raw - (before + after) / 2;
    }
  }
  return std::chrono::microseconds((monotonicNs + offset) / 1000);
}

}  // namespace

int main() {
  ableton::Link link(120);
  link.enableStartStopSync(true);
  link.enable(true);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::ostringstream out;
    auto state = link.captureAppSessionState();
    const auto now = link.clock().micros();
    if (cmd == "peers") {
      out << link.numPeers();
    } else if (cmd == "tempo") {
      out.precision(12);
      out << state.tempo();
    } else if (cmd == "playing") {
      out << (state.isPlaying() ? 1 : 0);
    } else if (cmd == "settempo") {
      double bpm = 0;
      in >> bpm;
      state.setTempo(bpm, now);
      link.commitAppSessionState(state);
      out << "ok";
    } else if (cmd == "play" || cmd == "stop") {
      state.setIsPlayingAndRequestBeatAtTime(cmd == "play", now, 0, kQuantum);
      link.commitAppSessionState(state);
      out << "ok";
    } else if (cmd == "phase") {
      std::int64_t ns = 0;
      in >> ns;
      out.precision(12);
      out << state.phaseAtTime(LinkTimeOf(ns), kQuantum);
    } else if (cmd == "quit") {
      break;
    } else {
      out << "?";
    }
    std::cout << out.str() << std::endl;
  }
  return 0;
}
