#include "midi/ui/form_large_keys.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "app/ui/window_fit.h"
#include "midi/channel_rules.h"
#include "midi/ui/guarded.h"
#include "midi/ui/keyboard_view.h"

namespace qv {

constexpr int kPanelBigKeysHeight = 459;
constexpr int kPanelKeysHeight = 451;
constexpr int kShowScroll = 1012;  // the white key of C3 at the left edge

// Kept above the main window and minimised with it.
TFormLargeKeys::TFormLargeKeys(TFormMain* main)
    : QWidget(main, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      main_(main) {
  setObjectName("FormLargeKeys");
  setWindowTitle("LargeKeyboard");
  setAttribute(Qt::WA_AcceptTouchEvents, false);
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
  frameWatch_ = new TFrameWatch(this, [this] { FormShow(); });
  FormCreate();
}

void TFormLargeKeys::FormCreate() { main_->App.FrmLargeKeysReady = true; }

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
  panelBigKeys_->setFixedHeight(keysHeight);
  const QMargins m = layout()->contentsMargins();
  const QRect work = main_->screen() ? main_->screen()->availableGeometry() : QRect();
  const QSize frame = frameWatch_->Frame();
  int width = main_->width();
  if (work.isValid()) width = std::min(width, work.width() - frame.width());
  setFixedSize(width, keysHeight + m.top() + m.bottom());
  // Below the MIDI panel, so the menu bar and the button that hides the window stay in view;
  // moved up only as far as the screen requires, never above the work area's top.
  const QWidget* midi = main_->Ctl<QWidget>("PanelMidi");
  QPoint at(main_->frameGeometry().left(), midi->mapToGlobal(QPoint(0, midi->height())).y());
  if (work.isValid()) {
    const int frameHeight = height() + frame.height();
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - frameHeight)));
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - width - frame.width())));
  }
  frameWatch_->MoveTo(at);
  scroll_->horizontalScrollBar()->setValue(kShowScroll);
}

// The message goes out before the display changes: a failed send lights nothing.
void TFormLargeKeys::Key_36MouseDown(int note) {
  Guarded(main_, [&] {
    const int ch = main_->App.FChannel;
    if (main_->FMidiOut)
      main_->FMidiOut->SendNoteOn(ch, note, VolumeFromPos(main_->Ctl<QSlider>("TrackBarMVol")->value()));
    main_->SoundingLarge.Pressed(note, ch);
    main_->LightNote(note);
  });
}

void TFormLargeKeys::Key_36MouseUp(int note) {
  Guarded(main_, [&] {
    const int ch = main_->SoundingLarge.Released(note, main_->App.FChannel);
    if (main_->FMidiOut) main_->FMidiOut->SendNoteOff(ch, note, 0);
    main_->RestoreNote(note);
  });
}

}  // namespace qv
