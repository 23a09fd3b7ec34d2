#include "midi/ui/form_large_keys.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/form_main.h"
#include "midi/channel_rules.h"
#include "midi/ui/guarded.h"
#include "midi/ui/keyboard_view.h"

namespace qv {

constexpr int kPanelBigKeysHeight = 459;
constexpr int kShowScroll = 1012;  // the white key of C3 at the left edge

TFormLargeKeys::TFormLargeKeys(TFormMain* main)
    : QWidget(main, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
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
  panel->setFixedSize(3100, 451);
  panel->setStyleSheet("QFrame#Panel_Keys { background:#D6E2DD }");
  keys_ = new TKeyboardView(LargeKeyboard(), "Key_", &LargeBaseColor, 16, panel);
  keys_->setObjectName("KeyboardLarge");
  keys_->move(1, 1);
  scroll_->setWidget(panel);
  pl->addWidget(scroll_);
  layout->addWidget(panelBigKeys_);
  layout->addStretch(1);
  connect(keys_, &TKeyboardView::KeyPressed, this, &TFormLargeKeys::Key_36MouseDown);
  connect(keys_, &TKeyboardView::KeyReleased, this, &TFormLargeKeys::Key_36MouseUp);
  move(0, 0);
  FormCreate();
}

void TFormLargeKeys::FormCreate() { main_->App.FrmLargeKeysReady = true; }

void TFormLargeKeys::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FormShow();
}

void TFormLargeKeys::FormShow() {
  setFixedSize(main_->width(), kPanelBigKeysHeight + 60);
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
