#pragma once
// A loaded effect plug-in as the helper process drives it: one interface over the VST 2, VST 3
// and LV2 hosts. Process runs on the helper's audio thread, everything else on its main thread.
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/effect_messages.h"
#include "effects/io/fx_link.h"

namespace qv {

// Threads: helper's audio (Process), helper's main (the rest)
class IFxPlugin {
 public:
  virtual ~IFxPlugin() = default;
  virtual std::string Name() const = 0;
  virtual bool HasEditor() const = 0;
  virtual bool HasAudioOutput() const = 0;
  virtual bool IsInstrument() const = 0;

  virtual bool Prepare(double sampleRate, unsigned maxFrames) = 0;
  virtual void Process(const float* const in[2], float* const out[2], unsigned frames) = 0;
  // Audio thread, before a block: the song's transport as the program last told it (each change
  // once; the helper counts its frames on meanwhile).
  virtual void SetTransport(const TFxTransport& transport) { (void)transport; }
  // Frames of delay the plug-in itself reports, once prepared.
  virtual unsigned Latency() const { return 0; }

  // Opens the editor as a child of the X11 window parent; its size in pixels.
  virtual bool OpenEditor(unsigned long parent, int& width, int& height) = 0;
  virtual void CloseEditor() = 0;
  // Main thread, about 30 times a second and whenever a descriptor of PollFds is readable:
  // the editor's event handling and timers.
  virtual void Idle() = 0;
  virtual std::vector<int> PollFds() const { return {}; }
  // A size the editor asked for since the last call (width 0: none).
  virtual void TakeResize(int& width, int& height) { width = height = 0; }
  // The open editor is a window of its own (not inside parent).
  virtual bool EditorExternal() const { return false; }
  // Main thread, after Idle: what the editor did since the last call. Parameters moved in it
  // (index, value); whether it has closed by itself (an external window closed by the user).
  virtual std::vector<std::pair<int, double>> TakeEditorMoves() { return {}; }
  virtual bool TakeEditorClosed() { return false; }
  // The output controls (meters, gain reduction) as the last block left them, when they changed
  // since the last call; empty otherwise.
  virtual std::vector<float> TakeOutputs() { return {}; }
  // A move as the editor makes it, through its own write (tests drive an editor so).
  virtual void MoveAsEditor(int /*index*/, double /*value*/) {}

  // Main thread, before GetState and SetState: the folder for the files a state keeps.
  virtual void SetStateFolder(const std::string& folder) { (void)folder; }
  virtual std::string GetState() = 0;
  virtual bool SetState(const std::string& state) = 0;
  virtual int NumParams() const = 0;
  virtual double GetParam(int index) = 0;
  virtual void SetParam(int index, double value) = 0;
  // The parameter a command line names: an LV2 control port by its symbol, a VST parameter by
  // its index; -1 for none.
  virtual int ParamIndex(const std::string& name) const {
    int index = -1;
    const char* end = name.data() + name.size();
    const auto [at, ec] = std::from_chars(name.data(), end, index);
    return ec == std::errc() && at == end && index >= 0 && index < NumParams() ? index : -1;
  }
};

// Empty result with error set when the file is no usable plug-in of that kind.
std::unique_ptr<IFxPlugin> LoadVst2Plugin(const std::string& path, TFxError& error);
std::unique_ptr<IFxPlugin> LoadVst3Plugin(const std::string& bundle, TFxError& error);
// An installed LV2 effect by its URI, or the first effect in an LV2 bundle folder.
std::unique_ptr<IFxPlugin> LoadLv2Plugin(const std::string& uriOrBundle, TFxError& error);

// The shared object inside a ".vst3" bundle folder (Contents/x86_64-linux/<name>.so); a
// plain file is its own binary. Empty when there is none.
std::string Vst3BundleBinary(const std::string& bundle);

}  // namespace qv
