/*
 * Decodes a sound file into two float channels and mixes it into the output at the frames its
 * commands ask for. Load publishes the sample through an atomic pointer, and the commands travel
 * through a queue with their times. Render pins the sample, plays up to each due command, applies
 * it and goes on from there, so running_, paused_ and position_ change between stretches of one
 * block.
 */
#include "audio/io/sample_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/wake_signal.h"
#include "audio/io/event_time.h"
#include "soundfile/io/sound_file.h"
#include "midi/io/midi_log.h"

namespace qv {

TSampleFileError LoadSampleFile(const std::string& path, TSampleData& data) {
  using E = ESampleFileError;
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone passes here and is
  // reported as Unreadable by the open, not as Missing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return {E::Missing, path};
  TSoundFile file;
  if (TAudioFileError error = file.Open(path)) return {E::Unreadable, path, std::move(error)};
  const SF_INFO info = file.Info();
  // A header may claim more frames than a file of the bounded size holds: take no more samples
  // than 16-bit ones would fill it with.
  if (info.channels < 1 || info.samplerate <= 0 || info.frames < 0 ||
      static_cast<std::size_t>(info.frames) >
          kMaxSampleFileBytes / 2 / static_cast<std::size_t>(info.channels))
    return {E::Unreadable, path};
  // Both bounds come before the buffer is allocated, since its size is taken from the header.
  if (info.frames > static_cast<sf_count_t>(kMaxBeatSampleSeconds) * info.samplerate) return {E::TooLong, path};
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) *
                                 static_cast<std::size_t>(info.channels));
  const sf_count_t got = sf_readf_float(file.Sound(), interleaved.data(), info.frames);
  if (got < 0) return {E::Unreadable, path};
  // The reader may deliver fewer frames than the header claims; from here on only those delivered
  // count.
  const auto samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(info.channels);
  if (!std::all_of(interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(samples),
                   [](float v) { return std::isfinite(v); }))
    return {E::Unreadable, path, {EAudioFileError::NotNumbers}};
  // data is first written here, so a failed load leaves the caller's struct as it was.
  data.path = path;
  data.sampleRate = info.samplerate;
  data.frames = static_cast<std::size_t>(got);
  data.left.resize(data.frames);
  data.right.resize(data.frames);
  for (std::size_t i = 0; i < data.frames; ++i) {
    const float* frame = &interleaved[i * info.channels];
    data.left[i] = frame[0];
    data.right[i] = info.channels > 1 ? frame[1] : frame[0];
  }
  return {};
}

TSamplePlayer::~TSamplePlayer() { delete data_.exchange(nullptr); }

TSampleFileError TSamplePlayer::Load(const std::string& path) {
  auto next = std::make_unique<TSampleData>();
  if (TSampleFileError error = LoadSampleFile(path, *next)) return error;
  Swap(next.release());
  return {};
}

void TSamplePlayer::Unload() { Swap(nullptr); }

void TSamplePlayer::Swap(TSampleData* next) {
  // The new pointer goes in before the wait: a later block cannot pin the old sample again, so the
  // wait ends with the block that holds it.
  TSampleData* old = data_.exchange(next);
  // The audio thread may still read the old sample: wait until its hazard pointer has let go.
  while (old && inUse_.load() == old) std::this_thread::sleep_for(std::chrono::microseconds(200));
  delete old;
}

std::string TSamplePlayer::FileName() const {
  // Only the GUI thread swaps the data, so reading it here is safe.
  const TSampleData* data = data_.load();
  return data ? data->path : std::string();
}

void TSamplePlayer::Post(ECommand kind, std::int64_t timeNs) {
  // Any thread, without a lock: the step timer never waits behind the window's thread.
  commands_.Push(TCommand{timeNs, kind});
  AudioWake().Poke();
}

void TSamplePlayer::Start() { Post(ECommand::Start, MonotonicNanos()); }
void TSamplePlayer::Stop() { Post(ECommand::Stop, MonotonicNanos()); }
void TSamplePlayer::Pause() { Post(ECommand::Pause, MonotonicNanos()); }
void TSamplePlayer::Resume() { Post(ECommand::Resume, MonotonicNanos()); }

void TSamplePlayer::Apply(ECommand kind, const TSampleData* data) {
  switch (kind) {
    case ECommand::Start:
    case ECommand::Stop:
      // Start also restarts a sample that is running; without a sample, or with an empty one, it
      // leaves the player stopped.
      running_ = kind == ECommand::Start && data && data->frames > 0;
      paused_ = false;
      position_ = 0;
      break;
    case ECommand::Pause:
      // paused_ must copy running_ before the next line clears it, or Resume would find nothing to
      // go on with.
      paused_ = running_;
      running_ = false;
      break;
    case ECommand::Resume:
      if (paused_) running_ = data != nullptr;
      paused_ = false;
      break;
  }
}

void TSamplePlayer::ResetCommands() {
  // With no stream running this thread is the queue's only consumer.
  while (commands_.Front()) commands_.Pop();
  running_ = paused_ = false;
  // Playing() reads this flag, and without a stream no Render would bring it up to date.
  playing_ = false;
}

void TSamplePlayer::Advance(float* left, float* right, int from, int to, const TSampleData& data, double step,
                            float gain) {
  for (int i = from; i < to && running_; ++i) {
    const auto index = static_cast<std::size_t>(position_);
    // The last frame has no successor to blend with, so it is added as it is and the sample ends.
    // A step above 1 can also jump past it, and then nothing is added.
    if (index + 1 >= data.frames) {
      if (index < data.frames) {
        left[i] += gain * data.left[index];
        right[i] += gain * data.right[index];
      }
      running_ = false;
      break;
    }
    // Linear interpolation: at position 10.25, between samples 0.4 and 0.8, the result is 0.4 +
    // 0.25 * 0.4 = 0.5.
    const float frac = static_cast<float>(position_ - static_cast<double>(index));
    left[i] += gain * (data.left[index] + frac * (data.left[index + 1] - data.left[index]));
    right[i] += gain * (data.right[index] + frac * (data.right[index + 1] - data.right[index]));
    position_ += step;
  }
}

void TSamplePlayer::Render(float* left, float* right, int frames, std::int64_t windowStartNs,
                           double nsPerFrame, double outputRate) {
  TSampleData* data = nullptr;
  // The pointer is read again after it is announced in inUse_. If a swap came in between, the old
  // sample may already be deleted, so the loop takes the new one.
  do {
    data = data_.load();
    inUse_.store(data);
  } while (data_.load() != data);
  if (data != current_) {
    current_ = data;
    running_ = paused_ = false;
  }
  // Mute only zeroes the gain; the position still moves, so an unmuted sample is heard where it
  // would have been.
  const float gain = mute_.load() ? 0.0f : volume_.load();
  // A 44100 Hz sample on a 48000 Hz output moves 0.91875 of its frames per output frame.
  const double step = data ? data->sampleRate / outputRate : 1.0;
  int pos = 0;
  while (const TCommand* command = commands_.Front()) {
    const long long offset = FrameOffset(command->timeNs, windowStartNs, nsPerFrame);
    // A command for a later block stays at the front, and those queued behind it wait too,
    // whatever their times.
    if (offset >= frames) break;
    // The lower bound is pos, so a late command acts at once and none reaches back into frames
    // already mixed. In a block of 256, a Start at offset 100 leaves 0 to 99 to the earlier state
    // and sounds from 100.
    const int at = static_cast<int>(std::clamp<long long>(offset, pos, frames));
    if (data) Advance(left, right, pos, at, *data, step, gain);
    pos = at;
    Apply(command->kind, data);
    commands_.Pop();
  }
  if (data) Advance(left, right, pos, frames, *data, step, gain);
  playing_.store(running_);
  // Releases the sample to a waiting Swap, so data must not be read after this.
  inUse_.store(nullptr);
}

}  // namespace qv
