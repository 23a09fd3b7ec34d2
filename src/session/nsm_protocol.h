#pragma once
// The rules of the session manager's protocol (NSM) that need no socket: the error codes, what
// the program announces, where its files go in the session and when a state is worth telling.
#include <filesystem>
#include <optional>
#include <string>

namespace qv {

enum class ENsmError : int {
  General = -1,
  IncompatibleApi = -2,
  Blacklisted = -3,
  LaunchFailed = -4,
  NoSuchFile = -5,
  NoSessionOpen = -6,
  UnsavedChanges = -7,
  NotNow = -8,
  BadProject = -9,
  CreateFailed = -10,
};

inline constexpr int kNsmApiMajor = 1;
inline constexpr int kNsmApiMinor = 1;
inline constexpr const char* kNsmApplication = "Quintavel";
// Switching projects in a running program is not offered: a second open is refused.
inline constexpr const char* kNsmCapabilities = ":dirty:optional-gui:";

// The session's folder for this program: the path prefix it was given, used as a folder.
struct TSessionFiles {
  std::filesystem::path Folder;
  std::filesystem::path Project;      // the song, always under the same name
  std::filesystem::path WindowState;  // whether the window was shown when last saved
};
TSessionFiles SessionFilesFor(const std::filesystem::path& prefix);

// The window's state as saved; hidden when nothing was saved (a fresh client starts hidden).
bool SavedWindowShown(const std::filesystem::path& file);
bool SaveWindowShown(const std::filesystem::path& file, bool shown);

// A state told to the server once per change: Next gives the value to send, or nothing.
class TToldState {
 public:
  std::optional<bool> Next(bool now) {
    if (told_ && *told_ == now) return std::nullopt;
    told_ = now;
    return now;
  }

 private:
  std::optional<bool> told_;
};

}  // namespace qv

namespace qv {

// What an open or a save came to: the reply's text, or the error's code and text.
struct TNsmOutcome {
  bool Ok = true;
  ENsmError Code = ENsmError::General;
  std::string Message;
  static TNsmOutcome Done(std::string message) { return {true, ENsmError::General, std::move(message)}; }
  static TNsmOutcome Failed(ENsmError code, std::string message) { return {false, code, std::move(message)}; }
};

}  // namespace qv
