#pragma once
// The main window with a recording MIDI output, scripted dialogs and a counted KillTask.
#include <QCoreApplication>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/ui/form_main.h"
#include "recording_midi_out.h"
#include "scripted_dialogs.h"
#include "window_services.h"
#include "temp_dir.h"

namespace qvtest {

struct MidiFixture {
  TempDir dir;
  ScriptedDialogs dialogs;
  RecordingMidiOut out;
  int kills = 0;
  std::unique_ptr<qv::TFormMain> form;

  MidiFixture() {
    qv::TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    s.MidiOut = [this](int) -> qv::IMWMIDIOut* { return &out; };
    form = std::make_unique<qv::TFormMain>(std::move(s));
    form->show();
    form->TimerMess->stop();  // no start-up stages: their settings dialog is modal
    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());  // focus exists only in the active window
    out.clear();
  }

  QToolButton* Button(const QString& name) const { return form->findChild<QToolButton*>(name); }
  QSlider* Slider(const char* name) const { return form->Ctl<QSlider>(name); }
};

}  // namespace qvtest
