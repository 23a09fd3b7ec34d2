#include "audio/io/audio_engine.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/io/audio_devices.h"
#include "midi/io/midi_log.h"

namespace qv {

namespace {

// How far the clock anchor may rise per buffer, so that a device clock slower than the monotonic
// clock does not make the latency grow; and the lateness after which it is set anew (a stall).
constexpr std::int64_t kAnchorCreepNs = 1000;
constexpr std::int64_t kStallNs = 200'000'000;

}  // namespace

TAudioEngine::TAudioEngine(TEmbeddedSynth& synth) : synth_(synth) {}

TAudioEngine::~TAudioEngine() { Stop(); }

void TAudioEngine::Prepare(unsigned bufferFrames) {
  bufferFrames_ = std::max(bufferFrames, 16u);
  left_.assign(bufferFrames_, 0.0f);
  right_.assign(bufferFrames_, 0.0f);
  nsPerFrame_ = 1e9 / sampleRate_;
  anchored_ = false;
  framesDone_ = 0;
  for (TSamplePlayer& player : players_) player.ResetCommands();
  track0_.Prepare(bufferFrames_, sampleRate_);
}

void TAudioEngine::PrepareOffline(unsigned bufferFrames) { Prepare(bufferFrames); }

std::int64_t TAudioEngine::OfflineNowNs() const {
  return offlineStartNs_ + static_cast<std::int64_t>(static_cast<double>(framesDone_) * nsPerFrame_);
}

void TAudioEngine::RenderOffline(float* interleaved, unsigned frames) {
  Process(interleaved, frames, OfflineNowNs());
}

std::string TAudioEngine::Restart(const std::string& outputDeviceName) {
  return Start(outputDeviceName, bufferFrames_);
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
    sampleRate_ = synth_.SampleRate();
    audio_->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(sampleRate_), &frames,
                       &TAudioEngine::Callback, this, &options);
    Prepare(frames);
    deviceName_ = device->name;
    synth_.BeginStream();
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
      if (audio_->isStreamRunning()) audio_->stopStream();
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
  engine->Process(static_cast<float*>(output), frames, MonotonicNanos());
  return 0;
}

void TAudioEngine::Process(float* interleaved, unsigned frames, std::int64_t nowNs) {
  const std::uint64_t epoch = handoff_.BeginBlock();
  // Frame f of the stream belongs to send time anchor + (f - one buffer) * ns per frame. The anchor
  // is the earliest time this callback was seen for its frame, so no event can arrive after the
  // buffer that should hold it was rendered.
  const auto elapsedNs = static_cast<std::int64_t>(static_cast<double>(framesDone_) * nsPerFrame_);
  const std::int64_t observed = nowNs - elapsedNs;
  if (!anchored_ || observed - anchorNs_ > kStallNs) {
    anchorNs_ = observed;
    anchored_ = true;
  } else {
    anchorNs_ = std::min(anchorNs_ + kAnchorCreepNs, observed);
  }
  const std::int64_t latencyNs = static_cast<std::int64_t>(bufferFrames_ * nsPerFrame_);
  unsigned done = 0;
  while (done < frames) {
    const unsigned n = std::min(frames - done, bufferFrames_);
    const std::int64_t windowNs =
        anchorNs_ + static_cast<std::int64_t>(static_cast<double>(framesDone_ + done) * nsPerFrame_) -
        latencyNs;
    synth_.Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_);
    for (TSamplePlayer& player : players_)
      player.Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_, sampleRate_);
    track0_.Render(left_.data(), right_.data(), static_cast<int>(n));
    float* out = interleaved + 2 * done;
    for (unsigned i = 0; i < n; ++i) {
      out[2 * i] = std::clamp(left_[i], -1.0f, 1.0f);
      out[2 * i + 1] = std::clamp(right_[i], -1.0f, 1.0f);
    }
    done += n;
  }
  framesDone_ += frames;
  ++callbacks_;
  handoff_.EndBlock(epoch);
}

}  // namespace qv
