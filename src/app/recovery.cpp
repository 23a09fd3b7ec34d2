/*
 * Finds a free file name for a rescued song and passes its path to the next start through a
 * one-line notice file.
 */
#include "app/recovery.h"

#include <cstdio>

#include "project/project_writer.h"
#include "song/text_lines.h"

namespace qv {

std::string RecoveredFileName(const std::tm& t) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
  std::snprintf(buf, sizeof buf, "Recovered %04d-%02d-%02d %02d-%02d-%02d.qvy", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::filesystem::path FreeRecoveredPath(const std::filesystem::path& dir, const std::tm& local) {
  const std::filesystem::path first = dir / RecoveredFileName(local);
  std::error_code ec;
  std::filesystem::path candidate = first;
  // A name also counts as taken when only its lyrics file exists, so the recovered song is not
  // paired with another song's lyrics. An error from exists reads as "not there" and ends the
  // search.
  for (int n = 2;
       std::filesystem::exists(candidate, ec) || std::filesystem::exists(LyricsPathOf(candidate), ec); ++n)
    candidate = dir / (first.stem().string() + " (" + std::to_string(n) + ")" + first.extension().string());
  return candidate;
}

bool WriteRecoveryNotice(const std::filesystem::path& notice, const std::filesystem::path& project) {
  return WriteLinesAtomic(notice, {project.string()});
}

std::optional<std::string> TakeRecoveryNotice(const std::filesystem::path& notice) {
  const std::optional<TLines> lines = ReadLines(notice);
  std::error_code ec;
  // Removed before the content is checked, so an empty notice goes too.
  std::filesystem::remove(notice, ec);
  if (!lines || lines->empty() || lines->front().empty()) return std::nullopt;
  return lines->front();
}

std::string RecoveredMessage(const std::string& project) {
  return "Quintavel was ended by the system with unsaved changes. The song was saved as \"" + project + "\".";
}

}  // namespace qv
