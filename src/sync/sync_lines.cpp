/*
 * Stores the sync settings as text lines of the properties file and reads them back. Both
 * directions share the spellings in kLeaderNames and kNone. Reading starts from a default
 * TSyncSettings and replaces only what it recognises.
 */
#include "sync/sync_lines.h"

#include <array>

#include "soundserver/device_choice.h"

namespace qv {
namespace {

constexpr const char* kNone = "none";
// Indexed by the enum's value. These spellings also go into the file, so after a rename a stored
// choice matches nothing and reads as Quintavel.
constexpr std::array<const char*, 4> kLeaderNames = {"Quintavel", "MIDI clock", "JACK transport", "Ableton Link"};

void Put(TLines& lines, int line, const std::string& text) {
  if (static_cast<int>(lines.size()) <= line) lines.resize(static_cast<std::size_t>(line) + 1, "0");
  lines[static_cast<std::size_t>(line)] = text;
}

const std::string* At(const TLines& lines, int line) {
  return line < static_cast<int>(lines.size()) ? &lines[static_cast<std::size_t>(line)] : nullptr;
}

}  // namespace

const char* SyncLeaderName(ESyncLeader leader) { return kLeaderNames[static_cast<std::size_t>(leader)]; }

void WriteSyncLines(TLines& lines, const TSyncSettings& sync) {
  Put(lines, kSyncLeaderLine, sync.Leader == ESyncLeader::Quintavel ? kNone : SyncLeaderName(sync.Leader));
  const std::string input = StorableDeviceName(sync.ClockInput);
  Put(lines, kSyncClockInputLine, input.empty() ? kNone : input);
  Put(lines, kSyncClockOutLine, sync.ClockOut ? "1" : "0");
  Put(lines, kSyncJackMasterLine, sync.JackMaster ? "1" : "0");
}

TSyncSettings ReadSyncLines(const TLines& lines) {
  TSyncSettings s;
  // The search starts at 1 because Quintavel is stored as "none", which matches no name and leaves
  // the default.
  if (const std::string* leader = At(lines, kSyncLeaderLine))
    for (std::size_t i = 1; i < kLeaderNames.size(); ++i)
      if (*leader == kLeaderNames[i]) s.Leader = static_cast<ESyncLeader>(i);
  if (const std::string* input = At(lines, kSyncClockInputLine); input && *input != kNone)
    s.ClockInput = StorableDeviceName(*input);
  const auto ticked = [&](int line) {
    const std::string* v = At(lines, line);
    return v && *v == "1";
  };
  s.ClockOut = ticked(kSyncClockOutLine);
  s.JackMaster = ticked(kSyncJackMasterLine);
  return s;
}

}  // namespace qv
