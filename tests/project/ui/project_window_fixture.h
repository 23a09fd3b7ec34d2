#pragma once
// A main window started as the program starts it, with scripted dialogs.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/form_main.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

namespace qvtest {

struct ProjectWindow {
  TempDir dir;
  ScriptedDialogs dialogs;
  int kills = 0;
  std::unique_ptr<qv::TFormMain> form;

  // answers: to the start's questions (the demo's), No when empty.
  explicit ProjectWindow(std::vector<std::string> args = {"quintavel"},
                         std::deque<qv::TDlgAnswer> answers = {}) {
    dialogs.answers = std::move(answers);
    qv::TFormServices s = WindowServices(dialogs, dir, kills);
    s.Args = std::move(args);
    // The build folder holds the beat presets and the demo, as the program folder does.
    s.Executable = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() /
                   "quintavel";
    form = std::make_unique<qv::TFormMain>(std::move(s));
    form->show();
    // The first start asks for the properties; the dialog is closed and the stages run on.
    for (int i = 0; i < 8 && form->App.Undo.WritingUndoProj; ++i) {
      QTimer::singleShot(30, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      });
      form->TimerMessTimer();
    }
    dialogs.shown.clear();
  }
  bool Shown(const std::string& text) const {
    for (const auto& s : dialogs.shown)
      if (s == text) return true;
    return false;
  }
};

}  // namespace qvtest
