#include "audio/io/file_player.h"

#include <algorithm>

#include "audio/io/audio_handoff.h"

namespace qv {

void TFilePlayer::SetFile(std::shared_ptr<TAudioStream> file) {
  state_.store(kStopped);
  seek_.store(-1);
  ended_.store(false);
  atEnd_.store(false);
  data_.store(file.get());
  std::shared_ptr<TAudioStream> old = std::move(file_);
  file_ = std::move(file);
  handoff_.Retire(std::move(old));
  position_.store(0);
}

void TFilePlayer::Play() {
  if (!data_.load()) return;
  if (atEnd_.load() && seek_.load() < 0) seek_.store(0);
  state_.store(kPlaying);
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
  const std::int64_t at = data->FileFrameOf(pending >= 0 ? pending : position_.load());
  return std::clamp<std::int64_t>(at, 0, length >= 0 ? length : data->CountedFrames());
}

void TFilePlayer::Seek(std::int64_t fileFrame) {
  const TAudioStream* data = data_.load();
  if (!data) return;
  const std::int64_t frames = std::clamp<std::int64_t>(fileFrame, 0, data->CountedFrames());
  seek_.store(data->StreamFrameOf(frames));
}

void TFilePlayer::Render(float* left, float* right, int frames) {
  TAudioStream* data = data_.load();
  std::int64_t pos = position_.load(std::memory_order_relaxed);
  if (const std::int64_t to = seek_.exchange(-1); to >= 0 && data) {
    if (to != pos || atEnd_.load(std::memory_order_relaxed)) data->Restart(to);
    pos = to;
    atEnd_.store(false);
  }
  if (data && state_.load() == kPlaying) {
    const TAudioStream::TFetched got = data->Fetch(pos, left, right, frames, offline_.load(std::memory_order_relaxed));
    if (got.end) {
      pos += got.frames;
      atEnd_.store(true);
      int playing = kPlaying;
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
