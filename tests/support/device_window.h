#pragma once
// A main window over real MIDI outputs: each device opened once and kept while the window lives,
// a properties file of defaults (no first-run dialog), scripted dialogs. ApplyChoice drives the
// Properties dialog: one list chosen, OK, and the staged apply waited for.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <map>
#include <memory>

#include "project/prop_file.h"
#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "app/ui/secondary_windows.h"
#include "midi/io/midi_devices.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

namespace qvtest {

struct DeviceWindow {
  TempDir dir;
  ScriptedDialogs dialogs;
  int kills = 0;
  std::map<int, std::shared_ptr<qv::IMWMIDIOut>> opened;
  std::unique_ptr<qv::TFormMain> form;

  explicit DeviceWindow(qv::TMidiOutputs& midi, const std::function<void(qv::TFormServices&)>& adjust = {}) {
    qv::SavePropFile(dir / "Quintavel4Properties", qv::DefaultPropLines());
    qv::TFormServices s = WindowServices(dialogs, dir, kills);
    s.MidiOutputs = [&midi] { return midi.Names(); };
    s.MidiOut = [this, &midi](int n) -> qv::IMWMIDIOut* {
      auto& out = opened[n];
      if (!out) out = midi.MidiOut(n);
      return out.get();
    };
    if (adjust) adjust(s);
    form = std::make_unique<qv::TFormMain>(std::move(s));
  }
};

// True once the apply has ended.
inline bool ApplyChoice(qv::TFormMain& form, const char* list, int index) {
  form.FormProp->open();
  auto* box = form.FormProp->findChild<QComboBox*>(list);
  box->setCurrentIndex(index);
  emit box->activated(index);
  QTest::mouseClick(form.FormProp->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
  return QTest::qWaitFor([&] { return !form.PropApply().TimerProp->isActive() && !form.Effect().TimerCloseVst->isActive(); },
                         20000);
}

}  // namespace qvtest
