#pragma once
// The properties file: its default image, validity test, loading and writing. Older files end
// after 180 lines; the sync choices follow them (sync/sync_lines.h).
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "song/song_types.h"
#include "song/text_lines.h"
#include "window/prop_settings.h"

namespace qv {

constexpr int kPropLineCount = 180;  // the lines every valid file holds
// The output latency's choice, after the sync choices (sync/sync_lines.h; missing: Automatic).
constexpr int kPropLatencyLine = 184;
constexpr int kPropFileLines = kPropLatencyLine + 1;  // the lines the program writes
inline constexpr const char* kPropMagic = "Quintavel4PropFile";

using TPropLines = TLines;

// The image of a first run.
TPropLines DefaultPropLines();

// Valid: 180 lines or more, line 0 exactly the magic text, and every line that the program
// reads as a number holds a decimal integer.
bool IsValidPropLines(const TPropLines& lines);

// 180 short lines take a few kilobytes; a file far larger than that is not read.
inline constexpr std::size_t kMaxPropFileBytes = 1024 * 1024;

struct TPropLoad {
  TPropLines Lines;
  bool ChooseProp = false;  // the settings are new: ask for audio settings
  bool LoadDemo = false;    // offer the demo project
  // The file exists but could not be read: it is left as it is and never saved over in this
  // run; ReadError holds the reason for the message.
  bool Kept = false;
  std::string ReadError;
  std::string MovedTo;  // the file was too large to read and now stands here
};

// How the loader reads the file (ReadLines with the bound above); tests put a failing one here.
using TPropReader = std::function<std::optional<TLines>(const std::filesystem::path&, TReadFailure* failure)>;

// Loads the file. A missing file, or one that was read and found invalid, is deleted and the
// defaults are used in memory with the first-run questions; a regular file far too large to be
// one is invalid too, but moved aside as "<name>.bad" instead. A file that cannot be read (no
// permission, an I/O error, a FIFO, device or directory at the path) is kept: the defaults are
// used without the questions.
TPropLoad LoadPropFile(const std::filesystem::path& file, const TPropReader& read = {});

// Shown once at start-up when the file was kept.
std::string PropReadFailedMessage(const std::string& reason);

// Shown once at start-up when a file too large to read was moved aside.
std::string PropMovedAsideMessage(const std::filesystem::path& movedTo);

// The writer's image: lines 1-20 from the input ticks (the first 20 devices), the rest from
// the settings, constants where the file keeps constants.
TPropLines BuildPropLines(const TPropSettings& settings);

// Reads the applied values back from a valid image, each clamped to its control's range.
TPropSettings ReadPropSettings(const TPropLines& lines);

// Saves the image when the folder exists (else a silent no-op, returning true); false when
// the write failed, the old file then left whole and the reason in *error.
bool SavePropFile(const std::filesystem::path& file, const TPropLines& lines, std::string* error = nullptr);

// "The properties file could not be saved: <path> (<reason>)"
std::string PropSaveFailedMessage(const std::filesystem::path& file, const std::string& reason);

}  // namespace qv
