#pragma once
// The Qt dialog behind IDialogs::ChooseFromList: a search field over a list, OK, Cancel and the
// button that goes on to the other choice. GUI thread only.
#include <QDialog>

#include "platform/dialogs.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace qv {

class TListChoiceDialog : public QDialog {
  Q_OBJECT
 public:
  TListChoiceDialog(QWidget* owner, const TListChoice& choice);
  // After exec: the chosen row, kListCancel or kListOther.
  int Answer() const { return answer_; }
  // Keeps the rows whose searched columns hold text (any case); the first of them is selected.
  void Search(const QString& text);
  void reject() override;  // Cancel, Esc and the window's close

 private:
  void Choose(int answer);
  const TListChoice& choice_;
  QLineEdit* search_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  int answer_ = kListCancel;
};

}  // namespace qv
