// A plug-in's processes end with its helper: the test plug-ins that work in child processes
// (at their open, their editor's open, their first idle call), each while its child works,
// closed, removed as hung, and left by a program killed outright. Their children work far
// longer than any wait here, so one left behind is seen, never mistaken for one that ended.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "effects/io/fx_proxy.h"
#include "fx_test_support.h"
#include "temp_dir.h"

extern char** environ;

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGenerous = std::chrono::seconds(30);

// Every other process whose environment holds the entry (one that has ended holds none).
std::vector<int> Marked(const std::string& entry) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream f("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string env = std::string(1, '\0') + std::string(std::istreambuf_iterator<char>(f), {});
    if (env.find(std::string(1, '\0') + entry + '\0') != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

template <class Pred>
bool WaitFor(Pred pred, Clock::duration bound = kGenerous) {
  for (const auto until = Clock::now() + bound; Clock::now() < until;) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pred();
}

// What every process started from here inherits: a mark of its own, children that work for ten
// minutes, and whether the work is left to a grandchild that leaves the group and its parent.
struct TMarkedFamily {
  std::string entry;
  explicit TMarkedFamily(bool leaves) {
    static int n = 0;
    const std::string mark = std::to_string(getpid()) + "-" + std::to_string(++n);
    entry = "QV_FAMILY_MARK=" + mark;
    setenv("QV_FAMILY_MARK", mark.c_str(), 1);
    setenv("QV_TEST_CHILD_SECONDS", "600", 1);
    if (leaves) setenv("QV_TEST_CHILD_LEAVES", "1", 1);
  }
  ~TMarkedFamily() {
    unsetenv("QV_FAMILY_MARK");
    unsetenv("QV_TEST_CHILD_SECONDS");
    unsetenv("QV_TEST_CHILD_LEAVES");
    for (int pid : Marked(entry)) kill(pid, SIGKILL);  // a failed case leaves nothing working
  }
};

// The plug-in's worker beside the helper, in a group of its own where it leaves.
bool AtWork(const std::string& entry, int helper, bool leaves) {
  return WaitFor([&] {
    for (int pid : Marked(entry))
      if (pid != helper && (!leaves || getpgid(pid) != helper)) return true;
    return false;
  });
}

// The plug-in loaded, and its request that waits for the child made (on a thread of its own
// when it does not return while the child works).
struct TAtWork {
  std::unique_ptr<TFxProxy> fx;
  std::thread call;
  ~TAtWork() {
    if (call.joinable()) call.join();
  }
};

bool Start(const std::string& plugin, TAtWork& w) {
  TFxError error;
  if (plugin == "child_open") {
    w.fx = TFxProxy::Spawn(test::TestPlugin(plugin), EFxKind::Vst2, error, QV_FXHOST);
    return w.fx != nullptr;
  }
  w.fx = TFxProxy::Start(test::TestPlugin(plugin), EFxKind::Vst2, error, QV_FXHOST);
  if (!w.fx) return false;
  TFxProxy* fx = w.fx.get();
  if (plugin == "child_editor") {
    w.call = std::thread([fx] {
      int width, height;
      fx->OpenEditor(0, width, height);
    });
    return true;
  }
  int width, height;
  return fx->OpenEditor(0, width, height);  // child_idle: its first idle call starts the child
}

enum class EEnd { Closed, RemovedAsHung, ProgramKilled };

// The program of the last road: loads the plug-in of QV_FAMILY_PLUGIN, says so in the file of
// QV_FAMILY_READY once its child works, and waits to be killed.
TEST(HelperEnd, DISABLED_HoldsAPluginAtWork) {
  const std::string plugin = std::getenv("QV_FAMILY_PLUGIN");
  const bool leaves = std::getenv("QV_TEST_CHILD_LEAVES") != nullptr;
  TAtWork w;
  ASSERT_TRUE(Start(plugin, w));
  const std::string entry = std::string("QV_FAMILY_MARK=") + std::getenv("QV_FAMILY_MARK");
  ASSERT_TRUE(AtWork(entry, w.fx->HelperPid(), leaves));
  std::ofstream(std::getenv("QV_FAMILY_READY")) << "ready\n";
  std::this_thread::sleep_for(std::chrono::minutes(2));
  ADD_FAILURE() << "not killed";
}

// Runs the program above and kills it with SIGKILL once the plug-in's child works.
bool KillAProgramAtWork(const std::string& plugin) {
  const qvtest::TempDir dir;
  const std::string ready = (dir / "ready").string();
  setenv("QV_FAMILY_PLUGIN", plugin.c_str(), 1);
  setenv("QV_FAMILY_READY", ready.c_str(), 1);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string also = "--gtest_also_run_disabled_tests", filter = "--gtest_filter=HelperEnd.DISABLED_HoldsAPluginAtWork";
  char* argv[] = {exe.data(), also.data(), filter.data(), nullptr};
  pid_t program = -1;
  const int rc = posix_spawn(&program, exe.c_str(), nullptr, nullptr, argv, environ);
  unsetenv("QV_FAMILY_PLUGIN");
  unsetenv("QV_FAMILY_READY");
  if (rc != 0) return false;
  const bool atWork = WaitFor([&] {
    return std::filesystem::exists(ready) || waitpid(program, nullptr, WNOHANG) == program;
  }, std::chrono::minutes(2)) && std::filesystem::exists(ready);
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);
  return atWork;
}

TEST(HelperEnd, NothingAPluginStartedOutlivesItsHelper) {
  const struct {
    const char* plugin;
    EEnd end;
    bool leaves;
  } cases[] = {
      {"child_open", EEnd::Closed, false},          {"child_open", EEnd::Closed, true},
      {"child_idle", EEnd::Closed, false},          {"child_idle", EEnd::Closed, true},
      {"child_open", EEnd::RemovedAsHung, false},   {"child_editor", EEnd::RemovedAsHung, false},
      {"child_idle", EEnd::RemovedAsHung, true},    {"child_open", EEnd::ProgramKilled, false},
      {"child_editor", EEnd::ProgramKilled, false}, {"child_idle", EEnd::ProgramKilled, true},
  };
  const char* endNames[] = {"closed", "removed as hung", "left by a killed program"};
  for (const auto& c : cases) {
    const std::string name = std::string(c.plugin) + (c.leaves ? " (its worker leaves)" : "") + ", " +
                             endNames[static_cast<int>(c.end)];
    const TMarkedFamily family(c.leaves);
    if (c.end == EEnd::ProgramKilled) {
      ASSERT_TRUE(KillAProgramAtWork(c.plugin)) << name;
    } else {
      TAtWork w;
      ASSERT_TRUE(Start(c.plugin, w)) << name;
      ASSERT_TRUE(AtWork(family.entry, w.fx->HelperPid(), c.leaves)) << name;
      if (c.end == EEnd::RemovedAsHung) w.fx->Abandon();
      if (w.call.joinable()) w.call.join();
      w.fx.reset();
    }
    const auto ended = Clock::now();
    const bool none = WaitFor([&] { return Marked(family.entry).empty(); });
    std::printf("%s: the last of its processes ended within %lld ms\n", name.c_str(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended).count()));
    EXPECT_TRUE(none) << name << ": " << Marked(family.entry).size() << " of its processes still run";
  }
}

}  // namespace
}  // namespace qv
