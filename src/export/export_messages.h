#pragma once
// The words of the export's messages and notes, in one place.
#include <cstdint>
#include <string>

#include "export/export_error.h"

namespace qv {

inline constexpr const char* kOnceThroughNote =
    "The song has no repeat count, so it would never stop by itself: it is written once through its "
    "arrangement.";
inline constexpr const char* kExternalMidiNote =
    "Notes that play on an external MIDI device cannot be written as they sound there: the built-in "
    "synthesiser renders them.";
inline constexpr const char* kExportCancelled = "The export was cancelled; no file was written.";
inline constexpr const char* kNoTimedLyrics =
    "Open an audio file with timed lyrics first: the karaoke file holds the lyrics as they are timed to it.";
// Told after a MIDI or karaoke file was written.
inline constexpr const char* kMidiOnceThroughNote =
    "The song has no repeat count: it was written once through its arrangement.";
inline constexpr const char* kMidiSampleDrumsNote =
    "Beat tracks that play a WAV sample were written with the drum note they play without it.";

// The message the user reads (empty for none).
std::string ExportMessage(const TExportError& error);
// Why a file could not be written, as 'Cannot write "<name>": <reason>.' goes on (empty for
// the codes that are no write's).
std::string ExportWriteReason(const TExportError& error);
// The refusal of a song longer than kMaxExportUs.
std::string ExportTooLongMessage(std::int64_t us);
// 'Writing 0:03:12 of sound to "song.wav".' (the song's length; the tail of its last notes,
// up to kExportTailMaxUs, comes after).
std::string ExportWritingMessage(std::int64_t us, const std::string& path);
// 'Cannot write "<name>": <reason>.' (the system's reason)
std::string ExportWriteFailedMessage(const std::string& path, const std::string& reason);
// 'The song was exported to "<name>".'
std::string ExportDoneMessage(const std::string& path);

}  // namespace qv
