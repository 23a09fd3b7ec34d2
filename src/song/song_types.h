#pragma once
// The song document: everything a project file holds. Core types, no Qt.
#include <array>
#include <cstdint>
#include <string>

namespace qv {

constexpr int kTracks = 12;
constexpr int kNoteTracks = 4;
constexpr int kBeatTracks = 8;
constexpr int kBoxes = 8;
constexpr int kSteps = 16;
constexpr int kCellsPerBox = kTracks * kSteps;  // 192
constexpr int kCells = kBoxes * kCellsPerBox;   // 1536
constexpr int kSlots = 65;
constexpr int kChannels = 16;

// Colours are $00BBGGRR: red is the low byte.
using TColor = std::uint32_t;
constexpr TColor clEmptyOdd = 0xC0DCC0;   // background of tracks 1, 3, 5, ...
constexpr TColor clEmptyEven = 0xE3E0D5;  // background of tracks 2, 4, 6, ...
constexpr TColor clSelected = 0x00FFFF;
constexpr TColor clNote = 0x00FF00;
constexpr TColor clBeat = 0xFFFF00;
constexpr TColor clStop = 0xF0CAA6;

// Arrangement slot colours.
constexpr TColor clSlotFree = 0x9F9F00;
constexpr TColor clSlotBox = 0xFFFF00;
constexpr TColor clSlotSelected = 0xCFEAFE;
constexpr TColor clSlotCurrent = 0x0000FF;

enum class CellMark { Empty, Selected, Note, Beat, Stop };

inline bool IsNoteTrack(int track) { return track >= 1 && track <= kNoteTracks; }
inline bool IsBeatTrack(int track) { return track > kNoteTracks && track <= kTracks; }
inline TColor TrackBackground(int track) { return (track % 2 == 1) ? clEmptyOdd : clEmptyEven; }

// Masknr = (box - 1) x 192 + (track - 1) x 16 + (step - 1); box, track, step count from 1.
inline int CellIndex(int box, int track, int step) {
  return (box - 1) * kCellsPerBox + (track - 1) * kSteps + (step - 1);
}
inline int CellBox(int masknr) { return masknr / kCellsPerBox + 1; }
inline int CellTrack(int masknr) { return (masknr % kCellsPerBox) / kSteps + 1; }
inline int CellStep(int masknr) { return masknr % kSteps + 1; }

struct TCell {
  TColor Color = clEmptyOdd;
  std::string Caption;  // note tracks: the MIDI note number in decimal, never displayed
  std::string Hint;     // note tracks: the note name, shown as tooltip
  bool operator==(const TCell&) const = default;
};

struct TCellGrid {
  std::array<TCell, kCells> Cells;
  TCellGrid();
  TCell& operator[](int masknr) { return Cells[masknr]; }
  const TCell& operator[](int masknr) const { return Cells[masknr]; }
  TCell& at(int box, int track, int step) { return Cells[CellIndex(box, track, step)]; }
  const TCell& at(int box, int track, int step) const { return Cells[CellIndex(box, track, step)]; }
  bool operator==(const TCellGrid&) const = default;
};

// Per note track 128 key indices "0"/"1", item (box - 1) x 16 + (step - 1): the key in force
// when the cell got its note. Not stored in project files.
using StepKeys = std::array<int, kBoxes * kSteps>;

struct TNoteTrack {
  bool Solo = false;
  bool Mute = false;
  bool ManualEntry = false;  // "Add notes manually"
  int RootIndex = 50;        // 0..96 for "C0".."C8"; root MIDI note = index + 12
  int KeyIndex = 1;          // index into the key list
  int UpDown = 0;            // 0 "Up", 1 "Down"
  int Channel = 1;           // MIDI channel the track plays on (Spin1Ch..Spin4Ch)
  bool Chords = false;       // play mode: chords instead of single notes
  int PickedInterval = 5;    // strum gap, ms (5..1000)
  int Sequence = 2;          // SeqLayout 1..5
  int Density = -4;          // -20..-1
  int ScaleWidth = 17;       // 1..17
  int CastNumber = -4;       // -16..16
  int CastMode = 0;          // 0 "No cast", 1 "Half cast", 2 "Whole cast"
  bool Seven = false;        // "7Chord"
  int VolumePos = -126;      // TrackBarVolN position, -126..0
  StepKeys Keys{};           // all 0 at start
  // Generator state, not stored in files: the chord draw range carries from run to run
  // (its next update reads it); the scale draw range follows ScaleWidth.
  int Rndnr_1 = 1;   // chord range
  int Rndnr_2 = 17;  // scale range
  bool operator==(const TNoteTrack&) const = default;
};

// The drum a beat track starts with and returns to when its WAV file is closed: 35..42.
constexpr int DefaultDrumIndex(int track) { return track - 5; }

struct TBeatTrack {
  bool Solo = false;
  bool Mute = false;
  int DrumIndex = 0;      // 0..46, -1 while a WAV file plays; drum note = index + 35
  int Sequence = 1;       // 1..5
  int Density = -20;      // -20..-1
  std::string WavFile;    // empty: plays the drum note on channel 10
  int VolumePos = -126;   // -126..0
  bool operator==(const TBeatTrack&) const = default;
};

// Track 0: the opened audio file.
struct TTrack0 {
  bool Solo = false;
  bool Mute = false;
  int VolumePos = 2000;  // 0..10000, coefficient (10000 - position) / 10000
  int ASyncPos = 0;      // -50000..50000
  std::string OrigFile;  // sOrigFile
  bool operator==(const TTrack0&) const = default;
};

struct TChannel {
  int Instr = 0;  // program 0..127
  int Vol = 126;  // 0..126
  int Pan = 63;   // 0..126
  int Mod = 0;    // 0..16256
  bool operator==(const TChannel&) const = default;
};
using TChannelSettings = std::array<TChannel, kChannels>;

struct TSlot {
  TColor Color = clSlotFree;
  std::string Caption = "<";  // "1".."8" or "<"
  bool operator==(const TSlot&) const = default;
};

// The arrangement strip.
struct TSeqManager {
  std::array<TSlot, kSlots> Slots;
  int Rutanr = 65;     // selected slot, 65 = none
  int SBoxnr = 0;      // chosen box
  int PlayedBox = 1;   // current slot
  TSeqManager();
  bool operator==(const TSeqManager&) const = default;
};

// Keyboard-panel settings of the moment, kept in project files.
struct TKeyboardSettings {
  bool Velocity = false;
  bool ChSelect = false;
  int MVolPos = -126;  // -126..0
  int MPanPos = 63;    // 0..126
  int MModPos = 0;     // -16256..0
  int MPitchPos = 0;   // -8192..8192
  bool operator==(const TKeyboardSettings&) const = default;
};

struct TProject {
  TCellGrid Grid;
  std::array<TNoteTrack, kNoteTracks> NoteTracks;  // tracks 1..4 at [0..3]
  std::array<TBeatTrack, kBeatTracks> BeatTracks;  // tracks 5..12 at [0..7]
  TTrack0 Track0;
  TSeqManager Arrangement;
  int BPMWhole = 90;   // UpDBPM1, 15..240
  int BPMTenths = 0;   // UpDBPM2, 0..9
  TChannelSettings Channels;
  TKeyboardSettings Keyboard;
  int RecVolPos = 2000;                // 0..10000
  std::array<int, 10> EqPos{30, 30, 30, 30, 30, 30, 30, 30, 30, 30};  // 0..40
  int DrumBalPos = 63;                 // 0..126
  int RepeatCount = 0;                 // 0 = without end
  int StopDelay = 1;                   // seconds
  TColor LyricsColor = 0x800000;
  int LyricsFontIndex = 6;             // "14"
  std::string TxtFileName;             // sTxtFileName

  TProject();
  TNoteTrack& Note(int track) { return NoteTracks[track - 1]; }
  const TNoteTrack& Note(int track) const { return NoteTracks[track - 1]; }
  TBeatTrack& Beat(int track) { return BeatTracks[track - 5]; }
  const TBeatTrack& Beat(int track) const { return BeatTracks[track - 5]; }
  double BPM() const { return BPMWhole + BPMTenths / 10.0; }
  bool operator==(const TProject&) const = default;
};

// Default programs of channels 1..16 (properties lines 35-50).
constexpr std::array<int, kChannels> kDefaultPrograms{38, 25, 0, 38, 32, 40, 48, 56,
                                                      64, 0,  72, 80, 88, 96, 104, 112};

}  // namespace qv
