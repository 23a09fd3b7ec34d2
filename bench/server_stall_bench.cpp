// The window's longest gap while the sound server does not answer (SIGSTOP), on a PulseAudio
// server of the benchmark's own: each command is given at once after the stop, the server kept
// stopped past the two seconds that make it gone, then let go on (SIGCONT).
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/support/own_pulse_server.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "app/ui/sound_server_link.h"
#include "soundserver/ui/audio_devices_part.h"
#include "bench_quick.h"
#include "bench_window.h"

namespace {

using Clock = std::chrono::steady_clock;

void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The longest time between two ticks of a 10 ms timer of the window's thread.
struct TGapProbe {
  QTimer timer;
  Clock::time_point last = Clock::now();
  Clock::duration longest{0};
  TGapProbe() {
    QObject::connect(&timer, &QTimer::timeout, [this] { Mark(); });
    timer.start(10);
  }
  void Mark() {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
  double LongestMs() {
    Mark();
    return std::chrono::duration<double, std::milli>(longest).count();
  }
};

void BM_FrozenServerGap(benchmark::State& state) {
  if (!qvtest::OwnPulseServer::Installed()) {
    state.SkipWithError("needs pulseaudio and pactl");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-stall-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    qvtest::OwnPulseServer server;
    if (!server.Start()) {
      state.SkipWithError("the benchmark's own sound server did not start");
      break;
    }
    qv::ReconnectAudioDevices();  // the clients so far are the shared server's
    {
      qv::TEmbeddedSynth synth("");
      qv::TAudioEngine engine(synth);
      qvbench::TQuietDialogs dialogs;
      qv::TFormServices s = qvbench::QuietServices(dialogs, dir / "props", nullptr);
      s.AudioOutputs = [] { return qv::AudioOutputNames(); };
      s.AudioInputs = [] { return qv::AudioInputNames(); };
      s.AudioGraph = &engine;
      auto form = qvbench::StartedWindow(std::move(s));
      qv::TSoundServerLink link(*form);
      const int freezeMs = qvbench::Sized(4000, 2500);
      std::vector<std::pair<const char*, std::function<void()>>> roads = {
          {"play", [&] { form->Transport().SpBtnPlayClick(); }},
          {"stop", [&] { form->Transport().SpBtnStopClick(); }},
          {"pause", [&] { form->Transport().SpBtnPauseClick(); }},
          // The stream's close and open wait for the server on the engine's thread.
          {"play_device", [&] {
             auto* box = form->Ctl<QComboBox>("CBoxPlay");
             box->setCurrentIndex(box->count() > 1 ? 1 : 0);
             form->AudioDevices().CBoxPlayChange();
           }},
      };
      double worst = 0;
      for (const auto& [name, command] : roads) {
        form->Transport().SpBtnPlayClick();
        Spin(1500);
        TGapProbe probe;
        server.Freeze();
        command();
        Spin(freezeMs);
        server.Thaw();
        Spin(3000);  // the return: the stream opens again
        const double gap = probe.LongestMs();
        state.counters[std::string(name) + "_gap_ms"] = gap;
        worst = std::max(worst, gap);
        form->Transport().SpBtnStopClick();
      }
      state.counters["longest_gap_ms"] = worst;
      form.reset();
      engine.Stop();
    }
    qv::StopSoundServerWatch();
    qv::OnSoundServerChange(nullptr);
  }
  qv::ReconnectAudioDevices();  // the shared server again, for the benchmarks that follow
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrozenServerGap)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
