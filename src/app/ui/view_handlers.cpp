// The window layout and the three view switches.
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "app/window_layout.h"

namespace qv {
namespace {

TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

const char* const kGridRows[] = {
    "PanelBorder0", "PanelSong",    "PanelBorder1",  "PanelTr1",      "PanelBorder2",  "PanelTr2",
    "PanelBorder3", "PanelTr3",     "PanelBorder4",  "PanelTr4",      "PanelBorder5",  "PanelBeats",
    "PanelBorder6", "PanelTr5",     "PanelBorder7",  "PanelTr6",      "PanelBorder8",  "PanelTr7",
    "PanelBorder9", "PanelTr8",     "PanelBorder10", "PanelTr9",      "PanelBorder11", "PanelTr10",
    "PanelBorder12", "PanelTr11",   "PanelBorder13", "PanelTr12",     "PanelBorder14"};

}  // namespace

void TFormMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!resizing_) FormResize();
}

void TFormMain::FormResize() {
  resizing_ = true;
  for (const char* name : kGridRows)
    if (QWidget* w = Ctl<QWidget>(name)) w->show();
  if (!Ctl<QFrame>("PanelMainP")->isVisibleTo(this)) SpBtnAudioShowClick();
  QScreen* screen = this->screen();
  if (screen) {
    const QRect work = screen->availableGeometry();
    if (isMaximized()) {
      const TRect bar = TaskBarFromWorkArea(ToRect(screen->geometry()), ToRect(work));
      const bool bottomTop = TaskBarBottomOrTop(bar, screen->geometry().width(), screen->geometry().height());
      const int grid = MaximizedGridHeight(work.height(), Ctl<QWidget>("PanelMidi")->height(),
                                           Ctl<QWidget>("PanelMainP")->height(),
                                           Ctl<QWidget>("PanelControls")->height(), bar.Height(), bottomTop);
      Ctl<QScrollArea>("ScrollBoxSeq")->setFixedHeight(std::max(100, grid));
    } else if (work.width() < width() || work.height() < height()) {
      resize(std::min(width(), work.width()), std::min(height(), work.height()));
    }
  }
  resizing_ = false;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      watched->objectName().startsWith("PanelTr") && CellGrid)
    PlaceCellRows();
  auto* seq = Ctl<QScrollArea>("ScrollBoxSeq");
  if (event->type() == QEvent::Wheel && seq && watched == seq->viewport()) {
    // The grid area moves 16 pixels a wheel step; the window itself never scrolls by the wheel.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = seq->verticalScrollBar();
    bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? 16 : -16));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::SpBtnAudioShowClick() {
  auto* mainP = Ctl<QFrame>("PanelMainP");
  auto* seq = Ctl<QScrollArea>("ScrollBoxSeq");
  const bool visible = mainP->isVisibleTo(this);
  mainP->setVisible(!visible);
  Ctl<QWidget>("PanelATxtBtns")->setEnabled(!visible);
  seq->setFixedHeight(seq->height() + (visible ? mainP->height() : -mainP->height()));
  for (const char* name : {"SpBtnAudioShow", "SpBtnAudioShow2"}) Ctl<QToolButton>(name)->setChecked(!visible);
}

void TFormMain::SpBtnAdvClick() {
  const bool show = !Ctl<QWidget>("PanelCastBtns1")->isVisibleTo(this);
  for (int t = 1; t <= kNoteTracks; ++t) {
    for (const QString& name : {QString("PanelCastBtns%1"), QString("SpinInterval%1"), QString("CBoxUpDown%1"),
                                QString("SpBtnKeyBrd%1"), QString("LblTr%1_8"), QString("LblTr%1_11"),
                                QString("LblTr%1_15")})
      if (QWidget* w = findChild<QWidget*>(name.arg(t))) w->setVisible(show);
  }
  for (const char* name : {"PanelBassMode", "PanelShowNotes", "LblSong9"}) Ctl<QWidget>(name)->setVisible(show);
  Ctl<QToolButton>("SpBtnAdv")->setChecked(show);
}

void TFormMain::SpBtnEnlargeClick() { FormLargeKeys->setVisible(!FormLargeKeys->isVisible()); }

}  // namespace qv
