#include "midi/live_send.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A scope marks its own thread's sends, nested scopes keep the outer mark, and another thread
// sending meanwhile (the step timer) is not marked.
TEST(LiveSend, MarksOnlyItsOwnThreadWhileItLives) {
  EXPECT_FALSE(qv::TLiveSend::Active());
  {
    const qv::TLiveSend outer;
    EXPECT_TRUE(qv::TLiveSend::Active());
    {
      const qv::TLiveSend inner;
      EXPECT_TRUE(qv::TLiveSend::Active());
    }
    EXPECT_TRUE(qv::TLiveSend::Active());
    bool otherThread = true;
    std::thread timer([&] { otherThread = qv::TLiveSend::Active(); });
    timer.join();
    EXPECT_FALSE(otherThread);
  }
  EXPECT_FALSE(qv::TLiveSend::Active());
}

}  // namespace
