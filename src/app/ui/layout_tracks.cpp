// The grid area: song-wide and beat-wide button rows, the twelve track rows and their cells
// (the track rows part builds the rows, the cells and the Create buttons).
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/window_layout.h"
#include "edit/ui/track_rows_part.h"
#include "grid/ui/cell_grid_view.h"
#include "project/beat_presets.h"

namespace qv {
namespace {

// Both Audio buttons, above the note rows and above the beat rows, do the same.
const char* const kAudioPanelSwitchName = "Show or hide the audio panel";

// The number only makes the object name unique. The strip starts hidden, like the song and beat
// panels.
QFrame* Border(QWidget* parent, int n) {
  QFrame* b = Panel(parent, QString("PanelBorder%1").arg(n), kBorderHeight);
  b->setStyleSheet("background:black");
  b->hide();
  return b;
}

}  // namespace

// The area is a row of two parts: the stacked track rows on the left and the single cell widget on
// the right. From top to bottom the left side holds the song panel, tracks 1 to 4, the beat panel
// and the remaining tracks, with a border strip before the first and after each of them.
void TFormMain::BuildGridArea(QVBoxLayout* column) {
  TFormControls& c = controls_;
  auto* scroll = c.ScrollBoxSeq = Named<QScrollArea>(this, "ScrollBoxSeq");
  scroll->setFixedHeight(kScrollBoxSeqHeight);
  scroll->setWidgetResizable(true);
  scroll->verticalScrollBar()->setSingleStep(16);
  // Wheel and paint events of a scroll area go to its viewport, so the filter has to sit there for
  // the form to see them.
  scroll->viewport()->installEventFilter(this);
  auto* content = new QWidget(scroll);
  content->setObjectName("GridContent");
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* rowsLayout = new QVBoxLayout();
  rowsLayout->setSpacing(0);
  row->addLayout(rowsLayout);
  // Each row is kept: a resize shows them all.
  auto addRow = [&](QWidget* w) {
    rowsLayout->addWidget(w);
    c.GridRows.push_back(w);
  };
  // The cells of all twelve tracks are painted by one widget placed here.
  QFrame* cells = Panel(content, "PanelCells");
  cells->setFrameShape(QFrame::NoFrame);
  auto* cellsLayout = new QVBoxLayout(cells);
  cellsLayout->setContentsMargins(0, 0, 0, 0);
  // The cells are not part of GridRows. They stand beside the whole stack, so the widget is pinned
  // to the top left and the stretch below it takes the spare height.
  CellGrid = Tracks().BuildCells(cells, PositionRow);
  cellsLayout->addWidget(CellGrid, 0, Qt::AlignTop | Qt::AlignLeft);
  cellsLayout->addStretch(1);
  row->addWidget(cells, 1);

  // The counter numbers the strips from the top. Strips 0 and 1 enclose the song panel, tracks 1
  // to 4 are followed by 2 to 5, the beat panel by 6, and tracks 5 to 12 by 7 to 14.
  int border = 0;
  addRow(Border(content, border++));
  QFrame* song = Panel(content, "PanelSong", kSongPanelHeight);
  auto* sl = new QHBoxLayout(song);
  Tracks().BuildCreateButtons(song, sl);
  sl->addWidget(c.Project.Undo[1] = SpeedButton(song, "SpBtnUndo2", "Undo", "Undo"));
  sl->addWidget(c.Project.Redo[1] = SpeedButton(song, "SpBtnRedo2", "Redo", "Redo"));
  QToolButton* audioShow = SpeedButton(song, "SpBtnAudioShow", "Audio", "Show/HideAudioPanel");
  c.SpBtnAudioShow[0] = audioShow;
  QToolButton* adv = c.SpBtnAdv = SpeedButton(song, "SpBtnAdv", "Adv", "AdvancedSettings");
  SetAccessible(audioShow, kAudioPanelSwitchName);
  SetAccessible(adv, "Advanced settings");
  connect(audioShow, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
  connect(adv, &QToolButton::clicked, this, &TFormMain::SpBtnAdvClick);
  sl->addWidget(audioShow);
  sl->addWidget(adv);
  Tracks().BuildCreateModes(song, sl);
  QLabel* showNotesLabel = c.LblSong9 = Label(song, "LblSong9", "ShowNotes");
  showNotesLabel->hide();
  sl->addWidget(showNotesLabel);
  QFrame* showNotes = c.PanelShowNotes = Panel(song, "PanelShowNotes");
  auto* snl = new QHBoxLayout(showNotes);
  // Tracks count from 1 in names and captions but from 0 in the array, so the button of track 1 is
  // kept in slot 0.
  for (int t = 1; t <= kNoteTracks; ++t)
    snl->addWidget(c.SpBtnShow[static_cast<std::size_t>(t - 1)] =
                       SpeedButton(showNotes, QString("SpBtnShow%1").arg(t), QString("Track %1").arg(t),
                                   QString("ShowNotesTrack%1").arg(t), true, t));
  for (int t = 1; t <= kNoteTracks; ++t)
    SetAccessible(c.SpBtnShow[static_cast<std::size_t>(t - 1)], TrackControlName(t, "show notes"));
  showNotes->hide();
  sl->addWidget(showNotes);
  sl->addStretch(1);
  song->hide();
  addRow(song);
  addRow(Border(content, border++));

  for (int t = 1; t <= kTracks; ++t) {
    // The beat panel goes in just before track 5, so its row and border must be added ahead of
    // that track's own to keep the order.
    if (t == 5) {
      QFrame* beats = Panel(content, "PanelBeats", kSongPanelHeight);
      auto* bl = new QHBoxLayout(beats);
      QToolButton* audioShow2 = SpeedButton(beats, "SpBtnAudioShow2", "Audio", "Show/HideAudioPanel");
      c.SpBtnAudioShow[1] = audioShow2;
      SetAccessible(audioShow2, kAudioPanelSwitchName);
      connect(audioShow2, &QToolButton::clicked, this, &TFormMain::SpBtnAudioShowClick);
      bl->addWidget(audioShow2);
      for (int i = 0; i < kBeatListCount; ++i) {
        const TBeatList& list = BeatLists()[static_cast<std::size_t>(i)];
        // The list at position i belongs to entry i of BeatLists(), which supplies its name and
        // label. It starts with one fixed entry, selected.
        bl->addWidget(c.Project.BeatLists[static_cast<std::size_t>(i)] =
                          ComboBox(beats, list.Name, {"BeatPresets"}, 0));
        SetAccessible(c.Project.BeatLists[static_cast<std::size_t>(i)], list.Label,
                      "Loads the chosen beat preset");
      }
      bl->addWidget(Track0().BuildDrumBalance(beats));
      bl->addStretch(1);
      beats->hide();
      addRow(beats);
      addRow(Border(content, border++));
    }
    addRow(Tracks().BuildRow(content, t));
    addRow(Border(content, border++));
  }
  rowsLayout->addStretch(1);
  // The content is handed over once its layout is in place, as QScrollArea expects; from then on
  // the scroll area owns it.
  scroll->setWidget(content);
  column->addWidget(scroll);
}

}  // namespace qv
