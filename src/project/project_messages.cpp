/*
 * Builds the sentences the user reads, from a project path or from a TProjectError. ProjectMessage
 * chooses by code which of File, Reason and Text goes into the sentence, so whoever makes an error
 * must fill the fields its code calls for.
 */
#include "project/project_messages.h"

#include <filesystem>

#include "project/project_commands.h"

namespace qv {

std::string PrintablePath(const std::string& path) {
  std::string out = path;
  // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would count
  // as negative and turn into "?". Each control byte gives one "?", so "a\nb" reads "a?b".
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return out;
}

std::string ReplaceFileQuestion(const std::string& path) {
  return "File name already exists! Do you want to replace existing file \"" +
         std::filesystem::path(path).filename().string() + "\"?";
}

std::string DeleteProjectQuestion(const std::string& sProjName) {
  return "Do you want to permanently delete project \"" + ProjectTitle(sProjName) + "\"?";
}

std::string SaveChangesQuestion(const std::string& sProjName) {
  return "Do you want to save the changes to project \"" + ProjectTitle(sProjName) + "\"?";
}

std::string ProjectMessage(const TProjectError& error) {
  using E = EProjectError;
  // There is no default case, so a compiler can warn when a new code has no words here. The return
  // after the switch serves only a value outside the enum.
  switch (error.Code) {
    case E::None: return {};
    case E::InvalidFile: return kInvalidProjectMessage;
    case E::NotAnInteger: return "'" + error.Text + "' is not a valid integer value";
    // A name refused for a line break or NUL still holds it, so it is made printable first.
    case E::OpenNameInvalid: return "Cannot open file \"" + PrintablePath(error.File) + "\". The file name is not valid.";
    case E::CannotOpen: return "Cannot open file \"" + error.File + "\". " + error.Reason;
    case E::CreateNameInvalid:
      return "Cannot create file \"" + PrintablePath(error.File) + "\". The file name is not valid.";
    case E::LyricsAreProject: return "Cannot create file \"" + error.File + "\". It is the project file.";
    case E::LineBreakInText: return "Cannot create file \"" + error.File + "\". A text of the song holds a line break.";
    case E::CannotCreate: return "Cannot create file \"" + PrintablePath(error.File) + "\". " + error.Reason;
    case E::WaveNotFound:
      // The folder is dropped: "/kits/kick.wav" is shown as "kick.wav".
      return "File " + std::filesystem::path(error.File).filename().string() + " could not be found!";
    case E::AudioNotFound: return kAudioNotFoundMessage;
    case E::AudioFormatInvalid: return kInvalidAudioFormatMessage;
    case E::LyricsNotFound: return kLyricsNotFoundMessage;
    case E::UnableToUndo: return kUnableToUndo;
    case E::UnableToRedo: return kUnableToRedo;
    case E::Unexpected: return error.Reason;
  }
  return error.Reason;
}

}  // namespace qv
