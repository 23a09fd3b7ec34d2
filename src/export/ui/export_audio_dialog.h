#pragma once
// The audio export's dialog: the file name and format, the rate, what the export cannot do as
// Play does, and the export's progress with Cancel. The export runs on a thread of its own with
// a copy of the song taken at its start, so the window answers throughout. GUI thread only.
#include <QDialog>
#include <memory>
#include <string>

#include "export/audio_format.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class IWindowContext;
class IExportHost;
class TExportPart;
class TAudioExportJob;

class TExportAudioDialog : public QDialog {
  Q_OBJECT
 public:
  // A dialog of context.Window()'s; the export part keeps the folder every export starts in.
  TExportAudioDialog(IWindowContext& context, IExportHost& host, TExportPart& exports);
  ~TExportAudioDialog() override;

  // The dialog as the window stands now (the notes, the suggested name), shown.
  void Open();
  bool Exporting() const { return job_ != nullptr; }

  void BrowseClick();
  void ExportClick();
  void CancelClick();
  // The format box and the name agree: a format chosen gives the name its extension, a name
  // typed with a known extension sets the box.
  void FormatChange(int index);
  void FileEdited(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;  // back from the main window: the length anew

 private:
  void Poll();
  void Finish();
  void ShowIdle(bool idle);
  void ShowLength();  // what the export will write, for the song as it is now
  EExportFormat Format() const;

  IWindowContext& context_;
  IExportHost& host_;
  TExportPart& exports_;
  QLineEdit* file_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* rate_ = nullptr;
  QLabel* notes_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTimer* poll_ = nullptr;
  std::unique_ptr<TAudioExportJob> job_;
};

}  // namespace qv
