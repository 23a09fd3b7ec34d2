#pragma once
// jack_midi_dump -a as a reader of the program's timed JACK MIDI port (clock_out): each message
// with the frame it came at, read as the tool prints it. And the helpers around it: the server's
// rate, a port awaited by name, a transport that does nothing and a follower that counts steps.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "spawn_reader.h"
#include "sync/io/sync_hub.h"

extern char** environ;

namespace qvtest {

using namespace std::chrono_literals;

// A message jack_midi_dump -a printed: its frame and its bytes. The tool counts the frames of the
// cycles it ran: a cycle it missed on a busy machine puts every later message a period earlier.
struct Dumped {
  long long frame;
  std::vector<int> bytes;
};

// jack_midi_dump -a under its own client name, its lines read as it prints them.
class ClockDump {
 public:
  explicit ClockDump(const std::string& name) {
    int fd = -1;
    pid_ = SpawnReading({"stdbuf", "-oL", "jack_midi_dump", "-a", name}, fd);
    if (pid_ > 0) reader_ = std::thread([this, fd] { Read(fd); });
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
    ForEachLine(fd, [this](const std::string& line) {
      // "   12345: f8": the frame, then the bytes in hex.
      Dumped d{};
      std::istringstream in(line);
      std::string time;
      std::lock_guard lock(mutex_);
      if (in >> time && time.back() == ':') {
        d.frame = std::atoll(time.c_str());
        std::string byte;
        while (in >> byte) d.bytes.push_back(static_cast<int>(std::strtol(byte.c_str(), nullptr, 16)));
        messages_.push_back(d);
      }
      text_ += line + "\n";
    });
  }
  pid_t pid_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::vector<Dumped> messages_;
  std::string text_;
};

struct NoTransport : qv::ISyncTransport {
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
struct StepCount : qv::ISongListener {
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

// The server's rate and period (0 without a server).
struct ServerFormat {
  int rate = 0;
  int period = 0;
};
inline ServerFormat Format() {
  jack_client_t* c = jack_client_open("QvRate", JackNoStartServer, nullptr);
  if (!c) return {};
  const ServerFormat f{static_cast<int>(jack_get_sample_rate(c)), static_cast<int>(jack_get_buffer_size(c))};
  jack_client_close(c);
  return f;
}

inline bool WaitForPort(const std::string& port) {
  const std::string look = "jack_lsp 2>/dev/null | grep -qx '" + port + "'";
  for (int i = 0; i < 1000; ++i) {
    if (std::system(look.c_str()) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace qvtest
