#pragma once
// What the audio devices part keeps of the devices and of the sound server it follows.
#include <optional>
#include <string>

#include "soundserver/device_choice.h"

class QComboBox;

namespace qv {

struct TPlayDevices {
  std::string InUse;  // the output device the stream runs on, as listed
  // The devices the user chose; the default: the desktop's default (entry 0 of the list).
  TDeviceChoice PlayChoice, RecChoice;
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
  std::optional<TDeviceChoice> ChoiceBeforeApply;
  std::string TellWhenOpen;  // the status line's device news, told again once the stream has opened
};

// A device list's entries with the server's names (kept as the items' data).
void FillDeviceList(QComboBox& box, const TDeviceListing& listed);
TDeviceListing ShownDevices(const QComboBox& box);

}  // namespace qv
