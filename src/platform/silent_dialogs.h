#pragma once
// Dialogs for when nobody is there to answer (a session's end, a session manager's command):
// messages go to the error stream and are kept, every question is answered No (Ok where that is
// the only button) and every file dialog is cancelled.
#include <cstdio>
#include <string>

#include "platform/dialogs.h"

namespace qv {

class TSilentDialogs : public IDialogs {
 public:
  std::string LastMessage;  // the last message shown, empty when none was
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "quintavel: %s\n", text.c_str());
    LastMessage = text;
  }
  TDlgAnswer Confirm(const std::string&, TDlgButtons buttons) override {
    return buttons == TDlgButtons::Ok ? TDlgAnswer::Ok : TDlgAnswer::No;
  }
  std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
};

}  // namespace qv
