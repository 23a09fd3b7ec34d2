// The output stream's close and open on the engine's own thread, on a PulseAudio server of the
// test's own: the first device of a request that opens plays, a request that waits is dropped for
// the next one or for Stop, and while the server is stopped (SIGSTOP) neither the one who asks nor
// the window's questions wait for it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "midi/io/midi_log.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "within.h"

namespace {

using namespace std::chrono_literals;
using Server = qvtest::OwnPulseServer;

using qvtest::Within;

bool CallbacksRun(qv::TAudioEngine& engine) {
  const std::uint64_t before = engine.Callbacks();
  return Within(10s, [&] { return engine.Callbacks() >= before + 20; });
}

// The request's end, waited for.
qv::TAudioEngine::TStartResult Ended(qv::TAudioEngine& engine, std::uint64_t request) {
  std::optional<qv::TAudioEngine::TStartResult> result;
  Within(30s, [&] { return (result = engine.StartResult(request)).has_value(); });
  if (!result) {
    ADD_FAILURE() << "request " << request << " never ended";
    return {};
  }
  return *result;
}

// A test's own server, the process's clients on it for the test's time.
class AudioEngineSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Server::Installed()) QV_SKIP_MISSING("pulseaudio is not installed");
    ASSERT_TRUE(server_.Start()) << "the test's own sound server did not start";
    qv::ReconnectAudioDevices();  // the clients so far are the shared server's
    ASSERT_FALSE(qv::AudioOutputNames().empty());
  }
  void TearDown() override {
    server_.Thaw();
    engine_.Stop();
    qv::ReconnectAudioDevices();  // the shared server again, for the tests that follow
  }

  Server server_;
  qv::TEmbeddedSynth synth_{""};
  qv::TAudioEngine engine_{synth_};
};

TEST_F(AudioEngineSwitch, TheFirstDeviceThatOpensPlaysAndTheFirstErrorIsTold) {
  struct Case {
    std::vector<std::string> devices;
    int opened;
    const char* plays;  // the device's name then
    bool errorTold;
  };
  const Case cases[] = {
      {{Server::kFirstName}, 0, Server::kFirstName, false},
      {{"No such device", Server::kFirstName}, 1, Server::kFirstName, true},
      {{"No such device", ""}, 1, Server::kSecondName, true},  // the default
      {{"No such device"}, -1, nullptr, true},
      {{}, -1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices.empty() ? "none" : c.devices.front());
    const std::uint64_t request = engine_.RequestStart(c.devices);
    // A Play asked meanwhile waits for the new stream.
    if (engine_.Switching()) {
      EXPECT_FALSE(engine_.Flowing());
    }
    const qv::TAudioEngine::TStartResult result = Ended(engine_, request);
    EXPECT_FALSE(result.superseded);
    EXPECT_EQ(result.opened, c.opened);
    const std::string error = qv::EngineErrorText(result.error);
    EXPECT_EQ(!error.empty(), c.errorTold) << error;
    if (c.errorTold) {
      EXPECT_NE(error.find("No such device"), std::string::npos) << error;
    }
    EXPECT_FALSE(engine_.Switching());
    EXPECT_EQ(engine_.Running(), c.plays != nullptr);
    if (!c.plays) continue;
    EXPECT_EQ(engine_.DeviceName(), c.plays);
    EXPECT_TRUE(CallbacksRun(engine_));
    EXPECT_TRUE(Within(10s, [&] { return engine_.Flowing(); }));
  }
}

// The server stops answering while a stream plays: a stream's close waits for it, on the
// engine's thread. Whoever asks for a new stream, and the window's questions of the stream
// meanwhile, come back at once (a bound far beyond a loaded machine's stretch and far below
// a wait for the server); the requests queue, the last one waiting replacing the one before,
// and Stop drops one that waits. Once the server answers, the last request plays.
TEST_F(AudioEngineSwitch, AStoppedServerHoldsNoOneWhoAsks) {
  ASSERT_EQ(qv::EngineErrorText(engine_.Start(Server::kSecondName)), "");
  ASSERT_TRUE(CallbacksRun(engine_));
  server_.Freeze();
  // Run on a thread of the test's: a call that waits for the server would hold it.
  const auto answers = [](const std::function<void()>& ask) {
    auto asked = std::async(std::launch::async, ask);
    return asked.wait_for(5s) == std::future_status::ready;
  };
  std::uint64_t first = 0, second = 0, third = 0;
  ASSERT_TRUE(answers([&] { first = engine_.RequestStart({Server::kFirstName}); }));
  // The engine's thread is in the close, on the stopped server, for as long as it is stopped.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(answers([&] { second = engine_.RequestStart({Server::kSecondName}); }));
  ASSERT_TRUE(answers([&] { third = engine_.RequestStart({Server::kFirstName}); }));
  ASSERT_TRUE(answers([&] {
    EXPECT_TRUE(engine_.Switching());
    EXPECT_FALSE(engine_.Flowing());
    EXPECT_FALSE(engine_.StartResult(third).has_value());
    (void)engine_.DeviceName();
    (void)engine_.DeviceIdNow();
    (void)engine_.StreamFailed();
    (void)engine_.Running();
  }));
  server_.Thaw();
  EXPECT_EQ(Ended(engine_, third).opened, 0);
  EXPECT_TRUE(engine_.StartResult(second)->superseded);
  EXPECT_EQ(engine_.DeviceName(), Server::kFirstName);
  EXPECT_TRUE(CallbacksRun(engine_));

  // Stop after a request that waits: no stream opens after it.
  server_.Freeze();
  const std::uint64_t closing = engine_.RequestStart({Server::kSecondName});
  std::this_thread::sleep_for(300ms);
  const std::uint64_t waiting = engine_.RequestStart({Server::kSecondName});
  auto stopped = std::async(std::launch::async, [&] { engine_.Stop(); });
  EXPECT_TRUE(Within(5s, [&] { return engine_.StartResult(waiting).has_value(); })) << "Stop left it waiting";
  EXPECT_TRUE(engine_.StartResult(waiting)->superseded);
  server_.Thaw();
  stopped.get();
  EXPECT_EQ(Ended(engine_, closing).opened, 0);
  EXPECT_FALSE(engine_.Running()) << "a stream opened after Stop";
  EXPECT_FALSE(engine_.Switching());
}

// What the window does to the graph while the engine's thread opens and closes streams: a
// beat player's commands, notes to the synthesiser, the equaliser, the format it reads. Checked
// by the thread sanitizer, and here: every request ends and the last one plays.
TEST_F(AudioEngineSwitch, TheWindowUsesTheGraphWhileStreamsOpenAndClose) {
  const std::vector<std::string> sinks{Server::kFirstName, Server::kSecondName};
  std::uint64_t last = 0;
  for (int i = 0; i < 12; ++i) {
    last = engine_.RequestStart({sinks[static_cast<std::size_t>(i) % 2]});
    for (int k = 0; k < 20; ++k) {
      qv::TSamplePlayer& player = engine_.Player(k % qv::TAudioEngine::kPlayers);
      player.Start();
      player.Stop();
      const std::uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0};
      synth_.Send(on, 3, qv::MonotonicNanos());
      synth_.Send(off, 3, qv::MonotonicNanos());
      std::array<double, qv::kEqBands> flat{};
      engine_.Track0().Equaliser().SetCoefficients(flat, engine_.SampleRate());
      EXPECT_EQ(engine_.Track0().SampleRate(), engine_.SampleRate());
      EXPECT_EQ(engine_.Track0().MaxFrames(), engine_.BufferFrames());
      (void)engine_.DeviceName();
      (void)engine_.Flowing();
      engine_.CollectReleased();
      std::this_thread::sleep_for(2ms);
    }
  }
  EXPECT_EQ(Ended(engine_, last).opened, 0);
  EXPECT_EQ(engine_.DeviceName(), sinks[1]);
  EXPECT_TRUE(CallbacksRun(engine_));
}

// The engine's state on each road that reaches one: made (Stopped); a device that does not open
// (Stopped again); an open that a stopped server holds (Opening); opened (Filling, then Flowing
// once the server plays it); the server's loss (the engine still runs, its stream failed); a new
// stream after the server's return (Flowing); silence (Resting); a wake (Flowing); Stop (Stopped).
TEST_F(AudioEngineSwitch, TheEngineTellsItsStateOnEveryRoad) {
  using S = qv::EEngineState;
  const auto becomes = [&](S state, const std::function<void()>& meanwhile = [] {}) {
    const bool came = Within(20s, [&] {
      meanwhile();
      return engine_.State() == state;
    });
    if (!came) ADD_FAILURE() << "not " << qv::EngineStateName(state) << " but " << qv::EngineStateName(engine_.State());
    return came;
  };
  EXPECT_EQ(engine_.State(), S::Stopped);
  EXPECT_TRUE(engine_.Start("No such device"));
  EXPECT_EQ(engine_.State(), S::Stopped);

  server_.Freeze();
  const std::uint64_t request = engine_.RequestStart({Server::kFirstName});
  EXPECT_TRUE(becomes(S::Opening));
  EXPECT_FALSE(engine_.Running());
  server_.Thaw();
  EXPECT_EQ(Ended(engine_, request).opened, 0);
  EXPECT_TRUE(engine_.State() == S::Filling || engine_.State() == S::Flowing) << qv::EngineStateName(engine_.State());
  EXPECT_TRUE(becomes(S::Flowing));

  server_.Kill(SIGKILL);
  EXPECT_TRUE(Within(10s, [&] { return engine_.StreamFailed(); }));
  EXPECT_TRUE(engine_.Running()) << qv::EngineStateName(engine_.State());
  ASSERT_TRUE(server_.Start()) << "the server did not start again";
  qv::ReconnectAudioDevices();
  engine_.SetRestAfter(0.3);
  ASSERT_EQ(qv::EngineErrorText(engine_.Restart(Server::kSecondName)), "");
  EXPECT_TRUE(becomes(S::Resting));  // nothing sounds
  EXPECT_GE(engine_.Rests(), 1u);
  EXPECT_TRUE(becomes(S::Flowing, [&] { (void)engine_.Flowing(); }));  // Play's question wakes it

  engine_.Stop();
  EXPECT_EQ(engine_.State(), S::Stopped);
  EXPECT_FALSE(engine_.Running());
}

}  // namespace

// The stream opens at the latency chosen: Automatic at the least the server takes, a fixed
// choice at its frames, each time it opens again on its device.
TEST_F(AudioEngineSwitch, TheStreamOpensAtTheLatencyChosen) {
  const struct {
    unsigned choice, frames;
  } cases[] = {{qv::kLatencyAutomatic, qv::LatencyFloor(0)}, {1024, 1024}, {256, 256}, {2048, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    engine_.SetLatencyChoice(c.choice);
    const std::uint64_t callbacks = engine_.Callbacks();
    const qv::TAudioEngine::TStartResult result = Ended(engine_, engine_.RequestStart({Server::kSecondName}));
    EXPECT_EQ(result.opened, 0) << qv::EngineErrorText(result.error);
    EXPECT_EQ(engine_.LatencyInForce(), c.frames);
    EXPECT_EQ(engine_.LatencyRaises(), 0);
    EXPECT_TRUE(Within(10s, [&] { return engine_.Callbacks() > callbacks + 20 || engine_.Resting(); }));
  }
}
