#include "audio/io/audio_engine.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/io/audio_devices.h"
#include "audio/output_guard.h"
#include "midi/io/midi_log.h"
#include "platform/thread_priority.h"

namespace qv {

TAudioEngine::TAudioEngine(TEmbeddedSynth& synth) : synth_(synth) {}

namespace {

// RtAudio's error callback carries no user data: the engine whose stream opened last is told.
std::atomic<TAudioEngine*>& ErrorTarget() {
  static std::atomic<TAudioEngine*> target{nullptr};
  return target;
}

}  // namespace

TAudioEngine::~TAudioEngine() {
  Stop();
  TAudioEngine* self = this;
  ErrorTarget().compare_exchange_strong(self, nullptr);
}

void TAudioEngine::Prepare(unsigned bufferFrames) {
  bufferFrames_ = std::max(bufferFrames, 16u);
  left_.assign(bufferFrames_, 0.0f);
  right_.assign(bufferFrames_, 0.0f);
  nsPerFrame_ = 1e9 / sampleRate_;
  framesDone_ = 0;
  clock_.Reset(sampleRate_, bufferFrames_);
  for (TSamplePlayer& player : players_) player.ResetCommands();
  track0_.Prepare(bufferFrames_, sampleRate_);
  track0_.SetOffline(false);
}

void TAudioEngine::PrepareOffline(unsigned bufferFrames) {
  Prepare(bufferFrames);
  track0_.SetOffline(true);
}

std::int64_t TAudioEngine::OfflineNowNs() const {
  return offlineStartNs_ + static_cast<std::int64_t>(static_cast<double>(framesDone_) * nsPerFrame_);
}

void TAudioEngine::RenderOffline(float* interleaved, unsigned frames) {
  Process(interleaved, frames, OfflineNowNs());
}

std::string TAudioEngine::Restart(const std::string& outputDeviceName) {
  return Start(outputDeviceName, bufferFrames_);
}

void TAudioEngine::OnStreamError(int type, const std::string&) {
  // Warnings tell of a moment's trouble (an underrun); the rest of a stream that stopped working.
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  if (TAudioEngine* e = ErrorTarget().load()) e->streamFailed_.store(true, std::memory_order_relaxed);
}

std::string TAudioEngine::Start(const std::string& outputDeviceName, unsigned bufferFrames) {
  Stop();
  const RtAudio::Api api = PreferredAudioApi();
  if (api == RtAudio::UNSPECIFIED) return "No audio output device";
  const std::vector<TAudioDevice> devices = AudioDevices(api);
  const TAudioDevice* device = nullptr;
  for (const TAudioDevice& d : devices) {
    if (d.outputChannels < 2) continue;
    if (outputDeviceName.empty() ? d.isDefaultOutput : d.name == outputDeviceName) device = &d;
    if (device) break;
  }
  if (!device && outputDeviceName.empty())
    for (const TAudioDevice& d : devices)
      if (!device && d.outputChannels >= 2) device = &d;
  if (!device) return "Audio output device could not be found: " + outputDeviceName;

  try {
    audio_ = std::make_unique<RtAudio>(api);
    audio_->showWarnings(false);
    RtAudio::StreamParameters params;
    params.deviceId = device->id;
    params.nChannels = 2;
    unsigned frames = bufferFrames;
    RtAudio::StreamOptions options;
    options.streamName = "Quintavel";
    // Without it PulseAudio keeps its own default buffering: a key press was heard 150 ms late.
    // Two buffers of 384 frames (17 ms) ran dry every few seconds on a busy machine; four of
    // 256 (23 ms) far less often, and events still wait only one short buffer.
    options.numberOfBuffers = kDeviceBuffers;
    sampleRate_ = synth_.SampleRate();
    streamFailed_ = false;
    ErrorTarget().store(this);
    audio_->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(sampleRate_), &frames,
                       &TAudioEngine::Callback, this, &options,
                       [](RtAudioError::Type type, const std::string& text) { OnStreamError(type, text); });
    Prepare(frames);
    deviceName_ = device->name;
    synth_.BeginStream();
    priorityRaised_ = false;
    lastCallbackNs_ = 0;
    running_ = true;
    handoff_.SetStreamRunning(true);
    audio_->startStream();
  } catch (const std::exception& e) {
    const std::string error = std::string("Audio output device could not be opened: ") + e.what();
    Stop();
    return error;
  }
  return {};
}

void TAudioEngine::Stop() {
  if (audio_) {
    try {
      // Dropped, not played out: a drain waits for the server's whole buffer, on the caller's thread.
      if (audio_->isStreamRunning()) audio_->abortStream();
      if (audio_->isStreamOpen()) audio_->closeStream();
    } catch (const std::exception&) {
    }
    audio_.reset();
  }
  handoff_.SetStreamRunning(false);
  if (running_.exchange(false)) {
    synth_.EndStream();
    for (TSamplePlayer& player : players_) player.ResetCommands();
  }
}

int TAudioEngine::Callback(void* output, void* /*input*/, unsigned frames, double /*streamTime*/,
                           unsigned /*status*/, void* user) {
  auto* engine = static_cast<TAudioEngine*>(user);
  if (!engine->priorityRaised_) {
    engine->priorityRaised_ = true;
    RaiseThreadPriority(kAudioThreadPriority);
  }
  const std::int64_t now = MonotonicNanos();
  // Late: more than one buffer period after the callback was due.
  const double periodNs = 1e9 * frames / engine->sampleRate_;
  if (engine->lastCallbackNs_ > 0 && static_cast<double>(now - engine->lastCallbackNs_) > 2 * periodNs)
    engine->lateCallbacks_.fetch_add(1, std::memory_order_relaxed);
  engine->lastCallbackNs_ = now;
  engine->Process(static_cast<float*>(output), frames, now);
  return 0;
}

long TAudioEngine::StreamLatencyFrames() const {
  try {
    if (audio_ && audio_->isStreamOpen()) return audio_->getStreamLatency();
  } catch (const std::exception&) {
  }
  return 0;
}

void TAudioEngine::Process(float* interleaved, unsigned frames, std::int64_t nowNs) {
  const std::uint64_t epoch = handoff_.BeginBlock();
  // Events are placed by the send time of their frame on the device's clock, one buffer (and the
  // callbacks' early margin) behind: no event arrives after the buffer that should hold it.
  clock_.Update(framesDone_, nowNs);
  nsPerFrame_ = clock_.NsPerFrame();
  clockRestarts_.store(clock_.Restarts(), std::memory_order_relaxed);
  clockSteps_.store(clock_.Steps(), std::memory_order_relaxed);
  if (const unsigned wanted = compensationWanted_.load(); wanted != compensationApplied_) {
    songDelay_.SetDelay(wanted);
    track0_.SetDryDelay(wanted);
    compensationApplied_ = wanted;
  }
  unsigned done = 0;
  while (done < frames) {
    const unsigned n = std::min(frames - done, bufferFrames_);
    const std::int64_t windowNs = clock_.SendTimeOfFrame(framesDone_ + done);
    synth_.Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_);
    for (TSamplePlayer& player : players_)
      player.Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_, sampleRate_);
    songDelay_.Process(left_.data(), right_.data(), static_cast<int>(n));
    track0_.Render(left_.data(), right_.data(), static_cast<int>(n));
    float* out = interleaved + 2 * done;
    for (unsigned i = 0; i < n; ++i) {
      out[2 * i] = GuardedSample(left_[i]);
      out[2 * i + 1] = GuardedSample(right_[i]);
    }
    done += n;
  }
  framesDone_ += frames;
  ++callbacks_;
  handoff_.EndBlock(epoch);
}

}  // namespace qv
