#include "audio/stream_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

constexpr double kRate = 44100;
constexpr unsigned kBuffer = 512;
constexpr int kBurst = 13;  // buffers the device takes at once when the stream starts
constexpr double kStartNs = 5e9;

// A device whose clock runs `fast` times the nominal rate: it starts by taking kBurst buffers
// within 3 ms, then asks for one each time one has played, the callback a little late (a random
// 0-2 ms, now and then 8 ms).
struct FakeDevice {
  double fast = 1.001;
  std::mt19937 random{7};
  double NsPerFrame() const { return 1e9 / (kRate * fast); }
  // When callback k runs.
  double CallbackNs(int k) {
    if (k < kBurst) return kStartNs + k * 0.25e6;
    const double due = kStartNs + (k - kBurst + 1) * kBuffer * NsPerFrame();
    const double late = (random() % 50 == 0) ? 8e6 : (random() % 2000) * 1e3;
    return due + late;
  }
  // When frame f is heard: the device plays from the start of the stream, at its own rate.
  double HeardNs(double frame) const { return kStartNs + frame * NsPerFrame(); }
};

struct Placed {
  double sentNs;
  double latencyNs;  // heard minus sent
  double lateNs;     // how far its window had begun before it was sent (placed at the window's start)
};

// Runs the stream for `seconds` with an event sent every 62.5 ms (a step at 240 BPM), placing
// each as the audio engine does: in the callback whose window holds its send time, at its frame.
std::vector<Placed> Play(FakeDevice& device, double seconds) {
  qv::TStreamClock clock;
  clock.Reset(kRate, kBuffer);
  std::deque<double> pending;
  double nextSend = kStartNs + 0.5e9;
  std::vector<Placed> placed;
  const int callbacks = static_cast<int>(seconds * kRate / kBuffer);
  for (int k = 0; k < callbacks; ++k) {
    const double now = device.CallbackNs(k);
    const std::uint64_t frame = static_cast<std::uint64_t>(k) * kBuffer;
    while (nextSend <= now + 1e9) {
      pending.push_back(nextSend);
      nextSend += 62.5e6;
    }
    clock.Update(frame, static_cast<std::int64_t>(now));
    const double start = static_cast<double>(clock.SendTimeOfFrame(frame));
    const double end = static_cast<double>(clock.SendTimeOfFrame(frame + kBuffer));
    while (!pending.empty() && pending.front() < end && pending.front() <= now) {
      const double sent = pending.front();
      pending.pop_front();
      const double offset = std::clamp(std::round((sent - start) / clock.NsPerFrame()), 0.0, kBuffer - 1.0);
      placed.push_back(
          {sent, device.HeardNs(static_cast<double>(frame) + offset) - sent, std::max(0.0, start - sent)});
    }
  }
  return placed;
}

double Slope(const std::vector<Placed>& p) {
  double mx = 0, my = 0;
  for (const Placed& e : p) mx += e.sentNs, my += e.latencyNs;
  mx /= static_cast<double>(p.size());
  my /= static_cast<double>(p.size());
  double sxy = 0, sxx = 0;
  for (const Placed& e : p)
    sxy += (e.sentNs - mx) * (e.latencyNs - my), sxx += (e.sentNs - mx) * (e.sentNs - mx);
  return sxy / sxx;
}

// A device clock 0.1 % fast that starts with a burst of callbacks: after a few seconds every event
// is heard a constant, small time after it was sent, for two minutes.
TEST(StreamClock, FollowsAFastDeviceFromABurstOfCallbacksWithoutDrift) {
  for (const double fast : {1.001, 0.999, 1.0}) {
    SCOPED_TRACE(fast);
    FakeDevice device;
    device.fast = fast;
    const std::vector<Placed> all = Play(device, 130);
    std::vector<Placed> steady;
    for (const Placed& p : all)
      if (p.sentNs >= kStartNs + 10e9) steady.push_back(p);
    ASSERT_GT(steady.size(), 1800u);
    const double bufferNs = kBuffer * 1e9 / kRate;
    double lo = 1e18, hi = -1e18;
    for (const Placed& p : steady) {
      lo = std::min(lo, p.latencyNs);
      hi = std::max(hi, p.latencyNs);
    }
    // The device's own buffering (a buffer is asked for as one has played) plus about one
    // buffer of ours, never more.
    const double deviceNs = (kBurst - 1) * bufferNs;
    EXPECT_LT(hi, deviceNs + bufferNs + 4e6);
    EXPECT_GT(lo, deviceNs);
    EXPECT_LT(hi - lo, 1e6) << "latency wanders";
    EXPECT_LT(std::abs(Slope(steady)) * 120e9, 1e6) << "drift over two minutes";
    // At most the line's own small step between two callbacks.
    for (const Placed& p : steady) EXPECT_LT(p.lateNs, 0.3e6) << (p.sentNs - kStartNs) / 1e9 << " s";
  }
}

// A stall (no callback for half a second) starts the line again; events then keep their latency.
TEST(StreamClock, StallStartsAnew) {
  qv::TStreamClock clock;
  clock.Reset(kRate, kBuffer);
  const double period = kBuffer * 1e9 / kRate;
  double now = 1e9;
  std::uint64_t frame = 0;
  for (int k = 0; k < 200; ++k, frame += kBuffer, now += period)
    clock.Update(frame, static_cast<std::int64_t>(now));
  const int before = clock.Restarts();
  now += 0.5e9;
  clock.Update(frame, static_cast<std::int64_t>(now));
  EXPECT_EQ(clock.Restarts(), before + 1);
  EXPECT_NEAR(static_cast<double>(clock.SendTimeOfFrame(frame + kBuffer)), now, 0.5e6);
}

}  // namespace
