// The song-level Create buttons, box drag-and-drop and the connections of the controls that
// other panels build.
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "edit/box_clipboard.h"
#include "edit/edit_bracket.h"
#include "edit/song_roots.h"
#include "edit/ui/track_ui.h"
#include "generate/track_builders.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// Root and key lists of a derived track follow the model, set from code without handlers.
void ShowRootAndKey(TFormMain& f, int t) {
  SelectQuietly(f.findChild<QComboBox*>(TrackName("CBoxRoot", t)), f.Song.Note(t).RootIndex);
  SelectQuietly(f.findChild<QComboBox*>(TrackName("CBoxKey", t)), f.Song.Note(t).KeyIndex);
}

void Press(TFormMain& f, const QString& name) { f.findChild<QToolButton*>(name)->click(); }

bool Down(const TFormMain& f, const char* name) {
  const auto* b = f.findChild<QToolButton*>(name);
  return b && b->isChecked();
}

}  // namespace

void TFormMain::ConnectTrackControls() {
  auto button = [this](const char* name, auto handler) {
    QToolButton* b = Ctl<QToolButton>(name);
    HookPreEdit(*this, b);
    connect(b, &QToolButton::clicked, this,
            [this, handler] { RunGuarded(*this, [&] { (this->*handler)(); }); });
  };
  button("SpBtnCreateMelody", &TFormMain::SpBtnCreateMelodyClick);
  button("SpBtnCreateChord", &TFormMain::SpBtnCreateChordClick);
  button("SpBtnCreateBass", &TFormMain::SpBtnCreateBassClick);
  // Track 0, the opened audio file, has its Solo, Mute and volume in the audio panel.
  for (auto [name, handler] :
       {std::pair{"SpBtnSolo0", &TFormMain::SpBtnSolo0Click}, {"SpBtnMute0", &TFormMain::SpBtnMute0Click}}) {
    QToolButton* b = Ctl<QToolButton>(name);
    HookPreEdit(*this, b);
    connect(b, &QToolButton::clicked, this,
            [this, handler] { RunGuarded(*this, [&] { (this->*handler)(0); }); });
  }
  connect(Ctl<QSlider>("TrackBarVol0"), &QSlider::valueChanged, this,
          [this] { RunGuarded(*this, [&] { TrackBarVol0Change(0); }); });
  connect(CellGrid, &TCellGridView::BoxDragStarted, this, &TFormMain::GBoxTr1_1DragStart);
  connect(CellGrid, &TCellGridView::BoxDragOver, this, &TFormMain::GBoxTr1_1DragOver);
  connect(CellGrid, &TCellGridView::BoxDropped, this,
          [this](int track, int box) { RunGuarded(*this, [&] { GBoxTr1_1DragDrop(track, box); }); });
}

void TFormMain::SpBtnCreateMelodyClick() {
  TEditScope scope(*Bracket);
  Press(*this, "SpBtnCreate1");
  {
    std::lock_guard lock(SongLock());
    TNoteTrack& second = Song.Note(2);
    second.RootIndex = SecondVoiceRoot(Song.Note(1).RootIndex, Ctl<QComboBox>("CBoxRoot2")->currentIndex());
    second.KeyIndex = Song.Note(1).KeyIndex;
  }
  ShowRootAndKey(*this, 2);
  Press(*this, "SpBtnReset3");
  Press(*this, "SpBtnReset4");
  Press(*this, "SpBtnCreate2");
  Press(*this, "SpBtnDiv2");
  Ctl<QSlider>("TrackBarVol2")->setValue(-80);  // runs its handler when it moves
  Stp1_4();
}

void TFormMain::SpBtnCreateChordClick() {
  TEditScope scope(*Bracket);
  if (!Song.Note(kChordTrack).Chords) Press(*this, "SpBtnMode3");
  StpTr(kChordTrack);
  {
    std::lock_guard lock(SongLock());
    Song.Note(kChordTrack).RootIndex = Ctl<QComboBox>("CBoxRoot3")->currentIndex();
    Song.Note(kChordTrack).ScaleWidth = Ctl<QSpinBox>("SpinWidth3")->value();
    CreateChordTrack(Song, Down(*this, "SpBtnChordMode1"), Rng);
  }
  ShowRootAndKey(*this, kChordTrack);
  CellGrid->UpdateAll();
  Ctl<QSlider>("TrackBarVol3")->setValue(Song.Note(kChordTrack).VolumePos);
  Stp1_4();
}

void TFormMain::SpBtnCreateBassClick() {
  TEditScope scope(*Bracket);
  StpTr(kBassTrack);
  {
    std::lock_guard lock(SongLock());
    Song.Note(kBassTrack).ScaleWidth = Ctl<QSpinBox>("SpinWidth4")->value();
    CreateBassTrack(Song, Down(*this, "SpBtnBassMode1"), Rng);
  }
  ShowRootAndKey(*this, kBassTrack);
  CellGrid->UpdateAll();
  Stp1_4();
}

void TFormMain::GBoxTr1_1DragStart(int track, int box) {
  std::lock_guard lock(SongLock());
  CopyParams(BoxClipboard, Song, BoxNumber(track, box));
}

void TFormMain::GBoxTr1_1DragOver() { SaveUndoText(); }

void TFormMain::GBoxTr1_1DragDrop(int track, int box) {
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    PasteBox(BoxClipboard, Song, track, box);
  }
  CellGrid->UpdateAll();
}

}  // namespace qv
