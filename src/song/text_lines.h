#pragma once
// Line images of the program's text files (properties, projects, lyrics).
// Written with CR LF after every line in UTF-8 without BOM; read with CR LF, LF or CR,
// a final line break adding no line, as UTF-8 or BOM-marked UTF-16, else as Windows-1252.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "song/regular_file.h"

namespace qv {

using TLines = std::vector<std::string>;

// A path holding CR, LF or NUL never reaches a file.
bool IsSafePath(const std::string& path);

// Splits text into lines (CR LF, LF or CR); a UTF-8 BOM is dropped.
TLines SplitLines(const std::string& text);
std::string JoinLines(const TLines& lines);  // every line followed by CR LF

bool IsValidUtf8(const std::string& text);
// One code point appended in UTF-8, one to four bytes.
void AppendUtf8(std::string& out, unsigned cp);
std::string Windows1252ToUtf8(const std::string& text);

// A file's bytes as UTF-8: UTF-8 with or without a byte-order mark, UTF-16 LE or BE with one,
// anything else that is not valid UTF-8 as Windows-1252.
std::string DecodeText(const std::string& bytes);

// The largest text file a reader takes unless it names its own bound (lyrics run to kilobytes).
inline constexpr std::size_t kMaxTextFileBytes = 16 * 1024 * 1024;

// Reads a regular text file of at most maxBytes (decoded as DecodeText does); nullopt when it cannot be read,
// why then in *failure (as ReadRegularFile tells it).
std::optional<TLines> ReadLines(const std::filesystem::path& file, TReadFailure* failure = nullptr,
                                std::size_t maxBytes = kMaxTextFileBytes);

// Writes through a temporary file in the same folder renamed over the old one, so a failed
// write leaves the old file whole; the folder is synced so the new name survives a power cut.
// Temporary files of earlier saves of this file that were killed midway are removed first.
// Returns false (and leaves the old file) on any failure, the reason then in *error.
// WriteFileAtomic writes any bytes so; WriteLinesAtomic the lines with CR LF.
bool WriteFileAtomic(const std::filesystem::path& file, const std::string& text,
                     std::string* error = nullptr);
bool WriteLinesAtomic(const std::filesystem::path& file, const TLines& lines, std::string* error = nullptr);

// A decimal integer as the files hold it ("-126"); nullopt for anything else.
std::optional<int> ParseInt(const std::string& text);

// A library's reason ("Format not recognised.") put in parentheses inside a sentence of ours,
// without its own full stop.
std::string InParentheses(std::string reason);

}  // namespace qv
