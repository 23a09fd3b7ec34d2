#pragma once
// The readable source of the shipped beat presets and demo project, which the build turns into
// project files with the project writer.
//
//   # comment              a word that begins with "#" to the end of the line
//   [Name]                 a new song, written as Name.qvy
//   tempo 96.5             beats per minute, one decimal
//   arrangement 1 2 1 3    the slots (boxes 1..8); default: boxes 1..8
//   repeat 2 | stopdelay 3
//   track 3 chords=1 root=D3 key=1 seven=0 program=48 volume=-20 interval=60
//   box 2                  the lines below fill box 2 only
//   1 D5 . F5 . A5 . . . G5 . F5 . E5 . D5 .     note track 1..4: 16 steps, "." empty
//   36 x...x...x...x... x...x...x..x....        drum note 35..81: a beat track, "x" a beat;
//                          without "box", the patterns fill boxes 1, 2, ... in turn, repeated
//                          over all eight boxes
// A drum note takes the next free beat track (5..12) where it first appears.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "song/song_types.h"

namespace qv {

struct TPatternSong {
  std::string Name;
  TProject Song;
};

struct TPatternParse {
  std::vector<TPatternSong> Songs;
  std::string Error;  // "line N: ..." when the source is faulty
};

TPatternParse ParsePatternSource(const std::string& text);

// "C4" = 60, "F#3", "Bb2", or a plain number; 12..128, else nullopt.
std::optional<int> ParseNoteToken(const std::string& token);

// Every *.txt source in sourceDir becomes a folder of outDir named after it (its stem), holding
// one project file per song. Returns an empty string, or the error.
std::string MakeProjectsFromSources(const std::filesystem::path& sourceDir,
                                    const std::filesystem::path& outDir);

}  // namespace qv
