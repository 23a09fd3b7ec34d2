#include "soundfile/io/stereo_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

TStereoConverter::TStereoConverter(int channels, double fileRate, double outputRate)
    : channels_(std::max(channels, 1)) {
  if (std::lround(fileRate) == std::lround(outputRate)) return;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(outputRate)), &stereo,
                      AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(fileRate)), 0, nullptr);
  if (swr_ && swr_init(swr_) < 0) swr_free(&swr_);
  failed_ = swr_ == nullptr;
}

TStereoConverter::~TStereoConverter() { swr_free(&swr_); }

void TStereoConverter::Reset() {
  if (!swr_) return;
  swr_close(swr_);
  if (swr_init(swr_) < 0) failed_ = true;
}

void TStereoConverter::Add(const float* interleaved, int frames, std::vector<float>& left,
                           std::vector<float>& right) {
  l_.resize(static_cast<std::size_t>(frames));
  r_.resize(static_cast<std::size_t>(frames));
  auto finite = [this](float v) {
    if (std::isfinite(v)) return v;
    ++nonFinite_;
    return 0.0f;
  };
  for (int i = 0; i < frames; ++i) {
    const float* f = interleaved + static_cast<std::ptrdiff_t>(i) * channels_;
    l_[i] = finite(f[0]);
    r_[i] = channels_ > 1 ? finite(f[1]) : l_[i];
  }
  Convert(frames, left, right);
}

void TStereoConverter::Finish(std::vector<float>& left, std::vector<float>& right) {
  if (swr_) Convert(0, left, right);
}

void TStereoConverter::Convert(int frames, std::vector<float>& left, std::vector<float>& right) {
  if (!swr_) {
    left.insert(left.end(), l_.begin(), l_.begin() + frames);
    right.insert(right.end(), r_.begin(), r_.begin() + frames);
    return;
  }
  if (failed_) return;
  const int room = swr_get_out_samples(swr_, frames);
  if (room <= 0) return;
  const std::size_t at = left.size();
  left.resize(at + room);
  right.resize(at + room);
  uint8_t* dst[2] = {reinterpret_cast<uint8_t*>(left.data() + at), reinterpret_cast<uint8_t*>(right.data() + at)};
  const uint8_t* src[2] = {reinterpret_cast<const uint8_t*>(l_.data()), reinterpret_cast<const uint8_t*>(r_.data())};
  const int got = swr_convert(swr_, dst, room, frames ? src : nullptr, frames);
  left.resize(at + std::max(got, 0));
  right.resize(at + std::max(got, 0));
}

}  // namespace qv
