#pragma once
// The words of the project subsystem's messages, in one place.
#include <string>

#include "project/project_error.h"

namespace qv {

inline constexpr const char* kInvalidProjectMessage = "Invalid project file!";
inline constexpr const char* kAudioNotFoundMessage = "Audio file could not be found!";
inline constexpr const char* kInvalidAudioFormatMessage = "Invalid audio file format.";
inline constexpr const char* kLyricsNotFoundMessage = "Lyrics file could not be found!";
inline constexpr const char* kUnableToUndo = "Unable to undo.";
inline constexpr const char* kUnableToRedo = "Unable to redo.";
inline constexpr const char* kProjectNotExists = "Project file not exists!";
inline constexpr const char* kNoProjectLoaded = "No project file loaded.";

// The project commands' questions.
std::string ReplaceFileQuestion(const std::string& path);
std::string DeleteProjectQuestion(const std::string& sProjName);
// 'Do you want to save the changes to project "%s"?' with the file name or "Untitled".
std::string SaveChangesQuestion(const std::string& sProjName);

// A path for a message: control characters (a refused path's CR, LF or NUL) shown as "?".
std::string PrintablePath(const std::string& path);

// The message the user reads (empty for none).
std::string ProjectMessage(const TProjectError& error);

}  // namespace qv
