// A state moved by several threads at once: of two that move from the same state, one wins and
// the other is refused, so no state is left twice.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/state_cell.h"

namespace {

enum class ELight { Off, On, Broken };

constexpr bool LightMove(ELight from, ELight to) {
  return (from == ELight::Off && to == ELight::On) || (from == ELight::On && to == ELight::Off) ||
         (from != ELight::Broken && to == ELight::Broken);
}

using TLight = qv::TStateCell<ELight, LightMove>;

TEST(StateCell, OfMoversFromOneStateOneWins) {
  constexpr int kRounds = 2000;
  TLight light{ELight::Off};
  std::atomic<int> wins{0};
  std::atomic<int> round{0}, tried{0};
  const auto mover = [&](int parity) {
    for (int r = 0; r < kRounds; ++r) {
      while (round.load() < r) std::this_thread::yield();
      // Both try to switch the light on from off; once both have, one of them turns it off.
      if (light.Move(ELight::Off, ELight::On)) wins.fetch_add(1);
      tried.fetch_add(1);
      if (r % 2 == parity) {
        while (tried.load() < 2 * (r + 1)) std::this_thread::yield();
        EXPECT_TRUE(light.Move(ELight::On, ELight::Off));
        round.fetch_add(1);
      }
    }
  };
  std::thread a(mover, 0), b(mover, 1);
  a.join();
  b.join();
  EXPECT_EQ(wins.load(), kRounds);
  // Broken is final: no move leaves it.
  EXPECT_TRUE(light.Become(ELight::Broken));
  EXPECT_FALSE(light.Become(ELight::On));
  EXPECT_EQ(light.Now(), ELight::Broken);
}

}  // namespace
