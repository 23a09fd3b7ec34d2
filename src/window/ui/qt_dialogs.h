/*
 * Gives the IDialogs calls their Qt form over one owner window. One non-modal notice can be open
 * at a time, shared between ShowNotice and CloseNotice; the calls that ask something return once
 * the user has answered.
 */
#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace qv {

// The program's message boxes and file dialogs.
class TQtDialogs : public IDialogs {
public:
  explicit TQtDialogs(QWidget* owner) : owner_(owner) {}
  void ShowMessage(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void CloseNotice() override;
  TDlgAnswer Confirm(const std::string& text, TDlgButtons buttons) override;
  std::string OpenFile(const std::string& title, const std::string& filter, const std::string& folder) override;
  std::string OpenFileOrBundle(const std::string& title, const std::string& filter, const std::string& folder,
                               const std::vector<std::string>& bundleSuffixes) override;
  int ChooseFromList(const TListChoice& choice) override;
  std::string SaveFile(const std::string& title, const std::string& filter, const std::string& suggested) override;
  // filterIndex counts from 1, both in and out.
  std::string SaveFileFiltered(const std::string& title, const std::string& filters, const std::string& suggested,
                               int& filterIndex) override;

private:
  // Parent of the dialogs; held but not owned, so it must outlive their use.
  QWidget* owner_;
  QPointer<QMessageBox> notice_;  // null once the user closed it
};

}  // namespace qv
