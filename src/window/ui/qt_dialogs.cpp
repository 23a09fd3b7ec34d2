/*
 * Puts the program's messages, questions and file choices to the user through Qt's message boxes
 * and dialogs, all parented to the one owner window. Texts and paths cross as std::string, and a
 * cancelled file dialog gives an empty path. The calls that ask run modally and return the answer;
 * the notice stays open beside the program, so its pointer is the only state that changes between
 * calls.
 */
#include "window/ui/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>

#include "window/ui/list_choice_dialog.h"

namespace qv {
namespace {

// Qt's own open dialog, in which a folder named with a bundle suffix is chosen as one item:
// entered from the list (a double-click), or accepted as typed or selected (Return, Open),
// where QFileDialog::accept would walk into it as into any folder.
class TBundleDialog : public QFileDialog {
 public:
  TBundleDialog(QWidget* owner, const std::string& title, const std::string& folder, const std::string& filter,
                const std::vector<std::string>& suffixes)
      : QFileDialog(owner, QString::fromStdString(title), QString::fromStdString(folder),
                    QString::fromStdString(filter)) {
    // An empty suffix is left out: every path ends with it, so any folder entered would count as a
    // bundle.
    for (const std::string& suffix : suffixes)
      if (!suffix.empty()) suffixes_ << QString::fromStdString(suffix);
    setOption(QFileDialog::DontUseNativeDialog);  // the native one cannot be watched
    setFileMode(QFileDialog::ExistingFile);
    // Entering a bundle ends the dialog with that folder as the choice; other folders open as
    // usual.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
      if (IsBundle(dir)) Choose(dir);
    });
  }
  QString Bundle;

  void accept() override {
    for (const QString& file : selectedFiles())
      if (IsBundle(file)) {
        Choose(file);
        return;
      }
    QFileDialog::accept();
  }

 private:
  bool IsBundle(const QString& path) const {
    // cleanPath drops a trailing slash, so "/songs/A.bundle/" still ends with ".bundle". The disk
    // is asked last, and a plain file with such a name is no bundle.
    const QString clean = QDir::cleanPath(path);
    return std::any_of(suffixes_.begin(), suffixes_.end(),
                       [&](const QString& suffix) { return clean.endsWith(suffix, Qt::CaseInsensitive); }) &&
           QFileInfo(path).isDir();
  }
  void Choose(const QString& path) {
    Bundle = QDir::cleanPath(path);
    QDialog::accept();
  }
  QStringList suffixes_;
};

}  // namespace

void TQtDialogs::ShowMessage(const std::string& text) {
  QMessageBox::information(owner_, "Quintavel", QString::fromStdString(text));
}

void TQtDialogs::ShowNotice(const std::string& text) {
  // An open notice is reused with the new text, so notices do not pile up. Closing deletes the
  // box, the QPointer turns null, and the next call builds a new one.
  if (!notice_) {
    notice_ = new QMessageBox(QMessageBox::Information, "Quintavel", QString(), QMessageBox::Ok, owner_);
    notice_->setAttribute(Qt::WA_DeleteOnClose);
    notice_->setModal(false);
  }
  notice_->setText(QString::fromStdString(text));
  notice_->show();
  notice_->raise();
}

void TQtDialogs::CloseNotice() {
  if (!notice_) return;
  notice_->close();  // deleted later: a notice shown next is a new one
  notice_ = nullptr;
}

TDlgAnswer TQtDialogs::Confirm(const std::string& text, TDlgButtons buttons) {
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  if (buttons == TDlgButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
  if (buttons == TDlgButtons::YesNoCancel) set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  const auto answer = QMessageBox::question(owner_, "Quintavel", QString::fromStdString(text), set);
  switch (answer) {
    case QMessageBox::Yes: return TDlgAnswer::Yes;
    case QMessageBox::No: return TDlgAnswer::No;
    case QMessageBox::Ok: return TDlgAnswer::Ok;
    default: return TDlgAnswer::Cancel;
  }
}

std::string TQtDialogs::OpenFile(const std::string& title, const std::string& filter, const std::string& folder) {
  return QFileDialog::getOpenFileName(owner_, QString::fromStdString(title), QString::fromStdString(folder),
                                      QString::fromStdString(filter))
      .toStdString();
}

std::string TQtDialogs::OpenFileOrBundle(const std::string& title, const std::string& filter,
                                         const std::string& folder, const std::vector<std::string>& bundleSuffixes) {
  TBundleDialog dialog(owner_, title, folder, filter, bundleSuffixes);
  if (dialog.exec() != QDialog::Accepted) return {};
  // Filled only when a bundle was chosen, so it is looked at before the ordinary selection.
  if (!dialog.Bundle.isEmpty()) return dialog.Bundle.toStdString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? std::string() : files.front().toStdString();
}

int TQtDialogs::ChooseFromList(const TListChoice& choice) {
  // The dialog keeps a reference to choice, which holds because it lives only within this call.
  // The result is read from Answer(), which can tell a row from kListCancel and kListOther.
  TListChoiceDialog dialog(owner_, choice);
  dialog.exec();
  return dialog.Answer();
}

std::string TQtDialogs::SaveFile(const std::string& title, const std::string& filter,
                                 const std::string& suggested) {
  return QFileDialog::getSaveFileName(owner_, QString::fromStdString(title), QString::fromStdString(suggested),
                                      QString::fromStdString(filter))
      .toStdString();
}

std::string TQtDialogs::SaveFileFiltered(const std::string& title, const std::string& filters,
                                         const std::string& suggested, int& filterIndex) {
  const QStringList list = QString::fromStdString(filters).split(";;");
  // filterIndex counts from 1: with "A (*.a);;B (*.b)" a 2 preselects B, and an index outside the
  // list falls back to the first filter.
  QString selected = list.value(filterIndex - 1, list.value(0));
  const QString name = QFileDialog::getSaveFileName(owner_, QString::fromStdString(title),
                                                    QString::fromStdString(suggested),
                                                    QString::fromStdString(filters), &selected);
  // A cancelled dialog leaves the caller's index alone. A filter not found gives -1 + 1 = 0, which
  // the next line raises to 1, as it does any lower index passed in.
  if (!name.isEmpty()) filterIndex = static_cast<int>(list.indexOf(selected)) + 1;
  if (filterIndex < 1) filterIndex = 1;
  return name.toStdString();
}

}  // namespace qv
