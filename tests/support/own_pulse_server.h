#pragma once
// A PulseAudio server of the test's own, in a runtime folder of its own, that the test may kill
// and start again: the process's clients (and the pactl and parec it runs) reach only this one,
// never the shared server of scripts/sound-server.sh. Two null sinks, the second the default,
// and a null source as the default input. Set up before the process makes any sound client.
// The default sink plays the source's silence at a low latency from the start, as a sound card
// keeps a desktop's sink awake: an idle null sink renders in blocks of two seconds (its first one
// from its creation, until a suspend and resume), and a new stream waits for the block's end.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace qvtest {

class OwnPulseServer {
 public:
  static constexpr const char* kFirstSink = "qv_own_first";
  static constexpr const char* kFirstName = "QvOwnFirst";
  static constexpr const char* kSecondSink = "qv_own_second";  // the default sink
  static constexpr const char* kSecondName = "QvOwnSecond";
  static constexpr const char* kSource = "qv_own_mic";  // the default source
  static constexpr const char* kSourceName = "QvOwnMic";

  OwnPulseServer() {
    char tmpl[] = "/tmp/qvpa-XXXXXX";  // short: a socket's path has room for 107 characters
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::FILE* f = std::fopen((dir_ + "/server.pa").c_str(), "w");
    if (!f) return;
    std::fprintf(f,
                 "load-module module-native-protocol-unix\n"
                 "load-module module-null-sink sink_name=%s sink_properties=device.description=%s\n"
                 "load-module module-null-sink sink_name=%s sink_properties=device.description=%s\n"
                 "load-module module-null-source source_name=%s description=%s\n"
                 "set-default-sink %s\nset-default-source %s\n"
                 "load-module module-loopback source=%s sink=%s latency_msec=10\n"
                 "suspend-sink %s 1\nsuspend-sink %s 0\n",
                 kFirstSink, kFirstName, kSecondSink, kSecondName, kSource, kSourceName, kSecondSink, kSource,
                 kSource, kSecondSink, kSecondSink, kSecondSink);
    std::fclose(f);
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
      if (const char* value = std::getenv(name)) saved_[name] = value;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (dir_ + "/pulse").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + dir_ + "/pulse/native").c_str(), 1);
  }
  // The shared server is the process's again afterwards (for clients made after this).
  ~OwnPulseServer() {
    Kill(SIGTERM);
    if (dir_.empty()) return;
    std::system(("rm -rf '" + dir_ + "'").c_str());
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
      if (saved_.count(name))
        ::setenv(name, saved_[name].c_str(), 1);
      else
        ::unsetenv(name);
  }
  OwnPulseServer(const OwnPulseServer&) = delete;
  OwnPulseServer& operator=(const OwnPulseServer&) = delete;

  static bool Installed() { return std::system("command -v pulseaudio >/dev/null 2>&1") == 0; }

  // Starts the server (again, in the same runtime folder); true once it answers.
  bool Start() {
    if (dir_.empty() || pid_ > 0) return false;
    const std::string script = dir_ + "/server.pa";
    const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=yes",
                          "-F", script.c_str(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server ends with the test, also when the test dies.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp("pulseaudio", const_cast<char**>(argv));
      ::_exit(127);
    }
    if (pid_ < 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (std::system("pactl info >/dev/null 2>&1") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Ends the server with signal and waits until it has gone.
  void Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  bool Running() const { return pid_ > 0; }

 private:
  std::string dir_;
  std::map<std::string, std::string> saved_;
  pid_t pid_ = -1;
};

}  // namespace qvtest
