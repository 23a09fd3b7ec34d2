/*
 * Puts the program's messages, questions and file choices on screen with Qt, turning std::string
 * into QString on the way in and back on the way out. Questions and file dialogs hold the caller
 * until the user answers, whereas a notice returns at once and lives on by itself. A cancelled
 * file dialog gives an empty string, which is the sole sign that nothing was chosen.
 */
#include "app/ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qv {

void TQtDialogs::ShowMessage(const std::string& text) {
  QMessageBox::information(owner_, "Quintavel", QString::fromStdString(text));
}

void TQtDialogs::ShowNotice(const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Information, "Quintavel", QString::fromStdString(text),
                              QMessageBox::Ok, owner_);
  // Nobody keeps the pointer after show(), so the box deletes itself when closed; one still open
  // goes with its owner.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

TDlgAnswer TQtDialogs::Confirm(const std::string& text, TDlgButtons buttons) {
  QMessageBox::StandardButtons set = QMessageBox::Ok;
  if (buttons == TDlgButtons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
  if (buttons == TDlgButtons::YesNoCancel) set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  const auto answer = QMessageBox::question(owner_, "Quintavel", QString::fromStdString(text), set);
  // Closing the box without a button also gives an answer: Cancel where there is one, No for Yes
  // and No, and Ok when it stands alone.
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
                                         const std::string& folder, const std::string& bundleSuffix) {
  // Qt's own dialog, whose folder changes can be watched: entering a bundle chooses it.
  QFileDialog dialog(owner_, QString::fromStdString(title), QString::fromStdString(folder),
                     QString::fromStdString(filter));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  QString bundle;
  const QString suffix = QString::fromStdString(bundleSuffix);
  QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&](const QString& dir) {
    // An empty suffix is turned away first, since endsWith is true of it for any folder and the
    // first one entered would be taken.
    if (suffix.isEmpty() || !dir.endsWith(suffix, Qt::CaseInsensitive)) return;
    bundle = dir;
    dialog.QDialog::accept();  // QFileDialog::accept would look for a file in it
  });
  if (dialog.exec() != QDialog::Accepted) return {};
  // The bundle goes first: it was accepted past the dialog's own file check, so selectedFiles()
  // need not name it.
  if (!bundle.isEmpty()) return bundle.toStdString();
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? std::string() : files.front().toStdString();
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
  // filterIndex counts from 1, so 2 picks list[1]. An index out of range, such as 0 or 5 of three
  // filters, falls back to the first filter.
  QString selected = list.value(filterIndex - 1, list.value(0));
  const QString name = QFileDialog::getSaveFileName(owner_, QString::fromStdString(title),
                                                    QString::fromStdString(suggested),
                                                    QString::fromStdString(filters), &selected);
  // A cancelled dialog leaves the caller's index alone. A filter text not found in the list gives
  // -1 + 1 = 0, which the next line raises to 1.
  if (!name.isEmpty()) filterIndex = static_cast<int>(list.indexOf(selected)) + 1;
  if (filterIndex < 1) filterIndex = 1;
  return name.toStdString();
}

}  // namespace qv
