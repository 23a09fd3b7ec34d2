#include "app/ui/form_help.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ui/pdf/pdf_view_api.h"
#include "window/ui/window_fit.h"
#include "platform/modules.h"

namespace qv {

// Kept above its owner and minimised with it. A dialog, not a tool window: window managers give
// a tool window no focus as it maps (openbox), and the guide the user opens must take the keys.
TFormHelp::TFormHelp(QWidget* owner) : QWidget(owner, Qt::Dialog) {
  setObjectName("FormHelp");
  setWindowTitle("Quintavel quick start");
  resize(kWanted);
  frameWatch_ = new TFrameWatch(this, [this] { FitScreen(); });
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  note_ = new QLabel(this);
  note_->setObjectName("LblHelpNote");
  auto* desktop = new QPushButton("Open in the desktop's PDF viewer", this);
  desktop->setObjectName("BtnHelpDesktop");
  connect(desktop, &QPushButton::clicked, this, [this] {
    if (OpenWithDesktop && !path_.empty() && !OpenWithDesktop(path_))
      note_->setText("No PDF viewer of the desktop took the guide.");
  });
  bar->addWidget(note_, 1);
  bar->addWidget(desktop);
  layout->addLayout(bar);
  const auto entry = reinterpret_cast<TPdfViewApiEntry>(ModuleEntry(kPdfViewModuleName, kPdfViewApiSymbol, viewError_));
  pdf_ = entry ? entry() : nullptr;
  if (pdf_) {
    view_ = pdf_->create(this);
    layout->addWidget(view_, 1);
  } else {
    layout->addStretch(1);  // the desktop's viewer still takes the guide
  }
}

bool TFormHelp::ShowGuide(const std::string& path) {
  path_ = path;
  pages_ = pdf_ ? pdf_->load(view_, QString::fromStdString(path)) : -1;
  const bool ok = pages_ >= 0;
  if (!pdf_)
    note_->setText(QString::fromStdString("The guide's viewer could not be loaded: " + viewError_));
  else
    note_->setText(ok ? QString() : QString::fromStdString("The quick-start guide could not be read: " + path));
  const bool shown = isVisible();
  FitScreen();
  show();
  frameWatch_->Check();
  raise();
  // A window shown anew gets the focus from the window manager as it maps it. Asked for here,
  // Qt would ask only once it sees the map, which may come after the user clicked elsewhere.
  if (shown) activateWindow();
  return ok;
}

// A tall page on a laptop screen: the window keeps to the work area, its frame included.
void TFormHelp::FitScreen() {
  const QWidget* owner = parentWidget() ? parentWidget() : this;
  if (!owner->screen()) return;
  const QSize frame = frameWatch_->Frame();
  const QPoint at = FrameTopLeft(this);
  const QRect r = FitIntoWork(owner->screen()->availableGeometry(), placed_ ? size() : kWanted, frame,
                              placed_ ? &at : nullptr);
  placed_ = true;
  resize(r.size());
  frameWatch_->MoveTo(r.topLeft());
}

// Esc closes the guide, as it does a dialog; the keys its view takes (pages) stay its own.
void TFormHelp::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier)
    close();
  else
    QWidget::keyPressEvent(e);
}

// Fitted again once the window manager has framed the window.
bool TFormHelp::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  frameWatch_->NativeEvent();
  return QWidget::nativeEvent(type, message, result);
}

int TFormHelp::PageCount() const { return std::max(pages_, 0); }

}  // namespace qv
