/*
 * Builds the large keyboard window, a tool window owned by the main window, and fits it to the
 * screen. Key presses and releases go through Guarded to the channel part, which plays them; no
 * note state is kept here. Showing the window and the frame watch's callback both lead to
 * FormShow, which works out size and position anew from the main window, the MIDI panel and the
 * screen. The channel part's panel must therefore be built before this window is shown.
 */
#include "midi/ui/form_large_keys.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "window/ui/window_fit.h"
#include "midi/ui/channel_part.h"
#include "midi/ui/keyboard_view.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {

constexpr int kPanelBigKeysHeight = 459;
constexpr int kPanelKeysHeight = 451;
constexpr int kShowScroll = 1012;  // the white key of C3 at the left edge

// Kept above the main window and minimised with it.
TFormLargeKeys::TFormLargeKeys(IWindowContext& context, TChannelPart& part)
    : QWidget(&context.Window(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      context_(context),
      part_(part) {
  setObjectName("FormLargeKeys");
  setWindowTitle("LargeKeyboard");
  setAttribute(Qt::WA_AcceptTouchEvents, false);
  // The selectors match the object names set here and below; renaming a widget without changing
  // them loses its background.
  setStyleSheet("QWidget#FormLargeKeys, QWidget#PanelBigKeys { background:#C9D6DA }");
  QFont f("Tahoma");
  f.setPointSize(8);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  panelBigKeys_ = new QWidget(this);
  panelBigKeys_->setObjectName("PanelBigKeys");
  panelBigKeys_->setFixedHeight(kPanelBigKeysHeight);
  auto* pl = new QVBoxLayout(panelBigKeys_);
  pl->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(panelBigKeys_);
  scroll_->setObjectName("ScrollBox_Keys");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* panel = new QFrame(scroll_);
  panel->setObjectName("Panel_Keys");
  panel->setFrameShape(QFrame::Box);
  panel->setFixedSize(3100, kPanelKeysHeight);
  panel->setStyleSheet("QFrame#Panel_Keys { background:#D6E2DD }");
  keys_ = new TKeyboardView(LargeKeyboard(), "Key_", &LargeBaseColor, 16, panel);
  keys_->setObjectName("KeyboardLarge");
  keys_->move(1, 1);
  scroll_->setWidget(panel);
  pl->addWidget(scroll_);
  layout->addWidget(panelBigKeys_);
  connect(keys_, &TKeyboardView::KeyPressed, this, &TFormLargeKeys::Key_36MouseDown);
  connect(keys_, &TKeyboardView::KeyReleased, this, &TFormLargeKeys::Key_36MouseUp);
  move(0, 0);
  // nativeEvent uses frameWatch_ untested and the member has no default value, so nothing above
  // this line may create the native window, as show() or winId() would.
  frameWatch_ = new TFrameWatch(this, [this] { FormShow(); });
  FormCreate();
}

void TFormLargeKeys::FormCreate() { context_.App().FrmLargeKeysReady = true; }

void TFormLargeKeys::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

// Placed again once the window manager has framed the window.
bool TFormLargeKeys::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  frameWatch_->NativeEvent();
  return QWidget::nativeEvent(type, message, result);
}

void TFormLargeKeys::FormShow() {
  // The keys and their scroll bar fill the window: no empty strip below them.
  const int keysHeight = std::max(kPanelBigKeysHeight, kPanelKeysHeight + scroll_->horizontalScrollBar()->sizeHint().height());
  // With a scroll bar 17 pixels high this is 451 + 17 = 468; one of 8 or less leaves it at 459.
  panelBigKeys_->setFixedHeight(keysHeight);
  const QMargins m = layout()->contentsMargins();
  const QWidget* main = &context_.Window();
  // Without a screen the rectangle is invalid, and the limits below are skipped.
  const QRect work = main->screen() ? main->screen()->availableGeometry() : QRect();
  const QSize frame = frameWatch_->Frame();
  int width = main->width();
  if (work.isValid()) width = std::min(width, work.width() - frame.width());
  setFixedSize(width, keysHeight + m.top() + m.bottom());
  // Below the MIDI panel, so the menu bar and the button that hides the window stay in view;
  // moved up only as far as the screen requires, never above the work area's top.
  const QWidget* midi = part_.PanelMidi();
  QPoint at(main->frameGeometry().left(), midi->mapToGlobal(QPoint(0, midi->height())).y());
  if (work.isValid()) {
    const int frameHeight = height() + frame.height();
    // QRect's bottom() is the last row inside, hence the + 1. With a work area of rows 0 to 1079
    // and a framed height of 500, a wanted top of 700 becomes 580. The outer max lets the top edge
    // win when the window is taller than the area.
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - frameHeight)));
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - width - frame.width())));
  }
  frameWatch_->MoveTo(at);
  // Qt limits the value to the bar's range: the keys are 3100 wide, so a view wider than 2088
  // stops short of 1012. Each placement scrolls back here.
  scroll_->horizontalScrollBar()->setValue(kShowScroll);
}

void TFormLargeKeys::Key_36MouseDown(int note) {
  Guarded(context_.Dialogs(), [&] { part_.LargeKeyDown(note); });
}

void TFormLargeKeys::Key_36MouseUp(int note) {
  Guarded(context_.Dialogs(), [&] { part_.LargeKeyUp(note); });
}

}  // namespace qv
