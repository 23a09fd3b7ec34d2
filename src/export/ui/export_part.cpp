/*
 * Gives the window its export commands: the menu items, the MIDI and karaoke exports and the
 * dialog for audio. The two click slots go the same way: Choose settles the path, the song is
 * copied under its lock, the writer fills in what it did, and Tell reports it. lastFolder_ carries
 * the folder from one choice to the next, for any caller of RememberExportFolder. AddMenuItems has
 * to run before MakeAudioDialog, which connects the item it stored.
 */
#include "export/ui/export_part.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <filesystem>
#include <mutex>

#include "audio/track0_player.h"
#include "export/audio_format.h"
#include "export/export_messages.h"
#include "export/io/midi_export.h"
#include "export/ui/export_audio_dialog.h"
#include "platform/dialogs.h"
#include "record/record_rules.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

inline constexpr const char* kMidiFilter = "MIDI files (*.mid *.midi)";
inline constexpr const char* kKaraokeFilter = "MIDI karaoke files (*.kar)";

TProject SongCopy(IWindowContext& context) {
  std::lock_guard lock(SongLock());
  return context.Song();
}

// What the user should know of a written file.
void Tell(IDialogs& dialogs, const TExportError& error, const TSongMidi& written) {
  if (error) {
    dialogs.ShowMessage(ExportMessage(error));
    return;
  }
  // Both notes can apply to one file; they then share a message, one to a line.
  std::string notes;
  if (written.OnceThrough) notes += kMidiOnceThroughNote;
  if (written.SampleDrums) {
    if (!notes.empty()) notes += "\n";
    notes += kMidiSampleDrumsNote;
  }
  if (!notes.empty()) dialogs.ShowMessage(notes);
}

}  // namespace

TExportPart::TExportPart(IWindowContext& context, IExportHost& host) : TWindowPart(context, host) {}

TExportPart::~TExportPart() = default;

std::string TExportPart::ExportDialogFolder() const {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The folder is checked anew at each call, since it may have been removed after the last export;
  // the error code keeps a failed check from throwing.
  if (!lastFolder_.empty() && fs::is_directory(lastFolder_, ec)) return lastFolder_;
  const std::string& project = context_.App().Files.sProjName;
  if (!project.empty()) {
    // A bare file name such as "a.x" has no parent path, so the home folder is used.
    const fs::path folder = fs::path(project).parent_path();
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder.string();
  }
  return QDir::homePath().toStdString();
}

void TExportPart::RememberExportFolder(const std::string& file) {
  lastFolder_ = std::filesystem::absolute(std::filesystem::path(file)).parent_path().string();
}

void TExportPart::AddMenuItems(QMenu* file, QAction* before) {
  auto add = [&](const char* name, const char* caption) {
    auto* a = new QAction(caption, file);
    a->setObjectName(name);
    // Inserted before the same action, the items stand in the order of the calls.
    file->insertAction(before, a);
    return a;
  };
  connect(add("MenuExportMidi", "Export MIDI file..."), &QAction::triggered, this, &TExportPart::ExportMidiClick);
  connect(add("MenuExportKaraoke", "Export karaoke file..."), &QAction::triggered, this,
          &TExportPart::ExportKaraokeClick);
  audioItem_ = add("MenuExportAudio", kExportAudioMenu);
}

void TExportPart::MakeAudioDialog() {
  // Not kept in a member: the dialog is a child of the main window, which deletes it.
  auto* dialog = new TExportAudioDialog(context_, host_, *this);
  connect(audioItem_, &QAction::triggered, dialog, &TExportAudioDialog::Open);
}

// The chosen name, with the extension added when none was typed; empty when cancelled. The
// dialog's own question to replace a file was for the name as typed: a file the added extension
// names is asked for here, and No offers the dialog again.
std::string TExportPart::Choose(const char* title, const char* filter, const char* ext) {
  IDialogs& dialogs = context_.Dialogs();
  const std::string name = SongNameOf(context_.App().Files.sProjName) + ext;
  std::string start = (std::filesystem::path(ExportDialogFolder()) / name).string();
  for (;;) {
    std::string path = dialogs.SaveFile(title, filter, start);
    if (path.empty()) return {};
    if (!std::filesystem::path(path).has_extension()) {
      path += ext;
      std::error_code ec;
      if (std::filesystem::exists(path, ec) &&
          dialogs.Confirm(ReplaceQuestion(path), TDlgButtons::YesNo) != TDlgAnswer::Yes) {
        start = path;
        continue;
      }
    }
    // Remembered once the name is settled and before anything is written: a cancelled dialog
    // leaves the folder as it was, a failed export does not.
    RememberExportFolder(path);
    return path;
  }
}

void TExportPart::ExportMidiClick() {
  Guarded(context_.Dialogs(), [this] {
    const std::string out = Choose("Export MIDI file", kMidiFilter, ".mid");
    if (out.empty()) return;
    TSongMidi written;
    // Copied after the dialog has closed, so the file holds the song as it stands then.
    const TExportError error =
        ExportMidiFile(SongCopy(context_), SongNameOf(context_.App().Files.sProjName), out, &written);
    Tell(context_.Dialogs(), error, written);
  });
}

void TExportPart::ExportKaraokeClick() {
  Guarded(context_.Dialogs(), [this] {
    const TAppState& app = context_.App();
    const ITrack0Player* player = host_.Track0Player();
    std::string audio = app.Files.sOrigFile;
    if (audio.empty() && player) audio = player->FileName();
    // Checked before the dialog opens, so that no name is asked for an export that cannot be made.
    if (!app.Transport.PlayAKar || audio.empty()) {
      context_.Dialogs().ShowMessage(kNoTimedLyrics);
      return;
    }
    const std::string out = Choose("Export karaoke file", kKaraokeFilter, ".kar");
    if (out.empty()) return;
    const std::int64_t frames =
        player && player->IsOpen() && player->LengthKnown() ? player->LengthFrames() : -1;
    TTimedLyrics lyrics;
    // A set error is the true case here, so this branch runs on failure and the song is neither
    // copied nor written.
    if (const TExportError error = LoadTimedLyrics(audio, lyrics, frames)) {
      context_.Dialogs().ShowMessage(ExportMessage(error));
      return;
    }
    TSongMidi written;
    const TExportError error = ExportKaraokeFile(SongCopy(context_), SongNameOf(app.Files.sProjName), lyrics,
                                                 host_.AudioSync(), out, &written);
    Tell(context_.Dialogs(), error, written);
  });
}

}  // namespace qv
