#include "audio/io/audio_engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/io/server/audio_devices.h"
#include "audio/output_guard.h"
#include "midi/io/midi_log.h"
#include "platform/thread_priority.h"

namespace qv {

TAudioEngine::TAudioEngine(TEmbeddedSynth& synth) : synth_(synth) {}

TAudioEngine::~TAudioEngine() { Stop(); }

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
  live_ = false;
  track0_.SetOffline(true);
}

std::int64_t TAudioEngine::OfflineNowNs() const {
  // The nominal rate, not the followed one: the offline clock is exact, so no block size moves
  // an event.
  return offlineStartNs_ + static_cast<std::int64_t>(static_cast<double>(framesDone_) * 1e9 / sampleRate_);
}

void TAudioEngine::RenderOffline(float* interleaved, unsigned frames) {
  Process(interleaved, frames, OfflineNowNs());
}

std::string TAudioEngine::Restart(const std::string& outputDeviceName) {
  return Start(outputDeviceName, bufferFrames_);
}

std::string TAudioEngine::Start(const std::string& outputDeviceName, unsigned bufferFrames) {
  Stop();
  sampleRate_ = synth_.SampleRate();
  Prepare(bufferFrames);
  live_ = true;
  // Without it the server keeps its own default buffering: a key press was heard 150 ms late.
  // Four blocks of 256 frames (23 ms) are asked for; an asynchronous client at that latency
  // had no gap where a blocking writer at the same latency dropped out every few seconds.
  unsigned channels = 2;
  std::string name;
  const std::string error = stream_.Open(
      TDeviceStream::EDirection::Output, outputDeviceName, static_cast<unsigned>(sampleRate_), channels,
      bufferFrames_ * kDeviceBuffers, &TAudioEngine::Callback, this, "Quintavel", name);
  if (!error.empty()) return error;
  if (channels != 2) {
    stream_.Close();
    return "Audio output device could not be found: " + outputDeviceName;
  }
  deviceName_ = name;
  synth_.BeginStream();
  priorityRaised_ = false;
  lastCallbackNs_ = 0;
  // The first callbacks fill the server's buffer: only a request beyond it shows that it plays.
  flowingAfter_ = static_cast<std::uint64_t>(bufferFrames_) * (kDeviceBuffers + 1);
  flowing_.store(false);
  running_ = true;
  handoff_.SetStreamRunning(true);
  if (!stream_.Start()) {
    Stop();
    return "Audio output device could not be opened: the sound server did not start the stream";
  }
  return {};
}

void TAudioEngine::Stop() {
  stream_.Close();  // no callback runs once it returns
  handoff_.SetStreamRunning(false);
  flowing_.store(false);
  if (running_.exchange(false)) {
    synth_.EndStream();
    for (TSamplePlayer& player : players_) player.ResetCommands();
  }
}

void TAudioEngine::Callback(void* user, const float* /*input*/, float* output, unsigned frames) {
  auto* engine = static_cast<TAudioEngine*>(user);
  if (!engine->priorityRaised_) {
    engine->priorityRaised_ = true;
    RaiseThreadPriority(kAudioThreadPriority);
  }
  const std::int64_t now = MonotonicNanos();
  // Late: more than one block period after the callback was due, the previous one's frames on.
  const double dueNs = 1e9 * (engine->lastFrames_ + engine->bufferFrames_) / engine->sampleRate_;
  if (engine->lastCallbackNs_ > 0 && static_cast<double>(now - engine->lastCallbackNs_) > dueNs)
    engine->lateCallbacks_.fetch_add(1, std::memory_order_relaxed);
  engine->lastCallbackNs_ = now;
  engine->lastFrames_ = frames;
  engine->Process(output, frames, now);
  if (engine->framesDone_ > engine->flowingAfter_ && !engine->flowing_.load(std::memory_order_relaxed))
    engine->flowing_.store(true, std::memory_order_release);
}

long TAudioEngine::StreamLatencyFrames() const { return stream_.LatencyFrames(); }

void TAudioEngine::Process(float* interleaved, unsigned frames, std::int64_t nowNs) {
  const std::uint64_t epoch = handoff_.BeginBlock();
  // Events are placed by the send time of their frame on the device's clock, one buffer (and the
  // callbacks' early margin) behind: no event arrives after the buffer that should hold it.
  // Live, a block larger than the graph's own holds the events back further; offline every
  // event was sent before the render, and the sound does not depend on the blocks asked for.
  clock_.Update(framesDone_, nowNs, live_ ? frames : 0);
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
    track0_.Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_);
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
