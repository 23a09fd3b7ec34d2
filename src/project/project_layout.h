#pragma once
// Line numbers of the 3,032-line project file. The format is positional: a line's number alone
// says what it holds, so every reader and writer takes its numbers from here.
#include <cstddef>
#include <string>

#include "song/song_types.h"
#include "song/text_lines.h"

namespace qv {

using TProjLines = TLines;

constexpr int kProjLineCount = 3032;
inline constexpr const char* kProjMagic = "Quintavel4ProjectFile";

// Line 0 as written, and the older first lines read in the same layout.
bool IsProjMagic(const std::string& line);

// A project file is a few hundred kilobytes: anything far larger is refused before it is read.
inline constexpr std::size_t kMaxProjectFileBytes = 16 * 1024 * 1024;

namespace projline {
constexpr int kMidiIn = 1;  // 1..20
constexpr int kMidiInCount = 20;
constexpr int kMidiOut = 21;
constexpr int kGroup = 22;
constexpr int kInstr = 23;
constexpr int kKeyboardChannel = 24;
constexpr int kSampleRate = 25;
constexpr int kBits = 26;
constexpr int kBufSize = 27;
constexpr int kPlayDevice = 28;
constexpr int kRecDevice = 29;
constexpr int kASync = 32;
constexpr int kBPMWhole = 33;
constexpr int kBPMTenths = 34;
constexpr int kChInstr = 35;  // + channel - 1
constexpr int kVelocity = 51;
constexpr int kChSelect = 52;
constexpr int kMVol = 58;
constexpr int kChVol = 59;
constexpr int kMPan = 75;
constexpr int kChPan = 76;
constexpr int kMMod = 92;
constexpr int kChMod = 93;
constexpr int kMPitch = 109;
constexpr int kLyricsColor = 110;
constexpr int kLyricsFont = 111;
constexpr int kVol0 = 112;  // + track for tracks 1..12
constexpr int kRecVol = 138;
constexpr int kEq = 139;  // + band - 1
constexpr int kRepeatCount = 149;
constexpr int kStopDelay = 150;
constexpr int kWavFile = 151;  // + beat track 5..12
constexpr int kDrumBal = 164;
constexpr int kOrigFile = 171;
constexpr int kTxtFile = 172;
constexpr int kSolo0 = 173;
constexpr int kMute0 = 174;
constexpr int kFirstCell = 342;
constexpr int kBoxLines = 320;
constexpr int kFirstSlot = 2902;

// Offsets inside a note-track block.
enum NoteOffset {
  kNSolo,
  kNMute,
  kNManual,
  kNRoot,
  kNKey,
  kNUpDown,
  kNChannel,
  kNMode,
  kNInterval,
  kNSequence,
  kNDensity,
  kNWidth,
  kNCastNumber,
  kNCastMode,
  kNSeven,
  kNoteBlockUsed
};
// Offsets inside a beat-track block.
enum BeatOffset { kBSolo, kBMute, kBDrum, kBSequence, kBDensity, kBeatBlockUsed };
constexpr int kBeatBlockLines = 11;
}  // namespace projline

// First line of the block of note track 1..4: 175, 194, 214, 234 (track 1's block is one shorter).
inline int NoteBlockStart(int track) { return track == 1 ? 175 : 194 + 20 * (track - 2); }
// First line of the block of beat track 5..12: 254, 265, ..., 331.
inline int BeatBlockStart(int track) { return 254 + projline::kBeatBlockLines * (track - 5); }

inline int BoxStart(int box) { return projline::kFirstCell + projline::kBoxLines * (box - 1); }
// Colour line of a note cell; its caption and hint follow it.
inline int NoteCellLine(int box, int track, int step) {
  return BoxStart(box) + 3 * ((track - 1) * kSteps + step - 1);
}
inline int BeatCellLine(int box, int track, int step) {
  return BoxStart(box) + 192 + (track - 5) * kSteps + (step - 1);
}
// Colour line of arrangement slot 1..65; its caption follows it.
inline int SlotLine(int slot) { return projline::kFirstSlot + 2 * (slot - 1); }

}  // namespace qv
