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
constexpr int kBurst = 13;  // buffers the device takes at once when the stream starts
constexpr double kStartNs = 5e9;

// A device whose clock runs `fast` times the nominal rate: it starts by taking kBurst buffers
// within 3 ms, then asks for one each time one has played, the callback a little late: a random
// 0-2 ms, now and then 8 ms. Through a sound server the lateness spreads wider (`spreadNs`, as a
// server that hands out room in uneven pieces), and a callback never runs before the one before
// it has returned, so a late one is followed at once by the next. A server that runs dry at
// `gapAtNs` plays silence for `gapNs` and then goes on with the stream: every later frame is
// heard, and every later callback comes, that much later.
struct FakeDevice {
  double fast = 1.001;
  unsigned buffer = 512;
  double spreadNs = 2e6;
  double gapAtNs = 1e18;
  double gapNs = 0;
  std::mt19937 random{7};
  double previousNs = 0;
  double NsPerFrame() const { return 1e9 / (kRate * fast); }
  double Gap(double ns) const { return ns >= gapAtNs ? gapNs : 0; }
  // When callback k runs.
  double CallbackNs(int k) {
    if (k < kBurst) return previousNs = kStartNs + k * 0.25e6;
    const double due = kStartNs + (k - kBurst + 1) * buffer * NsPerFrame();
    const double late = (random() % 50 == 0) ? spreadNs + 6e6 : (random() % 2000) * spreadNs / 2000;
    return previousNs = std::max(due + Gap(due) + late, previousNs + 0.05e6);
  }
  // When frame f is heard: the device plays from the start of the stream, at its own rate.
  double HeardNs(double frame) const {
    const double ns = kStartNs + frame * NsPerFrame();
    return ns + Gap(ns);
  }
};

struct Placed {
  double sentNs;
  double latencyNs;  // heard minus sent
  double lateNs;     // how far its window had begun before it was sent (placed at the window's start)
};

// Runs the stream for `seconds` with an event sent every 62.5 ms (a step at 240 BPM), placing
// each as the audio engine does: in the callback whose window holds its send time, at its frame.
std::vector<Placed> Play(FakeDevice& device, double seconds, int* restartsAfterStart = nullptr) {
  const unsigned bufferFrames = device.buffer;
  qv::TStreamClock clock;
  clock.Reset(kRate, bufferFrames);
  std::deque<double> pending;
  double nextSend = kStartNs + 0.5e9;
  std::vector<Placed> placed;
  const int callbacks = static_cast<int>(seconds * kRate / bufferFrames);
  int restartsAtStart = 0;
  for (int k = 0; k < callbacks; ++k) {
    if (k == 2 * kBurst) restartsAtStart = clock.Restarts();
    const double now = device.CallbackNs(k);
    const std::uint64_t frame = static_cast<std::uint64_t>(k) * bufferFrames;
    while (nextSend <= now + 1e9) {
      pending.push_back(nextSend);
      nextSend += 62.5e6;
    }
    clock.Update(frame, static_cast<std::int64_t>(now));
    const double start = static_cast<double>(clock.SendTimeOfFrame(frame));
    const double end = static_cast<double>(clock.SendTimeOfFrame(frame + bufferFrames));
    while (!pending.empty() && pending.front() < end && pending.front() <= now) {
      const double sent = pending.front();
      pending.pop_front();
      const double offset =
          std::clamp(std::round((sent - start) / clock.NsPerFrame()), 0.0, bufferFrames - 1.0);
      placed.push_back(
          {sent, device.HeardNs(static_cast<double>(frame) + offset) - sent, std::max(0.0, start - sent)});
    }
  }
  if (restartsAfterStart) *restartsAfterStart = clock.Restarts() - restartsAtStart;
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
// is heard a constant, small time after it was sent, for two minutes. Also through a sound server
// whose callbacks come up to 10 ms late on the program's own 384-frame buffer: callbacks then run
// more than half a buffer before the line, which must not start it anew.
TEST(StreamClock, FollowsAFastDeviceFromABurstOfCallbacksWithoutDrift) {
  struct Case {
    double fast;
    unsigned buffer;
    double spreadNs;
    double wanderNs;  // how far the latency may move: the callbacks' spread weighs on the line
  };
  for (const Case& c : {Case{1.001, 512, 2e6, 1e6}, Case{0.999, 512, 2e6, 1e6}, Case{1.0, 512, 2e6, 1e6},
                        Case{1.001, 384, 10e6, 1.5e6}, Case{0.999, 384, 10e6, 1.5e6}}) {
    SCOPED_TRACE(testing::Message() << c.fast << " x, " << c.buffer << " frames, " << c.spreadNs / 1e6
                                    << " ms spread");
    FakeDevice device;
    device.fast = c.fast;
    device.buffer = c.buffer;
    device.spreadNs = c.spreadNs;
    int restarts = 0;
    const std::vector<Placed> all = Play(device, 130, &restarts);
    EXPECT_EQ(restarts, 0) << "the line started anew after the start";
    std::vector<Placed> steady;
    for (const Placed& p : all)
      if (p.sentNs >= kStartNs + 10e9) steady.push_back(p);
    ASSERT_GT(steady.size(), 1800u);
    const double bufferNs = c.buffer * 1e9 / kRate;
    double lo = 1e18, hi = -1e18;
    for (const Placed& p : steady) {
      lo = std::min(lo, p.latencyNs);
      hi = std::max(hi, p.latencyNs);
    }
    // The device's own buffering (a buffer is asked for as one has played) plus about one
    // buffer of ours and the callbacks' spread, never more.
    const double deviceNs = (kBurst - 1) * bufferNs;
    EXPECT_LT(hi, deviceNs + bufferNs + c.spreadNs + 4e6);
    EXPECT_GT(lo, deviceNs);
    EXPECT_LT(hi - lo, c.wanderNs) << "latency wanders";
    EXPECT_LT(std::abs(Slope(steady)) * 120e9, 1e6) << "drift over two minutes";
    // At most the line's own small step between two callbacks.
    for (const Placed& p : steady) EXPECT_LT(p.lateNs, 0.3e6) << (p.sentNs - kStartNs) / 1e9 << " s";
  }
}

// A sound server that runs dry plays the stream on 30 ms later: within half a second events are
// heard with their latency from before the gap, not seconds later.
TEST(StreamClock, FollowsAGapAtOnce) {
  FakeDevice device;
  device.buffer = 256;
  device.spreadNs = 4e6;
  device.gapAtNs = kStartNs + 60e9;
  device.gapNs = 30e6;
  std::vector<Placed> before, after;
  for (const Placed& p : Play(device, 130)) {
    if (p.sentNs >= kStartNs + 10e9 && p.sentNs < device.gapAtNs - 0.5e9) before.push_back(p);
    if (p.sentNs >= device.gapAtNs + 0.5e9) after.push_back(p);
  }
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  const auto [lo, hi] =
      std::minmax_element(before.begin(), before.end(),
                          [](const Placed& a, const Placed& b) { return a.latencyNs < b.latencyNs; });
  for (const Placed& p : after) {
    EXPECT_GT(p.latencyNs, lo->latencyNs - 1.5e6) << (p.sentNs - device.gapAtNs) / 1e9 << " s after the gap";
    EXPECT_LT(p.latencyNs, hi->latencyNs + 1.5e6) << (p.sentNs - device.gapAtNs) / 1e9 << " s after the gap";
  }
  EXPECT_LT(std::abs(Slope(after)) * 120e9, 1e6) << "drift after the gap";
}

// Events wait behind their frame as long as the server's own blocks last, not the graph's
// buffer: a server asking for small blocks hears an event in the next one. A server that does not
// say how much it asks for (an offline render) keeps the buffer; a huge block counts as two buffers.
TEST(StreamClock, EventsWaitAsLongAsTheServersBlocks) {
  constexpr unsigned kBuffer = 256;
  const struct {
    unsigned block;      // frames of each callback
    bool told;           // the callback tells its block's size
    unsigned lagFrames;  // how far the send time of a frame lies before its callback
  } cases[] = {
      {64, true, 64}, {128, true, 128}, {256, true, 256}, {384, true, 384},
      {2048, true, 2 * kBuffer}, {128, false, kBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blocks of " << c.block << (c.told ? "" : ", not told"));
    qv::TStreamClock clock;
    clock.Reset(kRate, kBuffer);
    const double period = c.block * 1e9 / kRate;
    double now = 1e9;
    std::uint64_t frame = 0;
    for (int k = 0; k < 600; ++k, frame += c.block, now += period)
      clock.Update(frame, static_cast<std::int64_t>(now), c.told ? c.block : 0);
    frame -= c.block;
    now -= period;
    EXPECT_LT(clock.EarlyMarginNs(), 1e3) << "callbacks on time";
    EXPECT_NEAR(now - static_cast<double>(clock.SendTimeOfFrame(frame)), c.lagFrames * 1e9 / kRate, 0.05e6);
  }
}

// A stall (no callback for half a second) starts the line again; events then keep their latency.
TEST(StreamClock, StallStartsAnew) {
  constexpr unsigned kBuffer = 512;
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
