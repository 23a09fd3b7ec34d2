#pragma once
// A random generator that hands out a queued script of draws and fails the test when the
// code asks for a draw it did not expect (wrong range, or none left).
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <utility>

#include "song/random.h"

namespace qvtest {

class ScriptedRandom : public qv::TRandom {
 public:
  ScriptedRandom() = default;
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;
  ~ScriptedRandom() override { EXPECT_TRUE(script_.empty()) << script_.size() << " draws never made"; }

  // The next draw must be Random(n); it returns value.
  ScriptedRandom& Then(int n, int value) {
    script_.emplace_back(n, value);
    return *this;
  }
  ScriptedRandom& Then(int n, std::initializer_list<int> values) {
    for (int v : values) Then(n, v);
    return *this;
  }

  int Random(int n) override {
    ++made_;
    if (script_.empty()) {
      if (unexpected_++ < 3) ADD_FAILURE() << "unexpected draw Random(" << n << ") after " << made_ - 1;
      return 0;  // offset 0 and cell 1 end every loop
    }
    auto [want, value] = script_.front();
    script_.pop_front();
    EXPECT_EQ(n, want) << "range of draw " << made_;
    return value;
  }

  int Made() const { return made_; }
  bool Done() const { return script_.empty(); }

 private:
  std::deque<std::pair<int, int>> script_;
  int made_ = 0;
  int unexpected_ = 0;
};

}  // namespace qvtest
