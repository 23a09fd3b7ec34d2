#pragma once
// The quick-start guide in a window of the program's own (Qt's PDF module), so F1 works on a
// desktop without a PDF viewer; a button hands the file to the desktop's viewer where there is one.
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>

class QLabel;

namespace qv {

struct TPdfViewApi;
class TFrameWatch;

class TFormHelp final : public QWidget {
  Q_OBJECT

 public:
  explicit TFormHelp(QWidget* owner);
  // Shows the guide at path; false (and a note in the window) when it cannot be read.
  bool ShowGuide(const std::string& path);
  int PageCount() const;
  // The desktop's viewer, as the main window opens documents.
  std::function<bool(const std::string& path)> OpenWithDesktop;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  static constexpr QSize kWanted{760, 900};
  void FitScreen();
  bool placed_ = false;
  TFrameWatch* frameWatch_;
  const TPdfViewApi* pdf_ = nullptr;  // the viewer's module; null when it could not be loaded
  std::string viewError_;
  QWidget* view_ = nullptr;
  QLabel* note_;
  std::string path_;
  int pages_ = -1;
};

}  // namespace qv
