#pragma once
// The song that a session's end (logout, closed terminal, Ctrl+C) would lose: written as an
// ordinary project "Recovered <yyyy-mm-dd hh-mm-ss>.qvy", and a notice so that the next start
// says once where it went.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// "Recovered 2026-12-15 08-01-02.qvy" for that local time.
std::string RecoveredFileName(const std::tm& local);

// A path in dir for the recovered song that names no existing file: a second recovery within
// the same second gets " (2)", " (3)", ... before the extension.
std::filesystem::path FreeRecoveredPath(const std::filesystem::path& dir, const std::tm& local);

// The notice file keeps the recovered project's path for the next start.
bool WriteRecoveryNotice(const std::filesystem::path& notice, const std::filesystem::path& project);
// The path the notice names, once: the notice is removed when read. None without a notice.
std::optional<std::string> TakeRecoveryNotice(const std::filesystem::path& notice);

std::string RecoveredMessage(const std::string& project);

}  // namespace qv
