#pragma once
// Dialogs that answer from a script and record what was asked.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace qvtest {

class ScriptedDialogs : public qv::IDialogs {
public:
  std::vector<std::string> shown;      // every message and question, in order
  std::deque<qv::TDlgAnswer> answers;  // answers to Confirm, in order; No when empty
  std::deque<std::string> files;       // answers to OpenFile / SaveFile; "" (cancel) when empty
  std::deque<int> filters;             // filters chosen in SaveFileFiltered; the offered one when empty
  std::vector<std::string> offeredFilters, startFolders;  // of every file dialog, in order

  std::function<void()> onMessage;     // runs as each message is shown, while the window waits

  void ShowMessage(const std::string& text) override { if (onMessage) onMessage(); shown.push_back(text); if (std::getenv("QV_SHOW_DIALOGS")) std::fprintf(stderr, "DIALOG: %s\n", text.c_str()); }
  // The notice that stands, as the program's dialogs keep one at a time; empty when none does.
  std::string notice;
  void ShowNotice(const std::string& text) override {
    ShowMessage(text);
    notice = text;
  }
  void CloseNotice() override { notice.clear(); }
  qv::TDlgAnswer Confirm(const std::string& text, qv::TDlgButtons) override {
    shown.push_back(text);
    if (answers.empty()) return qv::TDlgAnswer::No;
    const auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string OpenFile(const std::string& title, const std::string& filter, const std::string& folder) override {
    offeredFilters.push_back(filter);
    startFolders.push_back(folder);
    return next(title);
  }
  std::string OpenFileOrBundle(const std::string& title, const std::string& filter, const std::string& folder,
                               const std::vector<std::string>& suffixes) override {
    bundleSuffixes.push_back(suffixes);
    return OpenFile(title, filter, folder);
  }
  std::vector<std::vector<std::string>> bundleSuffixes;  // of every dialog that takes a bundle as one item
  // Answers to ChooseFromList, in order: a row's first cell, or "" for Cancel; the other choice
  // when empty (or when no row has that cell).
  std::deque<std::string> picks;
  std::vector<qv::TListChoice> lists;  // every list offered, in order
  int ChooseFromList(const qv::TListChoice& choice) override {
    lists.push_back(choice);
    if (picks.empty()) return qv::kListOther;
    const std::string pick = picks.front();
    picks.pop_front();
    if (pick.empty()) return qv::kListCancel;
    for (size_t i = 0; i < choice.Rows.size(); ++i)
      if (!choice.Rows[i].empty() && choice.Rows[i][0] == pick) return static_cast<int>(i);
    return qv::kListOther;
  }
  std::string SaveFile(const std::string& title, const std::string& filter, const std::string& folder) override {
    offeredFilters.push_back(filter);
    startFolders.push_back(folder);
    return next(title);
  }

  std::string SaveFileFiltered(const std::string& title, const std::string& offered, const std::string& folder,
                               int& filterIndex) override {
    offeredFilters.push_back(offered);
    startFolders.push_back(folder);
    if (!filters.empty()) {
      filterIndex = filters.front();
      filters.pop_front();
    }
    return next(title);
  }

private:
  std::string next(const std::string& title) {
    shown.push_back(title);
    if (files.empty()) return {};
    auto f = files.front();
    files.pop_front();
    return f;
  }
};

}  // namespace qvtest
