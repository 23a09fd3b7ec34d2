// Every JACK client of the program at once, while jackd (dummy driver, a name of the test's own)
// is killed and started again at once, a few rounds: the JACK MIDI client (an output to
// jack_midi_dump and `clock_out`), the transport sync following and master, the server watch, and
// a stream of the sound library on JACK. libjack's state of a server is the process's, and its
// clients were seen to crash the process here when they used it at the same time (a client
// opened for the new server while another read, a close after the new server had started, a read
// after another client had heard of the end). The process lives, and after each return every
// client works again. The test owns its process (its sound goes through JACK as on a JACK-only
// desktop, PulseAudio's socket leading nowhere); the test's own look at the server is through
// jackd2's programs, never a client in the process.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "../midi/jack_peers.h"
#include "child_test.h"
#include "jack_server.h"
#include "midi/io/jack_midi.h"
#include "missing_resource.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "soundserver/io/server_watch.h"
#include "soundserver/soundserver_messages.h"
#include "sync/io/jack_transport.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 3;

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = 30s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  return pred();
}

// What the transport sync tells the song: the starts and stops another client made.
class CountingSong : public qv::ISongFollower {
 public:
  void LeaderStart(std::int64_t, std::int64_t) override { ++starts; }
  void LeaderStop(bool) override { ++stops; }
  void LeaderLocate(std::int64_t) override {}
  void LeaderTempo(double) override {}
  void LeaderStep(std::int64_t) override {}
  void LeaderNews(const std::string&) override {}
  std::atomic<int> starts{0}, stops{0};
};

// jackd2's jack_transport, one command a run; true when it ran.
bool Transport(const std::string& command) {
  return std::system(("echo '" + command + "' | timeout -k 5 30 jack_transport >/dev/null 2>&1").c_str()) == 0;
}

// The server lists a port whose whole name matches that pattern (jack_lsp, a process of its own).
bool Listed(const std::string& pattern) {
  return std::system(("jack_lsp 2>/dev/null | grep -qxE '" + pattern + "'").c_str()) == 0;
}

void CountBlock(void* user, const float*, float* out, unsigned frames) {
  static_cast<std::atomic<unsigned long>*>(user)->fetch_add(1);
  std::fill_n(out, static_cast<std::size_t>(frames) * 2, 0.0f);
}

TEST(JackClients, DISABLED_AllLiveThroughTheServersQuickReturns) {
  qvtest::JackServer server;
  ASSERT_TRUE(server.Ready()) << "jackd with the dummy driver did not start";
  ASSERT_EQ(qv::AudioBackendName(), "jack") << "PulseAudio answered in a process without its server";

  // The watch, and what it tells the window.
  std::atomic<int> lost{0}, back{0};
  qv::OnSoundServerChange([&](bool present) { ++(present ? back : lost); });
  qv::StartSoundServerWatch();
  ASSERT_TRUE(WaitFor([] { return qv::JackServerState() == qv::EServerState::Connected; }));

  // The JACK MIDI client: an output to jack_midi_dump, which the song's notes reach, and
  // `clock_out`.
  auto dump = std::make_unique<qvtest::MidiDump>("QvGuardDump");
  ASSERT_TRUE(dump->Started());
  ASSERT_TRUE(WaitFor([] { return Listed("QvGuardDump:input"); }));
  const std::shared_ptr<qv::TJackMidiPort> out = qv::TJackMidiPort::Open(true, "QvGuardDump:input");
  const std::shared_ptr<qv::TJackMidiPort> clockOut = qv::TJackMidiPort::OpenTimed("clock_out");
  std::atomic<bool> quit{false};
  std::thread notes([&] {
    const std::uint8_t on[] = {0x90, 0x40, 0x50}, off[] = {0x80, 0x40, 0x00};
    while (!quit.load()) {
      out->Send(on, sizeof on);
      out->Send(off, sizeof off);
      std::this_thread::sleep_for(10ms);
    }
  });

  // The transport sync, following and master.
  CountingSong song;
  qv::TJackTransportSync sync(song, true, true, [](std::function<void()> task) { task(); });
  sync.SongTempo(120);

  // A stream on JACK's playback device.
  // A stream on JACK's playback device; one whose start met no server is opened again.
  std::atomic<unsigned long> blocks{0};
  qv::TDeviceStream stream;
  std::string device, why;
  const auto startStream = [&] {
    unsigned channels = 2;
    if (!stream.IsOpen())
      why = qv::StreamErrorMessage(stream.Open(qv::TDeviceStream::EDirection::Output, "JACK playback", 44100,
                                               channels, 1024, &CountBlock, &blocks, "Quintavel test", device));
    return stream.Start();
  };

  for (int round = 0; round <= kRounds; ++round) {
    SCOPED_TRACE("after " + std::to_string(round) + " returns");
    // Every client works: the stream runs, a note reaches the peer, `clock_out` is there, the
    // transport's start and stop by another client reach the song.
    ASSERT_TRUE(WaitFor(startStream)) << "the stream did not start: " << why;
    const unsigned long before = blocks.load();
    EXPECT_TRUE(WaitFor([&] { return blocks.load() > before + 2; })) << "the stream does not run";
    EXPECT_TRUE(WaitFor([&] { return dump->NoteOns() > 0; })) << "no note reached the peer";
    EXPECT_TRUE(WaitFor([] { return Listed("Quintavel[^:]*:clock_out"); })) << "clock_out is not there";
    ASSERT_TRUE(WaitFor([&] { return sync.Connected() && sync.Master(); }));
    EXPECT_EQ(sync.Returns(), static_cast<unsigned long>(round));
    const int starts = song.starts.load(), stops = song.stops.load();
    ASSERT_TRUE(Transport("play"));
    EXPECT_TRUE(WaitFor([&] { return song.starts.load() > starts; })) << "the transport's start was not seen";
    EXPECT_TRUE(WaitFor([&] { return sync.Activated(); })) << "the master is not in the cycle";
    // Every other round the server goes while the transport rolls, the master's client in the cycle.
    if (round % 2 == 1 || round == kRounds) {
      ASSERT_TRUE(Transport("stop"));
      EXPECT_TRUE(WaitFor([&] { return song.stops.load() > stops; })) << "the transport's stop was not seen";
    }
    EXPECT_EQ(lost.load(), round);
    EXPECT_EQ(back.load(), round);
    if (round == kRounds) break;

    server.Kill(SIGKILL);
    dump.reset();  // its client went with the server
    ASSERT_TRUE(server.Restart()) << "jackd did not start again";
    dump = std::make_unique<qvtest::MidiDump>("QvGuardDump");
    ASSERT_TRUE(dump->Started());
    ASSERT_TRUE(WaitFor([&] { return lost.load() == round + 1 && back.load() == round + 1; }))
        << "the watch told " << lost.load() << " losses and " << back.load() << " returns";
  }
  quit.store(true);
  notes.join();
  stream.Close();
  qv::StopSoundServerWatch();
  qv::OnSoundServerChange(nullptr);
  // The clients leave before the server: jackd ending while a client closes waits for it.
  out->Close(1000ms);
  clockOut->Close(1000ms);
  EXPECT_TRUE(WaitFor([] { return !qv::JackMidiClientOpen(); }, 15s));
}

// The whole in a process of its own, where PulseAudio's socket leads nowhere.
TEST(JackClients, AllLiveThroughTheServersQuickReturns) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the threads libjack starts and ends trip ThreadSanitizer";
#endif
  if (std::system("command -v jackd >/dev/null 2>&1 && command -v jack_midi_dump >/dev/null 2>&1") != 0)
    QV_SKIP_MISSING("jackd2 and its example clients are not installed");
  std::string output;
  const int status = qvtest::RunChildTest("JackClients.DISABLED_AllLiveThroughTheServersQuickReturns",
                                          {"PULSE_SERVER=unix:/nonexistent/quintavel-no-pulse"}, output);
  EXPECT_EQ(status, 0) << output;
}

}  // namespace
