// A take held while the sound is away and resumed: its input reopened on the recorder's own
// thread while the window goes on, and the take going on with the frame its new capture
// delivers at the moment of Resume, however long the new capture kept its first frames back.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../audio/audio_fixtures.h"
#include "record/io/recorder.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr unsigned kRate = 44100;
constexpr unsigned kBlock = 441;  // 10 ms

template <class F>
bool WaitFor(F done) {
  const auto deadline = Clock::now() + 30s;  // generous: sanitizers, a busy machine
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The captures one take opens in turn. Each delivers its frames' numbers (a millionth each, on
// both channels), in real time from holdBack after its start; the first ends (as a killed
// server ends it) after endAfter frames.
struct Captures {
  std::chrono::milliseconds holdBack{0};
  std::size_t endAfter = kRate / 2;
  std::atomic<int> opened{0};
  std::atomic<std::int64_t> firstDelivery{0};  // of the last capture: steady clock, ns
};

class NumberedCapture final : public qv::ICaptureSource {
 public:
  NumberedCapture(Captures& c, bool first) : c_(c), first_(first) {}
  ~NumberedCapture() override { Stop(); }
  qv::TRecordError Open(const std::string&, unsigned, unsigned, TSink sink) override {
    sink_ = std::move(sink);
    return {};
  }
  unsigned Rate() const override { return kRate; }
  qv::TRecordError Start() override {
    run_ = true;
    thread_ = std::thread([this] { Run(); });
    return {};
  }
  void Stop() override {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }
  bool Ended() const override { return ended_; }

 private:
  void Run() {
    std::vector<float> buf(kBlock * 2);
    auto due = Clock::now() + (first_ ? 0ms : c_.holdBack);
    for (std::size_t at = 0; run_;) {
      std::this_thread::sleep_until(due);
      if (first_ && at >= c_.endAfter) {
        ended_ = true;
        return;
      }
      if (at == 0 && !first_) c_.firstDelivery = Clock::now().time_since_epoch() / 1ns;
      for (unsigned i = 0; i < kBlock; ++i) buf[2 * i] = buf[2 * i + 1] = float(double(at + i) * 1e-6);
      sink_(buf.data(), kBlock);
      at += kBlock;
      due += std::chrono::microseconds(1000000ull * kBlock / kRate);
    }
  }

  Captures& c_;
  bool first_;
  TSink sink_;
  std::atomic<bool> run_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

std::vector<float> Left(const std::string& file) {
  SF_INFO info{};
  std::vector<float> stereo;
  if (!qvtest::ReadSound(file, info, stereo) || info.channels != 2) return {};
  std::vector<float> left(static_cast<std::size_t>(info.frames));
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
  return left;
}

TEST(TakeResume, TheTakeGoesOnWithTheFrameItsNewCaptureDeliversAtResume) {
  const struct {
    std::chrono::milliseconds holdBack;
    const char* what;
  } cases[] = {
      {0ms, "the new capture delivers at once"},
      {600ms, "the new capture keeps its first frames back (a server's new stream)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir;
    Captures captures;
    captures.holdBack = c.holdBack;
    qv::TRecorder recorder(
        [&captures] { return std::make_unique<NumberedCapture>(captures, captures.opened++ == 0); },
        qv::MakeSndRecordFile);
    recorder.SetLevel(1.0);
    qv::TRecordSettings s;
    s.File = (dir / "take.wav").string();
    s.SampleRate = kRate;
    s.Bits = 32;  // the frames' numbers, exactly
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(s)), "");
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
    ASSERT_TRUE(WaitFor([&] { return recorder.InputEnded(); }));
    const std::uint64_t before = recorder.FramesDelivered();
    recorder.Suspend();  // the song held with the sound's loss

    recorder.BeginReopen();  // returns at once: the device thread opens and starts the capture
    qv::TRecordError error{qv::ERecordError::DeviceFailed, {}, {}, "none yet"};
    ASSERT_TRUE(WaitFor([&] { return recorder.ReopenDone(error); }));
    EXPECT_EQ(qv::RecordErrorMessage(error), "");
    EXPECT_FALSE(recorder.InputEnded());
    ASSERT_TRUE(WaitFor([&] { return recorder.HeldDelivering(); }));
    std::this_thread::sleep_for(300ms);  // delivered meanwhile, held: not the take's
    const std::int64_t resumed = Clock::now().time_since_epoch() / 1ns;
    EXPECT_EQ(qv::RecordErrorMessage(recorder.Resume(resumed)), "");
    std::this_thread::sleep_for(200ms);
    const qv::TRecordEnd end = recorder.Finish();
    EXPECT_EQ(qv::RecordEndMessage(end), "");

    const std::vector<float> take = Left(s.File);
    ASSERT_GT(take.size(), before + kRate / 10);
    EXPECT_EQ(take.size(), recorder.FramesDelivered());
    // The first frame after the hold: the one the new capture delivered as Resume came (the
    // last frame of the block that arrived then), give or take its blocks.
    const long first = std::lround(take[before] * 1e6);
    const double since = double(resumed - captures.firstDelivery.load()) * 1e-9;
    const long expected = std::lround(since * kRate) + kBlock;
    EXPECT_NEAR(first, expected, 3 * kBlock) << "resumed at frame " << first << " of the new capture";
    for (std::size_t i = before + 1; i < take.size(); ++i)
      ASSERT_EQ(std::lround(take[i] * 1e6), first + long(i - before)) << "a frame missing after the resume";
  }
}

}  // namespace
