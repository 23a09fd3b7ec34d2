#pragma once
// Where the file dialogs start: the open file's folder when there is one, else the folder last
// chosen in that kind of dialog, else a usual place for such files.
#include <string>

#include "window/app_state.h"

namespace qv {

class TDialogFolders {
 public:
  explicit TDialogFolders(const TFileNames& files) : files_(files) {}

  // The project dialogs (Open, Save As, Import) and the Wave-sound dialog.
  std::string ProjectDialogFolder() const;
  std::string SaveDialogStart() const;  // the folder, with the open project's file name
  std::string SampleDialogFolder() const;
  void RememberProjectFolder(const std::string& file);  // a project chosen in a dialog
  void RememberSampleFolder(const std::string& file);
  // The audio-file dialog: the open file's folder, the last one chosen, else the user's music.
  std::string AudioDialogFolder() const;
  // The effect dialog: the last plug-in's folder, else where plug-ins are installed.
  std::string EffectDialogFolder() const;
  // The record dialog: in the last recording's folder, else the user's music folder.
  std::string RecordDialogStart() const;
  void RememberAudioFolder(const std::string& file);
  void RememberEffectFolder(const std::string& file);
  void RememberRecordFolder(const std::string& file);
  std::string DefaultRecordFolder() const;  // where recordings go when no other folder is known
  // Under a session manager: the session's folder starts every dialog that writes or opens the
  // song's files, and takes the place of the usual places.
  void UseSessionFolder(const std::string& folder);

 private:
  const TFileNames& files_;
  std::string lastProjectDir_, lastSampleDir_, lastAudioDir_, lastEffectDir_, lastRecordDir_;
  std::string sessionDir_;
};

}  // namespace qv
