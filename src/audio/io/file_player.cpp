/*
 * Controls leave their requests in atomics, and Render takes them up within a block: first a
 * pending seek, then the start time, then the play state. A seek of -1 and a play time of 0 mean
 * that nothing is waiting. The position is kept in stream frames, while Seek and PositionFrames
 * convert from and to frames of the file.
 */
#include "audio/io/file_player.h"

#include <algorithm>

#include "audio/io/audio_handoff.h"
#include "audio/io/event_time.h"
#include "platform/wake_signal.h"
#include "midi/io/midi_log.h"

namespace qv {

void TFilePlayer::SetFile(std::shared_ptr<TAudioStream> file) {
  state_.store(kStopped);
  seek_.store(-1);
  ended_.store(false);
  atEnd_.store(false);
  data_.store(file.get());
  std::shared_ptr<TAudioStream> old = std::move(file_);
  file_ = std::move(file);
  // data_ already holds the new pointer, so a block that starts from here on cannot pick up the
  // old file; one under way may still read it, hence the hand-off.
  handoff_.Retire(std::move(old));
  position_.store(0);
}

void TFilePlayer::Play() { PlayAt(MonotonicNanos()); }

void TFilePlayer::PlayAt(std::int64_t timeNs) {
  if (!data_.load()) return;
  if (atEnd_.load() && seek_.load() < 0) seek_.store(0);
  // The time is stored before the state, so a block that sees kPlaying also sees when to start. A
  // Play while playing leaves the start time alone.
  if (state_.load() != kPlaying) playAtNs_.store(timeNs);
  state_.store(kPlaying);
  AudioWake().Poke();
}

void TFilePlayer::Pause() {
  int playing = kPlaying;
  state_.compare_exchange_strong(playing, kPaused);
}

void TFilePlayer::Stop() {
  state_.store(kStopped);
  seek_.store(0);
}

std::int64_t TFilePlayer::LengthFrames() const {
  const TAudioStream* data = data_.load();
  return data ? std::max<std::int64_t>(data->FileFrames(), 0) : 0;
}

std::int64_t TFilePlayer::PositionFrames() const {
  const TAudioStream* data = data_.load();
  if (!data) return 0;
  const std::int64_t pending = seek_.load();
  const std::int64_t length = data->FileFrames();
  if (pending < 0 && atEnd_.load() && length >= 0) return length;
  // A seek not yet taken up counts as the position, so the new place shows before a block has
  // rendered it.
  const std::int64_t at = data->FileFrameOf(pending >= 0 ? pending : position_.load());
  return std::clamp<std::int64_t>(at, 0, length >= 0 ? length : data->CountedFrames());
}

void TFilePlayer::Seek(std::int64_t fileFrame) {
  const TAudioStream* data = data_.load();
  if (!data) return;
  const std::int64_t frames = std::clamp<std::int64_t>(fileFrame, 0, data->CountedFrames());
  seek_.store(data->StreamFrameOf(frames));
  AudioWake().Poke();
}

void TFilePlayer::Follow(std::int64_t frames) {
  if (frames == 0 || !data_.load() || state_.load() != kPlaying || playAtNs_.load() != 0) return;
  std::int64_t none = -1;  // a seek of the window's goes first
  seek_.compare_exchange_strong(none, std::max<std::int64_t>(position_.load(std::memory_order_relaxed) + frames, 0));
}

void TFilePlayer::Render(float* left, float* right, int frames, std::int64_t windowStartNs,
                         double nsPerFrame) {
  TAudioStream* data = data_.load();
  std::int64_t pos = position_.load(std::memory_order_relaxed);
  if (const std::int64_t to = seek_.exchange(-1); to >= 0 && data) {
    if (to != pos || atEnd_.load(std::memory_order_relaxed)) data->Restart(to);
    pos = to;
    atEnd_.store(false);
  }
  // A Play starts at its own frame of the block, as the song's events of that moment do; one
  // sent before this block (a stream that was held back) starts at once.
  int from = 0;
  std::int64_t at = playAtNs_.load(std::memory_order_relaxed);
  if (at != 0 && nsPerFrame > 0 && state_.load() == kPlaying && !offline_.load(std::memory_order_relaxed)) {
    // With 20000 ns per frame, a Play stamped 1000000 ns into the window gives 50: 50 frames of
    // silence, then the file. A stamp beyond the block gives from == frames and stays for a later
    // block.
    from = static_cast<int>(std::clamp<long long>(FrameOffset(at, windowStartNs, nsPerFrame), 0, frames));
    if (from < frames) playAtNs_.compare_exchange_strong(at, 0);  // a newer Play keeps its own
  }
  std::fill(left, left + from, 0.0f);
  std::fill(right, right + from, 0.0f);
  if (from == frames) {
    // The seek was consumed above, so its target must be kept even when this block is silent.
    position_.store(pos, std::memory_order_relaxed);
    return;
  }
  left += from;
  right += from;
  frames -= from;
  if (data && state_.load() == kPlaying) {
    const TAudioStream::TFetched got = data->Fetch(pos, left, right, frames, offline_.load(std::memory_order_relaxed));
    if (got.end) {
      pos += got.frames;
      atEnd_.store(true);
      int playing = kPlaying;
      // A Pause or Stop that came during the fetch keeps its state, and no end is reported.
      if (state_.compare_exchange_strong(playing, kStopped)) ended_.store(true);
    } else {
      pos += frames;
    }
  } else {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
  }
  position_.store(pos, std::memory_order_relaxed);
}

}  // namespace qv
