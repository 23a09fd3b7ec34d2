// Showing the song on the window's controls after a load, an undo or an import.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include "project/ui/project_part.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "song/song_types.h"
#include "project/load_steps.h"

namespace qv {
namespace {

// The other parts' controls are found by name and skipped when missing, so a renamed control
// costs only its refresh. No handler runs: the song already holds every value.
template <class W>
W* Find(const QWidget& f, const QString& name) {
  // The search covers all descendants and matches class as well as name: a control of another
  // class under the same name counts as missing and gives null.
  return f.findChild<W*>(name);
}
// An index outside the list leaves the old selection standing. With 5 entries, 0 to 4 are
// accepted, while -1 and 5 change nothing.
void SetIndex(const QWidget& f, const QString& name, int index) {
  if (auto* box = Find<QComboBox>(f, name); box && index >= 0 && index < box->count()) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  }
}
// A control's value set with its signals blocked.
template <class W, class V>
void SetQuietly(const QWidget& f, const QString& name, void (W::*set)(V), V value) {
  // The blocker lasts to the end of this block, so the control's signals work again as soon as the
  // value is in.
  if (auto* w = Find<W>(f, name)) {
    const QSignalBlocker block(w);
    (w->*set)(value);
  }
}
// A spin box limits a value to its own range, so the number shown can differ from the song's. The
// song keeps its value, since no handler writes the shown one back.
void SetSpin(const QWidget& f, const QString& name, int value) {
  SetQuietly<QSpinBox, int>(f, name, &QSpinBox::setValue, value);
}
// setValue belongs to QAbstractSlider, the base class. Naming QSlider explicitly keeps the lookup
// to sliders; left to deduction, W would become the base class and match its other subclasses too.
void SetSlider(const QWidget& f, const QString& name, int value) {
  SetQuietly<QSlider, int>(f, name, &QSlider::setValue, value);
}
void SetDown(const QWidget& f, const QString& name, bool down) {
  SetQuietly<QAbstractButton, bool>(f, name, &QAbstractButton::setChecked, down);
}
// A caption may sit on a button or on a label, so both are tried. Neither class signals a text
// change, which is why nothing is blocked here.
void SetText(const QWidget& f, const QString& name, const QString& text) {
  if (auto* button = Find<QAbstractButton>(f, name)) button->setText(text);
  if (auto* label = Find<QLabel>(f, name)) label->setText(text);
}
QString N(const char* name, int n) { return QString::fromLatin1(name) + QString::number(n); }

void ShowNoteTrack(const QWidget& f, const TNoteTrack& n, int t) {
  SetDown(f, N("SpBtnKeyBrd", t), n.ManualEntry);
  SetIndex(f, N("CBoxRoot", t), n.RootIndex);
  SetIndex(f, N("CBoxKey", t), n.KeyIndex);
  SetIndex(f, N("CBoxUpDown", t), n.UpDown);
  // The track number stands inside this name, as in "Spin3Ch" for track 3, so N, which appends the
  // number, cannot build it.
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

void ShowBeatTrack(const QWidget& f, const TBeatTrack& b, int t) {
  if (auto* drum = Find<QComboBox>(f, N("CBoxDrum", t))) {
    // A WAV track (-1) shows no drum.
    if (b.DrumIndex >= -1 && b.DrumIndex < drum->count()) SelectQuietly(drum, b.DrumIndex);
    // Set outside the range test, so the list is enabled or disabled to match WavFile even when
    // the drum index was not accepted.
    drum->setEnabled(b.WavFile.empty());
  }
  SetSpin(f, N("SpinSeq", t), b.Sequence);
  SetSpin(f, N("SpinDens", t), b.Density);
}

}  // namespace

// Walks the same step list as an undo load, so the controls are refreshed in load order. It
// changes nothing in the song and must run after the new song is in place, as ImportTr does.
void TProjectPart::ShowSong() {
  const TProject& s = Song();
  const QWidget& w = context_.Window();
  // The order of a load; every step only shows what the song holds.
  for (const TLoadStep& step : LoadSteps(ELoadMode::Undo)) {
    const int t = step.Track;
    switch (step.Kind) {
      case ELoadStep::ASync:
        SetSlider(w, "TrackBarASync", s.Track0.ASyncPos);
        break;
      case ELoadStep::Tempo:
        SetSpin(w, "UpDBPM1", s.BPMWhole);
        SetSpin(w, "UpDBPM2", s.BPMTenths);
        break;
      case ELoadStep::Velocity:
        SetDown(w, "SpBtnVelocity", s.Keyboard.Velocity);
        break;
      case ELoadStep::ChSelect:
        SetDown(w, "SpBtnChSelect", s.Keyboard.ChSelect);
        break;
      case ELoadStep::LyricsFont:
        SetIndex(w, "ComboBoxATxt", s.LyricsFontIndex);
        // The index was set with signals blocked, so the list's own handler did not run and the
        // font has to be applied here.
        host_.ApplyLyricsFont();
        break;
      case ELoadStep::TrackVolume:
        // Track 0 is tested first because it has its own record. Of the other numbers, those that
        // are not note tracks are read as beat tracks.
        SetSlider(w, N("TrackBarVol", t),
                  t == 0           ? s.Track0.VolumePos
                  : IsNoteTrack(t) ? s.Note(t).VolumePos
                                   : s.Beat(t).VolumePos);
        break;
      case ELoadStep::RecVolume:
        SetSlider(w, "TrackBarRecVol", s.RecVolPos);
        break;
      case ELoadStep::EqBand:
        // Here the step's Track is a band number counted from 1, while EqPos counts from 0:
        // "TrackBar1" shows EqPos[0].
        SetSlider(w, N("TrackBar", t), s.EqPos[t - 1]);
        break;
      case ELoadStep::RepeatCount:
        // A count of 0 shows the plain caption "Repeat"; a count of 3 shows "3x".
        SetText(w, "SpBtnRpt",
                s.RepeatCount ? QString("     %1x").arg(s.RepeatCount) : QString("   Repeat"));
        break;
      case ELoadStep::StopDelay:
        SetText(w, "SpBtnDly", QString("     %1s").arg(s.StopDelay));
        break;
      case ELoadStep::DrumBalance:
        SetSlider(w, "TrackBarDrumBal", s.DrumBalPos);
        break;
      case ELoadStep::Solo:
      case ELoadStep::Mute: {
        // Both kinds share one branch: this flag picks the field to read and the button name, so
        // Mute on track 2 sets "SpBtnMute2".
        const bool solo = step.Kind == ELoadStep::Solo;
        const bool down = t == 0           ? (solo ? s.Track0.Solo : s.Track0.Mute)
                          : IsNoteTrack(t) ? (solo ? s.Note(t).Solo : s.Note(t).Mute)
                                           : (solo ? s.Beat(t).Solo : s.Beat(t).Mute);
        SetDown(w, N(solo ? "SpBtnSolo" : "SpBtnMute", t), down);
        break;
      }
      case ELoadStep::NoteTrack:
        ShowNoteTrack(w, s.Note(t), t);
        break;
      case ELoadStep::BeatTrack:
        ShowBeatTrack(w, s.Beat(t), t);
        break;
      case ELoadStep::Slots:
        // The captions count from 1 and the array from 0, so "SText1" shows Slots[0].
        for (int k = 1; k <= kSlots; ++k)
          SetText(w, N("SText", k), QString::fromStdString(s.Arrangement.Slots[k - 1].Caption));
        break;
      default:
        // Steps that have no control to refresh here are passed over.
        break;
    }
  }
  // The keyboard panel shows the loaded keyboard settings.
  SetSlider(w, "TrackBarMVol", s.Keyboard.MVolPos);
  SetSlider(w, "TrackBarMPan", s.Keyboard.MPanPos);
  SetSlider(w, "TrackBarMMod", s.Keyboard.MModPos);
  // What the controls imply: the tempo and play length in force, the track labels and hints.
  host_.ShowSongOnParts();
}

}  // namespace qv
