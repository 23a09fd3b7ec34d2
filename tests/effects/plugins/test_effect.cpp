// A tiny VST 2 effect for the host's tests: a gain (parameter 0, 0..1, 0.5 at start) that
// misbehaves as TEST_EFFECT_MODE says.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "fxhost/io/vst2_abi.h"

#ifndef TEST_EFFECT_MODE
#define TEST_EFFECT_MODE 0
#endif

namespace {

using namespace qv::vst2;

enum {
  kGain = 0,
  kCrash = 1,
  kHang = 2,
  kNullEntry = 3,
  kNoEditor = 4,
  kSynth = 5,
  kNanOnce = 6,    // one block of NaN
  kNanAlways = 7,  // NaN from then on
  kHuge = 8,       // 1e30 from then on
  kChannels = 9,   // claims a hundred million outputs
  kLatency = 10,   // reports 1000 frames of delay of its own
  kSlow = 11,      // takes a millisecond over every block (QV_TEST_SLOW_US: that many microseconds)
  // Never return from: the entry point, the open, the editor's open, the state's read or its write.
  kHangEntry = 12,
  kHangOpen = 13,
  kHangEditor = 14,
  kHangGetState = 15,
  kHangSetState = 16,
  kHangEditorIdle = 17,
  // Slow but working: 8 s of the processor at its open (a large model being built), and an
  // editor that takes 8 s to open (an instrument reading its samples).
  kSlowOpen = 18,
  kSlowEditor = 19,
  // Slow by work elsewhere, as a bridge to a plug-in in another process works: 8 s of a child
  // process's processor, waited for at the open, the editor's open or its first idle call;
  // or 8 s of a worker that the audio thread started, waited for when the state is read.
  kChildOpen = 20,
  kChildEditor = 21,
  kChildIdle = 22,
  kAudioWorker = 23,
};
constexpr int kMode = TEST_EFFECT_MODE;
constexpr int kFailBlock = 100;

[[noreturn]] void Hang() {
  for (;;) pause();
}

constexpr double kSlowSeconds = 8;

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void SpendProcessor(double seconds = kSlowSeconds) {
  const double from = Seconds(CLOCK_THREAD_CPUTIME_ID);
  volatile unsigned x = 0;
  while (Seconds(CLOCK_THREAD_CPUTIME_ID) - from < seconds)
    for (int i = 0; i < 100000; ++i) x = x + static_cast<unsigned>(i);
}

// The work done in a child process that the caller waits for. The tests of a helper's end
// make it last (QV_TEST_CHILD_SECONDS), or have it done by a grandchild in a session of its own
// whose parent goes at once (QV_TEST_CHILD_LEAVES), as a daemon leaves its starter.
void SpendInChild() {
  const char* seconds = std::getenv("QV_TEST_CHILD_SECONDS");
  const double work = seconds ? std::atof(seconds) : kSlowSeconds;
  const bool leaves = std::getenv("QV_TEST_CHILD_LEAVES") != nullptr;
  const pid_t child = fork();
  if (child == 0) {
    if (leaves) {
      setsid();
      if (fork() != 0) _exit(0);
    }
    SpendProcessor(work);
    _exit(0);
  }
  if (child > 0)
    while (waitpid(child, nullptr, 0) < 0) {
    }
}

// Reads a file through again and again, as samples are read, until the time has passed.
void ReadSamples() {
  const double from = Seconds(CLOCK_MONOTONIC);
  char buffer[16384];
  while (Seconds(CLOCK_MONOTONIC) - from < kSlowSeconds) {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (Seconds(CLOCK_MONOTONIC) - from < kSlowSeconds && read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
}

struct TTestEffect {
  Effect e{};
  std::atomic<float> gain{0.5f};  // set by the host's main thread while the audio thread plays
  int blocks = 0;
  Rect rect{0, 0, 120, 200};
  float delay[2][1000] = {};  // the latency mode's own delay, as long as it reports
  int at = 0;
  char chunk[4] = {'g', 'a', 'i', 'n'};
  bool idled = false;
  std::atomic<bool> workerStarted{false}, workerDone{false};
};

TTestEffect* Self(Effect* e) { return static_cast<TTestEffect*>(e->object); }

intptr_t Dispatch(Effect* e, int32_t op, int32_t, intptr_t, void* ptr, float) {
  switch (op) {
    case kClose:
      delete Self(e);
      return 1;
    case kEditGetRect:
      *static_cast<Rect**>(ptr) = &Self(e)->rect;
      return 1;
    case kOpen:
      if (kMode == kHangOpen) Hang();
      if (kMode == kSlowOpen) SpendProcessor();
      if (kMode == kChildOpen) SpendInChild();
      return 0;
    case kEditOpen:
      if (kMode == kHangEditor) Hang();
      if (kMode == kSlowEditor) ReadSamples();
      if (kMode == kChildEditor) SpendInChild();
      return 1;
    case kEditIdle:
      if (kMode == kHangEditorIdle) Hang();
      if (kMode == kChildIdle && !std::exchange(Self(e)->idled, true)) SpendInChild();
      return 0;
    case kGetChunk:
      if (kMode == kHangGetState) Hang();
      if (kMode == kAudioWorker && Self(e)->workerStarted) Self(e)->workerDone.wait(false);  // blocked, not polling
      *static_cast<void**>(ptr) = Self(e)->chunk;
      return sizeof Self(e)->chunk;
    case kSetChunk:
      if (kMode == kHangSetState) Hang();
      return 1;
    case kGetEffectName:
      std::strcpy(static_cast<char*>(ptr), "Test gain");
      return 1;
    case kGetPlugCategory:
      return kMode == kSynth ? kCategorySynth : 1;
    default:
      return 0;
  }
}

void Process(Effect* e, float** in, float** out, int32_t frames) {
  TTestEffect* t = Self(e);
  if (++t->blocks == kFailBlock) {
    if constexpr (kMode == kCrash) std::abort();
    if constexpr (kMode == kHang) Hang();
  }
  if constexpr (kMode == kSlow) {
    static const unsigned us =
        std::getenv("QV_TEST_SLOW_US") ? std::atoi(std::getenv("QV_TEST_SLOW_US")) : 1000;
    usleep(us);
  }
  if constexpr (kMode == kAudioWorker) {
    // Started from the audio thread, the worker carries its name.
    if (!t->workerStarted.exchange(true))
      std::thread([t] {
        SpendProcessor();
        t->workerDone = true;
        t->workerDone.notify_all();
      }).detach();
  }
  if constexpr (kMode == kLatency) {
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < 2; ++c) {
        const float x = in[c][i];
        out[c][i] = t->delay[c][t->at] * t->gain.load(std::memory_order_relaxed);
        t->delay[c][t->at] = x;
      }
      t->at = (t->at + 1) % 1000;
    }
    return;
  }
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) out[c][i] = in[c][i] * t->gain.load(std::memory_order_relaxed);
  const bool bad = (kMode == kNanOnce && t->blocks == kFailBlock) ||
                   ((kMode == kNanAlways || kMode == kHuge) && t->blocks >= kFailBlock);
  if (bad)
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i) out[c][i] = kMode == kHuge ? 1e30f : __builtin_nanf("");
}

void SetParameter(Effect* e, int32_t index, float v) {
  if (index == 0) Self(e)->gain.store(v, std::memory_order_relaxed);
}
float GetParameter(Effect* e, int32_t index) { return index == 0 ? Self(e)->gain.load(std::memory_order_relaxed) : 0.f; }

}  // namespace

extern "C" __attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback host) {
  if (kMode == kHangEntry) Hang();
  if (kMode == kNullEntry || host(nullptr, kHostVersion, 0, 0, nullptr, 0) < 2400) return nullptr;
  auto* t = new TTestEffect;
  Effect& e = t->e;
  e.magic = kMagic;
  e.dispatcher = Dispatch;
  e.setParameter = SetParameter;
  e.getParameter = GetParameter;
  e.numParams = 1;
  e.numInputs = 2;
  e.numOutputs = kMode == kChannels ? 100000000 : 2;
  if (kMode == kLatency) e.initialDelay = 1000;
  const bool chunks = kMode == kHangGetState || kMode == kHangSetState || kMode == kAudioWorker;
  e.flags = kFlagCanReplacing | (kMode == kNoEditor ? 0 : kFlagHasEditor) |
            (kMode == kSynth ? kFlagIsSynth : 0) | (chunks ? kFlagProgramChunks : 0);
  e.object = t;
  e.processReplacing = Process;
  return &e;
}
