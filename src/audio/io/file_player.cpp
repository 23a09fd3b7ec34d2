#include "audio/io/file_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/io/audio_handoff.h"

namespace qv {

void TFilePlayer::SetFile(std::shared_ptr<const TDecodedAudio> file) {
  state_.store(kStopped);
  seek_.store(0);
  ended_.store(false);
  data_.store(file.get());
  std::shared_ptr<const TDecodedAudio> old = std::move(file_);
  file_ = std::move(file);
  handoff_.Retire(std::move(old));
  position_.store(0);
}

void TFilePlayer::Play() {
  const TDecodedAudio* data = data_.load();
  if (!data) return;
  const std::int64_t pending = seek_.load();
  const std::int64_t at = pending >= 0 ? pending : position_.load();
  if (at >= static_cast<std::int64_t>(data->left.size())) seek_.store(0);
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

std::int64_t TFilePlayer::ToFileFrames(std::int64_t streamFrames) const {
  const TDecodedAudio* data = data_.load();
  if (!data || data->rate <= 0) return 0;
  const auto fileRate = std::llround(data->fileRate), rate = std::llround(data->rate);
  const std::int64_t frames = fileRate == rate ? streamFrames : streamFrames * fileRate / rate;
  if (streamFrames >= static_cast<std::int64_t>(data->left.size())) return data->fileFrames;
  return std::clamp<std::int64_t>(frames, 0, data->fileFrames);
}

std::int64_t TFilePlayer::PositionFrames() const {
  const std::int64_t pending = seek_.load();
  return ToFileFrames(pending >= 0 ? pending : position_.load());
}

void TFilePlayer::Seek(std::int64_t fileFrame) {
  const TDecodedAudio* data = data_.load();
  if (!data) return;
  const auto fileRate = std::llround(data->fileRate), rate = std::llround(data->rate);
  std::int64_t frames = fileRate == rate || fileRate <= 0 ? fileFrame : fileFrame * rate / fileRate;
  frames = std::clamp<std::int64_t>(frames, 0, static_cast<std::int64_t>(data->left.size()));
  seek_.store(frames);
}

void TFilePlayer::Render(float* left, float* right, int frames) {
  const TDecodedAudio* data = data_.load();
  std::int64_t pos = position_.load(std::memory_order_relaxed);
  if (const std::int64_t to = seek_.exchange(-1); to >= 0) pos = to;
  int done = 0;
  if (data && state_.load() == kPlaying) {
    const auto size = static_cast<std::int64_t>(data->left.size());
    const int n = static_cast<int>(std::clamp<std::int64_t>(size - pos, 0, frames));
    if (n > 0) {
      std::memcpy(left, data->left.data() + pos, sizeof(float) * static_cast<std::size_t>(n));
      std::memcpy(right, data->right.data() + pos, sizeof(float) * static_cast<std::size_t>(n));
    }
    pos += n;
    done = n;
    if (pos >= size) {
      int playing = kPlaying;
      if (state_.compare_exchange_strong(playing, kStopped)) ended_.store(true);
    }
  }
  std::fill(left + done, left + frames, 0.0f);
  std::fill(right + done, right + frames, 0.0f);
  position_.store(pos, std::memory_order_relaxed);
}

}  // namespace qv
