#pragma once
// Writing a song as a 3,032-line project file, with its lyrics text beside it.
#include <array>
#include <filesystem>
#include <string>

#include "project/prop_file.h"
#include "project/project_error.h"
#include "project/project_layout.h"
#include "song/song_types.h"

namespace qv {

// The device settings of the moment that a project file keeps on lines 1-29 (the loader reads
// only lines 22-24 back). The caller fills it from the live controls.
struct TProjDeviceLines {
  std::array<std::string, projline::kMidiInCount> MidiIn;  // lines 1-20 of the properties image
  int MidiOut = 0;                                         // CBoxMOut index
  int Group = 0;                                           // CBoxGroup index
  int Instr = 0;                                           // CBoxMInstr index
  int KeyboardChannel = 1;                                 // SpinEditCh, 1..16
  int SampleRate = 44100;                                  // iSampleRate, Hz
  int Bits = 16;                                           // iBits
  int BufSize = 1024;                                      // iBufSize
  int PlayDevice = 0;                                      // CBoxPlay index
  int RecDevice = 0;                                       // CBoxRec index
  TProjDeviceLines() { MidiIn.fill("0"); }
  bool operator==(const TProjDeviceLines&) const = default;
};

// Lines 1-20 copied as they stand from the properties image (180 lines); a shorter image
// leaves "0".
void CopyMidiInLines(const TLines& propLines, TProjDeviceLines& device);

// The device lines of the moment: lines 1-20 from the properties image, the rest from the live
// settings (the recording format as Hz, bits and samples rather than list indices).
TProjDeviceLines MakeProjDeviceLines(const TPropLines& propLines, const TPropSettings& live);

// The line image of a song. lyricsLine is line 172: the lyrics text file, or empty.
TProjLines BuildProjLines(const TProject& song, const TProjDeviceLines& device,
                          const std::string& lyricsLine);

// The lyrics as the window holds them at the save.
struct TLyricsToSave {
  bool PlayAKar = false;  // timed lyrics shown: nothing is kept beside the project
  TLines MemoLines;       // MemoATxt
};

// The lyrics file of a project: its path with the extension ".txt".
std::filesystem::path LyricsPathOf(const std::filesystem::path& project);

struct TSaveResult {
  bool Ok = false;
  TProjectError Error;      // why the save failed
  std::string TxtFileName;  // sTxtFileName after a successful save (empty: none)
};

// WriteProjFile's file work: writes the project through a temporary file renamed over the old
// one, then writes (or removes) the lyrics text beside it. A failed project write leaves the
// old project and lyrics files whole; nothing of the song changes here, the caller clears
// ProjChange and takes TxtFileName only when Ok.
TSaveResult SaveProjectFile(const std::filesystem::path& file, const TProject& song,
                            const TProjDeviceLines& device, const TLyricsToSave& lyrics);

}  // namespace qv
