#pragma once
// What the main window's own layout and menus make, kept as typed pointers: the view switches,
// the desktop group and the Properties apply reach these controls here, not by their names.
#include <array>
#include <vector>

#include "project/ui/project_part.h"
#include "sequencer/ui/transport_part.h"
#include "song/song_types.h"

class QAction;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

namespace qv {

struct TFormControls {
  QScrollArea* FormScroll = nullptr;    // the whole column
  QScrollArea* ScrollBoxSeq = nullptr;  // the grid area
  QFrame* PanelMidi = nullptr;
  QFrame* PanelMainP = nullptr;
  QFrame* PanelControls = nullptr;
  std::vector<QWidget*>
      GridRows;  // the grid area's rows top to bottom: borders, PanelSong, PanelBeats, PanelTr1..12
  QFrame* PanelShowNotes = nullptr;
  QLabel* LblSong9 = nullptr;
  std::array<QToolButton*, 2> SpBtnAudioShow{};       // SpBtnAudioShow, SpBtnAudioShow2
  std::array<QToolButton*, kNoteTracks> SpBtnShow{};  // the followed track, SpBtnShow1..4
  QToolButton* SpBtnAdv = nullptr;
  QToolButton* SpBtnHelp = nullptr;
  QToolButton* SpBtnProp = nullptr;
  QToolButton* SpBtnExit = nullptr;
  TProjectControls Project;  // the project bar, its menu items and the beat lists
  TTransportMenu TransportMenu;
  QAction* MenuOpenWFile1 = nullptr;  // track 0's file
  QAction* MenuCloseAFile = nullptr;
  QAction* MenuViewProp = nullptr;
  QAction* MenuHelp = nullptr;
  QAction* MenuSupport = nullptr;
};

}  // namespace qv
