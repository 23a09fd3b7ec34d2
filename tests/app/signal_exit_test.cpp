// The real program ends a session's way (SIGTERM, SIGHUP, SIGINT) as cleanly as by its own
// Exit, and at start-up clears the private folders of runs that died, never a live one's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "project/prop_file.h"
#include "song/text_lines.h"
#include "program_session.h"
#include "temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits for a condition with a generous deadline for a loaded machine.
template <class F>
bool WaitFor(F condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// One user's session, and what the tests look at in it.
struct Session : qvtest::ProgramSession {
  std::vector<fs::path> PrivateFolders() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp, ec))
      if (e.path().filename().string().rfind("quintavel-", 0) == 0) found.push_back(e.path());
    return found;
  }
  bool HasRunningFolders(std::size_t n) const {
    std::size_t locked = 0;
    std::error_code ec;
    for (const auto& f : PrivateFolders()) locked += fs::exists(f / "owner.lock", ec) ? 1 : 0;
    return locked >= n;
  }

  pid_t Start() const { return ProgramSession::Start(QV_PROGRAM); }
};

// The exit status, or -1 when the program did not end by itself in time.
int WaitForExit(pid_t pid) {
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ino_t Inode(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(SessionEnd, EachSignalRunsTheWholeShutdown) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Session s;
    const ino_t before = Inode(s.Props());
    const pid_t pid = s.Start();
    ASSERT_TRUE(WaitFor([&] { return s.HasRunningFolders(1); }));
    kill(pid, sig);
    EXPECT_EQ(WaitForExit(pid), 0);
    EXPECT_NE(Inode(s.Props()), before) << "the properties file was not written again";
    EXPECT_TRUE(qv::ReadLines(s.Props()).has_value());
    EXPECT_TRUE(s.PrivateFolders().empty()) << "the private folder was left behind";
  }
}

TEST(SessionEnd, AbandonedFolderGoesAndALiveOneStays) {
  Session s;
  // A run that was killed: its lock file is there but nobody holds it.
  const fs::path dead = s.tmp / "quintavel-Dead01";
  fs::create_directories(dead);
  qvtest::WriteFile(dead / "owner.lock", "999999\n");
  qvtest::WriteFile(dead / "Quintavel4Undo1.qvy", "x");
  // A folder without a lock file is not ours to judge.
  const fs::path unknown = s.tmp / "quintavel-Other1";
  fs::create_directories(unknown);

  const pid_t first = s.Start();
  ASSERT_TRUE(WaitFor([&] { return s.HasRunningFolders(1); }));
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(dead); }));
  const std::vector<fs::path> firstFolders = s.PrivateFolders();

  const pid_t second = s.Start();
  ASSERT_TRUE(WaitFor([&] { return s.HasRunningFolders(2); }));
  for (const auto& f : firstFolders) EXPECT_TRUE(fs::exists(f)) << f << " of the running copy was removed";
  EXPECT_TRUE(fs::exists(unknown));

  kill(first, SIGTERM);
  kill(second, SIGTERM);
  EXPECT_EQ(WaitForExit(first), 0);
  EXPECT_EQ(WaitForExit(second), 0);
  EXPECT_EQ(s.PrivateFolders(), std::vector<fs::path>{unknown});
}
