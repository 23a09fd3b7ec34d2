// The grid area: song-wide and beat-wide button rows and the twelve track rows (their
// controls are built in src/edit/ui/track_rows.cpp).
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "app/window_layout.h"
#include "grid/ui/cell_grid_view.h"

namespace qv {
namespace {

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
                            {"SpBtnCreateBass", "CreateBassLine"}, {"SpBtnUndo2", "Undo"}, {"SpBtnRedo2", "Redo"}})
    sl->addWidget(SpeedButton(song, name, hint, hint));
  QToolButton* audioShow = SpeedButton(song, "SpBtnAudioShow", "Audio", "Show/HideAudioPanel");
  QToolButton* adv = SpeedButton(song, "SpBtnAdv", "Adv", "AdvancedSettings");
  connect(audioShow, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
  connect(adv, &QToolButton::clicked, this, &TFormMain::SpBtnAdvClick);
  sl->addWidget(audioShow);
  sl->addWidget(adv);
  QFrame* bass = Panel(song, "PanelBassMode");
  auto* bml = new QHBoxLayout(bass);
  // Two exclusive pairs; "FreeBass" and "FreeChord" are down at start. The chord pair stays hidden.
  auto modePair = [&](QFrame* panel, QHBoxLayout* l, const char* name1, const char* caption1, const char* name2,
                      const char* caption2) {
    auto* group = new QButtonGroup(panel);
    for (auto [name, caption] : {std::pair{name1, caption1}, {name2, caption2}}) {
      QToolButton* b = SpeedButton(panel, name, caption, caption, true);
      group->addButton(b);
      l->addWidget(b);
      b->setChecked(name == name2);
    }
    panel->hide();
    sl->addWidget(panel);
  };
  modePair(bass, bml, "SpBtnBassMode1", "MelodyBass", "SpBtnBassMode2", "FreeBass");
  QFrame* chordMode = Panel(song, "PanelChordMode");
  modePair(chordMode, new QHBoxLayout(chordMode), "SpBtnChordMode1", "MelodyChord", "SpBtnChordMode2", "FreeChord");
  QLabel* showNotesLabel = Label(song, "LblSong9", "ShowNotes");
  showNotesLabel->hide();
  sl->addWidget(showNotesLabel);
  QFrame* showNotes = Panel(song, "PanelShowNotes");
  auto* snl = new QHBoxLayout(showNotes);
  for (int t = 1; t <= kNoteTracks; ++t)
    snl->addWidget(SpeedButton(showNotes, QString("SpBtnShow%1").arg(t), QString("Track %1").arg(t), QString("ShowNotesTrack%1").arg(t), true, t));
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
      bl->addWidget(Track0().BuildDrumBalance(beats));
      bl->addStretch(1);
      beats->hide();
      rows->addWidget(beats);
      rows->addWidget(Border(content, border++));
    }
    QFrame* track = Panel(content, QString("PanelTr%1").arg(t), kTrackPanelHeight);
    trackPanels_[t - 1] = track;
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

void TFormMain::PlaceCellRows() {
  // Each track's cells stand beside the track's controls.
  std::array<int, kTracks> tops{};
  int bottom = 0;
  for (int t = 1; t <= kTracks; ++t) {
    const QWidget* panel = trackPanels_[t - 1];
    tops[t - 1] = panel->y() + (kTrackPanelHeight - TCellGridView::kTitleH - TCellGridView::kCellH) / 2;
    bottom = panel->y() + panel->height();
  }
  CellGrid->SetRowTops(tops, bottom);
}

}  // namespace qv
