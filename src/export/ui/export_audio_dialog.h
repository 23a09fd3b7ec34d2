#pragma once
// The audio export's dialog: the file name and format, the rate, what the export cannot do as
// Play does, and the export's progress with Cancel. The export runs on a thread of its own with
// a copy of the song taken at its start, so the window answers throughout.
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

class TFormMain;
class TAudioExportJob;

class TExportAudioDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TExportAudioDialog(TFormMain& form);
  ~TExportAudioDialog() override;

  // The dialog as the window stands now (the notes, the suggested name), shown.
  void Open();
  bool Exporting() const { return job_ != nullptr; }

  void BrowseClick();
  void ExportClick();
  void CancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Poll();
  void Finish();
  void ShowIdle(bool idle);

  TFormMain& form_;
  QLineEdit* file_ = nullptr;
  QComboBox* format_ = nullptr;
  QComboBox* rate_ = nullptr;
  QLabel* notes_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTimer* poll_ = nullptr;
  std::unique_ptr<TAudioExportJob> job_;
  std::string lastFile_;  // the next export starts in its folder
};

// The File menu's "Export audio file..." item, before the recording's item.
void AddExportAudioMenuItem(TFormMain& form);

}  // namespace qv
