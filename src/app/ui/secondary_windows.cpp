/*
 * Builds the About window and keeps the main window told of it: the constructor raises its ready
 * flag, and DlgBox is set from each show until the dialog is done. Other code reads that flag,
 * such as the session host, which does not count start-up as finished while it is set.
 */
#include "app/ui/secondary_windows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/ui/form_main.h"

namespace qv {

TFormAbout::TFormAbout(TFormMain* main) : QDialog(main), main_(main) {
  setObjectName("FormAbout");
  setWindowTitle("About");
  setFixedSize(414, 188);
  auto* layout = new QHBoxLayout(this);
  auto* image = new QLabel(this);
  image->setObjectName("Image1");
  image->setFixedSize(32, 32);  // its picture comes with the first show: the icon theme is slow to read
  image->setAlignment(Qt::AlignTop);
  auto* label = new QLabel("Quintavel 4.3.0", this);
  label->setObjectName("Label1");
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(image);
  layout->addWidget(label, 1);
  layout->addWidget(ok, 0, Qt::AlignTop);
  main_->App.FrmAboutReady = true;
}

void TFormAbout::showEvent(QShowEvent* e) {
  if (auto* image = findChild<QLabel*>("Image1"); image && image->pixmap().isNull())
    image->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MediaPlay).pixmap(32, 32));
  main_->App.DlgBox = true;
  QDialog::showEvent(e);
}

// The OK button, Escape and the close box all end here, so the flag is cleared whichever is used.
// A bare hide() would leave it set.
void TFormAbout::done(int result) {
  main_->App.DlgBox = false;
  QDialog::done(result);
}

}  // namespace qv
