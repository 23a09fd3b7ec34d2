// A take whose record source goes away while the server's command module is loaded and a second
// client (a level meter) records the same source: the server moves both streams to the default
// source. The take is told which input it records now, and its file holds every frame the
// server delivered to it, each one counted: the first source's tone, then the second's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "child_test.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "take_file.h"
#include "temp_dir.h"

namespace {

constexpr unsigned kRate = 44100;
constexpr const char* kFirst = "Sine source at 440 Hz";  // the server's own descriptions
constexpr const char* kSecond = "Sine source at 660 Hz";

// A recording client of the server's own tools on that source, until the test ends.
class Listener {
 public:
  explicit Listener(const char* source) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      ::execlp("parec", "parec", (std::string("--device=") + source).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Listener() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

 private:
  pid_t pid_ = -1;
};

// Which tone a frame continues: a sine obeys x[n+1] = 2 cos(w) x[n] - x[n-1], whatever its phase.
bool Continues(const std::vector<float>& left, std::size_t n, double hz) {
  const double c = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
  return std::abs(left[n] - (c * left[n - 1] - left[n - 2])) < 1e-6;
}

TEST(TakeMove, DISABLED_OnItsOwnServer) {
  const bool listened = std::getenv("QV_LISTENER") != nullptr;
  qvtest::OwnPulseServer server(qvtest::OwnPulseServer::Layout::kBare);
  ASSERT_TRUE(server.Start()) << "the test's own PulseAudio did not start";
  ASSERT_NE(server.Pactl("load-module module-null-sink sink_name=qv_play sink_properties=device.description=Play"),
            "");
  const std::string first = server.Pactl("load-module module-sine-source source_name=qv_first frequency=440");
  ASSERT_NE(first, "");
  ASSERT_NE(server.Pactl("load-module module-sine-source source_name=qv_second frequency=660"), "");
  ASSERT_NE(server.Pactl("set-default-source qv_second"), "");  // where the server moves a stream
  std::unique_ptr<Listener> meter;
  if (listened) {
    ASSERT_NE(server.Pactl("load-module module-cli-protocol-unix"), "");
    meter = std::make_unique<Listener>("qv_first");
    bool listening = false;
    for (int i = 0; i < 1000 && !listening; ++i) {
      listening = server.Pactl("list short source-outputs") != "ok";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(listening) << "the second client never recorded";
  }

  qvtest::TempDir dir;
  qv::TRecorder recorder;
  recorder.SetLevel(1.0);
  qv::TRecordSettings s;
  s.File = (dir / "take.wav").string();
  s.SampleRate = kRate;
  s.Bits = 32;  // the tones' samples, near enough to follow them frame by frame
  s.Device = kFirst;
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  // The times of the measured take: its source goes 4.2 s after it starts, Stop comes at 8 s.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(4200));
  const std::uint64_t before = recorder.FramesDelivered();
  ASSERT_NE(server.Pactl("unload-module " + first), "");
  std::string from, to;
  bool told = false;
  for (int i = 0; i < 2000 && !told; ++i) {
    told = recorder.TakeInputMove(from, to);
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(told) << "the move was not told";
  EXPECT_EQ(from, kFirst);
  EXPECT_EQ(to, kSecond);
  EXPECT_FALSE(recorder.TakeInputMove(from, to)) << "one move is told once";
  std::this_thread::sleep_until(started + std::chrono::seconds(8));
  EXPECT_FALSE(recorder.InputEnded());
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_EQ(end.LostFrames, 0u);

  SF_INFO info{};
  SNDFILE* sf = sf_open(s.File.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr);
  std::vector<float> stereo(static_cast<std::size_t>(info.frames) * 2);
  ASSERT_EQ(sf_readf_float(sf, stereo.data(), info.frames), info.frames);
  sf_close(sf);
  const auto frames = static_cast<std::uint64_t>(info.frames);
  EXPECT_EQ(recorder.FramesWritten(), recorder.FramesDelivered());
  EXPECT_EQ(frames, recorder.FramesDelivered()) << "frames the server delivered are not in the file";
  const auto [chunk, bytes] = qvtest::DataChunk(s.File);
  EXPECT_EQ(chunk, frames * 8) << "the header does not say the take's length";
  EXPECT_EQ(bytes, chunk);

  // Frame by frame: a run of the first tone, then a run of the second; only the frames at the
  // join continue neither. Near a zero crossing a frame continues both.
  std::vector<float> left(frames);
  std::size_t unlike = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = stereo[2 * i];
    if (stereo[2 * i + 1] != left[i]) ++unlike;
  }
  EXPECT_EQ(unlike, 0u) << "a mono source is on both channels";
  std::uint64_t ofFirst = 0, ofSecond = 0, both = 0, neither = 0, firstAfterSecond = 0;
  for (std::size_t n = 2; n < frames; ++n) {
    const bool second = Continues(left, n, 660);
    if (Continues(left, n, 440) && second) {
      ++both;
    } else if (!second && Continues(left, n, 440)) {
      ++ofFirst;
      if (ofSecond) ++firstAfterSecond;
    } else if (second) {
      ++ofSecond;
    } else {
      ++neither;
    }
  }
  std::printf("%s: %.3f s before the move; in the file %.3f s of the first source, %.3f s of the second, "
              "%llu other frames; %.3f s in all\n",
              listened ? "listened" : "alone", static_cast<double>(before) / kRate,
              static_cast<double>(ofFirst) / kRate, static_cast<double>(ofSecond) / kRate,
              static_cast<unsigned long long>(neither), static_cast<double>(frames) / kRate);
  EXPECT_LE(neither, 4u);
  EXPECT_EQ(firstAfterSecond, 0u);
  EXPECT_GE(ofFirst + both + 2, before) << "frames of the first source went missing";
  EXPECT_GE(ofSecond, kRate) << "the take did not go on from the second source";
}

TEST(TakeMove, ASourceThatGoesAwayMovesTheTakeAndLosesNoFrame) {
  if (!qvtest::OwnPulseServer::Installed() || std::system("command -v parec >/dev/null 2>&1") != 0)
    QV_SKIP_MISSING("PulseAudio is not installed");
  const struct {
    const char* env;
    const char* what;
  } cases[] = {
      {"QV_LISTENER=1", "the server's command module loaded and a second client on the source"},
      {"QV_ALONE=1", "the take the source's only client"},
  };
  for (const auto& c : cases) {
    std::string output;
    const int status = qvtest::RunChildTest("TakeMove.DISABLED_OnItsOwnServer", {c.env}, output);
    EXPECT_EQ(status, 0) << c.what << "\n" << output;
    for (const char* tag : {"listened: ", "alone: "})
      if (const std::size_t at = output.find(tag); at != std::string::npos)
        std::printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
  }
}

}  // namespace
