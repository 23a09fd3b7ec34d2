#pragma once
// Reference clients for the device benchmarks: a bare stream of the sound server that plays a
// tone and does nothing else, at the program's buffering. One over the program's own device
// stream (the asynchronous client, without the graph); one over RtAudio's blocking PulseAudio
// writer, the program's old device layer, where that library is installed.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/io/audio_engine.h"
#include "audio/io/callback_trace.h"
#include "soundserver/io/device_stream.h"

#if QV_HAVE_RTAUDIO
#include <rtaudio/RtAudio.h>
#endif

namespace qvbench {

// What a reference stream's callbacks count: late ones (more than a block period after due),
// and when the first ten came; and each callback in a trace like the engine's.
class TCallbackCount {
 public:
  using Clock = std::chrono::steady_clock;
  TCallbackCount() { trace_.Reset(); }
  void Started() { start_ = Clock::now(); }
  void Tick(unsigned frames, double rate) {
    const auto now = Clock::now();
    const double sinceNs = std::chrono::duration<double, std::nano>(now - last_).count();
    const double dueNs = 1e9 * (lastFrames_ + qv::TAudioEngine::kOutputBufferFrames) / rate;
    if (callbacks_ > 0 && sinceNs > dueNs) ++late_;
    if (callbacks_ == 9) tenthNs_ = std::chrono::duration<double, std::nano>(now - start_).count();
    qv::TCallbackRecord r;
    r.startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    r.lateNs = callbacks_ > 0 ? static_cast<std::int32_t>(sinceNs - 1e9 * lastFrames_ / rate) : 0;
    r.frames = frames;
    r.inlineFrames = frames;
    trace_.Add(r);
    last_ = now;
    lastFrames_ = frames;
    ++callbacks_;
  }
  const qv::TCallbackTrace& Trace() const { return trace_; }
  std::uint64_t Late() const { return late_.load(); }
  std::uint64_t Callbacks() const { return callbacks_.load(); }
  double TenthCallbackSeconds() const { return tenthNs_.load() * 1e-9; }  // 0: not yet

 private:
  Clock::time_point start_, last_;
  unsigned lastFrames_ = 0;
  std::atomic<std::uint64_t> late_{0}, callbacks_{0};
  std::atomic<double> tenthNs_{0};
  qv::TCallbackTrace trace_;
};

// A 1 kHz tone at a quarter of full scale.
class TTone {
 public:
  float Next() {
    const float s = 0.25f * static_cast<float>(std::sin(phase_));
    phase_ += 2 * M_PI * 1000 / 44100.0;
    if (phase_ > 2 * M_PI) phase_ -= 2 * M_PI;
    return s;
  }

 private:
  double phase_ = 0;
};

// The program's own device stream with nothing behind it but a tone.
class TBareAsyncStream {
 public:
  // Plays on the device of that name; the server asked for latency frames (by default the
  // program's old fixed buffering).
  bool Open(const std::string& device,
            unsigned latency = qv::TAudioEngine::kOutputBufferFrames * qv::TAudioEngine::kDeviceBuffers) {
    unsigned channels = 2;
    std::string name;
    if (stream_.Open(qv::TDeviceStream::EDirection::Output, device, 44100, channels, latency, &Callback, this,
                     "Reference", name) ||
        channels != 2)
      return false;
    count_.Started();
    return stream_.Start();
  }
  const TCallbackCount& Count() const { return count_; }

 private:
  static void Callback(void* user, const float*, float* out, unsigned frames) {
    auto* self = static_cast<TBareAsyncStream*>(user);
    for (unsigned i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = self->tone_.Next();
    self->count_.Tick(frames, 44100);
  }
  TTone tone_;
  TCallbackCount count_;
  qv::TDeviceStream stream_;  // closed first: no callback runs on the members above
};

#if QV_HAVE_RTAUDIO
class TBareRtAudioStream {
 public:
  bool Open(const std::string& device) {
    try {
      audio_ = std::make_unique<RtAudio>(RtAudio::LINUX_PULSE);
      audio_->showWarnings(false);
      RtAudio::StreamParameters params;
      bool found = false;
      for (unsigned id = 0; id < audio_->getDeviceCount(); ++id)
        if (audio_->getDeviceInfo(id).name == device) params.deviceId = id, found = true;
      if (!found) return false;
      params.nChannels = 2;
      RtAudio::StreamOptions options;
      options.streamName = "Reference RtAudio";
      options.numberOfBuffers = qv::TAudioEngine::kDeviceBuffers;
      unsigned frames = qv::TAudioEngine::kOutputBufferFrames;
      audio_->openStream(&params, nullptr, RTAUDIO_FLOAT32, 44100, &frames, &Callback, this, &options);
      count_.Started();
      audio_->startStream();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  ~TBareRtAudioStream() {
    try {
      if (audio_ && audio_->isStreamRunning()) audio_->abortStream();
    } catch (const std::exception&) {
    }
  }
  const TCallbackCount& Count() const { return count_; }

 private:
  static int Callback(void* out, void*, unsigned frames, double, unsigned, void* user) {
    auto* self = static_cast<TBareRtAudioStream*>(user);
    auto* o = static_cast<float*>(out);
    for (unsigned i = 0; i < frames; ++i) o[2 * i] = o[2 * i + 1] = self->tone_.Next();
    self->count_.Tick(frames, 44100);
    return 0;
  }
  std::unique_ptr<RtAudio> audio_;
  TTone tone_;
  TCallbackCount count_;
};
#endif

// Gaps heard on a monitor: runs of at least minFrames frames of digital silence between the
// first and the last frame that sounds (a tone never holds such a run). Each gap's first frame
// and length in frames.
struct TGap {
  std::size_t frame = 0;
  std::size_t frames = 0;
};
inline std::vector<TGap> ZeroGapList(const std::vector<short>& interleaved, int minFrames = 8) {
  const std::size_t frames = interleaved.size() / 2;
  std::size_t first = frames, last = 0;
  for (std::size_t i = 0; i < frames; ++i)
    if (interleaved[2 * i] != 0) {
      first = std::min(first, i);
      last = i;
    }
  std::vector<TGap> gaps;
  std::size_t run = 0;
  for (std::size_t i = first; i <= last && i < frames; ++i) {
    if (interleaved[2 * i] == 0) {
      if (++run == static_cast<std::size_t>(minFrames)) gaps.push_back(TGap{i + 1 - run, 0});
      if (run >= static_cast<std::size_t>(minFrames)) gaps.back().frames = run;
    } else {
      run = 0;
    }
  }
  return gaps;
}
inline int ZeroGaps(const std::vector<short>& interleaved, int minFrames = 8) {
  return static_cast<int>(ZeroGapList(interleaved, minFrames).size());
}

}  // namespace qvbench
