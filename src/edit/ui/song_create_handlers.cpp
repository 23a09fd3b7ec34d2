// The song-level Create buttons and the choice of how the bass and chord tracks are made.
#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>
#include <tuple>

#include "edit/edit_bracket.h"
#include "edit/song_roots.h"
#include "edit/ui/track_rows_part.h"
#include "generate/track_builders.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"
#include "window/ui/guarded.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

void TTrackRowsPart::BuildCreateButtons(QWidget* parent, QBoxLayout* into) {
  for (auto [name, hint, handler] :
       {std::tuple{"SpBtnCreateMelody", "CreateMelody", &TTrackRowsPart::SpBtnCreateMelodyClick},
        {"SpBtnCreateChord", "CreateChord", &TTrackRowsPart::SpBtnCreateChordClick},
        {"SpBtnCreateBass", "CreateBassLine", &TTrackRowsPart::SpBtnCreateBassClick}}) {
    QToolButton* b = SpeedButton(parent, name, hint, hint);
    HookPreEdit(b);
    // The member pointer is copied into the lambda, because the loop's variable is gone by the
    // time of a click.
    connect(b, &QToolButton::clicked, this, [this, handler] { Guarded(context_.Dialogs(), [&] { (this->*handler)(); }); });
    into->addWidget(b);
  }
}

void TTrackRowsPart::BuildCreateModes(QWidget* parent, QBoxLayout* into) {
  // Two exclusive pairs; "FreeBass" and "FreeChord" are down at start. The chord pair stays hidden.
  auto modePair = [&](const char* panelName, const char* name1, const char* caption1, const char* name2,
                      const char* caption2) {
    QFrame* panel = Panel(parent, panelName);
    auto* l = new QHBoxLayout(panel);
    auto* group = new QButtonGroup(panel);
    QToolButton* first = nullptr;
    for (auto [name, caption] : {std::pair{name1, caption1}, {name2, caption2}}) {
      QToolButton* b = SpeedButton(panel, name, caption, caption, true);
      group->addButton(b);
      l->addWidget(b);
      // This compares pointers, not text. It works because name is a copy of name1 or name2, so
      // the second button of the pair starts down.
      b->setChecked(name == name2);
      if (!first) first = b;
    }
    panel->hide();
    into->addWidget(panel);
    // One button is enough to know the pair's state: the group is exclusive, so an unchecked first
    // button means the second mode.
    return first;
  };
  bassMode1_ = modePair("PanelBassMode", "SpBtnBassMode1", "MelodyBass", "SpBtnBassMode2", "FreeBass");
  chordMode1_ = modePair("PanelChordMode", "SpBtnChordMode1", "MelodyChord", "SpBtnChordMode2", "FreeChord");
}

// Root and key lists of a derived track follow the model, set from code without handlers.
void TTrackRowsPart::ShowRootAndKey(int t) {
  SelectQuietly(Note(t).Root, context_.Song().Note(t).RootIndex);
  SelectQuietly(Note(t).Key, context_.Song().Note(t).KeyIndex);
}

void TTrackRowsPart::SpBtnCreateMelodyClick() {
  TEditScope scope(context_.Bracket());
  TProject& song = context_.Song();
  // The melody's Create click comes before the second voice reads the root and key of Note(1).
  create_[1]->click();
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& second = song.Note(2);
    // With a melody root of 48, a second root of 48 or 36 is kept, while 40 becomes 48.
    second.RootIndex = SecondVoiceRoot(song.Note(1).RootIndex, Note(2).Root->currentIndex());
    second.KeyIndex = song.Note(1).KeyIndex;
  }
  // Has to precede the Create click of track 2: SpBtnCreate1Click reads root and key back from the
  // lists, and old entries there would overwrite the values just derived.
  ShowRootAndKey(2);
  reset_[3]->click();
  reset_[4]->click();
  create_[2]->click();
  div_[2]->click();
  // Position -80 stands for volume 80, as volumes are negated positions.
  vol_[2]->setValue(-80);  // runs its handler when it moves
  Stp1_4();
}

void TTrackRowsPart::SpBtnCreateChordClick() {
  TEditScope scope(context_.Bracket());
  TProject& song = context_.Song();
  // The Mode button toggles, so it is clicked just when the track is in single mode; a click in
  // chord mode would turn chords off. The click runs outside the lock, which SpBtnMode1Click takes
  // itself.
  if (!song.Note(kChordTrack).Chords) Note(kChordTrack).Mode->click();
  StpTr(kChordTrack);
  {
    std::lock_guard lock(SongLock());
    song.Note(kChordTrack).RootIndex = Note(kChordTrack).Root->currentIndex();
    song.Note(kChordTrack).ScaleWidth = Note(kChordTrack).Width->value();
    // Root and width are in the model before the builder runs. The flag is true when the first
    // button of the hidden pair is down.
    CreateChordTrack(song, chordMode1_->isChecked(), rng_);
  }
  ShowRootAndKey(kChordTrack);
  cells_->UpdateAll();
  // Read after the builder has run, so the slider ends at the position the model holds.
  vol_[kChordTrack]->setValue(song.Note(kChordTrack).VolumePos);
  Stp1_4();
}

void TTrackRowsPart::SpBtnCreateBassClick() {
  TEditScope scope(context_.Bracket());
  TProject& song = context_.Song();
  StpTr(kBassTrack);
  {
    std::lock_guard lock(SongLock());
    // Unlike the chord track, no root is read from the list here; root and key are shown from the
    // model afterwards.
    song.Note(kBassTrack).ScaleWidth = Note(kBassTrack).Width->value();
    CreateBassTrack(song, bassMode1_->isChecked(), rng_);
  }
  ShowRootAndKey(kBassTrack);
  cells_->UpdateAll();
  Stp1_4();
}

}  // namespace qv
