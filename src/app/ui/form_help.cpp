#include "app/ui/form_help.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TFormHelp::TFormHelp(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormHelp");
  setWindowTitle("Quintavel quick start");
  resize(760, 900);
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
  document_ = new QPdfDocument(this);
  view_ = new QPdfView(this);
  view_->setObjectName("PdfViewHelp");
  view_->setDocument(document_);
  view_->setPageMode(QPdfView::PageMode::MultiPage);
  view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
  layout->addWidget(view_, 1);
}

bool TFormHelp::ShowGuide(const std::string& path) {
  path_ = path;
  const bool ok = document_->load(QString::fromStdString(path)) == QPdfDocument::Error::None;
  note_->setText(ok ? QString() : QString::fromStdString("The quick-start guide could not be read: " + path));
  show();
  raise();
  activateWindow();
  return ok;
}

int TFormHelp::PageCount() const { return document_->pageCount(); }

}  // namespace qv
