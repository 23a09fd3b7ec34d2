#pragma once
// What the main window keeps of the audio devices and of the sound server it follows.
#include <optional>
#include <string>

namespace qv {

class TFormMain;

struct TPlayDevices {
  std::string InUse;  // the output device the stream runs on
  // The devices the user chose, by name; empty: the desktop's default (entry 0 of the list).
  std::string PlayChoice, RecChoice;
  bool Lost = false;  // reported once per loss
  bool ChoiceAway = false;  // the chosen play device was missing since the sound last went to it
  bool ServerAway = false;
  bool ListsPending = false;  // the start's lists wait for a server that did not answer
  bool PausedForServer = false;  // the sound's loss (the server, the last device) paused the song: Play when it is back
  bool PlayWhenBack = false;     // Play pressed while the server was away
  // Once the output stream that is opening has opened (or tried), the song held for the sound
  // plays on: only when a device opened, or in any case (the server's return).
  enum class TResume { No, IfOpened, Always } ResumeWhenOpen = TResume::No;
  // The Properties apply's play choice before OK: a device that does not open is no choice.
  std::optional<std::string> ChoiceBeforeApply;
};

// The device lists read again, each keeping its choice by name where the device is still there.
void RefillAudioDeviceLists(TFormMain& form, const TPlayDevices& devices);

}  // namespace qv
