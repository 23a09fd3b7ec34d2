#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/form_main.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "audio/io/beat_sampler.h"
#include "soundserver/io/server_watch.h"
#include "audio/ui/sound_server_link.h"
#include "audio/io/embedded_synth.h"
#include "export/io/audio_export_command.h"
#include "export/io/export_cli.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_in.h"
#include "platform/exit_bound.h"
#include "platform/folders.h"
#include "platform/shown_probe.h"
#include "platform/signal_pipe.h"

namespace {

void Trace(const char* what) {
  static const auto start = std::chrono::steady_clock::now();
  if (std::getenv("QUINTAVEL_TRACE_START"))
    std::fprintf(stderr, "%8.1f ms %s\n",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), what);
}

}  // namespace

int main(int argc, char** argv) {
  Trace("main");
  // The export modes need no window, display or sound server: they run before any of them.
  // The audio export goes first: the other modes refuse an --export flag they do not know.
  if (const auto status = qv::RunAudioExportCommand({argv, argv + argc})) return *status;
  if (const auto status = qv::RunExportCommand(std::vector<std::string>(argv, argv + argc))) return *status;
  // From here on a logout, a closed terminal or Ctrl+C waits in the pipe for the window.
  const int sigPipe = qv::InstallTerminationSignals();
  qv::StartAudioDeviceProbe();  // the sound server answers while the window is made
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setApplicationDisplayName("Quintavel");
  qv::RemoveAbandonedTempDirs();
  Trace("app");

  // One stream carries all sound: the built-in synthesiser and the beat-track players. The
  // window opens it on the device its properties name. The SoundFont loads once the window is
  // shown (or a second after the start at the latest).
  qv::DeferEmbeddedSynthLoad();
  qv::TAudioEngine engine(qv::EmbeddedSynth());
  QTimer::singleShot(1000, [] { qv::EmbeddedSynth().StartLoad(); });
  Trace("synth");

  qv::TEngineBeatSampler sampler(engine);
  std::map<int, std::shared_ptr<qv::IMWMIDIOut>> opened;  // devices stay open while referenced
  qv::TFormServices services;
  for (int i = 0; i < argc; ++i) services.Args.emplace_back(argv[i]);
  services.Executable = qv::ExecutablePath(argv[0]);
  services.AudioOutputs = [] { return qv::AudioOutputNames(); };
  services.AudioInputs = [] { return qv::AudioInputNames(); };
  services.AudioListingAnswered = [] { return qv::AudioListingAnswered(); };
  services.AudioDeviceList = [](bool output) { return qv::AudioDeviceListing(output); };
  services.MidiOutputs = [] { return qv::MidiOutputs().Names(); };
  services.MidiInputs = [] { return qv::MidiInput().Devices(); };
  services.MidiOut = [&opened](int n) -> qv::IMWMIDIOut* {
    try {
      auto& out = opened[n];
      if (!out) out = qv::MidiOut(n);
      return out.get();
    } catch (const qv::EMWError&) {
      return nullptr;
    }
  };
  services.MidiOutStatus = [](int n) { return qv::MidiOutputs().Status(n); };
  services.AudioGraph = &engine;
  services.FirstPainted = [] { qv::EmbeddedSynth().StartLoad(); };
  services.SynthLoadError = []() -> std::optional<std::string> {
    if (!qv::EmbeddedSynth().Loaded()) return std::nullopt;
    return qv::EmbeddedSynth().LoadError();
  };
  services.SyncSamples = [&sampler](const qv::TProject& song) { return sampler.Sync(song); };
  int result = 0;
  {
    qv::TFormMain window(std::move(services));
    Trace("window");
    qv::BindMidiInput(qv::MidiInput(), [&window](int, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
      window.Channels().PostMidiInData(status, d1, d2);
    });
    window.Transport().SetBeatSampler(&sampler);
    window.WatchTerminationSignals(sigPipe);
    // Lost only when the device or server failed: a stream that reported an error, or one whose
    // callbacks stopped for ten seconds. A late callback (a busy machine) is no loss.
    window.Devices.AudioOutputAlive = [&engine, last = std::uint64_t{0},
                                       moved = std::chrono::steady_clock::now()]() mutable {
      const std::uint64_t now = engine.Callbacks();
      // A stream that rests while nothing sounds has no callbacks, and is well.
      if (now != last || engine.Resting()) moved = std::chrono::steady_clock::now();
      last = now;
      return engine.Running() && !engine.StreamFailed() &&
             std::chrono::steady_clock::now() - moved < std::chrono::seconds(10);
    };
    window.Devices.SetMidiInOpen = [](int device, bool open) {
      if (open)
        qv::MidiInput().Open(device);
      else
        qv::MidiInput().Close(device);
    };
    // A sound server that goes away and comes back: the window hears of both.
    const qv::TSoundServerLink serverLink(window);
    qv::TShownProbe probe;  // QUINTAVEL_QUIT_WHEN_SHOWN: the start-up benchmark
    if (std::getenv("QUINTAVEL_QUIT_WHEN_SHOWN")) window.installEventFilter(&probe);
    window.show();
    Trace("show");
    result = app.exec();
    // Nothing of the end may wait for a server that does not answer.
    qv::EndProcessWithin(std::chrono::milliseconds(1500), result);
    qv::UnbindMidiInput(qv::MidiInput());
    qv::MidiInput().CloseAll();
  }
  // No note is left sounding on any device the run opened.
  for (auto& [n, out] : opened)
    for (int ch = 1; out && ch <= 16; ++ch) {
      try {
        out->SwitchAllNotesOff(ch);
      } catch (const qv::EMWError&) {
        break;
      }
    }
  // A sound server that does not answer would hold the stream's close: the bound above ends the
  // program without it (the server drops a client that has gone).
  qv::RemovePrivateTempDir();
  engine.Stop();
  qv::StopSoundServerWatch();
  return result;
}
