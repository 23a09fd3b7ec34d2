#pragma once
// The peers the Link session's tests play beside: our own (link_peer.cpp) and LinkHut, each a
// process of the test's with its input a pipe and its output read as it comes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jack_server.h"
#include "platform/steady_clock_ns.h"
#include "sync/link_beats.h"

extern char** environ;

namespace qvtest {

using namespace std::chrono_literals;
using qv::kLinkQuantum;
using qv::SteadyNowNs;

// A process of the test's, its input a pipe and its output read as it comes.
class TProcess {
 public:
  explicit TProcess(std::vector<std::string> args) {
    ::signal(SIGPIPE, SIG_IGN);  // a peer that died is a failed case, not the test's end
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~TProcess() { End(); }
  bool Running() const { return pid_ > 0; }
  bool Write(const std::string& text) {
    return pid_ > 0 && ::write(in_, text.data(), text.size()) == ssize_t(text.size());
  }
  // What the process wrote up to its next separator (one of seps), waiting up to 20 s for it;
  // "" if none came.
  std::string ReadUntil(const char* seps) {
    const std::int64_t until = SteadyNowNs() + 20'000'000'000;
    for (;;) {
      const std::size_t eol = buffer_.find_first_of(seps);
      if (eol != std::string::npos) {
        std::string piece = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return piece;
      }
      pollfd p{out_, POLLIN, 0};
      const int left = int((until - SteadyNowNs()) / 1'000'000);
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
      char chunk[512];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return "";
      buffer_.append(chunk, std::size_t(got));
    }
  }
  int Output() const { return out_; }
  // Its input ends (each peer then leaves the session and ends), and it is waited for.
  void Wait() {
    if (pid_ <= 0) return;
    ::close(in_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void End() {
    Wait();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

// The other side of the session: what each of the peers can be asked and made to do.
class IPeer {
 public:
  virtual ~IPeer() = default;
  virtual bool Running() = 0;
  virtual int Peers() = 0;
  virtual double Tempo() = 0;
  virtual bool Playing() = 0;
  virtual void TempoUp() = 0;  // one beat a minute faster
  virtual void Play(bool play) = 0;
  virtual void Quit() = 0;
};

// Our own peer (link_peer.cpp): a command line, an answer line.
class TOwnPeer final : public IPeer {
 public:
  std::string Ask(const std::string& command) { return process_.Write(command + "\n") ? process_.ReadUntil("\n") : ""; }
  double Number(const std::string& command) { return std::atof(Ask(command).c_str()); }
  // The peer's phase at a steady time against the one expected there, as a time in nanoseconds.
  double PhaseErrorNs(std::int64_t atNs, double expectedPhase, double bpm) {
    double beats = Number("phase " + std::to_string(atNs)) - expectedPhase;
    beats -= kLinkQuantum * std::round(beats / kLinkQuantum);
    return beats * 60e9 / bpm;
  }
  bool Running() override { return process_.Running(); }
  int Peers() override { return int(Number("peers")); }
  double Tempo() override { return Number("tempo"); }
  bool Playing() override { return Ask("playing") == "1"; }
  void TempoUp() override { Ask("settempo " + std::to_string(Tempo() + 1)); }
  void Play(bool play) override { Ask(play ? "play" : "stop"); }
  void Quit() override { process_.End(); }

 private:
  TProcess process_{{QV_LINK_PEER}};
};

// LinkHut, Link's reference peer (ableton-link-utils), on a JACK server of its own (Debian's
// build plays its metronome through JACK, and takes its start and tempo from its audio cycle).
// Its keys: a joins the session, s syncs start and stop, space starts and stops, e raises the
// tempo; it writes its state line over and over: "yes | 1 | 4 | yes [playing] | 120.00 | 3.50 | XXXO".
class TLinkHut final : public IPeer {
 public:
  TLinkHut() {
    if (!process_.Running()) return;
    reader_ = std::thread([this] { Read(); });
    process_.Write("as");  // it starts outside the session and without start and stop sync
  }
  ~TLinkHut() override { Quit(); }
  bool JackReady() const { return jackReady_; }
  bool Running() override { return jackReady_ && process_.Running(); }
  int Peers() override { return std::atoi(Field(1).c_str()); }
  double Tempo() override { return std::atof(Field(4).c_str()); }
  bool Playing() override { return Field(3).find("[playing]") != std::string::npos; }
  void TempoUp() override { process_.Write("e"); }
  void Play(bool play) override {
    if (Playing() != play) process_.Write(" ");
  }
  void Quit() override {
    process_.Write("q");  // its input's end alone does not end it
    process_.Wait();
    if (reader_.joinable()) reader_.join();
    process_.End();
  }

 private:
  // A field of a state line written after the question ("" if it writes none).
  std::string Field(std::size_t index) {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = lines_;
    if (!written_.wait_for(lock, 20s, [&] { return lines_ >= asked + 2 || ended_; }) || latest_.size() <= index)
      return "";
    return latest_[index];
  }
  void Read() {
    std::string pending;
    char chunk[1024];
    for (ssize_t got; (got = ::read(process_.Output(), chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, std::size_t(got));
      for (std::size_t eol; (eol = pending.find_first_of("\r\n")) != std::string::npos;) {
        Parse(pending.substr(0, eol));
        pending.erase(0, eol + 1);
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    written_.notify_all();
  }
  void Parse(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      fields.push_back(line.substr(from, bar - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 7 || line.find("enabled") != std::string::npos) return;  // not a state line
    std::lock_guard lock(mutex_);
    latest_ = std::move(fields);
    ++lines_;
    written_.notify_all();
  }

  // One server for all the cases of the process: JACK's registry holds eight for the machine.
  static qvtest::JackServer& Jack() {
    static qvtest::JackServer server;
    return server;
  }

  bool jackReady_ = Jack().Ready();  // before LinkHut, which needs it at once
  TProcess process_{{"LinkHut"}};
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<std::string> latest_;
  std::uint64_t lines_ = 0;
  bool ended_ = false;
};

}  // namespace qvtest
