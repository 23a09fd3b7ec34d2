/*
 * Turns the bytes of text files into lines and back. Reading goes from ReadRegularFile through
 * DecodeText, which settles the encoding, to SplitLines, so the lines come out as UTF-8 whatever
 * the file held. Writing joins the lines with CR LF and hands them to WriteFileAtomic, which fills
 * and syncs a temporary file beside the target and then renames it over the old one. No state is
 * kept in memory between calls; saves of the same file meet through the temporary name pattern and
 * the lock on that file.
 */
#include "song/text_lines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "song/regular_file.h"

namespace qv {

// The explicit length 3 keeps the NUL in the set, since a plain literal would end before it. An
// empty path is refused too.
bool IsSafePath(const std::string& path) {
  return !path.empty() && path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

TLines SplitLines(const std::string& input) {
  std::string_view text(input);
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TLines lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next line
      // collects.
      current.clear();
      // CR LF is one break: "a\r\nb" gives two lines, while "a\n\nb" keeps the empty line between
      // its two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  // Text after the last break is still a line, so "a" and "a\n" both give one line and empty input
  // gives none.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::string JoinLines(const TLines& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    int extra;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes follow; min is the smallest code point that
    // needs that length.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else
      return false;
    // The shifted mask strips the length bits of the lead byte. For E2 82 AC extra is 2, the mask
    // 0x0F leaves 2, and the two continuation bytes bring it to 0x20AC.
    unsigned cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= n || (s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below its min of 0x80), values past the end of
    // Unicode and surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The range of cp is not checked here, so the UTF-16 decoder replaces lone surrogates before
// calling. As an example, 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Windows1252ToUtf8(const std::string& text) {
  // 0x80..0x9F differ from Latin-1; undefined positions map to U+FFFD.
  static const char16_t kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    unsigned cp = c;
    // Outside this block a Windows-1252 byte equals its code point; inside it, 0x80 becomes
    // 0x20AC.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80];
    AppendUtf8(out, cp);
  }
  return out;
}

namespace {

// The bytes after a UTF-16 byte-order mark; a lone surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string out;
  out.reserve(bytes.size());
  // Rounded down to whole units, so 5 bytes give 4 and the last one is handled after the loop.
  const std::size_t n = bytes.size() / 2 * 2;
  for (std::size_t i = 0; i < n; i += 2) {
    unsigned cp = static_cast<unsigned>(unit(i));
    // The bound i + 3 < n makes sure a complete second unit exists before it is read.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n) {
      const unsigned low = static_cast<unsigned>(unit(i + 2));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      } else {
        // The second unit is not consumed, so the next round decodes it in its own right.
        cp = 0xFFFD;
      }
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  if (bytes.size() % 2) AppendUtf8(out, 0xFFFD);
  return out;
}

}  // namespace

// The order matters: Windows-1252 comes last because its conversion accepts any bytes, and would
// otherwise garble valid UTF-8.
std::string DecodeText(const std::string& bytes) {
  const std::string_view v(bytes);
  if (v.size() >= 2 && v.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(v.substr(2), false);
  if (v.size() >= 2 && v.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(v.substr(2), true);
  // A byte-order mark claims UTF-8; bytes that are not take the same fallback as a file without one.
  const std::string rest(v.size() >= 3 && v.substr(0, 3) == "\xEF\xBB\xBF" ? v.substr(3) : v);
  if (IsValidUtf8(rest)) return rest;
  return Windows1252ToUtf8(rest);
}

// An empty file gives an empty list, not nullopt. On success *failure is left as it was.
std::optional<TLines> ReadLines(const std::filesystem::path& file, TReadFailure* failure, std::size_t maxBytes) {
  std::string text;
  if (TReadFailure why = ReadRegularFile(file, maxBytes, text)) {
    if (failure) *failure = std::move(why);
    return std::nullopt;
  }
  return SplitLines(DecodeText(text));
}

namespace {

// The temporary name of a save: hidden, the file's name, then mkstemp's six letters or digits.
std::string TempPrefix(const std::filesystem::path& file) { return "." + file.filename().string() + "."; }

// For "a.txt" the name ".a.txt.Ab12Cd" matches, while ".a.txt.bak" does not because its ending has
// three characters instead of six.
bool IsOurTempName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes what a killed save of this file left beside it. A save in progress holds a lock on
// its temporary file, so another program's running save is never removed.
void RemoveStaleTempFiles(const std::filesystem::path& folder, const std::filesystem::path& file) {
  const std::string prefix = TempPrefix(file);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsOurTempName(name, prefix) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    // The entry may have changed since the checks above: O_NOFOLLOW refuses a symbolic link and
    // O_NONBLOCK keeps a FIFO from stalling the save.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Getting the lock shows that no running save holds the file. The attempt does not wait, and
    // closing the descriptor releases the lock again.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
    ::close(fd);
  }
}

// Makes a rename in the folder durable.
bool SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

// The lines are checked before anything is written, because a break inside one would read back as
// two lines.
bool WriteLinesAtomic(const std::filesystem::path& file, const TLines& lines, std::string* error) {
  if (!IsSafePath(file.string())) return Fail(error, "The file name is not valid");
  for (const auto& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) return Fail(error, "A line holds a line break");
  return WriteFileAtomic(file, JoinLines(lines), error);
}

bool WriteFileAtomic(const std::filesystem::path& file, const std::string& text, std::string* error) {
  if (!IsSafePath(file.string())) return Fail(error, "The file name is not valid");
  // A bare file name has no parent, so the current folder is used. The temporary file must share
  // the target's folder because rename cannot cross file systems.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  RemoveStaleTempFiles(folder, file);
  std::string temp = (folder / (TempPrefix(file) + "XXXXXX")).string();
  // Creates the file under a unique name and writes that name into temp, which the later steps
  // use.
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(error, std::strerror(errno));
  ::flock(fd, LOCK_EX | LOCK_NB);  // marks the file as in use until it is closed
  const char* p = text.data();
  std::size_t left = text.size();
  std::string reason;
  // One write may take just part of the data, so the pointer and the remainder move on by what was
  // accepted; an interrupted call is repeated.
  while (left > 0) {
    const ssize_t written = ::write(fd, p, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      break;
    }
    p += written;
    left -= static_cast<std::size_t>(written);
  }
  // The contents must reach the disk before the rename, or a power cut could leave the new name on
  // incomplete data.
  if (reason.empty() && ::fsync(fd) != 0) reason = std::strerror(errno);
  if (reason.empty()) {
    // Keep the old file's permission bits where there was one, the usual 0644 otherwise.
    std::error_code ec;
    // mkstemp creates the file readable by its owner alone, and the rename would carry that mode
    // over to the target.
    const auto perms = std::filesystem::exists(file, ec)
                           ? std::filesystem::status(file, ec).permissions()
                           : (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                              std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    std::filesystem::permissions(temp, perms, ec);
  }
  // Closing can report a late write error, so it counts as a failure, but an earlier reason is
  // kept.
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && std::rename(temp.c_str(), file.c_str()) != 0) reason = std::strerror(errno);
  // Any reason set up to here means the target was not replaced, so removing the temporary file is
  // enough to undo the save.
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return Fail(error, reason);
  }
  // The new name is in place; a folder that cannot be synced changes nothing of that.
  SyncFolder(folder);
  return true;
}

std::optional<int> ParseInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto result = std::from_chars(first, last, value);
  // The whole text must be consumed: "12a" stops at the letter and is refused, as are a leading
  // space or plus sign and a value too large for int.
  if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return value;
}

std::string InParentheses(std::string reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return "(" + reason + ")";
}

}  // namespace qv
