/*
 * Loads a song text from disk into lines, or into one message saying why it could not, and swaps
 * NUL bytes in the lines for a visible character.
 */
#include "lyrics/lyrics_text.h"

#include "song/regular_file.h"

namespace qv {

TLines LyricsTextLines(TLines lines) {
  static const std::string kReplacement = "\xEF\xBF\xBD";
  // The search resumes behind the three bytes just inserted, so two NULs in a row become two
  // replacement characters.
  for (std::string& line : lines)
    for (std::size_t at = line.find('\0'); at != std::string::npos; at = line.find('\0', at + kReplacement.size()))
      line.replace(at, 1, kReplacement);
  return lines;
}

TLyricsTextRead ReadLyricsText(const std::filesystem::path& file) {
  TLyricsTextRead read;
  std::error_code ec;
  // symlink_status does not follow a link, so a link whose target is gone passes this check and is
  // left to ReadLines.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
    read.Error = kTextNotFound;
    return read;
  }
  TReadFailure failure;
  auto lines = ReadLines(file, &failure, kMaxLyricsTextBytes);
  if (!lines) {
    if (failure.Kind == EReadFailure::TooLarge)
      read.Error = "Text file is too large to be a song text.";
    else if (failure.Kind == EReadFailure::NotRegularFile)
      read.Error = "Text file could not be read (it is not a regular file).";
    else
      read.Error = "Text file could not be read " + InParentheses(failure.Reason) + ".";
    return read;
  }
  read.Lines = LyricsTextLines(std::move(*lines));
  return read;
}

}  // namespace qv
