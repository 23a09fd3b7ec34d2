// The grid area: song-wide and beat-wide button rows, the twelve track rows and their cells
// (the track rows part builds the rows, the cells and the Create buttons).
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "window/window_layout.h"
#include "edit/ui/track_rows_part.h"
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
  CellGrid = Tracks().BuildCells(cells, PositionRow);
  cellsLayout->addWidget(CellGrid, 0, Qt::AlignTop | Qt::AlignLeft);
  cellsLayout->addStretch(1);
  row->addWidget(cells, 1);

  int border = 0;
  rows->addWidget(Border(content, border++));
  QFrame* song = Panel(content, "PanelSong", kSongPanelHeight);
  auto* sl = new QHBoxLayout(song);
  Tracks().BuildCreateButtons(song, sl);
  for (auto [name, hint] : {std::pair{"SpBtnUndo2", "Undo"}, {"SpBtnRedo2", "Redo"}})
    sl->addWidget(SpeedButton(song, name, hint, hint));
  QToolButton* audioShow = SpeedButton(song, "SpBtnAudioShow", "Audio", "Show/HideAudioPanel");
  QToolButton* adv = SpeedButton(song, "SpBtnAdv", "Adv", "AdvancedSettings");
  connect(audioShow, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
  connect(adv, &QToolButton::clicked, this, &TFormMain::SpBtnAdvClick);
  sl->addWidget(audioShow);
  sl->addWidget(adv);
  Tracks().BuildCreateModes(song, sl);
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
    rows->addWidget(Tracks().BuildRow(content, t));
    rows->addWidget(Border(content, border++));
  }
  rows->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll);
}

}  // namespace qv
