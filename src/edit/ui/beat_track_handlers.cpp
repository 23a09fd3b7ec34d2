// Drum sound, density, Randomize and wave file of the beat tracks.
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <filesystem>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "audio/track0_rules.h"
#include "edit/edit_bracket.h"
#include "edit/io/wav_check.h"
#include "edit/ui/track_ui.h"
#include "generate/randomize.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {
namespace {

void RandomizeBeats(TFormMain& f, int t) {
  if (!IsBeatTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    TBeatTrack& b = f.Song.Beat(t);
    b.Sequence = f.findChild<QSpinBox*>(TrackName("SpinSeq", t))->value();
    b.Density = f.findChild<QSpinBox*>(TrackName("SpinDens", t))->value();
    RandomizeBeatTrack(f.Song, t, f.Rng);
  }
  f.CellGrid->UpdateAll();
}

}  // namespace

void TFormMain::CBoxDrum5Change(int t) {
  TEditScope scope(*Bracket);
  if (!IsBeatTrack(t)) return;
  std::lock_guard lock(SongLock());
  Song.Beat(t).DrumIndex = Ctl<QComboBox>(TrackName("CBoxDrum", t).toLatin1())->currentIndex();
}

void TFormMain::SpinDens5Change(int t) {
  TEditScope scope(*Bracket);
  RandomizeBeats(*this, t);
}

void TFormMain::SpBtnRandom5Click(int t) {
  TEditScope scope(*Bracket);
  RandomizeBeats(*this, t);
}

void TFormMain::SpBtnOpenWaveClick(int t) {
  if (!IsBeatTrack(t)) return;
  if (App.Progress || App.AddProgress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  // The dialog matches names without regard to case, so "*.wav" finds "KICK.WAV" too.
  const std::string path =
      Dialogs().OpenFile("Wave sound", "Wave File (*.wav)", Folders.SampleDialogFolder());
  if (path.empty()) return;
  Folders.RememberSampleFolder(path);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    Dialogs().ShowMessage(kFileNotExists);
    return;
  }
  if (const std::optional<std::string> error = CheckWavFile(path)) {
    Dialogs().ShowMessage(*error);  // the track keeps what it had
    return;
  }
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    Song.Beat(t).WavFile = path;
    Song.Beat(t).DrumIndex = -1;
  }
  auto* drum = Ctl<QComboBox>(TrackName("CBoxDrum", t).toLatin1());
  SelectQuietly(drum, -1);
  drum->setEnabled(false);
  ShowWaveName(t);
  // A wave set while the song plays is heard from the song's start, with the audio file's.
  if (App.Transport.PlayAKar && Playing())
    Transport().SpBtnStopClick();
  else
    Transport().RestartSongFromTop();
}

void TFormMain::ShowWaveName(int t) {
  if (!IsBeatTrack(t)) return;
  if (auto* panel = Ctl<QLabel>(TrackName("PanelWave", t).toLatin1()))
    panel->setText(QString::fromStdString(std::filesystem::path(Song.Beat(t).WavFile).filename().string()));
}

void TFormMain::SpBtnCloseWaveClick(int t) {
  if (!IsBeatTrack(t) || Song.Beat(t).WavFile.empty()) return;
  TEditScope scope(*Bracket);
  {
    // The track sounds its default drum again, and the key follows the list.
    std::lock_guard lock(SongLock());
    Song.Beat(t).WavFile.clear();
    Song.Beat(t).DrumIndex = DefaultDrumIndex(t);
  }
  auto* drum = Ctl<QComboBox>(TrackName("CBoxDrum", t).toLatin1());
  SelectQuietly(drum, DefaultDrumIndex(t));
  drum->setEnabled(true);
  ShowWaveName(t);
}

}  // namespace qv
