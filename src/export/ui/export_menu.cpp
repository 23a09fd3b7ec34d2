/*
 * Adds three export items to a menu and carries out the MIDI and karaoke ones. A handler asks for
 * a file name, copies the song under its lock, gives the copy to the writer, and then shows either
 * the error or the notes on what was written. An empty name ends it before anything is copied or
 * written. The folder of the last chosen file is kept as a property of the form, so both handlers
 * share it and the next dialog starts there.
 */
#include "export/ui/export_menu.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QSlider>
#include <filesystem>
#include <mutex>

#include "app/ui/form_main.h"
#include "audio/track0_player.h"
#include "export/audio_format.h"
#include "export/io/midi_export.h"
#include "midi/ui/guarded.h"
#include "record/record_rules.h"
#include "song/song_lock.h"

namespace qv {
namespace {

inline constexpr const char* kMidiFilter = "MIDI files (*.mid *.midi)";
inline constexpr const char* kKaraokeFilter = "MIDI karaoke files (*.kar)";
inline constexpr const char* kNoTimedLyrics =
    "Open an audio file with timed lyrics first: the karaoke file holds the lyrics as they are timed to it.";

// The window's own: a second window, or a test's, starts afresh.
constexpr const char* kLastExportFolder = "qvLastExportFolder";

std::string Suggested(const TFormMain& form, const char* ext) {
  const std::string name = SongNameOf(form.App.Files.sProjName) + ext;
  return (std::filesystem::path(ExportDialogFolder(form)) / name).string();
}

// The chosen name, with the extension added when none was typed; empty when cancelled. The
// dialog's own question to replace a file was for the name as typed: a file the added extension
// names is asked for here, and No offers the dialog again.
std::string Choose(TFormMain& form, const char* title, const char* filter, const char* ext) {
  std::string start = Suggested(form, ext);
  for (;;) {
    std::string path = form.Dialogs().SaveFile(title, filter, start);
    if (path.empty()) return {};
    // Any extension counts as typed: with ext ".mid", "song" becomes "song.mid", while "song.txt"
    // is kept as it is.
    if (!std::filesystem::path(path).has_extension()) {
      path += ext;
      std::error_code ec;
      if (std::filesystem::exists(path, ec) &&
          form.Dialogs().Confirm(ReplaceQuestion(path), TDlgButtons::YesNo) != TDlgAnswer::Yes) {
        // The completed name goes back into the dialog, so if it is accepted there it already has
        // its extension and this question is not reached again.
        start = path;
        continue;
      }
    }
    RememberExportFolder(form, path);
    return path;
  }
}

// The returned copy is made before the lock is released, so the export can work on it without
// holding the lock.
TProject SongCopy(const TFormMain& form) {
  std::lock_guard lock(SongLock());
  return form.Song;
}

// What the user should know of a written file.
void Tell(TFormMain& form, const std::string& error, const TSongMidi& written) {
  if (!error.empty()) {
    form.Dialogs().ShowMessage(error);
    return;
  }
  std::string notes;
  if (written.OnceThrough)
    notes += "The song has no repeat count: it was written once through its arrangement.";
  if (written.SampleDrums) {
    if (!notes.empty()) notes += "\n";
    notes += "Beat tracks that play a WAV sample were written with the drum note they play without it.";
  }
  if (!notes.empty()) form.Dialogs().ShowMessage(notes);
}

}  // namespace

std::string ExportDialogFolder(const TFormMain& form) {
  namespace fs = std::filesystem;
  // With an error code, is_directory returns false instead of throwing, so a folder that has gone
  // or cannot be read falls through to the next choice.
  std::error_code ec;
  const std::string last = form.property(kLastExportFolder).toString().toStdString();
  if (!last.empty() && fs::is_directory(last, ec)) return last;
  const std::string& project = form.App.Files.sProjName;
  if (!project.empty()) {
    const fs::path folder = fs::path(project).parent_path();
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder.string();
  }
  return QDir::homePath().toStdString();
}

void RememberExportFolder(TFormMain& form, const std::string& file) {
  // Made absolute first because a bare "a.mid" has an empty parent; with /music as the current
  // folder it gives "/music".
  const std::string folder = std::filesystem::absolute(std::filesystem::path(file)).parent_path().string();
  form.setProperty(kLastExportFolder, QString::fromStdString(folder));
}

void AddExportItems(TFormMain& form, QMenu* file, QAction* before) {
  auto add = [&](const char* name, const char* caption, void (*handler)(TFormMain&)) {
    auto* a = new QAction(caption, file);
    a->setObjectName(name);
    file->insertAction(before, a);
    // A null handler leaves the item unconnected. The handler is captured by value, as the
    // parameter is gone when the click comes, and the form as context ends the connection with it.
    if (handler)
      QObject::connect(a, &QAction::triggered, &form,
                       [&form, handler] { Guarded(&form, [&] { handler(form); }); });
  };
  add("MenuExportMidi", "Export MIDI file...", ExportMidiClick);
  add("MenuExportKaraoke", "Export karaoke file...", ExportKaraokeClick);
  add("MenuExportAudio", kExportAudioMenu, nullptr);
}

void ExportMidiClick(TFormMain& form) {
  const std::string out = Choose(form, "Export MIDI file", kMidiFilter, ".mid");
  if (out.empty()) return;
  TSongMidi written;
  const std::string error =
      ExportMidiFile(SongCopy(form), SongNameOf(form.App.Files.sProjName), out, &written);
  Tell(form, error, written);
}

void ExportKaraokeClick(TFormMain& form) {
  const ITrack0Player* player = form.Track0Player;
  std::string audio = form.App.Files.sOrigFile;
  if (audio.empty() && player) audio = player->FileName();
  if (!form.App.Transport.PlayAKar || audio.empty()) {
    form.Dialogs().ShowMessage(kNoTimedLyrics);
    return;
  }
  const std::string out = Choose(form, "Export karaoke file", kKaraokeFilter, ".kar");
  if (out.empty()) return;
  // -1 stands for a length that is not to be had: no player, nothing open, or a length not yet
  // known.
  const std::int64_t frames =
      player && player->IsOpen() && player->LengthKnown() ? player->LengthFrames() : -1;
  TTimedLyrics lyrics;
  if (const std::string error = LoadTimedLyrics(audio, lyrics, frames); !error.empty()) {
    form.Dialogs().ShowMessage(error);
    return;
  }
  const auto* sync = form.Ctl<QSlider>("TrackBarASync");
  TSongMidi written;
  const std::string error = ExportKaraokeFile(SongCopy(form), SongNameOf(form.App.Files.sProjName), lyrics,
                                              sync ? sync->value() : 0, out, &written);
  Tell(form, error, written);
}

}  // namespace qv
