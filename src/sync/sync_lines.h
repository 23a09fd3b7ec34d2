#pragma once
// The sync choices in the properties file: four lines after the 180 that older files hold. A
// file without them (or with a value the program does not know there) reads as no sync.
#include <string>

#include "song/text_lines.h"
#include "sync/sync_leader.h"

namespace qv {

constexpr int kSyncLeaderLine = 180;      // the leader by name, "none": the program leads
constexpr int kSyncClockInputLine = 181;  // the MIDI input of a MIDI clock leader, "none"
constexpr int kSyncClockOutLine = 182;    // MIDI clock out, 0 or 1
constexpr int kSyncJackMasterLine = 183;  // the JACK timebase master, 0 or 1
constexpr int kSyncLineCount = 4;

// The leaders' names, as the Properties list shows them, in ESyncLeader's order.
const char* SyncLeaderName(ESyncLeader leader);

void WriteSyncLines(TLines& lines, const TSyncSettings& sync);
TSyncSettings ReadSyncLines(const TLines& lines);

}  // namespace qv
