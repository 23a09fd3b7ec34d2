#pragma once
// What the main window is given of the system: devices, dialogs, files. The program gives the
// real ones (program_window.cpp); tests pass their own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_file_error.h"
#include "soundserver/device_choice.h"

namespace qv {

class IDialogs;
class IMWMIDIOut;
class TAudioEngine;
struct TProject;

struct TFormServices {
  std::vector<std::string> Args;        // the command line, argument 0 the program
  std::filesystem::path Executable;     // the running program
  IDialogs* Dialogs = nullptr;          // default: Qt message boxes and file dialogs
  std::function<std::vector<std::string>()> AudioOutputs;
  std::function<std::vector<std::string>()> AudioInputs;
  // The audio lists' server answered (with devices or none); false while it does not answer.
  // Unset: always answered.
  std::function<bool()> AudioListingAnswered;
  // The audio devices of one direction as listed, with the server's own names of them (unset:
  // the names above, without the server's names).
  std::function<TDeviceListing(bool output)> AudioDeviceList;
  std::function<std::vector<std::string>()> MidiOutputs;
  std::function<std::vector<std::string>()> MidiInputs;
  std::function<IMWMIDIOut*(int)> MidiOut;  // output interface of MIDI device n
  // Why MIDI output device n, opened, does not play now (opening, its server away); empty when it plays.
  std::function<std::string(int)> MidiOutStatus;
  std::function<void()> KillTask;           // default: leave the event loop
  std::filesystem::path PropertiesFile;     // default: the user's properties file
  // Loads the beat tracks' wave files into the sampler before playing; returns the errors.
  std::function<std::vector<TSampleFileError>(const TProject&)> SyncSamples;
  TAudioEngine* AudioGraph = nullptr;  // the program's audio graph; none: a silent one of its own
  std::function<void()> FirstPainted;  // once, just after the window's first paint
  // Why MIDI output device 0 cannot sound (its SoundFont did not load), once its load has ended:
  // none while it loads, empty when it loaded.
  std::function<std::optional<std::string>()> SynthLoadError;
};

}  // namespace qv
