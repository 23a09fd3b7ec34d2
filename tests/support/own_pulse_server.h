#pragma once
// A PulseAudio server of the test's own, in a runtime folder of its own, that the test may kill
// and start again: the process's clients (and the pactl and parec it runs) reach only this one,
// never the shared server of scripts/sound-server.sh. Set up before the process makes any sound
// client (RunChildTest in child_test.h gives a test a fresh process for that).
// The desktop layout has two null sinks, the second the default, and a null source as the
// default input. Its default sink plays the source's silence at a low latency from the start, as
// a sound card keeps a desktop's sink awake: an idle null sink renders in blocks of two seconds
// (its first one from its creation, until a suspend and resume), and a new stream waits for the
// block's end. The bare layout has no devices: the test makes its own with Pactl.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

  enum class Layout { kDesktop, kBare };

  explicit OwnPulseServer(Layout layout = Layout::kDesktop) : layout_(layout) {
    char tmpl[] = "/tmp/qvpa-XXXXXX";  // short: a socket's path has room for 107 characters
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::FILE* f = std::fopen((dir_ + "/server.pa").c_str(), "w");
    if (!f) return;
    std::fprintf(f, "load-module module-native-protocol-unix\n");
    if (layout == Layout::kDesktop)
      std::fprintf(f,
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
    Thaw();
    Kill(SIGTERM);
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
      if (saved_.count(name))
        ::setenv(name, saved_[name].c_str(), 1);
      else
        ::unsetenv(name);
  }
  OwnPulseServer(const OwnPulseServer&) = delete;
  OwnPulseServer& operator=(const OwnPulseServer&) = delete;

  // More lines of the server's start script (pactl's commands), run at every start after the
  // layout's: devices that are there again after a restart.
  void AddStartLines(const std::string& lines) {
    if (std::FILE* f = dir_.empty() ? nullptr : std::fopen((dir_ + "/server.pa").c_str(), "a")) {
      std::fprintf(f, "%s\n", lines.c_str());
      std::fclose(f);
    }
  }

  static bool Installed() {
    return std::system("command -v pulseaudio >/dev/null 2>&1 && command -v pactl >/dev/null 2>&1") == 0;
  }

  // Starts the server (again, in the same runtime folder); true once it answers.
  bool Start() {
    if (dir_.empty() || pid_ > 0) return false;
    const std::string script = dir_ + "/server.pa";
    const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=yes",
                          "--realtime=yes", "--high-priority=yes", "-F", script.c_str(), nullptr};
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
      // The server answers while its script still loads the layout's devices: ready once the
      // default it sets after them is set.
      const std::string ready = layout_ == Layout::kDesktop
                                    ? std::string("pactl info 2>/dev/null | grep -q 'Default Sink: ") + kSecondSink + "'"
                                    : std::string("pactl info >/dev/null 2>&1");
      if (std::system(ready.c_str()) == 0) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {  // it gave up: no use waiting on
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // The server runs (it may have ended by itself).
  bool Alive() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }
  // Ends the server with signal (SIGKILL: at once, as a crash does) and waits until it has gone.
  void Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Stops the server where it stands (SIGSTOP): its sockets stay open and nothing answers, as a
  // hung server; Thaw lets it go on (SIGCONT).
  void Freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
  }
  void Thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }

  bool Running() const { return pid_ > 0; }

  // pactl on this server; its first line of output (a module's number), "ok" where it printed
  // nothing, empty on failure.
  std::string Pactl(const std::string& args) const {
    std::string line;
    if (std::FILE* pipe = ::popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
      char buf[256] = {};
      if (std::fgets(buf, sizeof buf, pipe)) line = buf;
      if (::pclose(pipe) != 0) return {};
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line.empty() ? "ok" : line;
  }

 private:
  Layout layout_;
  std::string dir_;
  std::map<std::string, std::string> saved_;
  pid_t pid_ = -1;
};

}  // namespace qvtest
