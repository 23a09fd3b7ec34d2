#pragma once
// The main window of the effect window's tests: the build's effect helper, scripted dialogs,
// MIDI recorded, the message timer stopped. The test's target defines QV_FXHOST.
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "../sequencer/seq_fakes.h"
#include "app/ui/form_main.h"
#include "effects/ui/form_vst_eff.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

namespace qvtest {

struct TEffectWindowFixture {
  TempDir dir;
  ScriptedDialogs dialogs;
  TRecorder midi;
  int kills = 0;
  std::unique_ptr<qv::TFormMain> form;

  TEffectWindowFixture() {
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    qv::TFormServices s = WindowServices(dialogs, dir, kills);
    s.MidiOut = [this](int) { return &midi; };
    form = std::make_unique<qv::TFormMain>(std::move(s));
    form->show();
    form->TimerMess->stop();
  }
  ~TEffectWindowFixture() {
    if (form) form->Transport().HaltSequencer();
  }
  qv::TFormVstEff* Eff() { return form->FormVstEff; }
  bool Led() { return form->Ctl<QLabel>("LedVst")->property("Value").toBool(); }
  void Click(const char* name) { QTest::mouseClick(form->Ctl<QToolButton>(name), Qt::LeftButton); }
};

}  // namespace qvtest
