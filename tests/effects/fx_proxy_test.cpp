// The helper process and the pipelined audio path, with our own misbehaving plug-ins.
#include "effects/io/fx_proxy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "effects/io/fx_param_sender.h"
#include "fx_test_support.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::RunBlocks;
using test::Sine;
using test::TestPlugin;
using test::TStereo;

constexpr unsigned kBlock = 512;
// The result of a block comes out this many frames after it went in.
constexpr unsigned kDelay = TFxProxy::kPipelineBlocks * kBlock;

std::unique_ptr<TFxProxy> Load(const std::string& name, TFxError* errorOut = nullptr) {
  TFxError error;
  auto p = TFxProxy::Start(TestPlugin(name), EFxKind::Vst2, error, QV_FXHOST);
  if (errorOut) *errorOut = error;
  return p;
}

TEST(FxProxy, ReportsWhatThePluginIs) {
  struct Case {
    const char* plugin;
    bool editor, instrument;
  } cases[] = {{"gain", true, false}, {"no_editor", false, false}, {"synth", true, true}};
  for (const Case& c : cases) {
    auto p = Load(c.plugin);
    ASSERT_TRUE(p) << c.plugin;
    EXPECT_EQ(p->Info().Name, "Test gain");
    EXPECT_EQ(p->Info().HasEditor, c.editor) << c.plugin;
    EXPECT_EQ(p->Info().IsInstrument, c.instrument) << c.plugin;
    EXPECT_TRUE(p->Info().HasAudioOutput);
  }
}

TEST(FxProxy, RefusesFilesThatAreNoPlugin) {
  // "channels" claims a hundred million outputs: refused before anything is made for them.
  // Each road comes back with its code and its data, across the helper's socket.
  const struct Bad {
    const char* name;
    TFxError error;
  } bad[] = {
      {"null_entry", {EFxError::NoEffect, TestPlugin("null_entry")}},
      {"not_a_plugin", {EFxError::NoVst2Entry, TestPlugin("not_a_plugin")}},
      {"channels", {EFxError::ChannelCount, TestPlugin("channels"), {}, 2, 100000000}},
  };
  for (const Bad& b : bad) {
    TFxError error;
    EXPECT_FALSE(Load(b.name, &error)) << b.name;
    EXPECT_EQ(error, b.error) << b.name << ": " << FxErrorText(error);
    EXPECT_FALSE(FxErrorText(error).empty()) << b.name;
  }
  {
    TFxError error;
    EXPECT_FALSE(Load("missing", &error));
    EXPECT_EQ(error.Code, EFxError::FileRefused);
    EXPECT_EQ(error.File, TestPlugin("missing"));
    EXPECT_EQ(FxErrorText(error), error.File + ": " + error.Reason);
    EXPECT_FALSE(error.Reason.empty()) << "the system's reason goes with it";
  }
  // A folder or a FIFO is no plug-in file either, and is refused without being waited on.
  const qvtest::TempDir dir;
  const auto fifo = dir / "fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string(QV_FX_PLUGIN_DIR), fifo.string()}) {
    TFxError error;
    EXPECT_FALSE(TFxProxy::Start(path, EFxKind::Vst2, error, QV_FXHOST)) << path;
    EXPECT_NE(FxErrorText(error).find("regular"), std::string::npos) << FxErrorText(error);
    EXPECT_EQ(error.Code, EFxError::FileRefused) << path;
    EXPECT_EQ(error.File, path);
  }
}

// A bundle folder is checked by the binary inside it.
TEST(FxProxy, RefusesBundlesWithoutAPluginInside) {
  const qvtest::TempDir dir;
  const auto empty = dir / "Empty.vst3";
  std::filesystem::create_directories(empty / "Contents" / "x86_64-linux");
  const auto foreign = dir / "Foreign.vst3";
  std::filesystem::create_directories(foreign / "Contents" / "x86_64-linux");
  std::filesystem::copy_file(TestPlugin("not_a_plugin"),
                             foreign / "Contents" / "x86_64-linux" / "Foreign.so");
  for (const auto& bundle : {empty, foreign}) {
    TFxError error;
    EXPECT_FALSE(TFxProxy::Start(bundle.string(), EFxKind::Vst3, error, QV_FXHOST)) << bundle;
    EXPECT_FALSE(FxErrorText(error).empty()) << bundle;
    EXPECT_EQ(error.Code, bundle == empty ? EFxError::NoBinary : EFxError::NoVst3Entry) << FxErrorText(error);
  }
}

// The result of block n comes out with block n + kPipelineBlocks, at any size of the device's
// buffers.
TEST(FxProxy, DelaysByExactlyThePipelineAtAnyBufferSize) {
  for (unsigned call : {kBlock, 100u, 1024u, 777u}) {
    auto p = Load("gain");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Prepare(44100, kBlock));
    p->SetWaitForResults(true);
    EXPECT_EQ(p->Latency(), kDelay);
    const auto in = Sine(kBlock * 20);
    const auto out = RunBlocks(*p, in, call);
    for (size_t i = 0; i < in.size(); ++i) {
      const float want = i < kDelay ? 0.f : 0.5f * in.L[i - kDelay];
      ASSERT_FLOAT_EQ(out.L[i], want) << "call " << call << " frame " << i;
      ASSERT_FLOAT_EQ(out.R[i], want) << "call " << call << " frame " << i;
    }
    EXPECT_FALSE(p->Failed());
  }
}

TEST(FxProxy, ParametersAndStateRoundTrip) {
  auto p = Load("gain");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->SetParam(0, 0.25));
  EXPECT_DOUBLE_EQ(p->GetParam(0).value_or(-1), 0.25);
  const auto state = p->GetState();
  ASSERT_TRUE(state);
  p.reset();
  auto again = Load("gain");
  ASSERT_TRUE(again);
  EXPECT_DOUBLE_EQ(again->GetParam(0).value_or(-1), 0.5);
  ASSERT_TRUE(again->SetState(*state));
  EXPECT_DOUBLE_EQ(again->GetParam(0).value_or(-1), 0.25);
  EXPECT_FALSE(again->SetState("garbage"));
}

// The window's control moves go out from a job while the helper is stopped: the mover never
// waits for it (no wait for the helper runs on its thread) and the helper takes them, the last
// one standing, once it goes on. A helper given up takes none, and nothing waits for it.
TEST(FxProxy, MovesNeverWaitAndTheLastOneIsTaken) {
  std::shared_ptr<TFxProxy> p = Load("gain");
  ASSERT_TRUE(p);
  int waits = 0;
  TFxProxy::SetWaitHook([&] { ++waits; });
  TFxParamSender sender(p);
  ASSERT_EQ(kill(p->HelperPid(), SIGSTOP), 0);
  for (int i = 1; i <= 200; ++i) sender.Move(0, i / 256.0);
  EXPECT_EQ(waits, 0);
  ASSERT_EQ(kill(p->HelperPid(), SIGCONT), 0);
  TFxProxy::SetWaitHook(nullptr);
  sender.Drain();
  EXPECT_FALSE(sender.Pending());
  EXPECT_DOUBLE_EQ(p->GetParam(0).value_or(-1), 200 / 256.0);

  p->Abandon();
  sender.Move(0, 0.5);
  sender.Drain();  // returns at once
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sender.Pending() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(sender.Pending()) << "the job still sends to a helper given up";
}

// A plug-in that crashes or hangs on its 100th block: track 0 plays on, dry and as late as
// the wet signal was, and the host says it failed; offline, within the bound of its wait.
TEST(FxProxy, CrashOrHangPassesTrackZeroThrough) {
  for (const char* name : {"crash", "hang"}) {
    auto p = Load(name);
    ASSERT_TRUE(p) << name;
    ASSERT_TRUE(p->Prepare(44100, kBlock));
    p->SetWaitForResults(true);
    const auto in = Sine(kBlock * 130);
    const auto from = std::chrono::steady_clock::now();
    const auto out = RunBlocks(*p, in, kBlock);
    // One wait of the bound for the block not returned, and a generous allowance for the rest.
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(TFxProxy::kWaitResultMs) * 3)
        << name;
    EXPECT_TRUE(p->Failed()) << name;
    size_t dryFrom = in.size();
    for (size_t i = kDelay; i < in.size(); ++i) {
      const float x = in.L[i - kDelay];
      if (dryFrom == in.size() && out.L[i] != 0.5f * x) dryFrom = i;
      if (i >= dryFrom) {
        ASSERT_FLOAT_EQ(out.L[i], x) << name << " frame " << i;
      }
    }
    EXPECT_EQ(dryFrom, 99 * kBlock + kDelay) << name << ": the 99 good blocks come out processed";
    // The failed helper answers nothing more, and going away does not wait on it.
    EXPECT_FALSE(p->GetParam(0));
  }
  auto next = Load("gain");  // and a new effect loads afterwards
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->Prepare(44100, kBlock));
}

// A plug-in that returns samples that are no numbers, or far too loud: the block goes out dry,
// so what follows stays finite and within what came in; a second such block within a second
// removes the plug-in, and a good one loads afterwards.
TEST(FxProxy, BlocksThatAreNoSoundGoOutDry) {
  struct Case {
    const char* plugin;
    bool removed;
    unsigned caught;
  } cases[] = {{"nan_once", false, 1}, {"nan_always", true, 2}, {"huge", true, 2}};
  for (const Case& c : cases) {
    auto p = Load(c.plugin);
    ASSERT_TRUE(p) << c.plugin;
    ASSERT_TRUE(p->Prepare(44100, kBlock));
    p->SetWaitForResults(true);
    const auto in = Sine(kBlock * 130);
    const auto out = RunBlocks(*p, in, kBlock);
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.L[i]) && std::isfinite(out.R[i])) << c.plugin << " frame " << i;
      ASSERT_LE(std::fabs(out.L[i]), 0.5f) << c.plugin << " frame " << i;
    }
    EXPECT_EQ(p->Failed(), c.removed) << c.plugin;
    EXPECT_EQ(p->CaughtBlocks(), c.caught) << c.plugin;
    // The refused block is the dry one: the input of block 99, as late as its result would be.
    EXPECT_FLOAT_EQ(out.L[99 * kBlock + kDelay + 7], in.L[99 * kBlock + 7]) << c.plugin;
    if (!c.removed) {
      EXPECT_FLOAT_EQ(out.L[109 * kBlock + kDelay], 0.5f * in.L[109 * kBlock]) << c.plugin;
    }
  }
  auto next = Load("gain");
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->Prepare(44100, kBlock));
}

// Removing a hung plug-in never waits on it where it is removed: the end of its helper is
// handed to the reaper, which kills it at once.
TEST(FxProxy, RemovingAHungPluginLeavesTheWaitToTheReaper) {
  std::vector<std::function<void()>> jobs;
  TFxProxy::SetReaper([&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); });
  auto p = Load("hang");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  p->SetWaitForResults(true);
  RunBlocks(*p, Sine(kBlock * 110), kBlock);
  ASSERT_TRUE(p->Failed());
  const pid_t helper = p->HelperPid();
  ASSERT_GT(helper, 0);
  p.reset();
  ASSERT_EQ(jobs.size(), 1u) << "the helper's end was not handed on";
  EXPECT_EQ(::kill(helper, 0), 0) << "the helper was waited for before the reaper ran";
  jobs.front()();
  EXPECT_NE(::kill(helper, 0), 0) << "the reaper left the hung helper running";
  TFxProxy::SetReaper([](std::function<void()> job) { TFxProxy::RunOnThread(std::move(job)); });
}

// Live, a helper that never answers again costs dry blocks and never a wait, and is taken for
// hung once its first block not returned was handed over half a second of audio earlier: as
// soon as with one block in its hands.
TEST(FxProxy, LiveAudioNeverWaitsForAHungHelper) {
  auto p = Load("hang");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  // Blocks come as a device would send them, a few milliseconds apart, until the hang is
  // noticed; a late block goes out dry and the next is held back, so the count of blocks varies.
  const auto in = Sine(kBlock * 4000);
  TStereo out(in.size());
  size_t blocks = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (; !p->Failed() && blocks * kBlock < in.size() && std::chrono::steady_clock::now() < until; ++blocks) {
    const float* i[2] = {in.L.data() + blocks * kBlock, in.R.data() + blocks * kBlock};
    float* o[2] = {out.L.data() + blocks * kBlock, out.R.data() + blocks * kBlock};
    p->Process(i, o, kBlock);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(p->Failed());
  // Whatever came out is the effect's or the dry signal, block by block, never anything else.
  size_t lastWet = 0, dryBefore = 0, dry = 0;
  for (size_t b = TFxProxy::kPipelineBlocks; b < blocks; ++b) {
    const size_t at = b * kBlock;
    const bool wet = out.L[at + 10] == 0.5f * in.L[at + 10 - kDelay];
    if (wet) {
      lastWet = b;
      dryBefore = dry;
    } else {
      ++dry;
    }
    for (size_t i = at; i < at + kBlock; ++i)
      ASSERT_FLOAT_EQ(out.L[i], (wet ? 0.5f : 1.f) * in.L[i - kDelay]) << "frame " << i;
  }
  ASSERT_GT(lastWet, 0u);
  // Every block after the last good one was late; the block not returned was handed over
  // kPipelineBlocks - 1 blocks before the first of them was due.
  const size_t hangBlocks = static_cast<size_t>(std::ceil(TFxProxy::kHangSeconds * 44100 / kBlock));
  EXPECT_EQ(blocks - 1 - lastWet + TFxProxy::kPipelineBlocks - 1, hangBlocks);
  // A loaded machine (a sanitizer's build among them) may hold the helper back before the hang
  // too: each block that went out dry before the last good one was late as well.
  EXPECT_EQ(p->LateBlocks(), blocks - 1 - lastWet + dryBefore);
}

// Live, a helper that keeps up but takes more than half a block period over each block (more
// than a wait of half a block would give it), paced as a device asks: one block a period, or
// two back to back every second period (a callback that came late catches up). Every result
// comes in time and none goes out dry; nothing is waited for.
TEST(FxProxy, LiveAudioHearsEveryResultOfAHelperThatKeepsUp) {
  constexpr unsigned kLong = 4096;  // 93 ms: room for a loaded machine's late wake-ups
  constexpr double kPeriodUs = 1e6 * kLong / 44100;
  // Each block takes 0.6 of a period: two in a row still end at least 0.8 of a period before due.
  setenv("QV_TEST_SLOW_US", std::to_string(static_cast<int>(0.6 * kPeriodUs)).c_str(), 1);
  for (const unsigned together : {1u, 2u}) {
    auto p = Load("slow");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Prepare(44100, kLong));
    constexpr size_t kBlocks = 24;
    const auto in = Sine(kLong * kBlocks);
    TStereo out(in.size());
    for (size_t b = 0; b < kBlocks; b += together) {
      // A wake-up that comes late only gives the helper more time.
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(together * kPeriodUs)));
      for (size_t k = b; k < b + together; ++k) {
        const float* i[2] = {in.L.data() + k * kLong, in.R.data() + k * kLong};
        float* o[2] = {out.L.data() + k * kLong, out.R.data() + k * kLong};
        const auto from = std::chrono::steady_clock::now();
        p->Process(i, o, kLong);
        EXPECT_LT(std::chrono::steady_clock::now() - from,
                  std::chrono::microseconds(static_cast<long>(0.4 * kPeriodUs)))
            << "block " << k << " waited";
      }
    }
    const unsigned delay = TFxProxy::kPipelineBlocks * kLong;
    for (size_t i = delay; i < in.size(); ++i)
      ASSERT_FLOAT_EQ(out.L[i], 0.5f * in.L[i - delay])
          << together << " at once: frame " << i << " of block " << i / kLong;
    EXPECT_EQ(p->LateBlocks(), 0u) << together << " at once";
    EXPECT_FALSE(p->Failed());
  }
  unsetenv("QV_TEST_SLOW_US");
}

// A plug-in with a latency of its own, then its helper lost: the dry blocks that follow are the
// input exactly as late as the plug-in's result was, so nothing jumps at the switch.
TEST(FxProxy, DryBlocksLineUpWithThePluginsOwnLatency) {
  for (const char* name : {"gain", "latency"}) {
    auto p = Load(name);
    ASSERT_TRUE(p) << name;
    ASSERT_TRUE(p->Prepare(44100, kBlock));
    ASSERT_TRUE(p->SetParam(0, 1.0)) << name;  // unity: the effect only delays
    p->SetWaitForResults(true);
    const unsigned delay = p->Latency();
    EXPECT_EQ(delay, kDelay + (std::string(name) == "latency" ? 1000u : 0u)) << name;
    const auto in = Sine(kBlock * 60, 437);
    TStereo out(in.size());
    const auto run = [&](size_t fromBlock, size_t toBlock) {
      for (size_t b = fromBlock; b < toBlock; ++b) {
        const float* i[2] = {in.L.data() + b * kBlock, in.R.data() + b * kBlock};
        float* o[2] = {out.L.data() + b * kBlock, out.R.data() + b * kBlock};
        p->Process(i, o, kBlock);
      }
    };
    run(0, 30);
    ASSERT_FALSE(p->Failed()) << name << ": every block so far was the plug-in's";
    ::kill(p->HelperPid(), SIGKILL);
    for (int i = 0; i < 500 && !p->Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(p->Failed()) << name;
    run(30, 60);
    for (size_t i = delay; i < in.size(); ++i) {
      ASSERT_FLOAT_EQ(out.L[i], in.L[i - delay]) << name << " frame " << i;
      ASSERT_FLOAT_EQ(out.R[i], in.R[i - delay]) << name << " frame " << i;
    }
  }
}

// Between two calls of the wait hook, the longest time the caller's thread was not free to
// process its events: the steps are 20 ms; a loaded machine may stretch one, never to this.
constexpr auto kGapGuard = std::chrono::milliseconds(300);

struct THookClock {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  Clock::duration longest{0};
  int calls = 0;
  static inline THookClock* active = nullptr;
  THookClock() {
    active = this;
    TFxProxy::SetWaitHook([this] { Tick(); });
  }
  ~THookClock() {
    TFxProxy::SetWaitHook(nullptr);
    active = nullptr;
  }
  void Tick() {
    Gap();
    ++calls;
    last = Clock::now();
  }
  void Gap() { longest = std::max(longest, Clock::now() - last); }
  void Restart() { last = Clock::now(); }
};

// The editor open and then its idle calls watched as the effect window does, a few times a
// second with the window's events between: true while the helper gives its signs of life.
bool EditorStaysAlive(TFxProxy& p, std::chrono::milliseconds watch) {
  int w, h;
  if (!p.OpenEditor(0, w, h)) return false;
  const auto until = std::chrono::steady_clock::now() + watch;
  while (!p.Failed() && std::chrono::steady_clock::now() < until) {
    p.CheckAlive();
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(TFxProxy::kWaitStepMs));
      if (THookClock::active) THookClock::active->Tick();
    }
  }
  return !p.Failed();
}

// The last moment the helper's main thread (where every hang of these plug-ins sits) ran or
// waited for a processor, watched beside the wait as often as the machine allows.
class TMainThreadWatch {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TMainThreadWatch(int pid) : path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat") {
    thread_ = std::thread([this] {
      uint64_t was = 0;
      while (!stop_) {
        uint64_t run = 0, wait = 0;
        if (std::ifstream(path_) >> run >> wait && run + wait != was) {
          was = run + wait;
          last_.store(Clock::now().time_since_epoch().count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~TMainThreadWatch() {
    stop_ = true;
    thread_.join();
  }
  Clock::time_point LastActive() const { return Clock::time_point(Clock::duration(last_.load())); }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<Clock::rep> last_{Clock::now().time_since_epoch().count()};
  std::thread thread_;
};

// A plug-in that never answers a request, or whose main thread never comes back from the
// editor's idle call: the wait polls in steps with the hook between them, and the helper is
// taken for hung once it has done nothing for the stall bound: not before, and long before
// the bound of its own time that a working helper is given.
TEST(FxProxy, AHelperThatNeverAnswersIsWaitedForInStepsUpToItsBound) {
  using std::chrono::milliseconds;
  const struct Case {
    const char* plugin;
    bool starts;                             // the request that hangs comes after the start
    std::function<bool(TFxProxy&)> request;  // true when it succeeded
  } cases[] = {
      {"hang_entry", false, nullptr},
      {"hang_open", false, nullptr},
      {"hang_editor", true,
       [](TFxProxy& p) {
         int w, h;
         return p.OpenEditor(0, w, h);
       }},
      {"hang_get_state", true, [](TFxProxy& p) { return p.GetState().has_value(); }},
      {"hang_set_state", true, [](TFxProxy& p) { return p.SetState("Cgain"); }},
      {"hang_editor_idle", true,
       [](TFxProxy& p) { return EditorStaysAlive(p, milliseconds(TFxProxy::kMaxWaitMs) * 2); }},
  };
  // A sanitizer's own thread that wakes now and then may keep a hung helper looking busy there:
  // then only the bound of its own time ends the wait.
#if defined(__SANITIZE_THREAD__)
  const auto most = milliseconds(TFxProxy::kMaxWaitMs) * 2;
#else
  const auto most = milliseconds(TFxProxy::kStallMs) + milliseconds(TFxProxy::kMaxWaitMs - TFxProxy::kStallMs) / 2;
#endif
  for (const Case& c : cases) {
    std::unique_ptr<TFxProxy> p;
    THookClock hook;
    TFxError error;
    if (c.starts) {
      p = Load(c.plugin);
      ASSERT_TRUE(p) << c.plugin;
      ASSERT_TRUE(p->Prepare(44100, kBlock)) << c.plugin;
    } else {
      p = TFxProxy::Spawn(TestPlugin(c.plugin), EFxKind::Vst2, error, QV_FXHOST);
      ASSERT_TRUE(p) << c.plugin;
    }
    TMainThreadWatch watch(p->HelperPid());
    hook.calls = 0;
    hook.Restart();
    const auto from = std::chrono::steady_clock::now();
    if (c.starts) {
      EXPECT_FALSE(c.request(*p)) << c.plugin;
    } else {
      EXPECT_FALSE(p->AwaitLoaded(error)) << c.plugin;
      EXPECT_FALSE(FxErrorText(error).empty()) << c.plugin;
      EXPECT_EQ(error.Code, EFxError::HelperSilent) << c.plugin;
    }
    EXPECT_TRUE(p->Failed()) << c.plugin;
    hook.Gap();
    const auto removed = std::chrono::steady_clock::now();
    const auto idle = std::chrono::duration_cast<milliseconds>(removed - watch.LastActive());
    std::printf("%s: removed after %lld ms, %lld ms after its main thread last ran\n", c.plugin,
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(removed - from).count()),
                static_cast<long long>(idle.count()));
    EXPECT_GE(removed - from, milliseconds(TFxProxy::kStallMs)) << c.plugin << ": gave up before its bound";
    // The rule looks a few times a second: the last look before the hang may have seen a bit of
    // work too small to count.
    EXPECT_GE(idle, milliseconds(TFxProxy::kStallMs - 500)) << c.plugin << ": removed while it worked";
    EXPECT_LT(idle, most) << c.plugin << ": not removed by the stall bound";
    EXPECT_GE(hook.calls, 1) << c.plugin;
    EXPECT_LT(hook.longest, kGapGuard)
        << c.plugin << ": the caller was held "
        << std::chrono::duration_cast<milliseconds>(hook.longest).count() << " ms at once";
  }
  auto next = Load("gain");  // and a good one loads afterwards
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->Prepare(44100, kBlock));
}

// Plug-ins that work but take longer than the stall bound: one spends 8 s of the processor at
// its open, one takes 8 s to open its editor while it reads its samples; others have the work
// done by a child process they wait for (at the open, the editor's open, its first idle call),
// or by a worker thread that their audio thread started. All stay loaded, however busy the
// machine (they run side by side).
TEST(FxProxy, ASlowPluginIsWaitedForWhileItWorks) {
  const auto openEditor = [](TFxProxy& p) {
    int w, h;
    return p.OpenEditor(0, w, h) && w == 200 && h == 120;
  };
  const struct Case {
    const char* plugin;
    std::function<bool(TFxProxy&)> request;
  } cases[] = {
      {"slow_open", [](TFxProxy& p) { return p.GetParam(0).has_value(); }},
      {"slow_editor", openEditor},
      {"child_open", [](TFxProxy& p) { return p.GetParam(0).has_value(); }},
      {"child_editor", openEditor},
      {"child_idle",
       [&](TFxProxy& p) {
         // Watched as the effect window does, until the idle call's child has come and gone.
         if (!openEditor(p)) return false;
         bool seen = false;
         const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
         while (!p.Failed() && std::chrono::steady_clock::now() < until) {
           p.CheckAlive();
           const bool child = !DescendantsOf(p.HelperPid()).empty();
           if (seen && !child) break;
           seen = seen || child;
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         for (int i = 0; i < 20 && !p.Failed(); ++i) {
           p.CheckAlive();
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
         return seen && !p.Failed();
       }},
      {"audio_worker",
       [](TFxProxy& p) {
         p.SetWaitForResults(true);
         // More blocks than the pipeline holds: the helper's audio thread has processed one,
         // and so started its worker, before the state is asked for.
         RunBlocks(p, Sine(kBlock * (TFxProxy::kPipelineBlocks + 2)), kBlock);
         return p.GetState().has_value();
       }},
  };
  std::vector<std::thread> runs;
  std::string failures[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i)
    runs.emplace_back([&, i] {
      const Case& c = cases[i];
      const auto from = std::chrono::steady_clock::now();
      TFxError error;
      auto p = Load(c.plugin, &error);
      if (!p || !p->Prepare(44100, kBlock) || !c.request(*p) || p->Failed())
        failures[i] = std::string(c.plugin) + " was taken for hung after " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - from)
                                         .count()) +
                      " ms " + FxErrorText(error);
      else if (std::chrono::steady_clock::now() - from < std::chrono::milliseconds(TFxProxy::kStallMs))
        failures[i] = std::string(c.plugin) + " was not slow: the case shows nothing";
    });
  for (auto& r : runs) r.join();
  for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f;
}

// A working helper gives its signs of life, and asking for them never waits.
TEST(FxProxy, AWorkingEditorGivesItsSignsOfLife) {
  auto p = Load("gain");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Prepare(44100, kBlock));
  EXPECT_TRUE(EditorStaysAlive(*p, std::chrono::milliseconds(2000)));
  const auto from = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) p->CheckAlive();
  EXPECT_LT(std::chrono::steady_clock::now() - from, kGapGuard);
  EXPECT_FALSE(p->Failed());
}

TEST(FxProxy, ManyLoadsAndUnloadsLeaveNothingBehind) {
  for (int i = 0; i < 40; ++i) {
    auto p = Load("gain");
    ASSERT_TRUE(p) << "load " << i;
    ASSERT_TRUE(p->Prepare(48000, 256)) << "load " << i;
    p->SetWaitForResults(true);
    RunBlocks(*p, Sine(256 * 3), 256);
  }
}

}  // namespace
}  // namespace qv
