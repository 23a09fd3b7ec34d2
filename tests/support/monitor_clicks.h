#pragma once
// Clicks heard on a sink's monitor: a stretch of the monitor recorded with parec of the process's
// sound server, and where short bursts start in it, channel by channel. Two click trains of one
// period, one on both channels and one on the left only, tell how far apart two players are.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// Records seconds of a monitor (stereo, 16 bits, 44.1 kHz) on a thread of its own.
class MonitorStretch {
 public:
  static constexpr int kRate = 44100;
  MonitorStretch(const std::string& monitor, double seconds) : wanted_(static_cast<std::size_t>(seconds * kRate) * 2) {
    const std::string cmd = "timeout " + std::to_string(int(seconds) + 30) +
                            " parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 -d " + monitor +
                            " 2>/dev/null";
    pipe_ = ::popen(cmd.c_str(), "r");
    if (!pipe_) {
      done_ = true;
      return;
    }
    reader_ = std::thread([this] {
      short buf[4096];
      std::size_t n;
      while (samples_.size() < wanted_ && (n = std::fread(buf, sizeof(short), 4096, pipe_)) > 0)
        samples_.insert(samples_.end(), buf, buf + n);
      done_.store(true);
    });
  }
  ~MonitorStretch() { Finish(); }
  bool Done() const { return done_.load(); }
  const std::vector<short>& Finish() {
    if (reader_.joinable()) reader_.join();
    if (pipe_) ::pclose(pipe_);  // parec ends at its next write into the closed pipe
    pipe_ = nullptr;
    return samples_;
  }

 private:
  std::size_t wanted_;
  std::FILE* pipe_ = nullptr;
  std::thread reader_;
  std::atomic<bool> done_{false};
  std::vector<short> samples_;
};

// Frames of the stereo recording where a channel (0 left, 1 right) rises above level after at
// least quiet frames below it.
inline std::vector<long> Onsets(const std::vector<short>& stereo, int channel, double level = 0.03,
                                long quiet = 4410) {
  std::vector<long> at;
  long below = quiet;
  const long frames = static_cast<long>(stereo.size() / 2);
  for (long i = 0; i < frames; ++i) {
    if (std::fabs(stereo[2 * i + channel] / 32768.0) > level) {
      if (below >= quiet) at.push_back(i);
      below = 0;
    } else {
      ++below;
    }
  }
  return at;
}

// How far the left-only clicks come after the clicks on both channels, in frames modulo period
// (the median of the pairs); -1 when the recording holds no pair.
inline long ClickOffset(const std::vector<short>& stereo, long period) {
  const std::vector<long> both = Onsets(stereo, 1);
  std::vector<long> offsets;
  for (long left : Onsets(stereo, 0)) {
    bool shared = false;
    for (long b : both) shared = shared || std::labs(b - left) < 441;
    if (shared) continue;
    for (long b : both) offsets.push_back(((left - b) % period + period) % period);
  }
  if (offsets.empty()) return -1;
  std::sort(offsets.begin(), offsets.end());
  return offsets[offsets.size() / 2];
}

// The change from one offset to another, modulo period, in (-period / 2, period / 2].
inline long OffsetChange(long from, long to, long period) {
  long d = ((to - from) % period + period) % period;
  return d > period / 2 ? d - period : d;
}

}  // namespace qvtest
