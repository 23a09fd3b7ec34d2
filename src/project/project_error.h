#pragma once
// What went wrong reading or writing a project, a snapshot or the files a song names: a code
// with its data. The words are ProjectMessage's (project_messages.h); nothing reads a code back
// out of them.
#include <string>
#include <utility>

namespace qv {

enum class EProjectError {
  None,
  InvalidFile,        // another first line or count, or far too large to be a project
  NotAnInteger,       // Text: a line read as a number that is none
  OpenNameInvalid,    // File: a path with CR, LF or NUL, refused before it is opened
  CannotOpen,         // File, Reason: the system's
  CreateNameInvalid,  // File: as OpenNameInvalid, for a write
  LyricsAreProject,   // File: the lyrics file beside the project is the project itself
  LineBreakInText,    // File: a text of the song holds a line break
  CannotCreate,       // File, Reason: the system's
  WaveNotFound,       // File: a beat track's wave file
  AudioNotFound,      // track 0's file
  AudioFormatInvalid, // track 0's file is of another kind
  LyricsNotFound,     // the lyrics file
  UnableToUndo,       // no snapshot before
  UnableToRedo,       // no snapshot after
  Unexpected,         // Reason: what an exception said
};

struct TProjectError {
  TProjectError() = default;
  TProjectError(EProjectError code, std::string file = {}, std::string reason = {})
      : Code(code), File(std::move(file)), Reason(std::move(reason)) {}
  EProjectError Code = EProjectError::None;
  std::string File;    // the path, as the caller gave it
  std::string Reason;  // CannotOpen, CannotCreate: the system's words; Unexpected: the exception's
  std::string Text;    // NotAnInteger: the line's text
  explicit operator bool() const { return Code != EProjectError::None; }
};

}  // namespace qv
