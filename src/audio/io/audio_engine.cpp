#include "audio/io/audio_engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <utility>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "platform/wake_signal.h"
#include "audio/output_guard.h"
#include "midi/io/midi_log.h"

namespace qv {

namespace {

// A client of the sound library that connects while its server stops answering aborts inside
// the library half a minute later (its question of the server times out): while the watch has
// found the server slow to answer, the open waits for the answer or for the verdict (away: no
// client is made then), a little longer than the watch takes to give it.
void WaitWhileTheServerIsSilent() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (SoundServerSilent() && !SoundServerAway() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace

TAudioEngine::TAudioEngine(TEmbeddedSynth& synth) : synth_(synth), sampleRate_(synth.SampleRate()) {
  // The format the window reads (track 0's rate and block) is set here, on the window's thread:
  // a stream opened on another thread with the same format writes none of it.
  track0_.Prepare(bufferFrames_, sampleRate_);
}

TAudioEngine::~TAudioEngine() {
  {
    std::lock_guard lock(switchMutex_);
    switcherQuit_ = true;
  }
  switchWake_.notify_one();
  if (switcher_.joinable()) switcher_.join();
  Stop();
}

void TAudioEngine::Become(EEngineState to, EEngineState* was) {
  [[maybe_unused]] const bool moved = state_.Become(to, was);
  assert(moved && "the engine's state has no such transition");
}

void TAudioEngine::Prepare(unsigned bufferFrames) {
  if (const unsigned frames = std::max(bufferFrames, 16u); frames != bufferFrames_) bufferFrames_ = frames;
  left_.assign(bufferFrames_, 0.0f);
  right_.assign(bufferFrames_, 0.0f);
  nsPerFrame_ = 1e9 / sampleRate_;
  framesDone_ = 0;
  clock_.Reset(sampleRate_, bufferFrames_);
  lineShiftNs_ = 0;
  consumed_.store(0);
  padded_ = 0;
  silentFrames_ = 0;
  restWanted_.store(false);
  while (timings_.Front()) timings_.Pop();
  for (TSamplePlayer& player : players_) player.ResetCommands();
  track0_.Prepare(bufferFrames_, sampleRate_);
  track0_.SetOffline(false);
}

void TAudioEngine::PrepareOffline(unsigned bufferFrames) {
  sampleRate_ = synth_.SampleRate();
  Prepare(bufferFrames);
  track0_.SetOffline(true);
  UpdateClock(framesDone_, OfflineNowNs(), 0);  // the line starts here, at the nominal rate
}

std::int64_t TAudioEngine::OfflineNowNs() const {
  // The nominal rate, not the followed one: the offline clock is exact, so no block size moves
  // an event.
  return offlineStartNs_ + static_cast<std::int64_t>(static_cast<double>(framesDone_) * 1e9 / sampleRate_);
}

void TAudioEngine::RenderOffline(float* interleaved, unsigned frames) {
  // The offline clock is exact: its line is not followed, so no window moves by a rounding.
  RenderFrames(interleaved, frames);
}

TEngineError TAudioEngine::Restart(const std::string& outputDeviceName) {
  return Start(outputDeviceName, bufferFrames_);
}

TEngineError TAudioEngine::Start(const std::string& outputDeviceName, unsigned bufferFrames) {
  std::lock_guard start(startMutex_);
  return StartLocked(outputDeviceName, bufferFrames);
}

TEngineError TAudioEngine::StartLocked(const std::string& outputDeviceName, unsigned bufferFrames) {
  StopLocked();
  Become(EEngineState::Opening);
  TEngineError error = OpenLocked(outputDeviceName, bufferFrames);
  if (error) Become(EEngineState::Stopped);
  return error;
}

TEngineError TAudioEngine::OpenLocked(const std::string& outputDeviceName, unsigned bufferFrames) {
  WaitWhileTheServerIsSilent();
  // Written only when they change: the window reads them while the switcher opens a stream.
  if (sampleRate_ != synth_.SampleRate()) sampleRate_ = synth_.SampleRate();
  Prepare(bufferFrames);
  if (renderAhead_ != renderAheadWanted_) renderAhead_ = renderAheadWanted_;
  if (const unsigned ahead = renderAhead_ ? bufferFrames_ * kAheadBuffers : 0; ahead != aheadFrames_) aheadFrames_ = ahead;
  ring_ = std::make_unique<TSampleRing>(2 * static_cast<std::size_t>(aheadFrames_ + bufferFrames_));
  scratch_.assign(2 * static_cast<std::size_t>(std::max(aheadFrames_, 1u)), 0.0f);
  restAfterFrames_ = static_cast<std::uint64_t>(restAfterSeconds_ * sampleRate_);
  trace_.Reset();
  // Without it the server keeps its own default buffering: a key press was heard 150 ms late.
  // The least the server offers, raised a step at a time where it does not sustain it; the rule
  // starts anew on another choice or a server that offers more, and keeps its raises across
  // reopens (a device that dropped out for want of time shares its server with the next).
  const unsigned offered = TDeviceStream::MinLatencyFrames(static_cast<unsigned>(sampleRate_));
  unsigned latency = 0;
  {
    std::lock_guard lock(latencyMutex_);
    if (!latencyChosen_ || LatencyFloor(offered) > latency_.Frames()) {
      latency_.Reset(latencyChoice_, offered);
      latencyChosen_ = true;
      latencyRaises_.store(0, std::memory_order_relaxed);
    }
    latency_.Opened();
    raisePending_ = false;
    latency = latency_.Frames();
  }
  latencyInForce_.store(latency, std::memory_order_relaxed);
  unsigned channels = 2;
  std::string name;
  TStreamError error = stream_.Open(
      TDeviceStream::EDirection::Output, outputDeviceName, static_cast<unsigned>(sampleRate_), channels,
      std::max(latency, aheadFrames_ + 64) - aheadFrames_, &TAudioEngine::Callback, this, "Quintavel", name);
  if (error) return {EEngineError::StreamRefused, outputDeviceName, std::move(error)};
  if (channels != 2) {
    stream_.Close();
    return {EEngineError::DeviceNotStereo, outputDeviceName};
  }
  {
    std::lock_guard lock(nameMutex_);
    deviceName_ = name;
  }
  // The server ran dry when the gap between two callbacks outlasts what it held (see Callback).
  // On JACK the latency is the server's period: no raise of the stream's would change it.
  dryAfterNs_ = stream_.ServerSetsLatency() ? 1e18 : 1e9 * latency / sampleRate_;
  // Nor is a fixed choice in force there: the period is, which is what the server offered.
  if (stream_.ServerSetsLatency() && offered != 0) latencyInForce_.store(offered, std::memory_order_relaxed);
  synth_.BeginStream();
  priorityRaised_ = false;
  lastCallbackNs_ = 0;
  // The first callbacks fill the server's buffer: only a request beyond it shows that it plays.
  flowingAfter_.store(std::max<std::uint64_t>(bufferFrames_ * (kDeviceBuffers + 1), latency + bufferFrames_));
  openedNs_ = MonotonicNanos();
  underrunsSeen_ = underruns_.load();
  Become(EEngineState::Filling);  // the callbacks read it from their first on
  if (!stream_.Start()) {
    StopLocked();
    return {EEngineError::StreamNotStarted, outputDeviceName};
  }
  StartFeeder();
  return {};
}

void TAudioEngine::Stop() {
  std::function<void()> tell;
  {
    // A request that waits would open a stream after the Stop.
    std::lock_guard lock(switchMutex_);
    if (wantedId_ != 0) {
      doneUpTo_.store(std::max(doneUpTo_.load(), wantedId_));
      wantedId_ = 0;
      wanted_.clear();
      tell = startEnded_;
    }
  }
  if (tell) tell();
  std::lock_guard start(startMutex_);
  StopLocked();
}

void TAudioEngine::StopLocked() {
  StopFeeder();     // before the stream: the feeder rests and wakes it
  stream_.Close();  // no callback runs once it returns
  EEngineState was = EEngineState::Stopped;
  Become(EEngineState::Stopped, &was);
  if (StreamRuns(was)) {
    synth_.EndStream();
    for (TSamplePlayer& player : players_) player.ResetCommands();
  }
}

void TAudioEngine::SetLatencyChoice(unsigned frames) {
  std::lock_guard lock(latencyMutex_);
  if (frames == latencyChoice_) return;
  latencyChoice_ = frames;
  latencyChosen_ = false;
}

unsigned TAudioEngine::LatencyChoice() const {
  std::lock_guard lock(latencyMutex_);
  return latencyChoice_;
}

void TAudioEngine::NoteUnderruns() {
  const std::uint64_t now = underruns_.load(std::memory_order_relaxed);
  if (now == underrunsSeen_) return;
  const double at = static_cast<double>(MonotonicNanos() - openedNs_) * 1e-9;
  bool raised = false;
  {
    std::lock_guard lock(latencyMutex_);
    // Until the stream opens at the raised latency its underruns tell nothing new.
    for (; underrunsSeen_ < now; ++underrunsSeen_) raised = (!raisePending_ && latency_.Underrun(at)) || raised;
    raisePending_ = raisePending_ || raised;
  }
  if (raised) latencyRaises_.fetch_add(1, std::memory_order_relaxed);
}

long TAudioEngine::StreamLatencyFrames() const { return stream_.LatencyFrames(); }

std::string TAudioEngine::DeviceName() const {
  std::lock_guard lock(nameMutex_);
  return deviceName_;
}

bool TAudioEngine::Flowing() const {
  if (Switching()) return false;
  switch (state_.Now()) {
    case EEngineState::Stopped: return true;
    case EEngineState::Resting: AudioWake().Poke(); return false;
    case EEngineState::Flowing: return true;
    case EEngineState::Opening:
    case EEngineState::Filling: break;
  }
  return false;
}

bool TAudioEngine::SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) {
  AudioWake().Poke();  // a resting stream would hold the old effect until its next block
  return track0_.SetInsert(mode, host);
}

void TAudioEngine::Process(float* interleaved, unsigned frames, std::int64_t nowNs) {
  // Events are placed by the send time of their frame on the device's clock, one buffer (and the
  // callbacks' early margin) behind: no event arrives after the buffer that should hold it.
  // Live, a block larger than the graph's own holds the events back further; offline every
  // event was sent before the render, and the sound does not depend on the blocks asked for.
  UpdateClock(framesDone_, nowNs, Live() ? frames : 0);
  RenderFrames(interleaved, frames);
}

void TAudioEngine::TakeTimings() {
  // Silence the callback played for want of frames moved the stream on without the graph.
  padded_ += static_cast<std::int64_t>(padMissed_.exchange(0, std::memory_order_relaxed));
  while (const TTiming* t = timings_.Front()) {
    UpdateClock(t->frame, t->nowNs, t->frames);
    timings_.Pop();
  }
}

void TAudioEngine::UpdateClock(std::uint64_t frame, std::int64_t nowNs, unsigned frames) {
  // A line started anew or moved (a server that ran dry, a stall) puts the song's events at
  // other frames from here on; the audio file, placed by frames, follows it by as much.
  const int moves = clock_.Restarts() + clock_.Steps();
  const bool known = clock_.Restarts() > 0;
  const std::int64_t before = known ? clock_.SendTimeOfFrame(framesDone_) : 0;
  clock_.Update(frame, nowNs, frames);
  if (known && clock_.Restarts() + clock_.Steps() != moves) lineShiftNs_ += clock_.SendTimeOfFrame(framesDone_) - before;
}

void TAudioEngine::RenderFrames(float* interleaved, unsigned frames) {
  const std::uint32_t wakeSeen = AudioWake().Count();  // before anything is read that it may announce
  const std::uint64_t epoch = handoff_.BeginBlock();
  nsPerFrame_ = clock_.NsPerFrame();
  clockRestarts_.store(clock_.Restarts(), std::memory_order_relaxed);
  clockSteps_.store(clock_.Steps(), std::memory_order_relaxed);
  if (const unsigned wanted = compensationWanted_.load(); wanted != compensationApplied_) {
    songDelay_.SetDelay(wanted);
    track0_.SetDryDelay(wanted);
    compensationApplied_ = wanted;
  }
  // Rendered ahead, a frame sounds that much later than its callback would have rendered it:
  // its events are taken that much earlier, so every one has been sent when it renders.
  const std::int64_t aheadNs = static_cast<std::int64_t>(AheadFrames() * nsPerFrame_);
  if (const std::int64_t shift = std::exchange(lineShiftNs_, 0); shift != 0 && Live()) {
    constexpr std::int64_t kMostShiftNs = 2'000'000'000;
    track0_.Follow(static_cast<std::int64_t>(
        static_cast<double>(std::clamp(shift, -kMostShiftNs, kMostShiftNs)) / nsPerFrame_));
  }
  const std::int64_t streamFrame = static_cast<std::int64_t>(framesDone_) + padded_;
  unsigned done = 0;
  while (done < frames) {
    const unsigned n = std::min(frames - done, bufferFrames_);
    const std::int64_t windowNs =
        clock_.SendTimeOfFrame(static_cast<std::uint64_t>(std::max<std::int64_t>(streamFrame + done, 0))) - aheadNs;
    if (offlineSynth_)
      offlineSynth_->Render(left_.data(), right_.data(), static_cast<int>(n), windowNs, nsPerFrame_);
    else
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
    NoteSilence(out, n, wakeSeen);
    renderedToNs_.store(windowNs + static_cast<std::int64_t>(n * nsPerFrame_), std::memory_order_relaxed);
    done += n;
  }
  framesDone_ += frames;
  handoff_.EndBlock(epoch);
}

void TAudioEngine::NoteSilence(const float* interleaved, unsigned frames, std::uint32_t wakeSeen) {
  if (!Live()) return;
  bool silent = synth_.Idle() && track0_.Quiet();
  for (const TSamplePlayer& player : players_) silent = silent && player.Quiet();
  for (unsigned i = 0; silent && i < 2 * frames; ++i) silent = interleaved[i] == 0.0f;
  silentFrames_ = silent ? silentFrames_ + frames : 0;
  const bool rest = silentFrames_ >= restAfterFrames_;
  if (rest) restWake_.store(wakeSeen, std::memory_order_relaxed);
  restWanted_.store(rest, std::memory_order_release);
}

}  // namespace qv
