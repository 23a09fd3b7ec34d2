#pragma once
#include <cstdint>
#include <random>

namespace qv {

// The program's one random generator. Random(n) is uniform over 0..n-1; n < 1 is used as 1.
class TRandom {
public:
  virtual ~TRandom() = default;
  virtual int Random(int n) = 0;
};

// mt19937 with our own range reduction, so a seed gives the same song on every platform.
class TMtRandom : public TRandom {
public:
  explicit TMtRandom(std::uint32_t seed = 5489u) : engine_(seed) {}
  int Random(int n) override;

private:
  std::mt19937 engine_;
};

}  // namespace qv
