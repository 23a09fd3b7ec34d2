/*
 * Turns the device name kept as the user's choice into a list entry and back, and decides from a
 * snapshot of the stream's state whether the sound must go back to the chosen device. The lookups
 * that restore a choice share one search: the exact name first, then an entry that shows the name
 * with a suffix in parentheses. No state is held here, so every result follows from the arguments
 * alone.
 */
#include "app/device_choice.h"

#include <algorithm>

namespace qv {
namespace {

int Find(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

// names[i] is the name with the server's name of its device after it.
bool TellsApart(const std::vector<std::string>& names, int i, const std::string& name) {
  // The length test asks for at least one character inside the parentheses: for "USB" an entry
  // needs more than 6 characters, so "USB (a)" counts and "USB ()" does not.
  return i >= 0 && i < static_cast<int>(names.size()) && names[i].size() > name.size() + 3 &&
         names[i].compare(0, name.size() + 2, name + " (") == 0 && names[i].back() == ')';
}

int FindKept(const std::vector<std::string>& names, int index, const std::string& name) {
  if (const int exact = Find(names, name); exact >= 0) return exact;
  // The index is only a hint among entries that share the name; an entry there with another name
  // is passed over.
  if (TellsApart(names, index, name)) return index;
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (TellsApart(names, i, name)) return i;
  return -1;
}

}  // namespace

int DeviceChoiceIndex(const std::vector<std::string>& names, int index, const std::string& name) {
  if (names.empty()) return -1;
  if (!name.empty()) return std::max(FindKept(names, index, name), 0);
  return index >= 0 && index < static_cast<int>(names.size()) ? index : 0;
}

std::string DeviceChoiceFor(const std::vector<std::string>& names, int index, const std::string& name) {
  // A name that is not found comes back unchanged, so the choice outlives the device's absence.
  const int found = name.empty() ? -1 : FindKept(names, index, name);
  return found >= 0 ? names[found] : name;
}

std::string DeviceChoiceAt(const std::vector<std::string>& names, int index) {
  if (index <= 0 || index >= static_cast<int>(names.size())) return {};
  return names[index];
}

int DeviceChoiceFileIndex(const std::vector<std::string>& latest, const std::string& name, int listedIndex) {
  if (latest.empty()) return listedIndex;
  return name.empty() ? 0 : std::max(Find(latest, name), 0);
}

std::string StorableDeviceName(const std::string& name) {
  // "0" is what a file without a name holds on the line.
  if (name == "0") return {};
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
  // count as control characters.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
  return name;
}

TPlayDeviceStep PlayDeviceStep(const TPlayDeviceView& v) {
  const bool known = !v.PlaysOn.empty();
  if (!v.Choice.empty() && v.ChoiceListed) {
    // Back after it went, or moved off it without our doing (gone and back between two checks).
    const bool elsewhere = known ? v.PlaysOn != v.Choice : v.InUse != v.Choice;
    // With "A" chosen and listed, playing on "B" while the window shows "A" returns to "A". If the
    // window already shows "B" and "A" was never missing, the stream is left alone.
    if (elsewhere && (v.ChoiceAway || v.InUse == v.Choice)) return TPlayDeviceStep::ReturnToChoice;
  }
  return known && v.PlaysOn != v.InUse ? TPlayDeviceStep::ShowPlaying : TPlayDeviceStep::Keep;
}

std::string PlayDeviceBackMessage(const std::string& device) {
  return "The audio play device \"" + device + "\" is back: the sound goes to it again.";
}

std::string PlayDeviceLostMessage(const std::string& device, bool movedToDefault) {
  const std::string what =
      device.empty() ? "The default audio play device" : "The audio play device \"" + device + "\"";
  if (movedToDefault) return what + " stopped working. The sound goes to the default device now.";
  return what + " stopped working, and no other play device is left: nothing can be heard now. The sound "
                "comes back by itself as soon as a play device is there.";
}

}  // namespace qv
