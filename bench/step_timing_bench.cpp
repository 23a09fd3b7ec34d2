// Timing of the real path from the step timer to the MIDI output layer.
//
// BM_StepTiming: the main window plays a song on all twelve tracks at 240 BPM while its GUI
// thread is kept busy (a full repaint every 10 ms, a project save every 3 s, a wheel turn over a
// track's spin box every 100 ms, each an edit with its undo snapshot). The lateness of each
// tick (its first message) is taken against start + k x interval from the output's own stamps.
// In the same run, interleaved half a period away, a bare clock_nanosleep(TIMER_ABSTIME) loop at
// the same period, under the scheduling policy and priority that the timer thread really got, is
// the reference: what the machine itself gives. QUINTAVEL_BENCH_SECONDS sets the length (300:
// a p99 of a part of fewer ticks is a matter of its three or four worst). The run is also told
// in five parts of equal length: each part's p99 difference, and the ticks more than 2 ms late of
// the program and of the reference, so a cluster of stalls shows where it came. Run as root
// with tracefs, the kernel's record of the timer threads tells for each late tick whether its
// wake-up came late, it waited for a processor, or the program itself was slow.
//
// BM_NoteOnToFirstSample: offline render through the audio engine; the time from a note-on
// stamped at the output layer to its first sample in the stream.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "bench_quick.h"
#include "bench_window.h"
#include "sched_trace.h"
#include "sequencer/io/multimedia_timer.h"

namespace {


// Stamps every message as the output layer gets it; the timer thread's policy is read once.
class TStampingOut final : public qv::IMWMIDIOut {
 public:
  TStampingOut() {
    stamps.reserve(1 << 20);
    tids.reserve(1 << 20);
  }
  std::vector<std::int64_t> stamps;
  std::vector<pid_t> tids;  // the thread of each stamp
  std::atomic<int> count{0};
  std::atomic<bool> policyTaken{false};
  int policy = SCHED_OTHER;
  std::int64_t timerFirst = 0;  // the timer thread's first message
  sched_param param{};

  void SendNoteOn(qv::TMIDIChannel, int, int) override { Stamp(); }
  void SendNoteOff(qv::TMIDIChannel, int, int) override { Stamp(); }
  void SwitchAllNotesOff(qv::TMIDIChannel) override { Stamp(); }
  void SendProgramChange(qv::TMIDIChannel, int) override {}
  void SendChannelVolumeChange(qv::TMIDIChannel, int) override {}
  void SendPanChange(qv::TMIDIChannel, int) override {}
  void SendModulationWheelChangeHR(qv::TMIDIChannel, int) override {}
  void SendPitchWheelChange(qv::TMIDIChannel, int) override {}
  void ResetAllControllers(qv::TMIDIChannel) override {}

 private:
  void Stamp() {
    const std::int64_t now = qvbench::MonotonicNs();
    // Only the timer thread's messages are the ticks: Play's own and an edit's all-notes-off
    // come from the GUI thread, at any moment.
    if (pthread_equal(pthread_self(), gui_)) return;
    if (!policyTaken.load(std::memory_order_relaxed)) {
      pthread_getschedparam(pthread_self(), &policy, &param);
      timerFirst = now;
      policyTaken = true;
    }
    static thread_local const pid_t tid = gettid();
    if (stamps.size() < stamps.capacity()) {
      stamps.push_back(now);
      tids.push_back(tid);
    }
    ++count;
  }
  const pthread_t gui_ = pthread_self();  // made on the GUI thread
};

struct TStats {
  double median = 0, p99 = 0, max = 0;
};

TStats StatsOf(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back()};
}

void PutStats(benchmark::State& state, const std::string& name, const TStats& stats) {
  state.counters[name + "_median_ms"] = stats.median;
  state.counters[name + "_p99_ms"] = stats.p99;
  state.counters[name + "_max_ms"] = stats.max;
}

// The drift: the median lateness of the last tenth of the run against the first.
double Drift(const std::vector<double>& late) {
  const std::size_t tenth = std::max<std::size_t>(1, late.size() / 10);
  std::vector<double> first(late.begin(), late.begin() + tenth), last(late.end() - tenth, late.end());
  return StatsOf(last).median - StatsOf(first).median;
}

// Lateness (ms) of each stamp against start + k x interval. The grid's phase is not known to
// the output, so each stamp's place within its period is taken (from -1/4 to 3/4 of a period,
// so that a late tick is not mistaken for an early one) and the phase is where the earliest
// percent of them lie: ticks are never early, and one stall must not move the whole grid.
std::vector<double> Lateness(const std::vector<std::int64_t>& stamps, std::int64_t intervalNs,
                             double& driftMs) {
  std::vector<double> late;
  if (stamps.empty()) return late;
  const std::int64_t ref = stamps.front();
  for (const std::int64_t t : stamps) {
    const std::int64_t place = (t - ref + intervalNs / 4) % intervalNs - intervalNs / 4;
    late.push_back(place / 1e6);
  }
  std::vector<double> sorted = late;
  std::sort(sorted.begin(), sorted.end());
  const double phase = sorted[sorted.size() / 100];
  for (double& ms : late) ms -= phase;
  driftMs = Drift(late);
  return late;
}

// The reference knows its deadlines: the lateness of each wake-up against its own.
std::vector<double> ReferenceLateness(const std::vector<std::int64_t>& woke, std::int64_t firstNs,
                                      std::int64_t intervalNs, double& driftMs) {
  std::vector<double> late;
  for (std::size_t k = 0; k < woke.size(); ++k)
    late.push_back((woke[k] - firstNs - static_cast<std::int64_t>(k) * intervalNs) / 1e6);
  driftMs = late.empty() ? 0 : Drift(late);
  return late;
}

// The reference: a bare absolute-deadline loop; the time of each wake-up.
std::vector<std::int64_t> ReferenceLoop(std::int64_t firstNs, std::int64_t intervalNs, int ticks, int policy,
                                        const sched_param& param, bool& policySet) {
  policySet = pthread_setschedparam(pthread_self(), policy, &param) == 0;
  std::vector<std::int64_t> woke;
  woke.reserve(ticks);
  for (int k = 0; k < ticks; ++k) {
    const std::int64_t due = firstNs + k * intervalNs;
    timespec ts{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    woke.push_back(qvbench::MonotonicNs());
  }
  return woke;
}

qv::TProject BusySong() {
  qv::TProject song;
  for (int t = 1; t <= qv::kNoteTracks; ++t) song.Note(t).Chords = false;
  for (int b = 1; b <= qv::kBoxes; ++b)
    for (int s = 1; s <= qv::kSteps; ++s) {
      for (int t = 1; t <= qv::kNoteTracks; ++t) {
        qv::TCell& c = song.Grid.at(b, t, s);
        c.Color = qv::clNote;
        c.Caption = std::to_string(48 + t * 5 + s);
      }
      for (int t = qv::kNoteTracks + 1; t <= qv::kTracks; ++t) song.Grid.at(b, t, s).Color = qv::clBeat;
    }
  for (int k = 0; k < qv::kBoxes; ++k) song.Arrangement.Slots[k].Caption = std::to_string(k + 1);
  return song;
}

// A tick sends many messages, one after another. Like the reference's one wake-up, a tick is
// timed by its first message (when the timer's work reached the output); span is how long its
// messages took to go out after the first.
struct TTicks {
  std::vector<std::int64_t> at;  // each tick's first stamp
  std::vector<pid_t> tid;        // and the timer thread that sent it
  std::vector<double> late, spanMs;
};

TTicks Ticks(const std::vector<std::int64_t>& stamps, const std::vector<pid_t>& tids,
             const std::vector<double>& late, std::int64_t intervalNs) {
  TTicks ticks;
  long long current = 0;
  std::int64_t last = 0;
  for (std::size_t i = 0; i < stamps.size() && i < late.size(); ++i) {
    const long long due =
        std::llround((stamps[i] - stamps.front() - late[i] * 1e6) / static_cast<double>(intervalNs));
    if (ticks.at.empty() || due != current) {
      if (!ticks.at.empty()) ticks.spanMs.push_back((last - ticks.at.back()) / 1e6);
      ticks.at.push_back(stamps[i]);
      ticks.tid.push_back(tids[i]);
      ticks.late.push_back(late[i]);
      current = due;
    }
    last = stamps[i];
  }
  if (!ticks.at.empty()) ticks.spanMs.push_back((last - ticks.at.back()) / 1e6);
  return ticks;
}

// Where each tick's lateness went, from the kernel's record of the timer thread that sent it:
// the wake-up (deadline to the kernel waking the thread), the wait for a processor (woken to
// running) and the program's own run (running to the tick's first message). A late tick goes to
// its largest share; one woken by a thread rather than by its timer's interrupt waited on a lock
// of ours, and is the program's own too.
struct TLateShares {
  int wake = 0, wakeOnIdle = 0, cpuWait = 0, own = 0;
  std::vector<double> ownMs;  // every tick's own run
};

TLateShares ShareOut(const TTicks& ticks, const std::vector<qvbench::TSchedEvent>& events) {
  TLateShares shares;
  std::map<pid_t, const qvbench::TSchedEvent*> woke, ran;  // each thread's latest so far
  std::size_t next = 0;
  for (std::size_t k = 0; k < ticks.at.size(); ++k) {
    const std::int64_t first = ticks.at[k];
    for (; next < events.size() && events[next].ns <= first; ++next)
      (events[next].wake ? woke : ran)[events[next].tid] = &events[next];
    const auto w = woke.find(ticks.tid[k]), r = ran.find(ticks.tid[k]);
    if (w == woke.end() || r == ran.end()) continue;
    // A thread whose sleep ended before it went off the processor is woken without a switch:
    // it runs on from its wake-up.
    const std::int64_t running = std::max(w->second->ns, r->second->ns);
    const double own = (first - running) / 1e6;
    shares.ownMs.push_back(own);
    if (ticks.late[k] <= 2.0) continue;
    const auto deadline = first - static_cast<std::int64_t>(ticks.late[k] * 1e6);
    const double wake = (w->second->ns - deadline) / 1e6, wait = (running - w->second->ns) / 1e6;
    if ((!w->second->inInterrupt && wake > 0) || (own >= wake && own >= wait)) {
      ++shares.own;
    } else if (wake >= wait) {
      ++shares.wake;
      shares.wakeOnIdle += w->second->fromIdle ? 1 : 0;
    } else {
      ++shares.cpuWait;
    }
  }
  return shares;
}

// Per part of the run: the p99 of the lateness, and the ticks more than 2 ms late. at: when
// each lateness was measured.
struct TPart {
  std::vector<double> late;
  std::set<long long> lateTicks;
};

std::vector<TPart> Parts(const std::vector<std::int64_t>& at, const std::vector<double>& late,
                         std::int64_t from, std::int64_t to, std::int64_t intervalNs, int count) {
  std::vector<TPart> parts(count);
  if (to <= from) return parts;
  for (std::size_t i = 0; i < at.size() && i < late.size(); ++i) {
    const long long part = (at[i] - from) * count / (to - from);
    if (part < 0 || part >= count) continue;
    parts[part].late.push_back(late[i]);
    const auto due = static_cast<long long>(std::llround((at[i] - from - late[i] * 1e6) / intervalNs));
    if (late[i] > 2.0) parts[part].lateTicks.insert(due);
  }
  return parts;
}

void BM_StepTiming(benchmark::State& state) {
  const char* env = std::getenv("QUINTAVEL_BENCH_SECONDS");
  const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : static_cast<int>(state.range(0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quintavel_step_timing";
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    TStampingOut out;
    qvbench::TQuietDialogs dialogs;
    auto form = qvbench::StartedWindow(qvbench::QuietServices(dialogs, dir / "props", &out));
    form->Song = BusySong();
    form->Project().ShowSong();
    form->Transport().Interval = 62;  // Round(15000 / 240)
    form->App.Files.sProjName = (dir / "busy.qvy").string();
    const std::int64_t intervalNs = std::int64_t{form->Transport().Interval} * 1000000;

    form->Transport().SpBtnPlayClick();
    QEventLoop loop;
    QTimer repaint, save, wheel;
    QObject::connect(&repaint, &QTimer::timeout, [&] { form->repaint(); });
    std::vector<std::int64_t> wheelAt, saveAt;  // when the GUI thread's heavier work began
    QObject::connect(&save, &QTimer::timeout, [&] {
      saveAt.push_back(qvbench::MonotonicNs());
      form->Project().WriteProjFile();
    });
    // Up and down in turn: the density changes, and each change writes an undo snapshot.
    QSpinBox* density = form->findChild<QSpinBox*>("SpinDens2");
    int turn = 0;
    QObject::connect(&wheel, &QTimer::timeout, [&] {
      if (!density) return;
      wheelAt.push_back(qvbench::MonotonicNs());
      const QPointF at(density->width() / 2.0, density->height() / 2.0);
      QWheelEvent e(at, density->mapToGlobal(at), QPoint(), QPoint(0, (turn++ % 2) ? -120 : 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(density, &e);
    });
    repaint.start(10);
    save.start(3000);
    wheel.start(100);

    // The reference starts once the timer thread has sent, under its policy, half a period away.
    std::vector<std::int64_t> reference;
    std::int64_t referenceFirst = 0;
    bool policySet = false;
    std::thread ref;
    qvbench::TSchedTrace trace;
    bool traced = false;
    QTimer waitFirst;
    QObject::connect(&waitFirst, &QTimer::timeout, [&] {
      if (!out.policyTaken || ref.joinable()) return;
      traced = trace.Start(qv::TTimerService::kThreadName);
      referenceFirst = out.timerFirst + intervalNs / 2 + intervalNs;
      const int ticks = static_cast<int>(seconds * 1000 / form->Transport().Interval) - 2;
      ref = std::thread([&, ticks] {
        reference = ReferenceLoop(referenceFirst, intervalNs, ticks, out.policy, out.param, policySet);
      });
    });
    waitFirst.start(1);
    QTimer::singleShot(seconds * 1000 + 200, &loop, &QEventLoop::quit);
    loop.exec();
    form->Transport().SpBtnStopClick();
    if (ref.joinable()) ref.join();
    const std::vector<qvbench::TSchedEvent> schedEvents = trace.Stop();

    // The start (Play's own messages, the first ticks) and the stop's silence are not part of
    // the run.
    std::vector<std::int64_t> stamps;
    std::vector<pid_t> tids;
    if (!out.stamps.empty()) {
      const std::int64_t from = out.stamps.front() + 500000000;
      const std::int64_t to = out.stamps.front() + std::int64_t{seconds} * 1000000000;
      for (std::size_t i = 0; i < out.stamps.size(); ++i)
        if (out.stamps[i] >= from && out.stamps[i] <= to) {
          stamps.push_back(out.stamps[i]);
          tids.push_back(out.tids[i]);
        }
    }
    double drift = 0, refDrift = 0;
    const TTicks ticks = Ticks(stamps, tids, Lateness(stamps, intervalNs, drift), intervalNs);
    const std::vector<double>& programLate = ticks.late;
    const std::vector<double> machineLate = ReferenceLateness(reference, referenceFirst, intervalNs, refDrift);
    const TStats program = StatsOf(programLate);
    const TStats machine = StatsOf(machineLate);
    if (!stamps.empty()) {
      constexpr int kParts = 5;
      const std::int64_t from = stamps.front(), to = stamps.back() + 1;
      const std::vector<TPart> prog = Parts(ticks.at, programLate, from, to, intervalNs, kParts);
      const std::vector<TPart> ref = Parts(reference, machineLate, from, to, intervalNs, kParts);
      for (int k = 0; k < kParts; ++k) {
        const std::string n = "part" + std::to_string(k + 1);
        state.counters[n + "_p99_diff_ms"] = StatsOf(prog[k].late).p99 - StatsOf(ref[k].late).p99;
        state.counters[n + "_late2ms_prog"] = static_cast<double>(prog[k].lateTicks.size());
        state.counters[n + "_late2ms_ref"] = static_cast<double>(ref[k].lateTicks.size());
      }
    }
    PutStats(state, "prog", program);
    PutStats(state, "ref", machine);
    state.counters["p99_diff_ms"] = program.p99 - machine.p99;
    state.counters["drift_ms"] = drift;
    state.counters["ref_drift_ms"] = refDrift;
    // The program's ticks more than 2 ms late with no late wake-up of the reference within a
    // period and a half (a stall of the machine reaches both, half a period apart).
    std::vector<std::int64_t> refLateAt;
    for (std::size_t k = 0; k < reference.size() && k < machineLate.size(); ++k)
      if (machineLate[k] > 2.0) refLateAt.push_back(reference[k]);
    int alone = 0;
    for (std::size_t k = 0; k < ticks.at.size(); ++k)
      if (programLate[k] > 2.0 && std::none_of(refLateAt.begin(), refLateAt.end(), [&](std::int64_t r) {
            return std::llabs(r - ticks.at[k]) <= intervalNs * 3 / 2;
          }))
        ++alone;
    state.counters["late2ms_prog_alone"] = alone;
    // Of those, how many came within 10 ms after a wheel turn (a tenth of all ticks do) or
    // 100 ms after a save (a thirtieth): a cause of the program's own would show there.
    auto within = [](const std::vector<std::int64_t>& events, std::int64_t t, std::int64_t span) {
      const auto it = std::upper_bound(events.begin(), events.end(), t);
      return it != events.begin() && t - *(it - 1) <= span;
    };
    int afterWheel = 0, afterSave = 0;
    for (std::size_t k = 0; k < ticks.at.size(); ++k) {
      if (programLate[k] <= 2.0) continue;
      afterWheel += within(wheelAt, ticks.at[k], 10000000) ? 1 : 0;
      afterSave += within(saveAt, ticks.at[k], 100000000) ? 1 : 0;
    }
    state.counters["late2ms_prog_after_wheel"] = afterWheel;
    state.counters["late2ms_prog_after_save"] = afterSave;
    // With the kernel's trace (root and tracefs): where the late ticks' time went.
    state.counters["traced"] = traced ? 1 : 0;
    if (traced) {
      const TLateShares shares = ShareOut(ticks, schedEvents);
      PutStats(state, "own_run", StatsOf(shares.ownMs));
      state.counters["late2ms_prog_wake"] = shares.wake;
      state.counters["late2ms_prog_wake_on_idle"] = shares.wakeOnIdle;
      state.counters["late2ms_prog_cpu_wait"] = shares.cpuWait;
      state.counters["late2ms_prog_own"] = shares.own;
    }
    // Both of the timer service's threads wake for every deadline; the first one awake sends.
    state.counters["timer_threads_sending"] =
        static_cast<double>(std::set<pid_t>(ticks.tid.begin(), ticks.tid.end()).size());
    state.counters["messages"] = static_cast<double>(stamps.size());
    state.counters["ticks"] = static_cast<double>(ticks.at.size());
    state.counters["tick_span_p99_ms"] = StatsOf(ticks.spanMs).p99;
    state.counters["policy"] = out.policy;
    state.counters["priority"] = out.param.sched_priority;
    state.counters["ref_policy_set"] = policySet ? 1 : 0;
  }
}
BENCHMARK(BM_StepTiming)->Arg(qvbench::Sized(300, 3))->Iterations(1)->Unit(benchmark::kSecond);

// Note-ons stamped at different places in a buffer period; the first sample of each in the
// rendered stream, against the frame the stamp falls on when the stream plays in real time.
void BM_NoteOnToFirstSample(benchmark::State& state) {
  constexpr unsigned kBuffer = 512;
  qv::TEmbeddedSynth synth;
  const double nsPerFrame = 1e9 / synth.SampleRate();
  const auto bufferNs = static_cast<std::int64_t>(kBuffer * nsPerFrame);
  std::vector<double> frames;
  for (auto _ : state) {
    for (int place = 0; place < 8; ++place) {
      qv::TAudioEngine engine(synth);
      engine.PrepareOffline(kBuffer);
      synth.BeginStream();
      std::vector<float> out(2 * kBuffer);
      const std::int64_t t0 = 1'000'000'000;
      // Callback k runs at t0 + k x buffer; frame f is due at the device at t0 + f x frame.
      for (int k = 0; k < 4; ++k) engine.Process(out.data(), kBuffer, t0 + k * bufferNs);
      const std::int64_t sent = t0 + 4 * bufferNs - bufferNs + place * bufferNs / 8;
      const std::uint8_t on[] = {0x90, 60, 110};
      synth.Send(on, 3, sent);
      long first = -1;
      for (int k = 4; k < 12 && first < 0; ++k) {
        engine.Process(out.data(), kBuffer, t0 + k * bufferNs);
        for (unsigned i = 0; i < kBuffer && first < 0; ++i)
          if (std::abs(out[2 * i]) > 1e-6f) first = static_cast<long>(k * kBuffer + i);
      }
      synth.EndStream();
      const std::uint8_t off[] = {0xB0, 120, 0};
      synth.Send(off, 3, 0);
      const double sentFrame = static_cast<double>(sent - t0) / nsPerFrame;
      if (first >= 0) frames.push_back(static_cast<double>(first) - sentFrame);
    }
  }
  std::sort(frames.begin(), frames.end());
  state.counters["max_latency_frames"] = frames.empty() ? -1 : frames.back();
  state.counters["goal_frames"] = kBuffer + 64;
  state.counters["max_latency_ms"] = frames.empty() ? -1 : frames.back() * nsPerFrame / 1e6;
}
BENCHMARK(BM_NoteOnToFirstSample)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
