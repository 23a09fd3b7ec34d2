// The window layout and the three view switches.
#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "window/window_layout.h"

namespace qv {
namespace {

constexpr int kMinGridHeight = 100;

const char* const kGridRows[] = {
    "PanelBorder0", "PanelSong",    "PanelBorder1",  "PanelTr1",      "PanelBorder2",  "PanelTr2",
    "PanelBorder3", "PanelTr3",     "PanelBorder4",  "PanelTr4",      "PanelBorder5",  "PanelBeats",
    "PanelBorder6", "PanelTr5",     "PanelBorder7",  "PanelTr6",      "PanelBorder8",  "PanelTr7",
    "PanelBorder9", "PanelTr8",     "PanelBorder10", "PanelTr9",      "PanelBorder11", "PanelTr10",
    "PanelBorder12", "PanelTr11",   "PanelBorder13", "PanelTr12",     "PanelBorder14"};

}  // namespace

// A window manager frames the window after it is shown: a normal start's fit allows for the frame
// once it is known.
void TFormMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (normalStartFrame_ && frameGeometry().size() - size() != *normalStartFrame_) FitNormalStart();
}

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
    // availableGeometry already leaves out the desktop's panels; the frame stands around it.
    const QRect work = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    if (isMaximized()) {
      Ctl<QScrollArea>("ScrollBoxSeq")->setFixedHeight(std::max(kMinGridHeight, MaximizedGridHeight(ColumnFit(work))));
    } else if (work.width() < width() + frame.width() || work.height() < height() + frame.height()) {
      resize(std::min(width(), work.width() - frame.width()), std::min(height(), work.height() - frame.height()));
    }
  }
  resizing_ = false;
}

// A start that is not maximised (the first, or one whose settings say so): the designed 1000x600
// would leave the transport below the window's edge, so the window takes the screen's height and
// the grid area what is left.
void TFormMain::FitNormalStart() {
  QScreen* screen = this->screen();
  if (!screen || isMaximized()) return;
  const QRect work = screen->availableGeometry();
  const QSize frame = frameGeometry().size() - size();
  // Until a window manager has framed it, the frame is unknown (none): fitted again then.
  if (frame.isNull())
    normalStartFrame_ = frame;
  else
    normalStartFrame_.reset();
  resizing_ = true;
  resize(std::min(width(), work.width() - frame.width()), work.height() - frame.height());
  auto* seq = Ctl<QScrollArea>("ScrollBoxSeq");
  seq->setFixedHeight(std::clamp(MaximizedGridHeight(ColumnFit(work)), kMinGridHeight, seq->height()));
  resizing_ = false;
}

TColumnFit TFormMain::ColumnFit(const QRect& work) const {
  auto* outer = Ctl<QScrollArea>("FormScroll");
  const QSize frame = frameGeometry().size() - size();
  TColumnFit fit;
  fit.Available = work.height();
  fit.Frame = frame.height();
  fit.MenuBar = menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
  fit.Chrome = 2 * outer->frameWidth();
  // The designed column is wider than most screens: it scrolls sideways, and its bar takes height.
  const int viewWidth = work.width() - frame.width() - 2 * outer->frameWidth();
  if (outer->widget()->minimumSizeHint().width() > viewWidth)
    fit.Chrome += outer->horizontalScrollBar()->sizeHint().height();
  for (const char* name : {"PanelMidi", "PanelMainP", "PanelControls"})
    if (auto* panel = Ctl<QWidget>(name); panel->isVisibleTo(this)) fit.Panels += panel->height();
  return fit;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the watched widgets passes here: no search by name but for a wheel turn.
  auto* seq = event->type() == QEvent::Wheel ? Ctl<QScrollArea>("ScrollBoxSeq") : nullptr;
  if (seq && watched == seq->viewport()) {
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
  for (const char* name : {"SpBtnAudioShow", "SpBtnAudioShow2"}) {
    Ctl<QToolButton>(name)->setChecked(!visible);
    SetGlyph(Ctl<QToolButton>(name), visible ? "AudioPanelNot.bmp" : "AudioPanel.bmp");
  }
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
  SetGlyph(Ctl<QToolButton>("SpBtnAdv"), show ? "AdvSet.bmp" : "AdvSetNot.bmp");
}

void TFormMain::SpBtnEnlargeClick() { FormLargeKeys->setVisible(!FormLargeKeys->isVisible()); }

}  // namespace qv
