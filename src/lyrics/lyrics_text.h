#pragma once
// A lyrics text file as the lyrics panel opens it: read through the shared reader, with a
// reason of its own for each way the file can fail to be a text.
#include <filesystem>
#include <optional>
#include <string>

#include "song/text_lines.h"

namespace qv {

inline constexpr const char* kTextNotFound = "Text file could not be found.";
// Song texts run to kilobytes; a file far larger is not one.
inline constexpr std::size_t kMaxLyricsTextBytes = 16u << 20;

struct TLyricsTextRead {
  std::optional<TLines> Lines;  // set when the file was read
  std::string Error;            // the message to show otherwise
};

TLyricsTextRead ReadLyricsText(const std::filesystem::path& file);

// A NUL byte would end the text in the memo: it shows as U+FFFD, and the rest of the line stays.
TLines LyricsTextLines(TLines lines);

}  // namespace qv
