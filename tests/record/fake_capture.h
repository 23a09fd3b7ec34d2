#pragma once
// A capture device that plays a sine from its own thread, and a file that fails on demand.
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "record/io/recorder.h"

namespace qvtest {

struct CaptureScript {
  unsigned rate = 44100;  // the rate the device captures at
  double freq = 1000.0;   // left at amp, right at amp / 2
  double amp = 0.5;
  std::size_t frames = 0;     // then it falls silent; 0 = until stopped
  bool endsAfterFrames = false;  // then the device reports its capture ended (unplugged)
  std::size_t holdAfter = 0;  // pause after this many frames until release is set
  bool paced = true;          // about real time; unpaced floods the ring
  qv::TRecordError openError;
  std::size_t moveAfter = 0;  // the server moves the capture to moveTo after this many frames
  std::string moveTo;
  // What the recorder asked for and how far the device got.
  std::atomic<unsigned> wanted{0};
  std::atomic<std::size_t> pushed{0};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::string device;
};

inline float SineAt(const CaptureScript& s, std::size_t frame, int channel, unsigned rate) {
  const double v = s.amp * std::sin(2 * std::numbers::pi * s.freq * static_cast<double>(frame) / rate);
  return static_cast<float>(channel ? v / 2 : v);
}

class FakeCapture final : public qv::ICaptureSource {
 public:
  explicit FakeCapture(std::shared_ptr<CaptureScript> script) : s_(std::move(script)) {}
  ~FakeCapture() override { Stop(); }

  qv::TRecordError Open(const std::string& device, unsigned wantedRate, unsigned bufferFrames,
                        TSink sink) override {
    if (s_->openError) return s_->openError;
    s_->device = device;
    s_->wanted = wantedRate;
    block_ = bufferFrames;
    sink_ = std::move(sink);
    return {};
  }
  unsigned Rate() const override { return s_->rate; }
  qv::TRecordError Start() override {
    run_ = true;
    thread_ = std::thread([this] { Run(); });
    return {};
  }
  void Stop() override {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }
  bool Ended() const override { return s_->endsAfterFrames && s_->finished; }
  bool TakeMove(std::string& device) override {
    if (!s_->moveAfter || told_ || s_->pushed < s_->moveAfter) return false;
    told_ = true;
    device = s_->moveTo;
    return true;
  }

 private:
  void Run() {
    std::vector<float> buf(block_ * 2);
    std::size_t at = 0;
    const auto period = std::chrono::microseconds(1000000ull * block_ / s_->rate / 4);  // 4x real time
    while (run_) {
      if ((s_->frames && at >= s_->frames) || (s_->holdAfter && at >= s_->holdAfter && !s_->release)) {
        if (s_->frames && at >= s_->frames) s_->finished = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      std::size_t n = block_;
      if (s_->frames) n = std::min(n, s_->frames - at);
      if (s_->holdAfter && !s_->release) n = std::min(n, s_->holdAfter - at);
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c) buf[i * 2 + c] = SineAt(*s_, at + i, c, s_->rate);
      sink_(buf.data(), static_cast<unsigned>(n));
      at += n;
      s_->pushed = at;
      if (s_->paced) std::this_thread::sleep_for(period);
    }
  }

  std::shared_ptr<CaptureScript> s_;
  unsigned block_ = 512;
  TSink sink_;
  std::atomic<bool> run_{false};
  std::thread thread_;
  bool told_ = false;
};

inline qv::TRecorder::TCaptureFactory FakeCaptureFactory(std::shared_ptr<CaptureScript> script) {
  return [script] { return std::make_unique<FakeCapture>(script); };
}

// A capture that keeps its first frames back for a while after its start (as a sound server's
// new stream may), then delivers a steady signal in real time until stopped.
class LateCapture final : public qv::ICaptureSource {
 public:
  explicit LateCapture(std::chrono::milliseconds late) : late_(late) {}
  ~LateCapture() override { Stop(); }
  qv::TRecordError Open(const std::string&, unsigned, unsigned, TSink sink) override {
    sink_ = std::move(sink);
    return {};
  }
  unsigned Rate() const override { return 44100; }
  qv::TRecordError Start() override {
    run_ = true;
    thread_ = std::thread([this] {
      std::vector<float> buf(441 * 2, 0.25f);
      auto due = std::chrono::steady_clock::now() + late_;
      while (run_) {
        std::this_thread::sleep_until(due);
        if (!run_) break;
        sink_(buf.data(), 441);
        due += std::chrono::milliseconds(10);
      }
    });
    return {};
  }
  void Stop() override {
    run_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::chrono::milliseconds late_;
  TSink sink_;
  std::atomic<bool> run_{false};
  std::thread thread_;
};

// The script's capture first; every capture opened after it (a take's input opened again) late.
inline qv::TRecorder::TCaptureFactory ThenLateCapture(std::shared_ptr<CaptureScript> script,
                                                      std::chrono::milliseconds late) {
  auto opened = std::make_shared<int>(0);
  return [script, late, opened]() -> std::unique_ptr<qv::ICaptureSource> {
    if ((*opened)++ == 0) return std::make_unique<FakeCapture>(script);
    return std::make_unique<LateCapture>(late);
  };
}

// A file that takes failAfter frames and then reports a full disk.
class FailingFile final : public qv::IRecordFile {
 public:
  FailingFile(std::size_t failAfter, std::shared_ptr<std::atomic<std::size_t>> taken)
      : failAfter_(failAfter), taken_(std::move(taken)) {}
  std::string Create(const std::string&, const std::string&, unsigned, int) override { return {}; }
  std::string Write(const float*, std::size_t count) override {
    if (*taken_ + count > failAfter_) return "No space left on device";
    *taken_ += count;
    return {};
  }
  void Close() override {}

 private:
  std::size_t failAfter_;
  std::shared_ptr<std::atomic<std::size_t>> taken_;
};

}  // namespace qvtest
