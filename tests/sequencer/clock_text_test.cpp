/*
 * Checks ClockText against a table of second counts: hours run past 99, as 360000 / 3600 = 100,
 * and a negative count reads as zero.
 */
#include "sequencer/clock_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockText, CountsHoursMinutesAndSecondsWithoutAnHourLimit) {
  const std::pair<int, const char*> cases[] = {{0, "00:00:00"},       {59, "00:00:59"},   {60, "00:01:00"},
                                               {65, "00:01:05"},      {3599, "00:59:59"}, {3600, "01:00:00"},
                                               {360000, "100:00:00"}, {-5, "00:00:00"}};
  for (auto [sec, text] : cases) EXPECT_EQ(qv::ClockText(sec), text) << sec;
}

}  // namespace
