#pragma once
// The message boxes and file dialogs that handlers call: Qt dialogs in the program,
// scripted answers in tests.
#include <string>
#include <vector>

namespace qv {

// Threads: GUI
enum class TDlgAnswer { Yes, No, Cancel, Ok };
enum class TDlgButtons { Ok, YesNo, YesNoCancel };

// A list to choose one row of, with a search field that keeps the rows whose searched columns
// hold its text, OK, Cancel and a button that goes on to something else (Other).
struct TListChoice {
  std::string Title, Other;
  std::vector<std::string> Headers;
  std::vector<std::vector<std::string>> Rows;  // a cell for each header
  std::vector<int> Searched;                   // the columns the search looks in
};
inline constexpr int kListCancel = -1;
inline constexpr int kListOther = -2;

class IDialogs {
public:
  virtual ~IDialogs() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  // A message that does not hold the window up: the program goes on while it is shown. One
  // notice at a time: a second one takes the place of the first.
  virtual void ShowNotice(const std::string& text) { ShowMessage(text); }
  // The notice shown, if any, is taken away: what it told is over.
  virtual void CloseNotice() {}
  virtual TDlgAnswer Confirm(const std::string& text, TDlgButtons buttons) = 0;
  // Empty when the user cancels. filter in Qt's form: "Project files (*.qvy)".
  virtual std::string OpenFile(const std::string& title, const std::string& filter,
                               const std::string& folder) = 0;
  virtual std::string SaveFile(const std::string& title, const std::string& filter,
                               const std::string& suggested) = 0;
  // An open dialog in which a folder whose name ends in one of bundleSuffixes (".vst3", ".lv2")
  // is chosen as one item, as a file is, instead of being walked into.
  virtual std::string OpenFileOrBundle(const std::string& title, const std::string& filter,
                                       const std::string& folder, const std::vector<std::string>& bundleSuffixes) {
    (void)bundleSuffixes;
    return OpenFile(title, filter, folder);
  }
  // The chosen row's index, kListCancel or kListOther. Without a list of their own, dialogs go
  // on to the other choice.
  virtual int ChooseFromList(const TListChoice& choice) {
    (void)choice;
    return kListOther;
  }
  // A save dialog over several filters ("A (*.a);;B (*.b)"): filterIndex, 1-based, is the one
  // shown first on entry and the one chosen on return. Empty when the user cancels.
  virtual std::string SaveFileFiltered(const std::string& title, const std::string& filters,
                                       const std::string& suggested, int& filterIndex) {
    (void)filterIndex;
    return SaveFile(title, filters, suggested);
  }
};

}  // namespace qv
