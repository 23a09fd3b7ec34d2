// Time from a mouse press on the on-screen keyboard (a synthesised Qt event) to the note-on
// reaching the output interface. Reports the median and the 99th percentile of 1,000 presses.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/ui/form_main.h"
#include "bench_window.h"
#include "busy_cores.h"
#include "midi/ui/keyboard_view.h"

namespace {

using Clock = std::chrono::steady_clock;

class TStampingOut : public qv::IMWMIDIOut {
 public:
  Clock::time_point lastNoteOn;  // read once the thread that sent has been joined
  void SendNoteOn(qv::TMIDIChannel, int, int) override { lastNoteOn = Clock::now(); }
  void SendNoteOff(qv::TMIDIChannel, int, int) override {}
  void SendProgramChange(qv::TMIDIChannel, int) override {}
  void SendChannelVolumeChange(qv::TMIDIChannel, int) override {}
  void SendPanChange(qv::TMIDIChannel, int) override {}
  void SendModulationWheelChangeHR(qv::TMIDIChannel, int) override {}
  void SendPitchWheelChange(qv::TMIDIChannel, int) override {}
  void ResetAllControllers(qv::TMIDIChannel) override {}
  void SwitchAllNotesOff(qv::TMIDIChannel) override {}
};

// The QApplication is the benchmarks' main's.
void BM_KeyPressToNoteOn(benchmark::State& state) {
  TStampingOut out;
  qvbench::TQuietDialogs dialogs;
  auto form = qvbench::StartedWindow(qvbench::QuietServices(
      dialogs, std::filesystem::temp_directory_path() / "quintavel_bench_props", &out));
  qv::TKeyboardView* keys = form->Channels().KeyboardMain;
  const QPointF at = keys->keyRect(60).center();
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 1000; ++i) {
      QMouseEvent press(QEvent::MouseButtonPress, at, keys->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        {});
      QMouseEvent release(QEvent::MouseButtonRelease, at, keys->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          {});
      const auto t0 = Clock::now();
      QApplication::sendEvent(keys, &press);
      us.push_back(std::chrono::duration<double, std::micro>(out.lastNoteOn - t0).count());
      QApplication::sendEvent(keys, &release);
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}
BENCHMARK(BM_KeyPressToNoteOn)->Iterations(1)->Unit(benchmark::kMillisecond);

// A MIDI input's note (as the input's thread hands it over) to the note-on reaching the output,
// with every other core busy and the window's thread busy as well (it runs no event meanwhile).
void BM_MidiInToNoteOn(benchmark::State& state) {
  TStampingOut out;
  qvbench::TQuietDialogs dialogs;
  auto form = qvbench::StartedWindow(qvbench::QuietServices(
      dialogs, std::filesystem::temp_directory_path() / "quintavel_bench_props", &out));
  {
    QEventLoop idle;  // the window's thread waits once: the input's road knows the output
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
  }
  qvbench::TBusyCores load;
  std::vector<double> us;
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < 1000; ++i) {
      Clock::time_point t0;
      std::thread input([&] {
        t0 = Clock::now();
        form->Channels().PostMidiInData(0x90, 60, 100);
        form->Channels().PostMidiInData(0x90, 60, 0);
      });
      input.join();
      us.push_back(std::chrono::duration<double, std::micro>(out.lastNoteOn - t0).count());
      if (i % 100 == 99) QApplication::processEvents();  // the window shows the notes now and then
    }
  }
  load.Stop();
  QApplication::processEvents();
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["busy_threads"] = static_cast<double>(load.Count());
}
BENCHMARK(BM_MidiInToNoteOn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
