// Drum sound, density, Randomize and wave file of the beat tracks.
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <filesystem>
#include <mutex>

#include "audio/audio_messages.h"
#include "edit/edit_bracket.h"
#include "edit/io/wav_check.h"
#include "edit/ui/track_rows_part.h"
#include "generate/randomize.h"
#include "grid/ui/cell_grid_view.h"
#include "platform/dialogs.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

void TTrackRowsPart::RandomizeBeats(int t) {
  if (!IsBeatTrack(t)) return;
  {
    std::lock_guard lock(SongLock());
    TBeatTrack& b = context_.Song().Beat(t);
    b.Sequence = seq_[t]->value();
    b.Density = dens_[t]->value();
    RandomizeBeatTrack(context_.Song(), t, rng_);
  }
  cells_->UpdateAll();
}

void TTrackRowsPart::CBoxDrum5Change(int t) {
  TEditScope scope(context_.Bracket());
  if (!IsBeatTrack(t)) return;
  std::lock_guard lock(SongLock());
  context_.Song().Beat(t).DrumIndex = Beat(t).Drum->currentIndex();
}

void TTrackRowsPart::SpinDens5Change(int t) {
  TEditScope scope(context_.Bracket());
  RandomizeBeats(t);
}

void TTrackRowsPart::SpBtnRandom5Click(int t) {
  TEditScope scope(context_.Bracket());
  RandomizeBeats(t);
}

void TTrackRowsPart::SpBtnOpenWaveClick(int t) {
  if (!IsBeatTrack(t)) return;
  TAppState& app = context_.App();
  IDialogs& dialogs = context_.Dialogs();
  if (app.Progress || app.AddProgress) {
    dialogs.ShowMessage(kBusyMessage);
    return;
  }
  // The dialog matches names without regard to case, so "*.wav" finds "KICK.WAV" too.
  const std::string path = dialogs.OpenFile("Wave sound", "Wave File (*.wav)", host_.SampleDialogFolder());
  if (path.empty()) return;
  host_.RememberSampleFolder(path);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    dialogs.ShowMessage(kFileNotExists);
    return;
  }
  if (const TWavProblem problem = CheckWavFile(path)) {
    dialogs.ShowMessage(WavProblemMessage(problem));  // the track keeps what it had
    return;
  }
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    context_.Song().Beat(t).WavFile = path;
    context_.Song().Beat(t).DrumIndex = -1;
  }
  SelectQuietly(Beat(t).Drum, -1);
  Beat(t).Drum->setEnabled(false);
  ShowWaveName(t);
  // A wave set while the song plays is heard from the song's start, with the audio file's.
  if (app.Transport.PlayAKar && context_.Playing())
    host_.Stop();
  else
    host_.RestartSongFromTop();
}

void TTrackRowsPart::ShowWaveName(int t) {
  if (!IsBeatTrack(t)) return;
  Beat(t).Wave->setText(
      QString::fromStdString(std::filesystem::path(context_.Song().Beat(t).WavFile).filename().string()));
}

void TTrackRowsPart::SpBtnCloseWaveClick(int t) {
  if (!IsBeatTrack(t) || context_.Song().Beat(t).WavFile.empty()) return;
  TEditScope scope(context_.Bracket());
  {
    // The track sounds its default drum again, and the key follows the list.
    std::lock_guard lock(SongLock());
    context_.Song().Beat(t).WavFile.clear();
    context_.Song().Beat(t).DrumIndex = DefaultDrumIndex(t);
  }
  SelectQuietly(Beat(t).Drum, DefaultDrumIndex(t));
  Beat(t).Drum->setEnabled(true);
  ShowWaveName(t);
}

}  // namespace qv
