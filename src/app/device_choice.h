#pragma once
// The audio device the user chose, kept by its name beside the list index of the properties
// file. Entry 0 of a device list is the desktop's default, which moves as the desktop changes
// it; a device chosen by name stays chosen wherever the list puts it, and while it is gone the
// default plays in its place.
#include <string>
#include <vector>

namespace qv {

// The entry to select in names: the named device where the list holds it, the default (entry
// 0) when it is gone; without a name, index where it fits, else the default. -1 for an empty list.
// A name kept before a second device of that description came is shown now with the server's
// name after it ("Speakers (...)"): the entry at index where it is one of them, else the first.
int DeviceChoiceIndex(const std::vector<std::string>& names, int index, const std::string& name);
// The choice that a name kept in the file makes in names: the entry DeviceChoiceIndex found
// when it stands for that name, else the name as kept (a device that is gone now).
std::string DeviceChoiceFor(const std::vector<std::string>& names, int index, const std::string& name);

// The choice that selecting entry index of names makes: empty (the desktop's default) for
// entry 0 or no entry, else that entry's name.
std::string DeviceChoiceAt(const std::vector<std::string>& names, int index);

// The index the properties file keeps for a choice: where the latest listing holds the named
// device (0, the default, when it is gone or no name is chosen); listedIndex when the listing
// is empty (no server answers to tell).
int DeviceChoiceFileIndex(const std::vector<std::string>& latest, const std::string& name, int listedIndex);

// A name the file can keep on one line (no line break or other control character); otherwise
// empty, and the file keeps the index alone.
std::string StorableDeviceName(const std::string& name);

// A check of the play device the stream plays on. The server moves a stream whose device goes
// away to another one; when the chosen device is listed again the sound goes back to it.
enum class TPlayDeviceStep { Keep, ReturnToChoice, ShowPlaying };
struct TPlayDeviceView {
  std::string Choice;         // the user's choice; empty: the desktop's default
  bool ChoiceListed = false;  // the latest listing holds it
  bool ChoiceAway = false;    // it was missing from a listing since the sound last went to it
  std::string InUse;          // the device the window shows as playing
  std::string PlaysOn;        // where the stream plays now; empty when the backend does not tell
};
TPlayDeviceStep PlayDeviceStep(const TPlayDeviceView& view);

// The status line's word when the sound has gone back to the chosen device.
std::string PlayDeviceBackMessage(const std::string& device);

// Told once when the play device in use (empty: the default one) stops working: the sound goes
// to the default device when it could be opened; otherwise no play device is left.
std::string PlayDeviceLostMessage(const std::string& device, bool movedToDefault);

}  // namespace qv
