// libFuzzer target: the lyrics timing file reader must take any bytes without a crash; a file it
// loads writes back, through the writer, as one that loads the same again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lyrics/lyrics_file.h"
#include "song/text_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  // The first bytes choose the audio file's length and whether the older magic line counts.
  std::int64_t audioLength = 0;
  std::memcpy(&audioLength, data, sizeof audioLength);
  audioLength &= 0xFFFFFF;  // lengths a timing file's header can plausibly match
  const bool acceptOld = data[8] & 1;
  std::string text(reinterpret_cast<const char*>(data) + 9, size - 9);
  if (data[8] & 2) text = std::string(qv::kLyricsMagic) + "\r\n1/0/0/" + std::to_string(audioLength) + "/0/\r\n" + text;
  const qv::TLines lines = qv::SplitLines(qv::DecodeText(text));
  const qv::TTimingRead read = qv::ParseTimingLines(lines, audioLength, acceptOld);
  if (read.Status != qv::ETimingRead::Loaded) return 0;
  if (read.Data.Pairs.empty()) __builtin_trap();
  const qv::TLines written = qv::TimingFileLines(lines[1], read.Data.SongText, read.Data.Pairs);
  const qv::TTimingRead again = qv::ParseTimingLines(written, audioLength, false);
  if (again.Status != qv::ETimingRead::Loaded || again.Data.SongText != read.Data.SongText ||
      again.Data.Pairs.size() != read.Data.Pairs.size())
    __builtin_trap();
  for (std::size_t i = 0; i < read.Data.Pairs.size(); ++i)
    if (again.Data.Pairs[i].Position != read.Data.Pairs[i].Position) __builtin_trap();
  return 0;
}
