#pragma once
// The lyrics timing data file beside an audio file: "<stem>_<ext>.skar" holding the magic
// line, the header "T/W/L/S/M/", T song text lines and position/entry pairs. One reader,
// one writer and one validator serve the audio-file open, the end of a run and the
// highlighter alike.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "song/text_lines.h"

namespace qv {

inline constexpr const char* kLyricsMagic = "Audio lyrics data file";
inline constexpr const char* kLyricsMagicOld = "Brannock audio lyrics data file";
inline constexpr const char* kLyricsFailed = "Failed to add lyrics to audio file";
inline constexpr const char* kLyricsInvalid = "Invalid audio lyrics removed from the opened audio file";
inline constexpr const char* kLyricsFinished = "Adding finished";

// AKarFile: the audio path without its extension, "_", the extension in lower case without
// its dot, ".skar". Only the last dot of the file name counts.
std::filesystem::path AKarFile(const std::filesystem::path& audio);

// The five header fields as text (sTxtCount, sWCount, sTotCount, sSampCount, sAddIndex).
struct TLyricsHeader {
  std::string TxtCount = "0", WCount, TotCount, SampCount = "0", AddIndex;
};

// GetNums: splits s at sep into the header fields 1..5, at most count pieces; a missing field
// keeps its value. Returns field number count, or "" when s has fewer fields.
std::string GetNums(std::string s, const std::string& sep, int count, TLyricsHeader& header);

// Header line 1 of the file: "T/W/L/S/M/".
std::string HeaderLine(int textLines, int entries, int listLength, std::int64_t samples, int mode);

struct TTimingPair {
  std::int64_t Position = 0;  // in frames of the audio file
  std::string Text;           // the entry as it stood in the word list
};

struct TTimingData {
  TLyricsHeader Header;
  TLines SongText;
  std::vector<TTimingPair> Pairs;
};

enum class ETimingRead {
  Loaded,
  Missing,      // no such file, or it cannot be read
  BadMagic,     // first line wrong
  TooShort,     // two lines or fewer after the magic, or a header that is not numbers
  WrongLength,  // sample count other than the audio file's
  BadPairs,     // two lines or fewer after the text, an odd count or a position not a number
};

struct TTimingRead {
  ETimingRead Status = ETimingRead::Missing;
  TTimingData Data;  // complete only when Loaded
};

// The reading rules over a file's lines. acceptOldMagic: the audio-file open also takes the
// older magic line; the read-back after a run does not.
TTimingRead ParseTimingLines(const TLines& lines, std::int64_t audioLength, bool acceptOldMagic);
TTimingRead ReadTimingFile(const std::filesystem::path& file, std::int64_t audioLength, bool acceptOldMagic);

// The file's lines: magic, header, text, then each pair's position and entry.
TLines TimingFileLines(const std::string& header, const TLines& songText,
                       const std::vector<TTimingPair>& pairs);

// What the end of a run says when the read-back is not Loaded.
const char* ReadBackMessage(ETimingRead status);

}  // namespace qv
