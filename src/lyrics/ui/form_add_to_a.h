#pragma once
// The division window: the word list of a timing run, which the user may only cut into
// syllables by line breaks inside entries, and the choice of the timing mode. GUI thread only.
#include <QDialog>
#include <vector>

#include "lyrics/lyric_run.h"

class QComboBox;
class QPlainTextEdit;

namespace qv {

class IWindowContext;
class TLyricsPart;

inline constexpr const char* kOnlyDivision = "Only word division allowed";

class TFormAddToA : public QDialog {
  Q_OBJECT
 public:
  TFormAddToA(IWindowContext& context, TLyricsPart& lyrics);

  QPlainTextEdit* MemoWords = nullptr;
  QPlainTextEdit* MemoCopy = nullptr;  // hidden: the last accepted division
  QComboBox* ComboBoxAdd = nullptr;

  // Shows run's word list modally until Continue or Cancel.
  void Divide(TLyricRun& run);
  void ShowWords(const TLines& words);  // the list as the run holds it
  void ClearLists();

 public slots:
  void SpBtnContinueClick();
  void SpBtnCancelClick();
  void MenuUndoClick();
  void Undo2();  // back to the last accepted division, with the message

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;  // Esc or the frame: Cancel

 private:
  TLines Words() const;
  void Accept(const TLines& words);
  IWindowContext& ctx_;
  TLyricsPart& lyrics_;
  TLyricRun* run_ = nullptr;
  bool readyChange_ = false;
  bool closing_ = false;
  std::vector<TLines> history_;  // accepted divisions before the current one
};

}  // namespace qv
