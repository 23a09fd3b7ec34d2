// The program's main window on the program's devices: made, shown, run until it ends.
#include "app/ui/program_window.h"

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/form_desktop.h"
#include "app/ui/form_main.h"
#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/io/beat_sampler.h"
#include "audio/io/embedded_synth.h"
#include "app/ui/session_host.h"
#include "app/ui/sound_server_link.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_in.h"
#include "platform/exit_bound.h"
#include "platform/folders.h"
#include "platform/shown_probe.h"
#include "soundserver/io/audio_devices.h"

namespace qv {

int RunProgramWindow(QApplication& app, int argc, char** argv, int sigPipe, TAudioEngine& engine,
                     void (*trace)(const char*)) {
  TEngineBeatSampler sampler(engine);
  std::map<int, std::shared_ptr<IMWMIDIOut>> opened;  // devices stay open while referenced
  TFormServices services;
  for (int i = 0; i < argc; ++i) services.Args.emplace_back(argv[i]);
  services.Executable = ExecutablePath(argv[0]);
  services.AudioOutputs = [] { return AudioOutputNames(); };
  services.AudioInputs = [] { return AudioInputNames(); };
  services.AudioListingAnswered = [] { return AudioListingAnswered(); };
  services.AudioDeviceList = [](bool output) { return AudioDeviceListing(output); };
  services.MidiOutputs = [] { return MidiOutputs().Names(); };
  services.MidiInputs = [] { return MidiInput().Devices(); };
  services.MidiOut = [&opened](int n) -> IMWMIDIOut* {
    try {
      auto& out = opened[n];
      if (!out) out = MidiOut(n);
      return out.get();
    } catch (const EMWError&) {
      return nullptr;
    }
  };
  services.MidiOutStatus = [](int n) { return MidiOutStatusMessage(MidiOutputs().Status(n)); };
  services.AudioGraph = &engine;
  services.FirstPainted = [] { EmbeddedSynth().StartLoad(); };
  services.SynthLoadError = []() -> std::optional<std::string> {
    if (!EmbeddedSynth().Loaded()) return std::nullopt;
    return SynthMessage(EmbeddedSynth().LoadError());
  };
  services.SyncSamples = [&sampler](const TProject& song) { return sampler.Sync(song); };
  int result = 0;
  {
    TFormMain window(std::move(services));
    trace("window");
    BindMidiInput(MidiInput(), [&window](int, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
      window.Channels().PostMidiInData(status, d1, d2);
    });
    window.Transport().SetBeatSampler(&sampler);
    window.Desktop().WatchTerminationSignals(sigPipe);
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
        MidiInput().Open(device);
      else
        MidiInput().Close(device);
    };
    // A sound server that goes away and comes back: the window hears of both.
    const TSoundServerLink serverLink(window);
    const auto session = StartSessionManagement(window);  // NSM_URL: under a session manager
    TShownProbe probe;  // QUINTAVEL_QUIT_WHEN_SHOWN: the start-up benchmark
    if (std::getenv("QUINTAVEL_QUIT_WHEN_SHOWN")) window.installEventFilter(&probe);
    window.show();
    trace("show");
    result = app.exec();
    // Nothing of the end may wait for a server that does not answer.
    EndProcessWithin(std::chrono::milliseconds(1500), result);
    UnbindMidiInput(MidiInput());
    MidiInput().CloseAll();
  }
  // No note is left sounding on any device the run opened.
  for (auto& [n, out] : opened)
    for (int ch = 1; out && ch <= 16; ++ch) {
      try {
        out->SwitchAllNotesOff(ch);
      } catch (const EMWError&) {
        break;
      }
    }
  return result;
}

}  // namespace qv
