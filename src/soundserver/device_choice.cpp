/*
 * Finds the device a user chose again in listings that change while the program runs.
 * FindDeviceChoice does the matching, and the functions giving the entry to select, the choice to
 * keep and the index to store build on it, each with its own answer for a device that is gone.
 * Beside them, PlayDeviceStep decides from a snapshot where the sound should go, and the last
 * functions word the news. Nothing here keeps state: callers pass in listings and act on the
 * result.
 */
#include "soundserver/device_choice.h"

#include <algorithm>

namespace qv {
namespace {

// name is the description with the server's name of its device after it.
bool ToldApart(const std::string& name, const std::string& description, const std::string& id) {
  // With an id only the exact text counts: "Speakers" with id "usb1" matches "Speakers (usb1)",
  // not "Speakers (usb2)".
  if (!id.empty()) return name == description + " (" + id + ")";
  // A listing without the server's names: the shape alone tells.
  return name.size() > description.size() + 3 &&
         name.compare(0, description.size() + 2, description + " (") == 0 && name.back() == ')';
}

int Count(const TDeviceListing& listed) { return static_cast<int>(listed.size()); }

}  // namespace

// The ids stay empty, so such a listing is matched by names alone.
TDeviceListing ListingOfNames(const std::vector<std::string>& names) {
  TDeviceListing listed;
  for (const std::string& n : names) listed.push_back({n, {}});
  return listed;
}

std::vector<std::string> NamesOf(const TDeviceListing& listed) {
  std::vector<std::string> names;
  for (const TListedDevice& d : listed) names.push_back(d.Name);
  return names;
}

bool NamesDevice(const std::string& wanted, const TListedDevice& device) {
  if (wanted.empty()) return false;
  return wanted == device.Name || (!device.Id.empty() && wanted == device.Name + " (" + device.Id + ")") ||
         (!device.Id.empty() && ToldApart(device.Name, wanted, device.Id));
}

// Each pass goes through the whole list before a weaker one starts, so a sure match further down
// wins over a doubtful one near the top. An id that is not listed does not end the search: the
// name still gets its turn.
int FindDeviceChoice(const TDeviceListing& listed, int index, const TDeviceChoice& kept) {
  if (kept.IsDefault()) return -1;
  const int n = Count(listed);
  if (!kept.Id.empty())
    for (int i = 0; i < n; ++i)
      if (listed[i].Id == kept.Id) return i;
  if (kept.Name.empty()) return -1;
  for (int i = 0; i < n; ++i)
    if (listed[i].Name == kept.Name) return i;
  // Shown with its server's name while a device described alike was there, which has gone since.
  for (int i = 0; i < n; ++i)
    if (!listed[i].Id.empty() && kept.Name == listed[i].Name + " (" + listed[i].Id + ")") return i;
  // Kept before a second device described alike came: the one at index, else the first.
  const auto twin = [&](int i) {
    return i >= 0 && i < n && ToldApart(listed[i].Name, kept.Name, listed[i].Id);
  };
  // With "Speakers" kept and "Speakers (a)" and "Speakers (b)" listed at 1 and 2, index 2 gives 2,
  // while index 0 gives 1.
  if (twin(index)) return index;
  for (int i = 0; i < n; ++i)
    if (twin(i)) return i;
  return -1;
}

int DeviceChoiceIndex(const TDeviceListing& listed, int index, const TDeviceChoice& kept) {
  if (listed.empty()) return -1;
  if (!kept.IsDefault()) return std::max(FindDeviceChoice(listed, index, kept), 0);
  return index >= 0 && index < Count(listed) ? index : 0;
}

TDeviceChoice DeviceChoiceFor(const TDeviceListing& listed, int index, const TDeviceChoice& kept) {
  const int found = FindDeviceChoice(listed, index, kept);
  if (found < 0) return kept;
  // A listing without the server's names leaves the one kept.
  return {listed[found].Name, listed[found].Id.empty() ? kept.Id : listed[found].Id};
}

TDeviceChoice DeviceChoiceAt(const TDeviceListing& shown, int index, const TDeviceListing& latest) {
  if (index < 0 || index >= Count(shown)) return {};
  const TListedDevice& entry = shown[index];
  if (index == 0) {
    // Ids decide where both sides have one, else names. If "Speakers" was shown first but
    // "Headphones" leads the latest listing, picking entry 0 keeps "Speakers" by name.
    const bool stillDefault =
        latest.empty() ||
        (entry.Id.empty() || latest[0].Id.empty() ? latest[0].Name == entry.Name : latest[0].Id == entry.Id);
    if (stillDefault) return {};
  }
  return {entry.Name, entry.Id};
}

int DeviceChoiceFileIndex(const TDeviceListing& latest, const TDeviceChoice& choice, int listedIndex) {
  if (latest.empty()) return listedIndex;
  return std::max(FindDeviceChoice(latest, listedIndex, choice), 0);
}

std::string StorableDeviceName(const std::string& name) {
  // "0" is what a file without a name holds on the line.
  if (name == "0") return {};
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and names
  // with accented letters would be refused.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
  return name;
}

TPlayDeviceStep PlayDeviceStep(const TPlayDeviceView& v) {
  const bool known = !v.PlaysOn.empty();
  if (!v.Choice.empty() && v.ChoiceListed) {
    // Back after it went, or moved off it without our doing (gone and back between two checks).
    const bool elsewhere = known ? v.PlaysOn != v.Choice : v.InUse != v.Choice;
    // With choice A shown in use but the stream on B, the sound returns to A. Once B is shown, it
    // returns only if A was away. Where the backend does not tell, only the absence counts.
    if (elsewhere && (v.ChoiceAway || v.InUse == v.Choice)) return TPlayDeviceStep::ReturnToChoice;
  }
  return known && v.PlaysOn != v.InUse ? TPlayDeviceStep::ShowPlaying : TPlayDeviceStep::Keep;
}

std::string PlayDeviceBackMessage(const std::string& device) {
  return DeviceChangeMessage(true, TDeviceChange::Back, device);
}

std::string PlayDeviceLostMessage(const std::string& device, bool movedToDefault) {
  const std::string what =
      device.empty() ? "The default audio play device" : "The audio play device \"" + device + "\"";
  if (movedToDefault) return what + " stopped working. The sound goes to the default device now.";
  return what +
         " stopped working, and no other play device is left: nothing can be heard now. The sound "
         "comes back by itself as soon as a play device is there.";
}

std::string DeviceChangeMessage(bool play, TDeviceChange why, const std::string& device,
                                const std::string& chosen) {
  const std::string to = device.empty() ? std::string("the default device") : "\"" + device + "\"";
  const std::string kind = play ? "The audio play device \"" : "The audio record device \"";
  const std::string takes = play ? "the sound plays on " : "recording takes its sound from ";
  switch (why) {
    case TDeviceChange::Chosen:
      return play ? "The sound plays on " + to + " now." : "Recording takes its sound from " + to + " now.";
    case TDeviceChange::Missing:
      // The one case that reads chosen: the missing device is named first, then the one in its
      // place.
      return kind + chosen + "\" is not there: " + takes + to + " now.";
    case TDeviceChange::Moved:
      return std::string("The sound server moved the ") + (play ? "sound" : "recording") + " to " + to + ".";
    case TDeviceChange::Back:
      return kind + device + "\" is back: " +
             (play ? "the sound goes to it again." : "recording takes its sound from it again.");
  }
  return {};
}

}  // namespace qv
