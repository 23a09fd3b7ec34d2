/*
 * Opens a real TFormMain on substitute services and gives tests short ways to press its controls,
 * read its song and drive its change timer. Presses go to the actual buttons, found by object
 * name, so they pass through the window's own handlers. What the window then does shows in the
 * song, in the recorded MIDI messages and in the scripted dialogs. Time stands still unless a test
 * calls Tick, which runs the timer's handler directly.
 */
#pragma once
// The main window opened for track-control tests: scripted dialogs, a recording MIDI output,
// a properties file in a temp dir, a seeded generator and the change timer under test control.
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "grid/ui/cell_grid_view.h"
#include "midi/midi_out.h"
#include "scripted_dialogs.h"
#include "window_services.h"
#include "temp_dir.h"

namespace trackui {

// Records every message as text: "off 3" is all notes off on channel 3.
class RecordingMidiOut : public qv::IMWMIDIOut {
 public:
  std::vector<std::string> sent;
  void SendNoteOn(int ch, int note, int vel) override { add("on", ch, note, vel); }
  void SendNoteOff(int ch, int note, int vel) override { add("noteoff", ch, note, vel); }
  void SendProgramChange(int ch, int p) override { add("program", ch, p); }
  void SendChannelVolumeChange(int ch, int v) override { add("volume", ch, v); }
  void SendPanChange(int ch, int v) override { add("pan", ch, v); }
  void SendModulationWheelChangeHR(int ch, int v) override { add("mod", ch, v); }
  void SendPitchWheelChange(int ch, int v) override { add("pitch", ch, v); }
  void ResetAllControllers(int ch) override { add("reset", ch); }
  void SwitchAllNotesOff(int ch) override { add("off", ch); }

 private:
  template <class... A>
  void add(const char* what, A... a) {
    // Joins the word and its numbers with spaces, in the order given: add("on", 1, 60, 100)
    // records "on 1 60 100".
    std::string s = what;
    ((s += " " + std::to_string(a)), ...);
    sent.push_back(s);
  }
};

// The form is declared last and so destroyed first, while the dialogs, folder and MIDI recorder
// that its services use still exist.
struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  RecordingMidiOut midi;
  int kills = 0;
  std::unique_ptr<qv::TFormMain> form;

  Fixture() {
    qv::TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    // Whatever device number is asked for, the window gets the fixture's own recorder. The lambda
    // holds this, so a Fixture has to stay where it was built.
    s.MidiOut = [this](int) -> qv::IMWMIDIOut* { return &midi; };
    form = std::make_unique<qv::TFormMain>(std::move(s));
    form->show();
    // A fixed seed makes the random buttons give the same cells on every run.
    form->Rng = qv::TMtRandom(20261215);
    form->TimerMess->stop();  // no start-up stages with their dialogs
    // Ticks are driven by the tests.
    form->Bracket->TimerChanging()->stop();
    // An edit may start the timer again; with a day between ticks it cannot fire by itself during
    // a test.
    form->Bracket->TimerChanging()->setInterval(24 * 3600 * 1000);
    // Drops what the window sent while opening, so tests see only their own messages.
    midi.sent.clear();
  }

  template <class W>
  W* Ctl(const QString& name) const {
    // A wrong name gives null, which callers use unchecked; the warning names the control before
    // the crash.
    W* w = form->findChild<W*>(name);
    if (!w) qWarning("no control %s", qPrintable(name));
    return w;
  }
  QToolButton* Button(const QString& name) const { return Ctl<QToolButton>(name); }
  qv::TProject& Song() const { return form->Song; }

  // A user's pick in a drop-down list.
  void Pick(const QString& name, int index) const {
    auto* box = Ctl<QComboBox>(name);
    box->setCurrentIndex(index);
    // Qt emits activated only for a user's choice and not for setCurrentIndex, so it is sent by
    // hand.
    emit box->activated(index);
  }
  // A user's press: mouse down (the pre-edit hook) and click.
  void Press(const QString& name) const { QTest::mouseClick(Button(name), Qt::LeftButton); }

  int NoteCells(int track) const {
    int n = 0;
    for (int b = 1; b <= qv::kBoxes; ++b)
      for (int s = 1; s <= qv::kSteps; ++s) n += Song().Grid.at(b, track, s).Color == qv::clNote;
    return n;
  }
  int BeatCells(int track) const {
    int n = 0;
    for (int b = 1; b <= qv::kBoxes; ++b)
      for (int s = 1; s <= qv::kSteps; ++s) n += Song().Grid.at(b, track, s).Color == qv::clBeat;
    return n;
  }
  // Compares the cells alone, by colour, caption and hint; keys, volume and sound of the track are
  // not looked at.
  bool SameTrack(const qv::TProject& other, int track) const {
    for (int b = 1; b <= qv::kBoxes; ++b)
      for (int s = 1; s <= qv::kSteps; ++s) {
        const qv::TCell& a = Song().Grid.at(b, track, s);
        const qv::TCell& c = other.Grid.at(b, track, s);
        if (a.Color != c.Color || a.Caption != c.Caption || a.Hint != c.Hint) return false;
      }
    return true;
  }
  // Compares two boxes of one track in the current song, leaving the hints out.
  bool SameBoxes(int track, int a, int b) const {
    for (int s = 1; s <= qv::kSteps; ++s) {
      const qv::TCell& x = Song().Grid.at(a, track, s);
      const qv::TCell& y = Song().Grid.at(b, track, s);
      if (x.Color != y.Color || x.Caption != y.Caption) return false;
    }
    return true;
  }
  void Tick() const { form->Bracket->TimerChangingTimer(); }
  int Ticks() const { return form->Bracket->State().Tag; }
};

}  // namespace trackui
