#pragma once
// Interleaved frames of any channel count at the file's rate into left and right at the
// stream's rate: two channels kept (mono feeds both), resampled by FFmpeg's resampler. A sample
// that is no number becomes silence and is noted, so it never reaches the speakers.
#include <cstdint>
#include <utility>
#include <vector>

struct SwrContext;

namespace qv {

// Threads: any; one object on one thread at a time (the file reader's)
class TStereoConverter {
 public:
  TStereoConverter(int channels, double fileRate, double outputRate);
  ~TStereoConverter();
  TStereoConverter(const TStereoConverter&) = delete;
  TStereoConverter& operator=(const TStereoConverter&) = delete;

  bool Failed() const { return failed_; }
  bool Passthrough() const { return swr_ == nullptr; }
  // Appends what frames of input give to left and right.
  void Add(const float* interleaved, int frames, std::vector<float>& left, std::vector<float>& right);
  // Appends the resampler's last frames, at the end of the file.
  void Finish(std::vector<float>& left, std::vector<float>& right);
  // Forgets the input so far: the next Add starts anew (a seek).
  void Reset();
  // Samples that were no numbers since the last call.
  std::int64_t TakeNonFinite() { return std::exchange(nonFinite_, 0); }

 private:
  void Convert(int frames, std::vector<float>& left, std::vector<float>& right);

  int channels_;
  SwrContext* swr_ = nullptr;
  bool failed_ = false;
  std::int64_t nonFinite_ = 0;
  std::vector<float> l_, r_;
};

}  // namespace qv
