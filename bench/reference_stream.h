#pragma once
// Reference clients for the device benchmarks: a bare stream of the sound server that plays a
// tone and does nothing else, at the program's buffering. One over the same asynchronous
// client library as the program (cubeb); one over RtAudio's blocking PulseAudio writer, the
// program's old device layer, where that library is installed.
#include <cubeb/cubeb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/io/audio_devices.h"
#include "audio/io/audio_engine.h"

#if QV_HAVE_RTAUDIO
#include <rtaudio/RtAudio.h>
#endif

namespace qvbench {

// What a reference stream's callbacks count: late ones (more than a block period after due),
// and when the first ten came.
class TCallbackCount {
 public:
  using Clock = std::chrono::steady_clock;
  void Started() { start_ = Clock::now(); }
  void Tick(unsigned frames, double rate) {
    const auto now = Clock::now();
    const double dueNs = 1e9 * (lastFrames_ + qv::TAudioEngine::kOutputBufferFrames) / rate;
    if (callbacks_ > 0 && std::chrono::duration<double, std::nano>(now - last_).count() > dueNs) ++late_;
    if (callbacks_ == 9) tenthNs_ = std::chrono::duration<double, std::nano>(now - start_).count();
    last_ = now;
    lastFrames_ = frames;
    ++callbacks_;
  }
  std::uint64_t Late() const { return late_.load(); }
  std::uint64_t Callbacks() const { return callbacks_.load(); }
  double TenthCallbackSeconds() const { return tenthNs_.load() * 1e-9; }  // 0: not yet

 private:
  Clock::time_point start_, last_;
  unsigned lastFrames_ = 0;
  std::atomic<std::uint64_t> late_{0}, callbacks_{0};
  std::atomic<double> tenthNs_{0};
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

class TBareAsyncStream {
 public:
  // Plays on the device of that name; the server asked for the program's latency.
  bool Open(const std::string& device) {
    context_ = qv::ConnectAudio();
    if (!context_) return false;
    std::string id;
    for (const qv::TAudioDevice& d : qv::AudioDevices())
      if (d.outputChannels > 0 && d.name == device) id = d.id;
    if (id.empty()) return false;
    cubeb_stream_params p{CUBEB_SAMPLE_FLOAT32NE, 44100, 2, CUBEB_LAYOUT_STEREO, CUBEB_STREAM_PREF_NONE};
    const unsigned latency = qv::TAudioEngine::kOutputBufferFrames * qv::TAudioEngine::kDeviceBuffers;
    const cubeb_data_callback data = [](cubeb_stream*, void* user, const void*, void* out,
                                        long frames) -> long {
      auto* self = static_cast<TBareAsyncStream*>(user);
      auto* o = static_cast<float*>(out);
      for (long i = 0; i < frames; ++i) o[2 * i] = o[2 * i + 1] = self->tone_.Next();
      self->count_.Tick(static_cast<unsigned>(frames), 44100);
      return frames;
    };
    const cubeb_state_callback st = [](cubeb_stream*, void*, cubeb_state) {};
    if (cubeb_stream_init(context_.get(), &stream_, "Reference", nullptr, nullptr, id.c_str(), &p, latency,
                          data, st, this) != CUBEB_OK)
      return false;
    count_.Started();
    return cubeb_stream_start(stream_) == CUBEB_OK;
  }
  ~TBareAsyncStream() {
    if (stream_) {
      cubeb_stream_stop(stream_);
      cubeb_stream_destroy(stream_);
    }
  }
  const TCallbackCount& Count() const { return count_; }

 private:
  std::shared_ptr<cubeb> context_;
  cubeb_stream* stream_ = nullptr;
  TTone tone_;
  TCallbackCount count_;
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
// first and the last frame that sounds (a tone never holds such a run).
inline int ZeroGaps(const std::vector<short>& interleaved, int minFrames = 8) {
  const std::size_t frames = interleaved.size() / 2;
  std::size_t first = frames, last = 0;
  for (std::size_t i = 0; i < frames; ++i)
    if (interleaved[2 * i] != 0) {
      first = std::min(first, i);
      last = i;
    }
  int gaps = 0, run = 0;
  for (std::size_t i = first; i <= last && i < frames; ++i) {
    if (interleaved[2 * i] == 0) {
      if (++run == minFrames) ++gaps;
    } else {
      run = 0;
    }
  }
  return gaps;
}

}  // namespace qvbench
