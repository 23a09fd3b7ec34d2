#pragma once
// The words of a song as a timing run sees them: text lengths in characters (code points)
// with a line break counted as two, the cleaning of the song text, the word list and the
// rule that a division of the list may only add line breaks inside entries.
#include <string>
#include <string_view>

#include "song/text_lines.h"

namespace qv {

std::u32string ToU32(std::string_view utf8);  // invalid bytes become U+FFFD
std::string ToU8(std::u32string_view text);
int TextLength(std::string_view utf8);  // characters (code points)

// Lines joined as the timing offsets count them: CR LF between lines.
std::u32string JoinedText(const TLines& lines);
// What a text memo shows of such a text: CR LF becomes one line break; a lone CR or LF (half
// of a break that a timed entry already took) is not shown.
std::u32string ForDisplay(std::u32string_view text);

// Cleans the song text in place: blank lines go, single blanks between words, lone
// punctuation and lone digits between words vanish; every line ends with one blank.
TLines CleanSongText(TLines lines);

// Builds the word list from cleaned lines (one entry per word with its blank, "/" in front of
// the first word of every line but the first) and takes the trailing blank off the lines.
TLines BuildWordList(TLines& cleaned);

// GetWords: up to wordNum pieces of s, each up to and including a separator, appended to list.
void GetWords(const std::string& s, const std::string& sepChar, int wordNum, TLines& list);

// The word list's text length, a line break counted as 2 after every entry.
int ListTextLength(const TLines& list);

// Mode "Add rows": every text line with two blanks appended.
TLines RowEntries(const TLines& text);

// A line that may not stand in the word list: empty or exactly one blank.
bool IsEmptyEntry(const std::string& entry);
// True when edited differs from accepted only by line breaks inside entries (the same text
// once the breaks are taken out) and has no empty or one-blank entry.
bool DivisionAccepted(const TLines& accepted, const TLines& edited);

}  // namespace qv
