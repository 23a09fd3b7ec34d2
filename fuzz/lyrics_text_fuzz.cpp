// libFuzzer target: a lyrics text file's bytes, read as the shared reader does and taken through
// the cleaning and the word list of a timing run, must give valid UTF-8 and a word list that a
// division accepts as it stands, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lyrics/lyrics_words.h"
#include "song/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = qv::DecodeText(bytes);
  if (!qv::IsValidUtf8(text)) __builtin_trap();
  if (qv::ToU8(qv::ToU32(text)) != text) __builtin_trap();
  const qv::TLines lines = qv::SplitLines(text);
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  qv::TLines cleaned = qv::CleanSongText(lines);
  const qv::TLines list = qv::BuildWordList(cleaned);
  for (const std::string& entry : list)
    if (qv::IsEmptyEntry(entry)) __builtin_trap();
  if (!qv::DivisionAccepted(list, list)) __builtin_trap();
  qv::JoinedText(cleaned);
  qv::ListTextLength(list);
  qv::RowEntries(lines);
  return 0;
}
