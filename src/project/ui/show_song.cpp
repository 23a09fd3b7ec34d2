// Showing the song on the window's controls after a load, an undo or an import.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "window/ui/widgets.h"
#include "grid/ui/cell_grid_view.h"
#include "lyrics/ui/lyrics_part.h"
#include "project/load_steps.h"

namespace qv {
namespace {

// Controls are found by name and skipped when missing, so a renamed control costs only its
// refresh. No handler runs: the song already holds every value.
template <class W>
W* Find(const TFormMain& f, const QString& name) {
  return f.findChild<W*>(name);
}
void SetIndex(const TFormMain& f, const QString& name, int index) {
  if (auto* box = Find<QComboBox>(f, name); box && index >= 0 && index < box->count()) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  }
}
void SetSpin(const TFormMain& f, const QString& name, int value) {
  if (auto* spin = Find<QSpinBox>(f, name)) {
    const QSignalBlocker block(spin);
    spin->setValue(value);
  }
}
void SetSlider(const TFormMain& f, const QString& name, int value) {
  if (auto* slider = Find<QSlider>(f, name)) {
    const QSignalBlocker block(slider);
    slider->setValue(value);
  }
}
void SetDown(const TFormMain& f, const QString& name, bool down) {
  if (auto* button = Find<QAbstractButton>(f, name)) {
    const QSignalBlocker block(button);
    button->setChecked(down);
  }
}
void SetText(const TFormMain& f, const QString& name, const QString& text) {
  if (auto* button = Find<QAbstractButton>(f, name)) button->setText(text);
  if (auto* label = Find<QLabel>(f, name)) label->setText(text);
}
QString N(const char* name, int n) { return QString::fromLatin1(name) + QString::number(n); }

void ShowNoteTrack(const TFormMain& f, const TNoteTrack& n, int t) {
  SetDown(f, N("SpBtnKeyBrd", t), n.ManualEntry);
  SetIndex(f, N("CBoxRoot", t), n.RootIndex);
  SetIndex(f, N("CBoxKey", t), n.KeyIndex);
  SetIndex(f, N("CBoxUpDown", t), n.UpDown);
  SetSpin(f, QString("Spin%1Ch").arg(t), n.Channel);
  SetDown(f, N("SpBtnMode", t), n.Chords);
  SetSpin(f, N("SpinInterval", t), n.PickedInterval);
  SetSpin(f, N("SpinSeq", t), n.Sequence);
  SetSpin(f, N("SpinDens", t), n.Density);
  SetSpin(f, N("SpinWidth", t), n.ScaleWidth);
  SetSpin(f, N("SpinCast", t), n.CastNumber);
  SetIndex(f, N("CBoxCast", t), n.CastMode);
  SetDown(f, N("SpBtnSeven", t), n.Seven);
}

void ShowBeatTrack(const TFormMain& f, const TBeatTrack& b, int t) {
  if (auto* drum = Find<QComboBox>(f, N("CBoxDrum", t))) {
    // A WAV track (-1) shows no drum.
    if (b.DrumIndex >= -1 && b.DrumIndex < drum->count()) SelectQuietly(drum, b.DrumIndex);
    drum->setEnabled(b.WavFile.empty());
  }
  SetSpin(f, N("SpinSeq", t), b.Sequence);
  SetSpin(f, N("SpinDens", t), b.Density);
}

}  // namespace

void TFormMain::ShowSong() {
  const TProject& s = Song;
  // The order of a load; every step only shows what the song holds.
  for (const TLoadStep& step : LoadSteps(ELoadMode::Undo)) {
    const int t = step.Track;
    switch (step.Kind) {
      case ELoadStep::ASync:
        SetSlider(*this, "TrackBarASync", s.Track0.ASyncPos);
        break;
      case ELoadStep::Tempo:
        SetSpin(*this, "UpDBPM1", s.BPMWhole);
        SetSpin(*this, "UpDBPM2", s.BPMTenths);
        break;
      case ELoadStep::Velocity:
        SetDown(*this, "SpBtnVelocity", s.Keyboard.Velocity);
        break;
      case ELoadStep::ChSelect:
        SetDown(*this, "SpBtnChSelect", s.Keyboard.ChSelect);
        break;
      case ELoadStep::LyricsFont:
        SetIndex(*this, "ComboBoxATxt", s.LyricsFontIndex);
        Lyrics().ApplyFont();
        break;
      case ELoadStep::TrackVolume:
        SetSlider(*this, N("TrackBarVol", t),
                  t == 0           ? s.Track0.VolumePos
                  : IsNoteTrack(t) ? s.Note(t).VolumePos
                                   : s.Beat(t).VolumePos);
        break;
      case ELoadStep::RecVolume:
        SetSlider(*this, "TrackBarRecVol", s.RecVolPos);
        break;
      case ELoadStep::EqBand:
        SetSlider(*this, N("TrackBar", t), s.EqPos[t - 1]);
        break;
      case ELoadStep::RepeatCount:
        SetText(*this, "SpBtnRpt",
                s.RepeatCount ? QString("     %1x").arg(s.RepeatCount) : QString("   Repeat"));
        break;
      case ELoadStep::StopDelay:
        SetText(*this, "SpBtnDly", QString("     %1s").arg(s.StopDelay));
        break;
      case ELoadStep::DrumBalance:
        SetSlider(*this, "TrackBarDrumBal", s.DrumBalPos);
        break;
      case ELoadStep::Solo:
      case ELoadStep::Mute: {
        const bool solo = step.Kind == ELoadStep::Solo;
        const bool down = t == 0           ? (solo ? s.Track0.Solo : s.Track0.Mute)
                          : IsNoteTrack(t) ? (solo ? s.Note(t).Solo : s.Note(t).Mute)
                                           : (solo ? s.Beat(t).Solo : s.Beat(t).Mute);
        SetDown(*this, N(solo ? "SpBtnSolo" : "SpBtnMute", t), down);
        break;
      }
      case ELoadStep::NoteTrack:
        ShowNoteTrack(*this, s.Note(t), t);
        break;
      case ELoadStep::BeatTrack:
        ShowBeatTrack(*this, s.Beat(t), t);
        break;
      case ELoadStep::Slots:
        for (int k = 1; k <= kSlots; ++k)
          SetText(*this, N("SText", k), QString::fromStdString(s.Arrangement.Slots[k - 1].Caption));
        break;
      default:
        break;
    }
  }
  // The keyboard panel shows the loaded keyboard settings.
  SetSlider(*this, "TrackBarMVol", s.Keyboard.MVolPos);
  SetSlider(*this, "TrackBarMPan", s.Keyboard.MPanPos);
  SetSlider(*this, "TrackBarMMod", s.Keyboard.MModPos);
  // What the controls imply: the tempo and play length in force, the track labels and hints.
  Transport().ApplyTempo();
  for (int t = 1; t <= kNoteTracks; ++t) Tracks().ShowTrackInstrument(t);
  for (int t = 1; t <= kTracks; ++t) Tracks().ShowVolumeHint(t);
  for (int t = 5; t <= kTracks; ++t) Tracks().ShowWaveName(t);
  Tracks().ShowSoloMute();  // the solo and mute buttons' pictures follow their loaded state
  if (CellGrid) CellGrid->UpdateAll();
}

}  // namespace qv
