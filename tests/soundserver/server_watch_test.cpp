// The watch of the sound server on a PulseAudio server of the test's own, killed and started
// again: the loss and the return are told once each, no client is made while the server is
// away, and the lists and a stream come back with the new server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "within.h"

namespace {

using Server = qvtest::OwnPulseServer;

class TNews {
 public:
  void Tell(bool present) {
    std::lock_guard lock(m_);
    told_.push_back(present);
    cv_.notify_all();
  }
  // Waits until count news came; the news so far.
  std::vector<bool> Wait(std::size_t count) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return told_.size() >= count; });
    return told_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<bool> told_;
};

// The watch's state comes to that, within a bound far beyond a loaded machine's.
bool StateBecomes(qv::EServerState state) {
  return qvtest::Within(std::chrono::seconds(10), [state] { return qv::SoundServerState() == state; });
}

bool CallbacksRun(qv::TAudioEngine& engine) {
  const std::uint64_t before = engine.Callbacks();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (engine.Callbacks() < before + 20 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return engine.Callbacks() >= before + 20;
}

TEST(AudioServerWatch, TellsTheLossAndTheReturnAndTheListsAndStreamsFollow) {
  if (!Server::Installed()) QV_SKIP_MISSING("pulseaudio is not installed");
  qv::TEmbeddedSynth synth("");
  qv::TAudioEngine engine(synth);
  TNews news;
  {
    Server server;
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    qv::ReconnectAudioDevices();  // the clients so far are the shared server's
    qv::OnSoundServerChange([&news](bool present) { news.Tell(present); });
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Unknown) << "no watch";
    qv::StartSoundServerWatch();
    EXPECT_TRUE(StateBecomes(qv::EServerState::Connected));
    const std::vector<std::string> both{Server::kSecondName, Server::kFirstName};
    // A listing slower than a caller's short wait answers with the one before it (the shared
    // server's, on a busy machine): the promise is that the new server's lists follow.
    const auto listsAre = [](const std::vector<std::string>& names) {
      return qvtest::Within(std::chrono::seconds(10), [&] { return qv::AudioOutputNames() == names; });
    };
    EXPECT_TRUE(listsAre(both));
    ASSERT_EQ(qv::EngineErrorText(engine.Start()), "");
    EXPECT_EQ(engine.DeviceName(), Server::kSecondName);
    EXPECT_TRUE(CallbacksRun(engine));

    for (const int signal : {SIGKILL, SIGTERM}) {
      const std::size_t before = news.Wait(0).size();
      // A server that is there answers (a slow answer counts as none: asked again, as the
      // window does at its next check).
      bool answered = false;
      for (int i = 0; i < 20 && !answered; ++i) answered = !qv::SoundServerGoneNow();
      EXPECT_TRUE(answered);
      server.Kill(signal);
      // Asked at once, before the watch may have heard.
      EXPECT_TRUE(qv::SoundServerGoneNow());
      ASSERT_EQ(news.Wait(before + 1).size(), before + 1) << "the loss was not told";
      EXPECT_FALSE(news.Wait(before + 1).back());
      EXPECT_TRUE(qv::SoundServerAway());
      EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Away);
      // The stream hears of its server's end on its own thread, a moment before or after the watch.
      EXPECT_TRUE(qvtest::Within(std::chrono::seconds(10), [&] { return engine.StreamFailed(); }));
      // No other backend answers in the server's place, and the lists are empty.
      EXPECT_EQ(qv::ConnectAudio(), nullptr);
      EXPECT_TRUE(listsAre({}));
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      EXPECT_EQ(news.Wait(0).size(), before + 1) << "the loss was told again";

      ASSERT_TRUE(server.Start()) << "the server did not start again";
      ASSERT_EQ(news.Wait(before + 2).size(), before + 2) << "the return was not told";
      EXPECT_TRUE(news.Wait(before + 2).back());
      EXPECT_FALSE(qv::SoundServerAway());
      EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Connected);
      EXPECT_TRUE(listsAre(both));
      EXPECT_EQ(qv::EngineErrorText(engine.Restart("")), "");
      EXPECT_EQ(engine.DeviceName(), Server::kSecondName);
      EXPECT_TRUE(CallbacksRun(engine)) << "the new stream does not run";
    }
    qv::StopSoundServerWatch();
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Unknown) << "the watch ended";
    qv::OnSoundServerChange(nullptr);
    engine.Stop();
  }
  qv::ReconnectAudioDevices();  // the shared server again, for the tests that follow
  EXPECT_FALSE(qv::SoundServerGoneNow()) << "no watch, no judgement";
}

// A server whose socket takes the watch's first connection and never answers it (stopped as the
// program starts) is one that went away, not a desktop without sound: the watch tells it as
// away, and its first answer as the return, after which the lists are the server's.
TEST(AudioServerWatch, AServerThatNeverAnsweredIsToldAsAwayAndItsAnswerAsTheReturn) {
  if (!Server::Installed()) QV_SKIP_MISSING("pulseaudio is not installed");
  TNews news;
  {
    Server server;
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    server.Freeze();
    qv::ReconnectAudioDevices();
    qv::OnSoundServerChange([&news](bool present) { news.Tell(present); });
    qv::StartSoundServerWatch();
    EXPECT_EQ(news.Wait(1), std::vector<bool>{false}) << "a server that never answered was not told as away";
    EXPECT_TRUE(qv::SoundServerAway());
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Stalled);
    EXPECT_TRUE(qv::SoundServerStalled());
    server.Thaw();
    EXPECT_EQ(news.Wait(2), (std::vector<bool>{false, true}));
    EXPECT_FALSE(qv::SoundServerAway());
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Connected);
    EXPECT_FALSE(qv::SoundServerStalled());
    EXPECT_EQ(qv::AudioOutputNames(), (std::vector<std::string>{Server::kSecondName, Server::kFirstName}));
    qv::StopSoundServerWatch();
    qv::OnSoundServerChange(nullptr);
  }
  qv::ReconnectAudioDevices();  // the shared server again, for the tests that follow
}

// Waits until the watch has asked the library more than `than` times since `from`.
bool TriedMore(unsigned long from, unsigned long than) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (qv::SoundServerWatchTries() - from <= than && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return qv::SoundServerWatchTries() - from > than;
}

// While no server listens (a JACK desktop, or none at all) the watch costs next to nothing: it
// sleeps until the server's socket folder changes and asks the client library, which reads its
// configuration at each try, only once in a long while. A server that starts (making its folder)
// is found, one that comes back after a loss too, and one named by an address the socket cannot
// show is still asked now and then.
TEST(AudioServerWatch, WithoutAServerTheLibraryIsSeldomAsked) {
  if (!Server::Installed()) QV_SKIP_MISSING("pulseaudio is not installed");
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
  {
    // An address with no server: no socket to watch.
    const std::string saved = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    ::setenv("PULSE_SERVER", "tcp:127.0.0.1:9", 1);
    const unsigned long first = qv::SoundServerWatchTries();
    qv::StartSoundServerWatch();
    settle();
    EXPECT_LE(qv::SoundServerWatchTries() - first, 1u) << "the library was asked at every retry";
    EXPECT_TRUE(TriedMore(first, 1)) << "a server named by its address is never asked again";
    qv::StopSoundServerWatch();
    if (saved.empty())
      ::unsetenv("PULSE_SERVER");
    else
      ::setenv("PULSE_SERVER", saved.c_str(), 1);
  }
  TNews news;
  {
    Server server;  // its socket named, nothing listening yet, its folder not made
    qv::ReconnectAudioDevices();
    qv::OnSoundServerChange([&news](bool present) { news.Tell(present); });
    const unsigned long first = qv::SoundServerWatchTries();
    qv::StartSoundServerWatch();
    settle();
    EXPECT_LE(qv::SoundServerWatchTries() - first, 1u) << "the library was asked at every retry";
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Unknown) << "no server has answered yet";

    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    ASSERT_TRUE(TriedMore(first, 1)) << "the server on the socket was not asked";
    // Connected: no more tries while it is there.
    const unsigned long connected = qv::SoundServerWatchTries();
    settle();
    EXPECT_EQ(qv::SoundServerWatchTries(), connected);

    EXPECT_TRUE(StateBecomes(qv::EServerState::Connected));
    server.Kill(SIGKILL);
    ASSERT_EQ(news.Wait(1).size(), 1u) << "the loss was not told";
    EXPECT_EQ(qv::SoundServerState(), qv::EServerState::Away);
    const unsigned long lost = qv::SoundServerWatchTries();
    settle();
    EXPECT_LE(qv::SoundServerWatchTries() - lost, 1u) << "the library was asked at every retry";
    ASSERT_TRUE(server.Start()) << "the server did not start again";
    ASSERT_EQ(news.Wait(2).size(), 2u) << "the return was not told";
    EXPECT_TRUE(news.Wait(2).back());
    qv::StopSoundServerWatch();
    qv::OnSoundServerChange(nullptr);
  }
  qv::ReconnectAudioDevices();
}

}  // namespace
