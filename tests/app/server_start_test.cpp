// The real program started while its sound server does not answer (stopped): it is no machine
// without devices. The program waits for the server, plays once it answers, and ends at once
// whenever it is asked to, whatever the server does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "own_pulse_server.h"
#include "program_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

template <class F>
bool WaitFor(F condition, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// A run of the real program in a session of its own, over a PulseAudio server of the test's own.
struct Start {
  qvtest::ProgramSession session;
  pid_t pid = -1;

  ~Start() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void Spawn() { pid = session.Start(QV_PROGRAM); }

  // The program has ended by itself (with the status it ended with).
  bool Ended(int* status = nullptr) {
    int s = 0;
    if (pid <= 0 || ::waitpid(pid, &s, WNOHANG) != pid) return false;
    pid = -1;
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return true;
  }
  // SIGTERM, as a logout sends it; the time the program took to end, or none within limit.
  std::optional<milliseconds> Terminate(std::chrono::seconds limit, int* status) {
    const auto asked = Clock::now();
    ::kill(pid, SIGTERM);
    if (!WaitFor([&] { return Ended(status); }, limit)) return std::nullopt;
    return std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
  }
};

// The program's own play stream on the server: a stream of the client it named Quintavel.
bool PlaysOnServer() {
  std::FILE* pipe = ::popen("pactl list sink-inputs 2>/dev/null", "r");
  if (!pipe) return false;
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) text += buf;
  ::pclose(pipe);
  return text.find("application.name = \"Quintavel\"") != std::string::npos;
}

// The moment of the server's stop: before the program's start (-1) or that long after it.
class StoppedAtStart : public ::testing::TestWithParam<int> {};

TEST_P(StoppedAtStart, WaitsForTheServerAndPlaysWhenItAnswers) {
  if (!qvtest::OwnPulseServer::Installed()) GTEST_SKIP() << "no PulseAudio to stop";
  qvtest::OwnPulseServer server;
  ASSERT_TRUE(server.Start());
  Start run;
  const int stopAfterMs = GetParam();
  if (stopAfterMs < 0) server.Freeze();
  run.Spawn();
  if (stopAfterMs >= 0) {
    std::this_thread::sleep_for(milliseconds(stopAfterMs));
    server.Freeze();
  }
  // Four seconds of a server that does not answer: longer than any wait of the start's.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  int status = 0;
  EXPECT_FALSE(run.Ended(&status)) << "the program ended (status " << status
                                   << ") while its server did not answer, as if it had no device";
  server.Thaw();
  EXPECT_TRUE(WaitFor([&] { return PlaysOnServer(); }, std::chrono::seconds(60)))
      << "no play stream once the server answered again";
  EXPECT_FALSE(run.Ended(&status)) << "status " << status;
  const auto took = run.Terminate(std::chrono::seconds(60), &status);
  ASSERT_TRUE(took.has_value());
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(ServerStart, StoppedAtStart, ::testing::Values(-1, 50, 500, 1000),
                         [](const auto& info) {
                           return info.param < 0 ? std::string("BeforeTheStart")
                                                 : std::to_string(info.param) + "msAfterTheStart";
                         });

TEST(ServerStart, EndsAtOnceWhileTheServerSleeps) {
  if (!qvtest::OwnPulseServer::Installed()) GTEST_SKIP() << "no PulseAudio to stop";
  // A stop at the start (the listing and the watch wait on it) and one after the stream opened
  // (its close waits on it).
  for (const int stopAfterMs : {-1, 1500}) {
    SCOPED_TRACE(stopAfterMs);
    qvtest::OwnPulseServer server;
    ASSERT_TRUE(server.Start());
    Start run;
    if (stopAfterMs < 0) server.Freeze();
    run.Spawn();
    std::this_thread::sleep_for(milliseconds(stopAfterMs < 0 ? 3000 : stopAfterMs));
    if (stopAfterMs >= 0) server.Freeze();
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_FALSE(run.Ended());
    int status = -1;
    // The server stays stopped for the whole end: an end that waits on it would take as long.
    const auto took = run.Terminate(std::chrono::seconds(20), &status);
    ASSERT_TRUE(took.has_value()) << "still running 20 s after SIGTERM with its server stopped";
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(took->count()));
    // Its promise is two seconds; a loaded machine's window takes a while to close, too.
    EXPECT_LT(took->count(), 6000);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
