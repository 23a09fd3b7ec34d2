// The transport, tempo and arrangement controls of the main window's control panel.
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "window/app_state.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "sequencer/ui/arrangement_strip.h"
#include "sequencer/ui/transport_part.h"

namespace qv {
namespace {

// Events Qt has no signal for: the tempo field's double click and arrow keys, and the keys held
// at the press of the repeat and stop-delay buttons.
class TPanelPlayFilter : public QObject {
 public:
  // As a QObject child of the part, the filter is deleted along with it and needs no other owner.
  TPanelPlayFilter(TTransportPart& part, TAppState& app) : QObject(&part), part_(part), app_(app) {}

  // One filter serves all the watched widgets and tells them apart by object name, so the names
  // here must match those given in the Build methods. Returning true swallows the event, and false
  // passes it on to the widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QString name = watched->objectName();
    if (name == "EditBPM") {
      if (event->type() == QEvent::MouseButtonDblClick) {
        part_.EditBPMDblClick();
        return true;
      }
      if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
          // Just the Up and Down keys are taken; other keys go on to the field. Ctrl is passed
          // along because TempoArrowKey takes it into account when it picks the next value.
          part_.EditBPMKeyDown(key->key(), key->modifiers() & Qt::ControlModifier);
          return true;
        }
      }
    } else if (name.startsWith("ILLed") && event->type() == QEvent::MouseButtonPress) {
      // The LEDs act as buttons themselves.
      if (name == "ILLedPlay") part_.SpBtnPlayClick();
      if (name == "ILLedPause") part_.SpBtnPauseClick();
      if (name == "ILLedStop") part_.SpBtnStopClick();
      return true;
    } else if ((name == "SpBtnRpt" || name == "SpBtnDly") && event->type() == QEvent::MouseButtonPress) {
      const auto mods = static_cast<QMouseEvent*>(event)->modifiers();
      // The clicked signal carries no modifier keys, so they are noted at the press, which comes
      // before the click. SpBtnRptClick and SpBtnDlyClick read the flag later. A press without
      // Ctrl or Shift clears it again, and the event must still reach the button, or no click
      // would follow.
      app_.ResetRpt_Dly = (mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    }
    return false;
  }

 private:
  TTransportPart& part_;
  TAppState& app_;
};

// An LED: a round lamp whose property "Value" says it is lit.
QLabel* Led(QWidget* parent, const QString& name, QObject* filter) {
  QLabel* led = Label(parent, name, QString::fromUtf8("\u25CF"));
  led->setProperty("Value", false);
  // Cuts off the five letters of "ILLed", so ILLedPlay gets the tip "Play".
  led->setToolTip(name.mid(5));
  led->installEventFilter(filter);
  return led;
}

// A field of the tempo panel that shows and is never typed into.
QLineEdit* ReadOnlyField(QWidget* parent, const QString& name, const QString& text) {
  auto* field = Named<QLineEdit>(parent, name);
  field->setReadOnly(true);
  field->setText(text);
  return field;
}

}  // namespace

// The first panel built creates the filter and later ones share it. A Build method has to call
// this before it hands filter_ to a widget, since installing a null filter does nothing.
QFrame* TTransportPart::FilteredPanel(QWidget* parent, const QString& name) {
  if (!filter_) filter_ = new TPanelPlayFilter(*this, context_.App());
  return Panel(parent, name);
}

QWidget* TTransportPart::BuildPanelPlay(QWidget* parent) {
  QFrame* play = FilteredPanel(parent, "PanelPlay");
  auto* tl = new QHBoxLayout(play);
  tl->setContentsMargins(2, 2, 2, 2);
  tl->setSpacing(1);
  play_ = SpeedButton(play, "SpBtnPlay", "Play", "Play/RecStart", true);
  pause_ = SpeedButton(play, "SpBtnPause", "Pause", "Pause", true);
  stop_ = SpeedButton(play, "SpBtnStop", "Stop", "Stop", true);
  rec_ = SpeedButton(play, "SpBtnRec", "Rec", "Record", true);
  for (QToolButton* b : {play_, pause_, stop_, rec_}) tl->addWidget(b);
  closeRec_ = SpeedButton(play, "SpBtnCloseRec", "CloseRec", "CloseRecording");
  tl->addWidget(closeRec_);
  SetAccessible(rec_, "Record");
  SetAccessible(closeRec_, "Close recording");
  const char* leds[] = {"ILLedPlay", "ILLedPause", "ILLedStop", "ILLedRec"};
  // The size of leds_ drives the loop, so it must not exceed the number of names in the list
  // above. The order of the names fixes which index belongs to which lamp.
  for (std::size_t i = 0; i < leds_.size(); ++i) {
    leds_[i] = Led(play, leds[i], filter_);
    tl->addWidget(leds_[i]);
  }
  // The event filter calls these same three methods when an LED is pressed, so a change to one of
  // them affects both the button and its lamp.
  connect(play_, &QToolButton::clicked, this, &TTransportPart::SpBtnPlayClick);
  connect(pause_, &QToolButton::clicked, this, &TTransportPart::SpBtnPauseClick);
  connect(stop_, &QToolButton::clicked, this, &TTransportPart::SpBtnStopClick);
  panelTime_ = Label(play, "PanelTime", "00:00:00");
  panelTime_->setFrameShape(QFrame::Panel);
  panelTime_->setMinimumWidth(64);
  panelTime_->setAlignment(Qt::AlignCenter);
  tl->addWidget(panelTime_);
  gaugePlay_ = Gauge(play, "GaugePlay");
  gaugePlay_->setFixedWidth(80);
  gaugePlay_->setMaximumHeight(8);
  // A placeholder range: SeqMath sets the real maximum once the play length is known.
  gaugePlay_->setRange(0, 1);
  tl->addWidget(gaugePlay_);
  return play;
}

QWidget* TTransportPart::BuildPanelBPM(QWidget* parent) {
  QFrame* bpm = FilteredPanel(parent, "PanelBPM");
  auto* bl = new QHBoxLayout(bpm);
  bl->setContentsMargins(2, 2, 2, 2);
  // The text matches the start values 90 and 0 of the two spin boxes below. From then on
  // ApplyTempo rewrites it from their values.
  editBPM_ = ReadOnlyField(bpm, "EditBPM", "90,0");
  editBPM_->setFixedWidth(44);
  editBPM_->setToolTip("BPM");
  editBPM_->installEventFilter(filter_);
  SetAccessible(editBPM_, "Tempo", "Beats per minute");
  bl->addWidget(editBPM_);
  // The tempo is split over two boxes, whole beats and tenths: 90 and 5 together mean 90.5 BPM.
  upDBPM1_ = SpinEdit(bpm, "UpDBPM1", kBPMWholeMin, kBPMWholeMax, 90, "BPM");
  upDBPM2_ = SpinEdit(bpm, "UpDBPM2", 0, 9, 0, "BPM/10");
  SetAccessible(upDBPM1_, "Tempo, whole beats per minute");
  SetAccessible(upDBPM2_, "Tempo, tenths of a beat per minute");
  for (QSpinBox* s : {upDBPM1_, upDBPM2_}) {
    // The boxes do not carry into each other. With wrapping on, one step up from 90.9 would drop
    // to 90.0.
    s->setWrapping(false);
    s->setKeyboardTracking(false);  // typed digits count once the entry is complete
    // The boxes already have their start values when this is connected, so building the panel runs
    // no UpdateBPM. Afterwards each change of value, typed or made with setValue, runs it, unless
    // the box's signals are blocked as in FollowTempo.
    connect(s, &QSpinBox::valueChanged, this, [this] { UpdateBPM(); });
    bl->addWidget(s);
  }
  edit5_ = ReadOnlyField(bpm, "Edit5", "2.700");
  edit5_->setVisible(false);  // a test readout: seconds per box
  SetAccessible(edit5_, "Seconds per box");
  bl->addWidget(edit5_);
  return bpm;
}

// "Sequencer manager": repeat, stop delay, the eight box buttons, then the strip.
QWidget* TTransportPart::BuildPanelSeqPos(QWidget* parent) {
  QFrame* mngr = FilteredPanel(parent, "PanelSeqPos");
  auto* ml = new QVBoxLayout(mngr);
  ml->setContentsMargins(2, 1, 2, 1);
  ml->setSpacing(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(1);
  top->addWidget(Label(mngr, "LblSeqManager", "Sequencer manager"));
  // The first captions show the values that the two reset menu entries restore: a repeat count of
  // 0 and a stop delay of 1.
  rpt_ = SpeedButton(mngr, "SpBtnRpt", QString::fromStdString(RepeatCaption(0)), "Repeat");
  dly_ = SpeedButton(mngr, "SpBtnDly", QString::fromStdString(DelayCaption(1)), "StopDelay");
  for (QToolButton* b : {rpt_, dly_}) {
    b->setMaximumHeight(20);
    b->installEventFilter(filter_);
    top->addWidget(b);
  }
  SetAccessible(rpt_, "Repeat count");
  SetAccessible(dly_, "Stop delay");
  connect(rpt_, &QToolButton::clicked, this, &TTransportPart::SpBtnRptClick);
  connect(dly_, &QToolButton::clicked, this, &TTransportPart::SpBtnDlyClick);
  for (int b = 1; b <= kBoxes; ++b) {
    QToolButton* box =
        SpeedButton(mngr, QString("SpBtnBox%1").arg(b), QString::number(b), "Sample box", false, b - 1);
    box->setMaximumHeight(20);
    box->setStyleSheet("background:aqua");
    SetAccessible(box, QString("Box %1").arg(b), "Gives the chosen arrangement slot this box");
    // b is captured by value, because each button must keep its own box number after the loop
    // variable has moved on and gone.
    connect(box, &QToolButton::clicked, this, [this, b] { SpBtnBox1Click(b); });
    top->addWidget(box);
  }
  top->addSpacing(8);
  top->addWidget(Label(mngr, "LblPlayLength", "PlayLength:"));
  lblRepeat_ = Label(mngr, "LblRepeat", "  Repeat");
  top->addWidget(lblRepeat_);
  top->addStretch(1);
  ml->addLayout(top);
  // The panel is the Qt parent and deletes the strip; SeqManager just points to it.
  SeqManager = new TArrangementStrip(context_.Song(), mngr);
  connect(SeqManager, &TArrangementStrip::SlotClicked, this, &TTransportPart::SText1Click);
  // The first press of a double click has already been sent as SlotClicked. SText1Click therefore
  // runs before this handler, for the slot that was under that press.
  connect(SeqManager, &TArrangementStrip::SlotDoubleClicked, this, &TTransportPart::SText1DblClick);
  ml->addWidget(SeqManager);
  return mngr;
}

}  // namespace qv
