#pragma once
// What a JACK MIDI test watches the program's ports with: jack_midi_dump as the program's peer,
// and a JACK client of the test's own that reads the server's frame counter (JACK counts frames
// from its first cycle, so a frame is a time on the server's own clock) and sees the program's
// ports come.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "spawn_reader.h"

extern char** environ;

namespace qvtest {

// A client of the test's own on the server that answers now (none: Ready() is false).
class ServerClock {
 public:
  ServerClock() {
    for (int i = 0; i < 500 && !client_; ++i) {
      client_ = jack_client_open("QvServerClock", JackNoStartServer, nullptr);
      if (!client_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~ServerClock() {
    if (client_) jack_client_close(client_);
  }
  ServerClock(const ServerClock&) = delete;
  ServerClock& operator=(const ServerClock&) = delete;
  bool Ready() const { return client_ != nullptr; }
  // Seconds since the server's first cycle.
  double Now() const {
    jack_nframes_t frames = 0;
    jack_time_t usecs = 0, next = 0;
    float period = 0;
    if (jack_get_cycle_times(client_, &frames, &usecs, &next, &period) != 0) return -1;
    return double(frames) / jack_get_sample_rate(client_);
  }
  // Whether a port whose name matches the pattern is there, and connected to anything.
  bool Has(const char* pattern, bool output, bool connected) const {
    const char** ports = jack_get_ports(client_, pattern, JACK_DEFAULT_MIDI_TYPE, output ? JackPortIsOutput : JackPortIsInput);
    if (!ports) return false;
    bool found = !connected;
    for (const char** p = ports; *p && !found; ++p)
      if (jack_port_t* port = jack_port_by_name(client_, *p)) found = jack_port_connected(port) > 0;
    jack_free(ports);
    return found;
  }

 private:
  jack_client_t* client_ = nullptr;
};

// jack_midi_dump under a client name of the test's choosing: its port NAME:input is a MIDI input
// the program can send to. Counts the note-ons it prints, and calls onFirstNote as the first is read.
class MidiDump {
 public:
  MidiDump(const std::string& name, std::function<void()> onFirstNote = {})
      : name_(name), onFirstNote_(std::move(onFirstNote)) {
    // Line by line, as it prints: not held in a pipe's buffer.
    int fd = -1;
    pid_ = SpawnReading({"stdbuf", "-oL", "jack_midi_dump", name}, fd);
    if (pid_ > 0) reader_ = std::thread([this, fd] { Read(fd); });
  }
  ~MidiDump() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      // The server removes a client that ended on its own time; a server ended meanwhile can
      // wait on that removal for good.
      const std::string gone = "! jack_lsp 2>/dev/null | grep -q '^" + name_ + ":'";
      for (int i = 0; i < 100 && std::system(gone.c_str()) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (reader_.joinable()) reader_.join();
  }
  MidiDump(const MidiDump&) = delete;
  MidiDump& operator=(const MidiDump&) = delete;
  bool Started() const { return pid_ > 0; }
  int NoteOns() const { return noteOns_.load(); }
  // The messages it printed whose status byte's high digit is that one ('c': program changes).
  int Messages(char kind) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& status : statuses_) n += !status.empty() && status[0] == kind;
    return n;
  }

 private:
  void Read(int fd) {
    ForEachLine(fd, [this](const std::string& line) {
      // "   0: c0 05": the time, then the bytes in hex.
      if (const auto colon = line.find(": "); colon != std::string::npos) {
        std::lock_guard lock(mutex_);
        statuses_.push_back(line.substr(colon + 2, 2));
      }
      if (line.find("note on") != std::string::npos && noteOns_.fetch_add(1) == 0 && onFirstNote_) onFirstNote_();
    });
  }

  std::string name_;
  std::function<void()> onFirstNote_;
  pid_t pid_ = -1;
  std::thread reader_;
  std::atomic<int> noteOns_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> statuses_;  // under mutex_
};

}  // namespace qvtest
