#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/command_line.h"
#include "app/ui/desktop_identity.h"
#include "app/ui/program_window.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "effects/io/lv2_world.h"
#include "platform/exit_bound.h"
#include "platform/folders.h"
#include "platform/signal_pipe.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"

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
  // The command line is read before any window, display or sound server: the export modes, the
  // help and a wrong command line need none of them.
  const qv::TCommandLine line = qv::ReadCommandLine(argc, argv);
  switch (line.Action) {
    case qv::TCommandLine::EAction::Print:
      std::fputs(line.Text.c_str(), stdout);
      return 0;
    case qv::TCommandLine::EAction::Wrong:
      std::fprintf(stderr, "quintavel: %s\n", line.Text.c_str());
      return 2;
    case qv::TCommandLine::EAction::Export:
      return line.Export.Mode->Run(line.Export);
    case qv::TCommandLine::EAction::ListEffects:
      for (const qv::TLv2EffectInfo& effect : qv::ListLv2Effects())
        std::printf("%s\t%s\n", effect.Uri.c_str(), effect.Name.c_str());
      return 0;
    case qv::TCommandLine::EAction::Window:
      break;
  }
  // Without a display Qt would abort: said in one line instead.
  if (const std::string missing = qv::MissingDisplay(line); !missing.empty()) {
    std::fprintf(stderr, "quintavel: %s\n", missing.c_str());
    return 1;
  }
  // From here on a logout, a closed terminal or Ctrl+C waits in the pipe for the window.
  const int sigPipe = qv::InstallTerminationSignals();
  qv::StartAudioDeviceProbe();  // the sound server answers while the window is made
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  qv::SetDesktopIdentity(qv::ProgramDir(qv::ExecutablePath(argv[0])));
  qv::RemoveAbandonedTempDirs();
  Trace("app");

  // One stream carries all sound: the built-in synthesiser and the beat-track players. The
  // window opens it on the device its properties name. The SoundFont loads once the window is
  // shown (or a second after the start at the latest).
  qv::DeferEmbeddedSynthLoad();
  qv::TAudioEngine engine(qv::EmbeddedSynth());
  QTimer::singleShot(1000, [] { qv::EmbeddedSynth().StartLoad(); });
  Trace("synth");

  const int result = qv::RunProgramWindow(app, argc, argv, sigPipe, engine, Trace);
  // A sound server that does not answer would hold the stream's close: the bound the window's run
  // set at its end ends the program without it (the server drops a client that has gone).
  qv::RemovePrivateTempDir();
  engine.Stop();
  qv::StopSoundServerWatch();
  return result;
}
