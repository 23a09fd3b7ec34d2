#pragma once
// The ten-band graphic equaliser of track 0: peaking filters at octave centres. The GUI thread
// sets all ten gains as one set; the audio thread picks the newest complete set up at the start
// of a block, so it never sees half an update and nobody waits.
#include <array>
#include <atomic>
#include <cstdint>

namespace qv {

inline constexpr int kEqBands = 10;
inline constexpr std::array<double, kEqBands> kEqCentres{31.25, 62.5, 125,  250,  500,
                                                         1000,  2000, 4000, 8000, 16000};
// A band coefficient of 0 would be minus infinity dB: it is held at this floor instead.
inline constexpr double kEqFloorDb = -60.0;

// The gain in dB that a band coefficient (a factor, 1.0 flat) stands for.
double EqGainDb(double coefficient);

class TGraphicEQ {
 public:
  TGraphicEQ();
  // Threads: any but the audio callback, one writer at a time
  // The coefficients of all bands.
  void SetCoefficients(const std::array<double, kEqBands>& coefficients, double sampleRate);
  std::array<double, kEqBands> Coefficients() const;  // as last set
  // Threads: audio callback
  // Filters the block in place.
  void Process(float* left, float* right, int frames);
  // Threads: audio callback
  // Forgets the filters' memory (after a flush, nothing rings on).
  void Reset();

 private:
  struct TBiquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  struct TSet {
    std::array<TBiquad, kEqBands> bands{};
    bool flat = true;
  };
  // Three sets: the writer fills its own, swaps it into the middle; the reader swaps the middle
  // for its own when the middle holds news.
  std::array<TSet, 3> sets_{};
  static constexpr int kNews = 4;
  std::atomic<int> middle_{1};
  int back_ = 2;   // the writer's
  int front_ = 0;  // the audio thread's
  std::array<double, kEqBands> coefficients_{};
  std::array<std::array<double, 4>, kEqBands> stateL_{}, stateR_{};  // x1, x2, y1, y2
};

}  // namespace qv
