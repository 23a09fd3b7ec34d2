// The engine's threads: the server's callback, which takes what the feeder rendered ahead, and
// the feeder, which renders ahead and rests the stream while nothing sounds.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/io/audio_engine.h"
#include "midi/io/midi_log.h"
#include "platform/thread_priority.h"
#include "platform/wake_signal.h"

namespace qv {

void TAudioEngine::Callback(void* user, const float* /*input*/, float* output, unsigned frames) {
  auto* engine = static_cast<TAudioEngine*>(user);
  if (!engine->priorityRaised_) {
    engine->priorityRaised_ = true;
    RaiseThreadPriority(kAudioThreadPriority);
  }
  const std::int64_t now = MonotonicNanos();
  // Late: more than one block period after the callback was due, the previous one's frames on.
  const double dueNs = 1e9 * (engine->lastFrames_ + engine->bufferFrames_) / engine->sampleRate_;
  const std::int64_t sinceLast = engine->lastCallbackNs_ > 0 ? now - engine->lastCallbackNs_ : 0;
  if (engine->lastCallbackNs_ > 0 && static_cast<double>(sinceLast) > dueNs)
    engine->lateCallbacks_.fetch_add(1, std::memory_order_relaxed);
  // Later than the server's buffer lasts (the latency and what the last callback gave it, at
  // most): it played silence meanwhile, and the feeder tells the latency's rule (it may lock;
  // this never does). Not while the server fills its buffer or holds a new stream back, nor a
  // stall far longer than any latency would bridge (a stream the server moves, a machine that
  // stopped): no raise would have kept those from being heard.
  constexpr double kStallNs = 100e6;
  const double heldNs = std::max(engine->dryAfterNs_, 1e9 * engine->lastFrames_ / engine->sampleRate_) +
                        1e9 * engine->lastFrames_ / engine->sampleRate_;
  const bool dry = engine->lastCallbackNs_ > 0 && static_cast<double>(sinceLast) > heldNs &&
                   static_cast<double>(sinceLast) < kStallNs && engine->state_.Now() == EEngineState::Flowing;
  if (dry) engine->underruns_.fetch_add(1, std::memory_order_relaxed);
  TCallbackRecord record;
  record.startNs = now;
  record.lateNs = engine->lastCallbackNs_ > 0
                      ? static_cast<std::int32_t>(static_cast<double>(sinceLast) -
                                                  1e9 * engine->lastFrames_ / engine->sampleRate_)
                      : 0;
  record.frames = frames;
  engine->lastCallbackNs_ = now;
  engine->lastFrames_ = frames;
  const std::uint64_t position = engine->consumed_.load(std::memory_order_relaxed);
  if (!engine->renderAhead_) {
    engine->Process(output, frames, now);
    record.inlineFrames = frames;
    if (engine->restWanted_.load(std::memory_order_relaxed)) {
      engine->kick_.fetch_add(1, std::memory_order_release);
      engine->kick_.notify_one();  // the feeder rests the stream; never waits
    }
  } else {
    (void)engine->timings_.Push(TTiming{position, now, frames});  // full only if the feeder stalled
    unsigned got = static_cast<unsigned>(engine->ring_->Pop(output, 2 * std::size_t{frames}) / 2);
    if (got < frames) {
      // Not all ready (a larger request than the render ahead, or the feeder late): the rest is
      // rendered here, unless the feeder renders at this moment, when it is silence.
      if (!engine->rendering_.exchange(true, std::memory_order_acquire)) {
        got += static_cast<unsigned>(engine->ring_->Pop(output + 2 * got, 2 * std::size_t{frames - got}) / 2);
        engine->TakeTimings();
        record.inlineFrames = frames - got;
        if (got < frames) engine->RenderFrames(output + 2 * got, frames - got);
        engine->rendering_.store(false, std::memory_order_release);
      } else {
        record.silentFrames = frames - got;
        std::fill(output + 2 * got, output + 2 * std::size_t{frames}, 0.0f);
        engine->padMissed_.fetch_add(frames - got, std::memory_order_relaxed);
      }
    }
  }
  engine->consumed_.store(position + frames, std::memory_order_release);
  if (engine->renderAhead_ || dry) {
    engine->kick_.fetch_add(1, std::memory_order_release);
    engine->kick_.notify_one();  // wakes the feeder; never waits
  }
  if (position + frames > engine->flowingAfter_.load(std::memory_order_relaxed) &&
      engine->state_.Now() == EEngineState::Filling)
    (void)engine->state_.Move(EEngineState::Filling, EEngineState::Flowing);
  engine->callbacks_.fetch_add(1, std::memory_order_relaxed);
  if (engine->delaysWanted_.load(std::memory_order_relaxed) > 0) {
    // Past what the server holds (and what this callback gave it) by 10 ms, well short of a stall.
    engine->delaysWanted_.fetch_sub(1, std::memory_order_relaxed);
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(static_cast<std::int64_t>(heldNs + 1e9 * frames / engine->sampleRate_)) +
        std::chrono::milliseconds(10));
  }
  record.lengthNs = static_cast<std::int32_t>(MonotonicNanos() - now);
  engine->trace_.Add(record);
}

void TAudioEngine::StartFeeder() {
  quit_.store(false);
  feeder_ = std::thread([this] { FeederLoop(); });
}

void TAudioEngine::StopFeeder() {
  if (!feeder_.joinable()) return;
  quit_.store(true);
  kick_.fetch_add(1);
  kick_.notify_one();
  AudioWake().Poke();
  feeder_.join();
}

void TAudioEngine::FeederLoop() {
  // Just below the callback's thread: it renders what the callback will take next.
  RaiseThreadPriority(kAudioThreadPriority - 1);
  for (;;) {
    // The kick count before the quit: a quit with its kick that comes between the two is seen
    // here, or it changed the count the wait below waits on.
    const std::uint32_t kick = kick_.load(std::memory_order_acquire);
    if (quit_.load()) break;
    NoteUnderruns();
    if (renderAhead_ && !rendering_.exchange(true, std::memory_order_acquire)) {
      TakeTimings();
      const std::int64_t level = static_cast<std::int64_t>(framesDone_) + padded_ -
                                 static_cast<std::int64_t>(consumed_.load(std::memory_order_acquire));
      if (level < static_cast<std::int64_t>(aheadFrames_)) {
        const auto want =
            static_cast<unsigned>(static_cast<std::int64_t>(aheadFrames_) - std::max<std::int64_t>(level, 0));
        RenderFrames(scratch_.data(), want);
        (void)ring_->Push(scratch_.data(), 2 * std::size_t{want});
      }
      rendering_.store(false, std::memory_order_release);
    }
    if (restWanted_.load(std::memory_order_acquire)) {
      Rest(restWake_.load(std::memory_order_relaxed));
      continue;
    }
    kick_.wait(kick, std::memory_order_acquire);
  }
}

void TAudioEngine::Rest(std::uint32_t seen) {
  if (!stream_.Pause()) {  // no callback runs once it returns
    // The server would not pause it: it plays on, and another silence tries again.
    while (rendering_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    silentFrames_ = 0;
    restWanted_.store(false);
    rendering_.store(false, std::memory_order_release);
    return;
  }
  // A file opened at rest is released without waiting for a block.
  Become(EEngineState::Resting);
  rests_.fetch_add(1, std::memory_order_relaxed);
  if (!quit_.load()) AudioWake().Sleep(seen);
  if (quit_.load()) return;  // the stream closes as it is
  while (rendering_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  // What was rendered ahead is silence: dropped, so the first sound after the rest is not held
  // behind it; the stream's position does not move for it.
  const std::size_t dropped = ring_->Pop(scratch_.data(), scratch_.size()) / 2;
  padded_ -= static_cast<std::int64_t>(dropped);
  silentFrames_ = 0;
  restWanted_.store(false);
  lastCallbackNs_ = 0;
  flowingAfter_.store(consumed_.load() + std::uint64_t{bufferFrames_} * (kDeviceBuffers + 1));
  rendering_.store(false, std::memory_order_release);
  Become(EEngineState::Filling);
  // A stream whose server went away while it rested is not started again: the backend would
  // ask the dead connection for room and abort on its answer. The server's return opens a new one.
  if (stream_.Failed()) return;
  if (!stream_.Start()) stream_.MarkFailed();
}

}  // namespace qv
