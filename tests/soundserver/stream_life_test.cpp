// A device stream's life: the moves its owner and the watch make are taken, any other is
// refused; and the life a stream on a PulseAudio null sink goes through from its open to its
// close, with the owner's callback reached only while it runs. (On JACK, where a pause and the
// server's loss let the client go: jack_stream_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "missing_resource.h"
#include "../audio/null_sink.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "soundserver/io/stream_life.h"
#include "soundserver/soundserver_messages.h"
#include "state_table.h"

namespace {

using L = qv::EStreamLife;
using namespace std::chrono_literals;

TEST(StreamLife, OnlyTheStreamsMovesAreTaken) {
  qvtest::ExpectMoves<qv::TStreamLife>(
      {L::Closed, L::Opened, L::Running, L::Held, L::Released},
      {
          {L::Closed, L::Opened},     // its client and stream made (an open, a start after a release)
          {L::Opened, L::Running},    // a start opens the gate
          {L::Running, L::Opened},    // the server refused the start
          {L::Running, L::Held},      // a pause, a close or the server's loss shuts the gate
          {L::Held, L::Running},      // started again, or the server would not stop it
          {L::Held, L::Released},     // a pause on JACK, the JACK server's loss
          {L::Opened, L::Released},   // the JACK server went before a start
          {L::Released, L::Closed},   // a close; a start makes the client anew from here
          {L::Opened, L::Closed},     // a close
          {L::Held, L::Closed},
      },
      qv::StreamLifeName);
}

TEST(StreamLife, OnlyARunningStreamReachesItsOwner) {
  const struct {
    L life;
    bool gate, started;
  } cases[] = {{L::Closed, false, false},
               {L::Opened, false, false},
               {L::Running, true, true},
               {L::Held, false, true},
               {L::Released, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(qv::StreamGateOpen(c.life), c.gate) << qv::StreamLifeName(c.life);
    EXPECT_EQ(qv::StreamStarted(c.life), c.started) << qv::StreamLifeName(c.life);
  }
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds bound = 30s) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return pred();
}

void CountBlock(void* user, const float*, float* out, unsigned frames) {
  static_cast<std::atomic<unsigned long>*>(user)->fetch_add(1);
  std::fill_n(out, static_cast<std::size_t>(frames) * 2, 0.0f);
}

// Open, start, pause, start again, close: each road leaves its life, and the owner's callback
// runs only while the stream is Running. A pause on PulseAudio keeps the client (Held); the JACK
// server's loss lets no PulseAudio stream go.
TEST(StreamLife, AStreamOnANullSinkGoesFromOpenToClose) {
  if (std::system("pactl info >/dev/null 2>&1") != 0 || qv::AudioOutputNames().empty())
    QV_SKIP_MISSING("no PulseAudio server with an output device (source scripts/sound-server.sh)");
  const qvtest::NullSink sink;
  qv::ReprobeAudioDevices();
  ASSERT_TRUE(sink.Loaded());
  std::atomic<unsigned long> blocks{0};
  qv::TDeviceStream stream;
  EXPECT_EQ(stream.Life(), L::Closed);
  EXPECT_FALSE(stream.IsOpen());
  const auto open = [&](const std::string& device) {
    unsigned channels = 2;
    std::string name;
    return qv::StreamErrorMessage(stream.Open(qv::TDeviceStream::EDirection::Output, device, 44100, channels, 1024,
                                              &CountBlock, &blocks, "Quintavel test", name));
  };
  EXPECT_NE(open("No such device"), "");
  EXPECT_EQ(stream.Life(), L::Closed) << "a failed open";
  EXPECT_FALSE(stream.Start());
  EXPECT_FALSE(stream.Pause());
  EXPECT_EQ(stream.Life(), L::Closed);

  ASSERT_EQ(open(sink.Description()), "");
  EXPECT_EQ(stream.Life(), L::Opened);
  EXPECT_TRUE(stream.IsOpen());
  EXPECT_FALSE(stream.Pause()) << "a stream never started";
  EXPECT_EQ(stream.Life(), L::Opened);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first start" : "a start after a pause");
    ASSERT_TRUE(stream.Start());
    EXPECT_EQ(stream.Life(), L::Running);
    const unsigned long before = blocks.load();
    EXPECT_TRUE(WaitFor([&] { return blocks.load() > before + 2; })) << "the owner's callback was not reached";
    ASSERT_TRUE(stream.Pause());
    EXPECT_EQ(stream.Life(), L::Held);
    EXPECT_TRUE(stream.IsOpen());
    const unsigned long paused = blocks.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(blocks.load(), paused) << "the owner's callback ran after the pause returned";
    EXPECT_TRUE(stream.Pause()) << "paused again";
    EXPECT_EQ(stream.Life(), L::Held);
  }

  qv::ReleaseJackStreams();  // what the watch does when the JACK server goes
  EXPECT_EQ(stream.Life(), L::Held);
  EXPECT_FALSE(stream.Failed());

  ASSERT_TRUE(stream.Start());
  stream.Close();
  EXPECT_EQ(stream.Life(), L::Closed) << "closed while it ran";
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(stream.Start());
  EXPECT_EQ(stream.Life(), L::Closed);
  ASSERT_EQ(open(sink.Description()), "");
  stream.Close();
  EXPECT_EQ(stream.Life(), L::Closed) << "closed before a start";
}

}  // namespace
