#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/ui/program_window.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "soundserver/io/server_watch.h"
#include "audio/io/embedded_synth.h"
#include "export/io/audio_export_command.h"
#include "export/io/export_cli.h"
#include "platform/exit_bound.h"
#include "platform/folders.h"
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

  const int result = qv::RunProgramWindow(app, argc, argv, sigPipe, engine, Trace);
  // A sound server that does not answer would hold the stream's close: the bound the window's run
  // set at its end ends the program without it (the server drops a client that has gone).
  qv::RemovePrivateTempDir();
  engine.Stop();
  qv::StopSoundServerWatch();
  return result;
}
