/*
 * The start folders are found by trying candidates in turn and taking the first that is a
 * directory at the moment of the call, with the home folder as the last resort. Remembering a file
 * stores only its parent folder, unchecked, so a folder deleted later is passed over when a dialog
 * asks. The open project and audio names are read through a reference to the caller's TFileNames,
 * which must outlive this object.
 */
#include "app/ui/dialog_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>

namespace qv {
namespace {

// The error_code overload makes an unreadable path count as no folder instead of throwing.
bool IsFolder(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

std::string ExistingFolderOrHome(const std::string& folder) {
  return IsFolder(folder) ? folder : QDir::homePath().toStdString();
}

std::string MusicFolder() {
  return ExistingFolderOrHome(QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString());
}

std::string ParentOf(const std::string& file) {
  return file.empty() ? std::string() : std::filesystem::path(file).parent_path().string();
}

}  // namespace

std::string TDialogFolders::ProjectDialogFolder() const {
  const std::string& project = files_.sProjName;
  // An open project whose folder is gone leads to home, not to lastProjectDir_. A bare "song.qvy"
  // does too, its parent being empty.
  return ExistingFolderOrHome(project.empty() ? lastProjectDir_
                                              : std::filesystem::path(project).parent_path().string());
}

std::string TDialogFolders::SaveDialogStart() const {
  const std::filesystem::path folder = ProjectDialogFolder();
  const std::string& project = files_.sProjName;
  // With /a/b.qvy open and /a deleted, this gives b.qvy in the home folder.
  return (project.empty() ? folder : folder / std::filesystem::path(project).filename()).string();
}

std::string TDialogFolders::SampleDialogFolder() const { return ExistingFolderOrHome(lastSampleDir_); }

void TDialogFolders::RememberProjectFolder(const std::string& file) {
  if (!file.empty()) lastProjectDir_ = ParentOf(file);
}

void TDialogFolders::RememberSampleFolder(const std::string& file) {
  if (!file.empty()) lastSampleDir_ = ParentOf(file);
}

std::string TDialogFolders::AudioDialogFolder() const {
  for (const std::string& folder : {ParentOf(files_.sOrigFile), lastAudioDir_, sessionDir_})
    if (IsFolder(folder)) return folder;
  return MusicFolder();
}

std::string TDialogFolders::EffectDialogFolder() const {
  if (IsFolder(lastEffectDir_)) return lastEffectDir_;
  const std::string home = QDir::homePath().toStdString();
  for (const std::string& folder :
       {home + "/.vst3", std::string("/usr/lib/vst3"), home + "/.vst", std::string("/usr/lib/vst")})
    if (IsFolder(folder)) return folder;
  return home;
}

std::string TDialogFolders::DefaultRecordFolder() const {
  return IsFolder(sessionDir_) ? sessionDir_ : MusicFolder();
}

std::string TDialogFolders::RecordDialogStart() const {
  return IsFolder(lastRecordDir_) ? lastRecordDir_ : DefaultRecordFolder();
}

void TDialogFolders::UseSessionFolder(const std::string& folder) {
  // sessionDir_ is kept apart so that it remains the fallback for audio and recordings after a
  // later choice replaces the last folders. Sample and effect folders stay as they were.
  sessionDir_ = lastProjectDir_ = lastAudioDir_ = lastRecordDir_ = folder;
}

void TDialogFolders::RememberAudioFolder(const std::string& file) {
  if (!file.empty()) lastAudioDir_ = ParentOf(file);
}
void TDialogFolders::RememberEffectFolder(const std::string& file) {
  if (!file.empty()) lastEffectDir_ = ParentOf(file);
}
void TDialogFolders::RememberRecordFolder(const std::string& file) {
  if (!file.empty()) lastRecordDir_ = ParentOf(file);
}

}  // namespace qv
