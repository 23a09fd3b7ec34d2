// The grid area: song-wide and beat-wide button rows and the twelve track rows.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "app/ui/widgets.h"
#include "app/window_layout.h"
#include "grid/ui/cell_grid_view.h"

namespace qv {
namespace {

QStringList RootNames() {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  QStringList roots;
  for (int i = 0; i <= 96; ++i) roots << QString("%1%2").arg(kNames[i % 12]).arg(i / 12);
  return roots;
}

QStringList DrumNames() {
  QStringList drums;
  for (int note = 35; note <= 81; ++note) drums << QString::number(note);
  return drums;
}

QFrame* Border(QWidget* parent, int n) {
  QFrame* b = Panel(parent, QString("PanelBorder%1").arg(n), kBorderHeight);
  b->setStyleSheet("background:black");
  b->hide();
  return b;
}

}  // namespace

void TFormMain::BuildGridArea(QVBoxLayout* column) {
  auto* scroll = Named<QScrollArea>(this, "ScrollBoxSeq");
  scroll->setFixedHeight(kScrollBoxSeqHeight);
  scroll->setWidgetResizable(true);
  scroll->verticalScrollBar()->setSingleStep(16);
  scroll->viewport()->installEventFilter(this);
  auto* content = new QWidget(scroll);
  content->setObjectName("GridContent");
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* rows = new QVBoxLayout();
  rows->setSpacing(0);
  row->addLayout(rows);
  // The cells of all twelve tracks are painted by one widget placed here.
  QFrame* cells = Panel(content, "PanelCells");
  cells->setFrameShape(QFrame::NoFrame);
  auto* cellsLayout = new QVBoxLayout(cells);
  cellsLayout->setContentsMargins(0, 0, 0, 0);
  CellGrid = new TCellGridView(Song, PositionRow, cells);
  cellsLayout->addWidget(CellGrid, 0, Qt::AlignTop | Qt::AlignLeft);
  cellsLayout->addStretch(1);
  connect(CellGrid, &TCellGridView::CellClicked, this, &TFormMain::a1Click);
  connect(CellGrid, &TCellGridView::CellDoubleClicked, this, &TFormMain::a1DblClick);
  row->addWidget(cells, 1);

  int border = 0;
  rows->addWidget(Border(content, border++));
  QFrame* song = Panel(content, "PanelSong", kSongPanelHeight);
  auto* sl = new QHBoxLayout(song);
  for (auto [name, hint] : {std::pair{"SpBtnCreateMelody", "CreateMelody"}, {"SpBtnCreateChord", "CreateChord"},
                            {"SpBtnCreateBass", "CreateBass"}, {"SpBtnUndo2", "Undo"}, {"SpBtnRedo2", "Redo"}})
    sl->addWidget(SpeedButton(song, name, hint, hint));
  QToolButton* audioShow = SpeedButton(song, "SpBtnAudioShow", "Audio", "Show/HideAudioPanel");
  QToolButton* adv = SpeedButton(song, "SpBtnAdv", "Adv", "AdvancedSettings");
  connect(audioShow, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
  connect(adv, &QToolButton::clicked, this, &TFormMain::SpBtnAdvClick);
  sl->addWidget(audioShow);
  sl->addWidget(adv);
  QFrame* bass = Panel(song, "PanelBassMode");
  auto* bml = new QHBoxLayout(bass);
  bml->addWidget(SpeedButton(bass, "SpBtnBassMode1", "MelodyBass", "MelodyBass", true));
  bml->addWidget(SpeedButton(bass, "SpBtnBassMode2", "FreeBass", "FreeBass", true));
  bass->hide();
  sl->addWidget(bass);
  QLabel* showNotesLabel = Label(song, "LblSong9", "ShowNotes");
  showNotesLabel->hide();
  sl->addWidget(showNotesLabel);
  QFrame* showNotes = Panel(song, "PanelShowNotes");
  auto* snl = new QHBoxLayout(showNotes);
  for (int t = 1; t <= kNoteTracks; ++t)
    snl->addWidget(SpeedButton(showNotes, QString("SpBtnShow%1").arg(t), QString("Track %1").arg(t), QString("Track %1").arg(t), true, t));
  showNotes->hide();
  sl->addWidget(showNotes);
  sl->addStretch(1);
  song->hide();
  rows->addWidget(song);
  rows->addWidget(Border(content, border++));

  for (int t = 1; t <= kTracks; ++t) {
    if (t == 5) {
      QFrame* beats = Panel(content, "PanelBeats", kSongPanelHeight);
      auto* bl = new QHBoxLayout(beats);
      QToolButton* audioShow2 = SpeedButton(beats, "SpBtnAudioShow2", "Audio", "Show/HideAudioPanel");
      connect(audioShow2, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
      bl->addWidget(audioShow2);
      for (const char* name : {"CBoxBasicBeats", "CBoxDrumBeat", "CBoxDrumBeat2", "CBoxDrumBeat3"})
        bl->addWidget(ComboBox(beats, name, {"BeatPresets"}, 0));
      bl->addStretch(1);
      beats->hide();
      rows->addWidget(beats);
      rows->addWidget(Border(content, border++));
    }
    QFrame* track = Panel(content, QString("PanelTr%1").arg(t), kTrackPanelHeight);
    SetTag(track, t);
    if (IsNoteTrack(t)) BuildNoteTrackRow(track, t); else BuildBeatTrackRow(track, t);
    track->hide();
    track->installEventFilter(this);  // the cells follow the row when it moves
    rows->addWidget(track);
    rows->addWidget(Border(content, border++));
  }
  rows->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll);
}

void TFormMain::BuildNoteTrackRow(QWidget* row, int t) {
  const TNoteTrack& n = Song.Note(t);
  auto* g = new QGridLayout(row);
  g->setContentsMargins(2, 1, 2, 1);
  g->setHorizontalSpacing(3);
  g->setVerticalSpacing(0);
  auto label = [&](const QString& name, const QString& text, int col, bool advanced = false) {
    QLabel* l = Label(row, name, text);
    if (advanced) l->hide();
    g->addWidget(l, 0, col);
  };
  const QString s = QString::number(t);
  label("LblTr" + s + "_1", "Root", 0);
  g->addWidget(ComboBox(row, "CBoxRoot" + s, RootNames(), n.RootIndex, "Root-note", t), 1, 0);
  label("LblTr" + s + "_2", "Key", 1);
  g->addWidget(ComboBox(row, "CBoxKey" + s, {"Major", "Minor"}, n.KeyIndex, "Key", t), 1, 1);
  label("LblTr" + s + "_3", "Sequence", 2);
  g->addWidget(SpinEdit(row, "SpinSeq" + s, 1, 5, n.Sequence, "Sequence", t), 1, 2);
  label("LblTr" + s + "_4", "Density", 3);
  g->addWidget(SpinEdit(row, "SpinDens" + s, -20, -1, n.Density, "Density", t), 1, 3);
  label("LblTr" + s + "_5", "Scale width", 4);
  g->addWidget(SpinEdit(row, "SpinWidth" + s, 1, 17, n.ScaleWidth, "ScaleWidth", t), 1, 4);
  label("LblTr" + s + "_11", "Up/Down", 5, true);
  QComboBox* upDown = ComboBox(row, "CBoxUpDown" + s, {"Up", "Down"}, n.UpDown, "Up/Down", t);
  upDown->hide();
  g->addWidget(upDown, 1, 5);
  label("LblTr" + s + "_15", "Delay(ms)", 6, true);
  QSpinBox* interval = SpinEdit(row, "SpinInterval" + s, 5, 1000, n.PickedInterval, "PickedInterval", t);
  interval->setSingleStep(5);
  interval->hide();
  g->addWidget(interval, 1, 6);
  label("LblTr" + s + "_8", "Add notes", 7, true);
  QToolButton* keyBrd = SpeedButton(row, "SpBtnKeyBrd" + s, "Keys", "Add notes manually", true, t);
  keyBrd->hide();
  g->addWidget(keyBrd, 1, 7);
  QFrame* cast = Panel(row, "PanelCastBtns" + s);
  auto* cl = new QHBoxLayout(cast);
  cl->setContentsMargins(0, 0, 0, 0);
  cl->addWidget(Label(cast, "LblTr" + s + "_19", "Cast nr"));
  cl->addWidget(SpinEdit(cast, "SpinCast" + s, -16, 16, n.CastNumber, "CastNumber", t));
  cl->addWidget(Label(cast, "LblTr" + s + "_20", "Cast mode"));
  cl->addWidget(ComboBox(cast, "CBoxCast" + s, {"No cast", "Half cast", "Whole cast"}, n.CastMode, "CastMode", t));
  cast->hide();
  g->addWidget(cast, 0, 8, 2, 1);
  // Creation leaves tracks 1, 2 and 4 in the chord state; the first show toggles every track once.
  QToolButton* mode = SpeedButton(row, "SpBtnMode" + s, "Chord", "PlayMode", false, t);
  mode->setProperty("Chords", t != 3);
  g->addWidget(mode, 2, 0);
  g->addWidget(SpeedButton(row, "SpBtnSeven" + s, "7", "7Chord", true, t), 2, 1);
  g->addWidget(SpeedButton(row, "SpBtnCreate" + s, "Create", "Create", false, t), 2, 2);
  g->addWidget(SpeedButton(row, "SpBtnReset" + s, "Clear", "ClearTrack", false, t), 2, 3);
  g->addWidget(SpeedButton(row, "SpBtnDiv" + s, "Div", "DivideTrack", false, t), 2, 4);
  g->addWidget(SpeedButton(row, "SpBtnSolo" + s, "S", "Solo", true, t), 2, 5);
  g->addWidget(SpeedButton(row, "SpBtnMute" + s, "M", "Mute", true, t), 2, 6);
  QSpinBox* channel = SpinEdit(row, QString("Spin%1Ch").arg(t), 1, 16, n.Channel, "MIDI channel", t);
  channel->hide();
  g->addWidget(channel, 2, 7);
  g->addWidget(Label(row, "PanelInstr" + s, ""), 2, 8);
  g->addWidget(TrackBar(row, "TrackBarVol" + s, Qt::Vertical, -126, 0, n.VolumePos, "100%", t), 0, 9, 3, 1);
}

void TFormMain::BuildBeatTrackRow(QWidget* row, int t) {
  const TBeatTrack& b = Song.Beat(t);
  auto* g = new QGridLayout(row);
  g->setContentsMargins(2, 1, 2, 1);
  const QString s = QString::number(t);
  g->addWidget(Label(row, "LblTr" + s + "_1", "DrumSound"), 0, 0);
  g->addWidget(ComboBox(row, "CBoxDrum" + s, DrumNames(), b.DrumIndex, "DrumSound", t), 1, 0);
  g->addWidget(Label(row, "LblTr" + s + "_2", "Sequence"), 0, 1);
  g->addWidget(SpinEdit(row, "SpinSeq" + s, 1, 5, b.Sequence, "Sequence", t), 1, 1);
  g->addWidget(Label(row, "LblTr" + s + "_3", "Density"), 0, 2);
  g->addWidget(SpinEdit(row, "SpinDens" + s, -20, -1, b.Density, "Density", t), 1, 2);
  QFrame* wave = Panel(row, "PanelWave" + s);
  auto* wl = new QHBoxLayout(wave);
  wl->setContentsMargins(0, 0, 0, 0);
  wl->addWidget(SpeedButton(wave, "SpBtnOpen" + s, "Wave", "Wave sound", false, t));
  wl->addWidget(SpeedButton(wave, "SpBtnClose" + s, "x", "CloseWave", false, t));
  g->addWidget(wave, 1, 3);
  g->addWidget(SpeedButton(row, "SpBtnRandom" + s, "Randomize", "Randomize", false, t), 2, 0);
  g->addWidget(SpeedButton(row, "SpBtnReset" + s, "Clear", "ClearTrack", false, t), 2, 1);
  g->addWidget(SpeedButton(row, "SpBtnDiv" + s, "Div", "DivideTrack", false, t), 2, 2);
  g->addWidget(SpeedButton(row, "SpBtnSolo" + s, "S", "Solo", true, t), 2, 3);
  g->addWidget(SpeedButton(row, "SpBtnMute" + s, "M", "Mute", true, t), 2, 4);
  g->addWidget(TrackBar(row, "TrackBarVol" + s, Qt::Vertical, -126, 0, b.VolumePos, "100%", t), 0, 5, 3, 1);
}

void TFormMain::PlaceCellRows() {
  // Each track's cells stand beside the track's controls.
  std::array<int, kTracks> tops{};
  int bottom = 0;
  for (int t = 1; t <= kTracks; ++t) {
    const QWidget* panel = findChild<QWidget*>(QString("PanelTr%1").arg(t));
    tops[t - 1] = panel->y() + (kTrackPanelHeight - TCellGridView::kTitleH - TCellGridView::kCellH) / 2;
    bottom = panel->y() + panel->height();
  }
  CellGrid->SetRowTops(tops, bottom);
}

}  // namespace qv
