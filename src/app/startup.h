#pragma once
// Start-up: the command line and the timed stages that run once the main window shows.
#include <string>
#include <vector>

#include "window/app_state.h"
#include "project/prop_file.h"
#include "platform/dialogs.h"
#include "soundserver/device_choice.h"

namespace qv {

struct TStartFile {
  std::string sStrtFileName;  // the start-up project, or empty
  bool LoadStartFile = false; // a ".qvy" argument has been seen
};

// Every argument from 0 on: a ".qvy" one (any case) becomes the start-up project, any other
// kind empties it again, so the last argument decides. longPath makes a path absolute.
TStartFile ParseCommandLine(const std::vector<std::string>& args,
                            std::string (*longPath)(const std::string&));

// The absolute, normalised form of a path; the path unchanged when that fails.
std::string ExtractLongPathName(const std::string& path);

inline constexpr const char* kNoAudioDeviceMessage =
    "Audio play device could not be found. Please open the Control Panel and set some play device to "
    "enabled";
inline constexpr const char* kSelectAudioSettings = "Please select audio settings for \"Quintavel\".";
inline constexpr const char* kLoadDemoQuestion = "Do you want to load the \"SimpleDemo\" project?";

// What the stages ask of the main window.
class IStartupHost {
public:
  virtual ~IStartupHost() = default;
  virtual IDialogs& Dialogs() = 0;
  virtual bool HasAudioOutput() = 0;
  // No list yet because the sound server has not answered: nothing is decided until it does.
  virtual bool AwaitingSoundServer() { return false; }
  virtual void EndForMissingAudioDevice() = 0;  // deletes the properties file, tells, ends
  virtual bool PropertiesVisible() = 0;
  virtual void ShowPropertiesDialog() = 0;     // modal
  virtual void ResetSongWithDemo() = 0;        // the song reset, which loads the demo
  virtual void ScrollKeyboardTo(int position) = 0;
  virtual void SetMaximized(bool maximized) = 0;
  virtual void WriteFirstUndoSnapshot() = 0;   // snapshot 1; the writer clears WritingUndoProj
  virtual bool FileExists(const std::string& path) = 0;
  virtual void OpenStartProject(const std::string& path) = 0;
  virtual void StopStartupTimer() = 0;
};

// Stage of TimerMess: 0 not started (or finished), 1 audio settings, 2 demo project, 3 final.
// One tick; stages whose condition is met pass in the same tick.
void TimerMessTick(int& stage, TAppState& app, const TPropLines& props, IStartupHost& host);

}  // namespace qv
