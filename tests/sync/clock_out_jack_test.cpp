// MIDI clock out end to end: the step timer playing a song, the hub with its clock out, and the
// program's JACK port clock_out read by jack_midi_dump on a JACK server of the test's own.
// Skipped, with the reason, where jackd cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "jack_server.h"
#include "midi/io/jack_midi.h"
#include "missing_resource.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/tempo.h"
#include "sync/io/midi_clock_out.h"
#include "sync/io/sync_hub.h"
#include "sync/midi_clock.h"

extern char** environ;

using namespace qv;
using namespace std::chrono_literals;

namespace {

// A message jack_midi_dump -a printed: its frame and its bytes.
struct Dumped {
  long long frame;
  std::vector<int> bytes;
};

// jack_midi_dump -a under its own client name, its lines read as it prints them.
class ClockDump {
 public:
  explicit ClockDump(const std::string& name) : name_(name) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"stdbuf", "-oL", "jack_midi_dump", "-a", name};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "stdbuf", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] { Read(fd); });
  }
  ~ClockDump() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  bool Started() const { return pid_ > 0; }
  std::vector<Dumped> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Until a message with that status came (a bound far above any machine's need).
  bool WaitFor(int status, std::size_t after = 0) const {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mutex_);
        for (std::size_t k = after; k < messages_.size(); ++k)
          if (!messages_[k].bytes.empty() && messages_[k].bytes[0] == status) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

 private:
  void Read(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      // "   12345: f8": the frame, then the bytes in hex.
      Dumped d{};
      std::istringstream in(line);
      std::string time;
      if (in >> time && time.back() == ':') {
        d.frame = std::atoll(time.c_str());
        std::string byte;
        while (in >> byte) d.bytes.push_back(static_cast<int>(std::strtol(byte.c_str(), nullptr, 16)));
        std::lock_guard lock(mutex_);
        messages_.push_back(d);
      }
      std::lock_guard lock(mutex_);
      text_ += line + "\n";
      line.clear();
    }
    ::close(fd);
  }
  std::string name_;
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<Dumped> messages_;
  std::string text_;
};

struct NoTransport : ISyncTransport {
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  bool Playing() const override { return false; }
  bool Paused() const override { return false; }
  void Locate(std::int64_t) override {}
  void FollowTempo(double) override {}
  void LeaderSteps(bool) override {}
  void Step(std::int64_t) override {}
  void ShowNews(const std::string&) override {}
};

// How many steps each play told.
struct StepCount : ISongListener {
  std::mutex m;
  std::vector<int> plays;
  void SongStarted(std::int64_t, std::int64_t, bool) override {
    std::lock_guard l(m);
    plays.push_back(0);
  }
  void SongStep(std::int64_t, std::int64_t) override {
    std::lock_guard l(m);
    ++plays.back();
  }
  void SongStopped(bool) override {}
  void SongTempo(double) override {}
};

int SampleRate() {
  jack_client_t* c = jack_client_open("QvRate", JackNoStartServer, nullptr);
  if (!c) return 0;
  const int rate = static_cast<int>(jack_get_sample_rate(c));
  jack_client_close(c);
  return rate;
}

bool WaitForPort(const std::string& port) {
  const std::string look = "jack_lsp 2>/dev/null | grep -qx '" + port + "'";
  for (int i = 0; i < 1000; ++i) {
    if (std::system(look.c_str()) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Clocks at a step's sixth, each within a frame of its place from the first; Stop at Pause; at
// the Continue the Song Position Pointer of the place it goes on from, then Continue, then the
// clocks again; Stop at Stop.
TEST(ClockOutJack, JackMidiDumpReadsTheSongsClock) {
  if (std::system("command -v jackd >/dev/null 2>&1 && command -v jack_midi_dump >/dev/null 2>&1") != 0)
    QV_SKIP_MISSING("jackd or jack_midi_dump is not installed");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  const int rate = SampleRate();
  ASSERT_GT(rate, 0);

  TProject song = qvtest::QuietSong();
  TSequencerClock clock(song, TSeqOutputs{});
  NoTransport transport;
  TSyncHub hub(transport);
  hub.Apply(TSyncSettings{ESyncLeader::Quintavel, "", true, false}, TSyncDevices{nullptr, true});
  ASSERT_EQ(hub.Followers(), 1u);
  auto steps = std::make_shared<StepCount>();
  hub.AddFollower(steps);
  clock.SetSongListener(&hub);
  ASSERT_TRUE(WaitForPort("Quintavel:clock_out"));
  ClockDump dump("qvclockdump");
  ASSERT_TRUE(dump.Started());
  ASSERT_TRUE(WaitForPort("qvclockdump:input"));
  ASSERT_EQ(std::system("jack_connect Quintavel:clock_out qvclockdump:input"), 0);

  const int interval = ComputeTempo(120, 0).Interval;
  clock.SetInterval(interval);
  const double spacing = StepFrames(StepNs(interval), rate) / kClocksPerStep;
  clock.Start();
  std::this_thread::sleep_for(2s);
  clock.Pause();
  ASSERT_TRUE(dump.WaitFor(kMidiStop)) << dump.Text();
  const std::int64_t goesOn = clock.Sequencer().NextSongStep();
  const std::size_t firstRun = dump.Messages().size();
  clock.Start();
  std::this_thread::sleep_for(1s);
  clock.Stop();
  ASSERT_TRUE(dump.WaitFor(kMidiStop, firstRun)) << dump.Text();
  const auto all = dump.Messages();

  // The first play: Start, then the clocks, then Stop.
  ASSERT_GT(firstRun, 10u);
  EXPECT_EQ(all[0].bytes, std::vector<int>{kMidiStart}) << dump.Text();
  // Six clocks a step, but those of the last step due after the Stop.
  const auto checkClocks = [&](std::size_t from, std::size_t to, int play) {
    long long first = all[from].frame;
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) {
      ASSERT_EQ(all[i].bytes, std::vector<int>{kMidiClock}) << i << "\n" << dump.Text();
      const double place = static_cast<double>(first) + static_cast<double>(n) * spacing;
      EXPECT_LE(std::abs(static_cast<double>(all[i].frame) - place), 1.0) << "clock " << n << "\n" << dump.Text();
      ++n;
    }
    std::lock_guard l(steps->m);
    const auto played = static_cast<std::size_t>(steps->plays.at(static_cast<std::size_t>(play)));
    EXPECT_GT(n, (played - 1) * kClocksPerStep) << played << " steps";
    EXPECT_LE(n, played * kClocksPerStep) << played << " steps";
  };
  EXPECT_EQ(all[1].frame, all[0].frame) << "Start with the first clock";
  checkClocks(1, firstRun - 1, 0);
  EXPECT_EQ(all[firstRun - 1].bytes, std::vector<int>{kMidiStop});

  // The Continue: the place, then Continue with the first clock, then Stop.
  ASSERT_GT(all.size(), firstRun + 10);
  const auto spp = SongPositionBytes(goesOn);
  EXPECT_EQ(all[firstRun].bytes, (std::vector<int>{spp[0], spp[1], spp[2]})) << dump.Text();
  EXPECT_EQ(all[firstRun + 1].bytes, std::vector<int>{kMidiContinue});
  EXPECT_EQ(all[firstRun + 2].frame, all[firstRun + 1].frame);
  checkClocks(firstRun + 2, all.size() - 1, 1);
  EXPECT_EQ(all.back().bytes, std::vector<int>{kMidiStop});
}

}  // namespace
