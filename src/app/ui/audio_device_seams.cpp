// The Properties dialog's device switch over the program's audio graph.
#include "app/ui/form_main.h"
#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "soundserver/io/audio_devices.h"

namespace qv {

void TFormMain::ConnectAudioDevices() {
  // A new output device keeps every player's file, so Play starts them again there. Without a
  // graph of the program's (tests with named fake devices) there is no device to switch.
  if (!services_.AudioGraph) return;
  Devices.OpenAudioOutput = [this](const std::string& device) { return EngineErrorText(AudioGraph().Restart(device)); };
  // The window's own opens run on the engine's thread: a server that does not answer holds
  // that thread, not the window.
  Devices.OpenAudioOutputLater = [this](const std::vector<std::string>& devices,
                                        std::function<void()> ended) -> TOutputOpenPoll {
    TAudioEngine& graph = AudioGraph();
    graph.OnStartEnded(std::move(ended));
    const std::uint64_t request = graph.RequestStart(devices);
    return [&graph, request]() -> std::optional<TOutputOpened> {
      const std::optional<TAudioEngine::TStartResult> result = graph.StartResult(request);
      if (!result) return std::nullopt;
      return TOutputOpened{result->opened, EngineErrorText(result->error), result->superseded};
    };
  };
  Devices.OutputFlowing = [this] { return AudioGraph().Flowing(); };
  Devices.SetOutputLatency = [this](unsigned choice) { AudioGraph().SetLatencyChoice(choice); };
  Devices.OutputLatencyInForce = [this] { return AudioGraph().LatencyInForce(); };
  Devices.OutputLatencyRaises = [this] { return AudioGraph().LatencyRaises(); };
  Devices.AudioOutputDevice = [this] { return ListedDeviceName(AudioGraph().DeviceIdNow(), true); };
}

}  // namespace qv
