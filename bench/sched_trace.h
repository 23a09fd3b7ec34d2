#pragma once
// The kernel's own record of when the threads of one name were woken and when they got a
// processor, from the scheduler's trace points in a tracefs instance of our own (needs root and
// tracefs; without them Start() says no and nothing is traced). The timestamps are on
// CLOCK_MONOTONIC.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvbench {

struct TSchedEvent {
  std::int64_t ns = 0;
  pid_t tid = 0;
  bool wake = false;         // sched_waking; else a switch to the thread
  bool inInterrupt = false;  // the wake-up came from an interrupt (a timer's expiry), not a thread
  bool fromIdle = false;     // ... on an idle processor
};

class TSchedTrace {
 public:
  TSchedTrace() = default;
  TSchedTrace(const TSchedTrace&) = delete;
  TSchedTrace& operator=(const TSchedTrace&) = delete;
  ~TSchedTrace() { Remove(); }

  // Traces the wake-ups of the threads named name and the switches to them.
  bool Start(const std::string& name) {
    for (const char* root : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
      const std::string base = std::string(root) + "/instances";
      struct stat st {};
      if (stat(base.c_str(), &st) != 0) continue;
      dir_ = base + "/quintavel_sched_" + std::to_string(getpid());
      if (mkdir(dir_.c_str(), 0700) != 0) {
        dir_.clear();
        return false;
      }
      const bool ok = Write("trace_clock", "mono") && Write("buffer_size_kb", "8192") &&
                      Write("events/sched/sched_waking/filter", "comm == \"" + name + "\"") &&
                      Write("events/sched/sched_switch/filter", "next_comm == \"" + name + "\"") &&
                      Write("events/sched/sched_waking/enable", "1") &&
                      Write("events/sched/sched_switch/enable", "1") && Write("tracing_on", "1");
      if (!ok) Remove();
      return ok;
    }
    return false;
  }

  // Stops and returns the events in time order.
  std::vector<TSchedEvent> Stop() {
    std::vector<TSchedEvent> events;
    if (dir_.empty()) return events;
    Write("tracing_on", "0");
    {
      std::ifstream in(dir_ + "/trace");  // closed before the instance is removed
      std::string line;
      while (std::getline(in, line)) {
        TSchedEvent e;
        if (Parse(line, e)) events.push_back(e);
      }
    }
    Remove();
    return events;
  }

 private:
  // "<comm>-<pid> [cpu] <flags> <seconds>.<micros>: sched_waking: ... pid=N ..." or
  // "...: sched_switch: ... next_pid=N ..."; a comm may hold spaces, so the line is read from
  // the processor's brackets on.
  static bool Parse(const std::string& line, TSchedEvent& e) {
    const bool wake = line.find(": sched_waking:") != std::string::npos;
    if (!wake && line.find(": sched_switch:") == std::string::npos) return false;
    const std::size_t close = line.find("] ");
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 2));
    std::string flags, stamp;
    rest >> flags >> stamp;
    const std::size_t dot = stamp.find('.');
    if (flags.size() < 3 || dot == std::string::npos) return false;
    const std::string frac = (stamp.substr(dot + 1, stamp.size() - dot - 2) + "000000000").substr(0, 9);
    e.ns = std::atoll(stamp.substr(0, dot).c_str()) * 1000000000 + std::atoll(frac.c_str());
    const std::string key = wake ? " pid=" : " next_pid=";
    const std::size_t pid = line.find(key, close);
    if (pid == std::string::npos) return false;
    e.tid = static_cast<pid_t>(std::atoi(line.c_str() + pid + key.size()));
    e.wake = wake;
    e.inInterrupt = flags[2] == 'h' || flags[2] == 'H' || flags[2] == 's';
    e.fromIdle = line.find("<idle>-0") != std::string::npos && line.find("<idle>-0") < close;
    return true;
  }

  bool Write(const std::string& file, const std::string& value) {
    std::ofstream out(dir_ + "/" + file);
    out << value << '\n';
    out.flush();
    return static_cast<bool>(out);
  }

  void Remove() {
    if (dir_.empty()) return;
    Write("tracing_on", "0");
    Write("events/sched/sched_waking/enable", "0");
    Write("events/sched/sched_switch/enable", "0");
    rmdir(dir_.c_str());
    dir_.clear();
  }

  std::string dir_;
};

}  // namespace qvbench
