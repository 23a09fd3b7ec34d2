// The window layout, the three view switches and the pictures of the view's buttons.
#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "edit/ui/track_rows_part.h"
#include "lyrics/ui/lyrics_part.h"
#include "window/window_layout.h"

namespace qv {
namespace {

constexpr int kMinGridHeight = 100;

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
  for (QWidget* w : controls_.GridRows) w->show();
  if (!controls_.PanelMainP->isVisibleTo(this)) SpBtnAudioShowClick();
  QScreen* screen = this->screen();
  if (screen) {
    // availableGeometry already leaves out the desktop's panels; the frame stands around it.
    const QRect work = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    if (isMaximized()) {
      controls_.ScrollBoxSeq->setFixedHeight(std::max(kMinGridHeight, MaximizedGridHeight(ColumnFit(work))));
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
  QScrollArea* seq = controls_.ScrollBoxSeq;
  seq->setFixedHeight(std::clamp(MaximizedGridHeight(ColumnFit(work)), kMinGridHeight, seq->height()));
  resizing_ = false;
}

TColumnFit TFormMain::ColumnFit(const QRect& work) const {
  const QScrollArea* outer = controls_.FormScroll;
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
  for (const QFrame* panel : {controls_.PanelMidi, controls_.PanelMainP, controls_.PanelControls})
    if (panel->isVisibleTo(this)) fit.Panels += panel->height();
  return fit;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  QScrollArea* seq = controls_.ScrollBoxSeq;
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
  QFrame* mainP = controls_.PanelMainP;
  QScrollArea* seq = controls_.ScrollBoxSeq;
  const bool visible = mainP->isVisibleTo(this);
  mainP->setVisible(!visible);
  Lyrics().PanelATxtBtns->setEnabled(!visible);
  seq->setFixedHeight(seq->height() + (visible ? mainP->height() : -mainP->height()));
  for (QToolButton* b : controls_.SpBtnAudioShow) {
    b->setChecked(!visible);
    SetGlyph(b, visible ? "AudioPanelNot.bmp" : "AudioPanel.bmp");
  }
}

void TFormMain::SpBtnAdvClick() {
  const bool show = !Tracks().AdvancedShown();
  Tracks().ShowAdvanced(show);
  controls_.PanelShowNotes->setVisible(show);
  controls_.LblSong9->setVisible(show);
  controls_.SpBtnAdv->setChecked(show);
  SetGlyph(controls_.SpBtnAdv, show ? "AdvSet.bmp" : "AdvSetNot.bmp");
}

void TFormMain::ShowMediaPlaceholders() {
  // The transport buttons carry the desktop's own media pictures beside their captions. Finding
  // them in the icon theme takes a while, so they come just after the window's first paint
  // (AfterFirstPaint); a clear picture of the same size holds their place, so nothing moves.
  QPixmap clear(16, 16);
  clear.fill(Qt::transparent);
  for (QToolButton* b : Transport().MediaButtons()) {
    b->setIcon(QIcon(clear));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
}

void TFormMain::ShowTransportPictures() {
  const auto buttons = Transport().MediaButtons();  // Play, Pause, Stop, Rec
  const std::pair<const char*, QStyle::StandardPixmap> media[] = {
      {"media-playback-start", QStyle::SP_MediaPlay},
      {"media-playback-pause", QStyle::SP_MediaPause},
      {"media-playback-stop", QStyle::SP_MediaStop}};
  for (std::size_t i = 0; i < std::size(media); ++i)
    buttons[i]->setIcon(QIcon::fromTheme(media[i].first, style()->standardIcon(media[i].second)));
  // The style has no record picture: a red dot where the theme has none either.
  QPixmap dot(16, 16);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(200, 30, 30));
  painter.drawEllipse(QRectF(3, 3, 10, 10));
  painter.end();
  buttons[3]->setIcon(QIcon::fromTheme("media-record", QIcon(dot)));
}

void TFormMain::ShowStatePictures() {
  Tracks().ShowSoloMute();
  const bool audio = controls_.PanelMainP->isVisibleTo(this);
  for (QToolButton* b : controls_.SpBtnAudioShow) SetGlyph(b, audio ? "AudioPanel.bmp" : "AudioPanelNot.bmp");
  SetGlyph(controls_.SpBtnAdv, Tracks().AdvancedShown() ? "AdvSet.bmp" : "AdvSetNot.bmp");
  Channels().ShowTogglePictures();
}

void TFormMain::SpBtnEnlargeClick() { FormLargeKeys->setVisible(!FormLargeKeys->isVisible()); }

}  // namespace qv
