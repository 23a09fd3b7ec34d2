#pragma once
// The real main window for the benchmarks: no dialog may stop a run, and the first start's
// properties question is answered so that the start-up stages run on.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/form_main.h"
#include "platform/dialogs.h"

namespace qvbench {

// Messages are counted, questions answered No.
class TQuietDialogs final : public qv::IDialogs {
 public:
  int shown = 0;
  void ShowMessage(const std::string&) override { ++shown; }
  qv::TDlgAnswer Confirm(const std::string&, qv::TDlgButtons) override {
    ++shown;
    return qv::TDlgAnswer::No;
  }
  std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
};

// Services for a window whose MIDI output is `out`, its properties kept in `props`.
inline qv::TFormServices QuietServices(TQuietDialogs& dialogs, const std::filesystem::path& props,
                                       qv::IMWMIDIOut* out) {
  qv::TFormServices s;
  s.Dialogs = &dialogs;
  s.Args = {"quintavel"};
  s.AudioOutputs = [] { return std::vector<std::string>{"Null Output"}; };
  s.MidiOut = [out](int) { return out; };
  s.KillTask = [] {};
  s.PropertiesFile = props;
  return s;
}

// A shown main window over these services, past its start-up stages.
inline std::unique_ptr<qv::TFormMain> StartedWindow(qv::TFormServices services) {
  auto form = std::make_unique<qv::TFormMain>(std::move(services));
  form->show();
  for (int i = 0; i < 8 && form->App.Undo.WritingUndoProj; ++i) {
    QTimer::singleShot(30, [] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    form->TimerMessTimer();
  }
  return form;
}

}  // namespace qvbench
