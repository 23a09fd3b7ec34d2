#pragma once
// The audio device the user chose, kept by the name the list showed and the server's own name of
// it beside the list index of the properties file. Entry 0 of a device list is the desktop's
// default, which moves as the desktop changes it; a device chosen by name stays chosen wherever
// the list puts it and whatever devices described alike come and go, and while it is gone the
// default plays in its place.
#include <string>
#include <vector>

namespace qv {

// A device as a list shows it, with the server's own name of it (empty where not told).
struct TListedDevice {
  std::string Name;
  std::string Id;
};
using TDeviceListing = std::vector<TListedDevice>;

TDeviceListing ListingOfNames(const std::vector<std::string>& names);
std::vector<std::string> NamesOf(const TDeviceListing& listed);

// The user's choice; both empty: the desktop's default.
struct TDeviceChoice {
  std::string Name;  // as the list showed it
  std::string Id;    // the server's name of it; empty where not known (an older file)
  bool IsDefault() const { return Name.empty() && Id.empty(); }
  bool operator==(const TDeviceChoice&) const = default;
};

// wanted names the listed device: its name as listed, or the name it was shown by while another
// device was described alike ("Speakers (<id>)"), or, where wanted is the bare description, the
// name it is told apart by now.
bool NamesDevice(const std::string& wanted, const TListedDevice& device);

// Where the listing holds the kept choice, -1 where it does not (or for the default): by the
// server's name first, then by the name shown, then by the name it is shown by beside a device
// described alike (the one at index where it is one of them, else the first).
int FindDeviceChoice(const TDeviceListing& listed, int index, const TDeviceChoice& kept);
// The entry to select: the choice where it is listed, the default (entry 0) when it is gone;
// without a choice, index where it fits, else the default. -1 for an empty list.
int DeviceChoiceIndex(const TDeviceListing& listed, int index, const TDeviceChoice& kept);
// The choice as the listing has it now (its name there and its server's name); a device that is
// gone keeps the choice as kept, so it is found again when it is back.
TDeviceChoice DeviceChoiceFor(const TDeviceListing& listed, int index, const TDeviceChoice& kept);

// The choice that selecting entry index of the list shown makes: the default for entry 0 (no
// entry: the default too) while entry 0 is the default that the latest listing has first; any
// other entry, or an entry 0 that is no longer the default, is that device.
TDeviceChoice DeviceChoiceAt(const TDeviceListing& shown, int index, const TDeviceListing& latest);

// The index the properties file keeps for a choice: where the latest listing holds it (0, the
// default, when it is gone or no device is chosen); listedIndex when the listing is empty (no
// server answers to tell).
int DeviceChoiceFileIndex(const TDeviceListing& latest, const TDeviceChoice& choice, int listedIndex);

// A name the file can keep on one line (no line break or other control character); otherwise
// empty, and the file keeps the index alone.
std::string StorableDeviceName(const std::string& name);

// A check of the play device the stream plays on. The server moves a stream whose device goes
// away to another one; when the chosen device is listed again the sound goes back to it.
enum class TPlayDeviceStep { Keep, ReturnToChoice, ShowPlaying };
struct TPlayDeviceView {
  std::string Choice;         // the user's choice as listed now; empty: the desktop's default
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

// Why the device that plays (or records) is another one now.
enum class TDeviceChange {
  Chosen,   // the user chose it
  Missing,  // the device chosen is not listed: the default takes its place
  Moved,    // the sound server moved the stream to it
  Back,     // the device chosen is listed again and takes over
};
// The status line's word for a change of the play (or record) device to device; chosen names the
// device that is missing.
std::string DeviceChangeMessage(bool play, TDeviceChange why, const std::string& device,
                                const std::string& chosen = {});

// Told while the sound server is away.
inline constexpr const char* kSoundServerAway =
    "The sound server went away, so nothing can be heard now. Quintavel plays again by itself as soon "
    "as the sound server is back.";

}  // namespace qv
