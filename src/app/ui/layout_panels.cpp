// The panels below the grid area: audio, transport, hidden settings. The MIDI panel is in src/midi/ui.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "effects/ui/effect_part.h"
#include "window/ui/accessible.h"
#include "window/ui/message_label.h"
#include "window/ui/widgets.h"
#include "window/window_layout.h"
#include "lyrics/ui/lyrics_part.h"
#include "record/record_rules.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "sequencer/solo_mute.h"
#include "song/note_names.h"

namespace qv {

// The stretch factors share spare width 2 : 1 : 1 between the text, audio and equaliser panels, so
// the text gets half of it. The effect panel is added with no factor and keeps to the width it
// needs.
void TFormMain::BuildPanelMainP(QVBoxLayout* column) {
  QFrame* mainP = controls_.PanelMainP = Panel(this, "PanelMainP", kPanelMainPHeight);
  auto* row = new QHBoxLayout(mainP);
  QFrame* text = Lyrics().BuildPanelText(mainP);
  row->addWidget(text, 2);

  row->addWidget(Track0().BuildAudioPanel(mainP), 1);
  row->addWidget(Track0().BuildEqPanel(mainP), 1);

  QFrame* vst = Panel(mainP, "PanelVSTEff");  // not the effect window's PanelVstEff
  // The effect's buttons beside the record level, whose slider takes the panel's height.
  auto* vl = new QGridLayout(vst);
  vl->addWidget(Effect().BuildButtons(vst), 0, 0, 4, 1);
  vl->addWidget(Record().BuildLevel(vst), 0, 1, 4, 1);
  // The buttons and the level fill grid rows 0 to 3 side by side, so the two gauges go into rows 4
  // and 5 and span both columns.
  vl->addWidget(Record().GaugeRecVol(0), 4, 0, 1, 2);
  vl->addWidget(Record().GaugeRecVol(1), 5, 0, 1, 2);
  row->addWidget(vst);
  column->addWidget(mainP);
}

void TFormMain::BuildPanelControls(QVBoxLayout* column) {
  // Two rows in the designed order, so a laptop screen holds them: the project buttons, the
  // transport and the tempo; then the arrangement strip and the message panel.
  QFrame* controls = Panel(this, "PanelControls", kPanelControlsRows * kPanelControlsHeight);
  controls_.PanelControls = controls;
  auto* rows = new QVBoxLayout(controls);
  rows->setContentsMargins(2, 2, 2, 2);
  rows->setSpacing(2);
  auto* row = new QHBoxLayout;
  rows->addLayout(row);
  QFrame* proj = Panel(controls, "PanelProj");
  auto* pl = new QHBoxLayout(proj);
  TFormControls& c = controls_;
  struct TProjectButton {
    const char *name, *caption, *hint, *spoken;  // spoken: what a screen reader says
    // This is the address of the pointer member in controls_ that will hold the button. The loop
    // writes through it, so one table row both describes a button and says where it is kept; the
    // members outlast this local table.
    QToolButton** keep;
  };
  const TProjectButton bar[] = {
      {"SpBtnOpenProj", "Open", "OpenProject", "Open project", &c.Project.Open},
      {"SpBtnSaveProj", "Save", "SaveProject", "Save project", &c.Project.Save},
      {"SpBtnResetSet", "Reset", "ResetSettings", "Reset settings", &c.Project.Reset},
      {"SpBtnCloseProj", "Close", "CloseProject", "Close project", &c.Project.Close},
      {"SpBtnDeleteProj", "Delete", "DeleteProject", "Delete project", &c.Project.Delete},
      {"SpBtnHelp", "Help", "OpenHelpFile", "Help", &c.SpBtnHelp},
      {"SpBtnUndo", "Undo", "Undo", "Undo", &c.Project.Undo[0]},
      {"SpBtnRedo", "Redo", "Redo", "Redo", &c.Project.Redo[0]},
      {"SpBtnProp", "Properties", "ViewAudioProperties", "Properties", &c.SpBtnProp},
      {"SpBtnExit", "Exit", "Exit", "Exit", &c.SpBtnExit}};
  // Creation order is the order on screen, so moving a table row moves its button. Undo and Redo
  // fill slot 0 of their arrays; slot 1 belongs to the second pair in the grid's song panel.
  for (const TProjectButton& b : bar) {
    pl->addWidget(*b.keep = SpeedButton(proj, b.name, b.caption, b.hint));
    SetAccessible(*b.keep, b.spoken);
  }
  // Of the buttons in the table, Exit alone is connected here. The others are only stored in
  // controls_.
  connect(c.SpBtnExit, &QToolButton::clicked, this, &TFormMain::SpBtnExitClick);
  row->addWidget(proj);

  auto* second = new QHBoxLayout;
  rows->addLayout(second);
  row->addWidget(Transport().BuildPanelPlay(controls));  // transport and tempo above,
  row->addWidget(Transport().BuildPanelBPM(controls));
  second->addWidget(Transport().BuildPanelSeqPos(controls));  // the arrangement strip below
  // The stretch takes the spare width, so the panels of the first row stay packed to the left. In
  // the second row the message panel takes it instead, through its factor of 1.
  row->addStretch(1);
  QLabel* mess = statusLine_ = MessageLabel(controls, "PanelMess");
  mess->setToolTip("Recorded file/Messages");
  second->addWidget(mess, 1);
  Record().BuildProgress(controls);  // a take's close; it has no place in the rows' layout
  column->addWidget(controls);
}

// These controls are out of sight but in use: the Properties dialog copies its lists and
// selections from them when it opens. Removing one, or reordering a list that is copied by index
// alone, changes what the dialog shows.
void TFormMain::BuildPanelTest(QVBoxLayout* column) {
  QFrame* test = Panel(this, "PanelTest", 192);
  auto* grid = new QGridLayout(test);
  // BuildSettings comes before the getters, which then hand the grid the controls to place. The
  // same order holds for the record settings below.
  MidiDevices().BuildSettings(test);
  grid->addWidget(MidiDevices().CheckBoxMIn(), 0, 0, 3, 1);
  grid->addWidget(MidiDevices().CBoxMOut(), 0, 1);
  grid->addWidget(MidiDevices().CBoxGroup(), 1, 1);
  grid->addWidget(MidiDevices().CBoxMInstr(), 2, 1);
  Record().BuildSettings(test);
  grid->addWidget(Record().CBoxSRate(), 0, 2);
  grid->addWidget(Record().CBoxBits(), 1, 2);
  grid->addWidget(Record().CBoxBuffer(), 2, 2);
  grid->addWidget(AudioDevices().BuildPlayList(test), 0, 3);
  grid->addWidget(Record().CBoxRec(), 1, 3);
  QToolButton* t1 = SpeedButton(test, "SpBtnTest", "Test", "Test");
  QToolButton* t2 = SpeedButton(test, "SpBtnTest2", "Test2", "Test2");
  connect(t1, &QToolButton::clicked, this, &TFormMain::SpBtnTestClick);
  connect(t2, &QToolButton::clicked, this, &TFormMain::SpBtnTest2Click);
  grid->addWidget(t1, 2, 3);
  grid->addWidget(t2, 2, 4);
  // A hidden widget takes no space in a layout, so the panel can sit in the window's column
  // without leaving a gap.
  test->hide();
  column->addWidget(test);
}

}  // namespace qv
