// The child-test runner that the fault tests (an effect helper's, a take's) rely on: it fails
// when the child fails, and when its filter ran nothing, which would pass unseen otherwise.
#include "child_test.h"

#include <gtest/gtest.h>

namespace {

TEST(ChildTest, DISABLED_Passes) { SUCCEED(); }
TEST(ChildTest, DISABLED_Fails) { ADD_FAILURE() << "as asked"; }

TEST(ChildTest, FailsWhenTheChildFailsOrRanNothing) {
  const struct {
    const char* filter;
    bool passes;
  } cases[] = {
      {"ChildTest.DISABLED_Passes", true},
      {"ChildTest.DISABLED_Fails", false},
      {"ChildTest.DISABLED_NoSuchTest", false},
      {"NoSuchSuite.*", false},
  };
  for (const auto& c : cases) {
    std::string output;
    const int status = qvtest::RunChildTest(c.filter, {}, output);
    EXPECT_EQ(status == 0, c.passes) << c.filter << " gave " << status << "\n" << output;
  }
}

TEST(ChildTest, CountsTheTestsTheSummaryNames) {
  EXPECT_EQ(qvtest::ChildTestsRun("[==========] 2 tests from 1 test suite ran. (5 ms total)\n"), 2);
  EXPECT_EQ(qvtest::ChildTestsRun("[==========] 0 tests from 0 test suites ran. (0 ms total)\n"), 0);
  EXPECT_EQ(qvtest::ChildTestsRun("[==========] Running 1 test from 1 test suite.\n"), 0);  // begun, never ended
  EXPECT_EQ(qvtest::ChildTestsRun(""), 0);
}

}  // namespace
