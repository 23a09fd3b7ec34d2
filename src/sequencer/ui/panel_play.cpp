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

#include "app/ui/form_main.h"
#include "window/ui/widgets.h"
#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "sequencer/ui/arrangement_strip.h"

namespace qv {
namespace {

// Events Qt has no signal for: the tempo field's double click and arrow keys, and the keys held
// at the press of the repeat and stop-delay buttons.
class TPanelPlayFilter : public QObject {
 public:
  explicit TPanelPlayFilter(TFormMain& form) : QObject(&form), form_(form) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QString name = watched->objectName();
    if (name == "EditBPM") {
      if (event->type() == QEvent::MouseButtonDblClick) {
        form_.EditBPMDblClick();
        return true;
      }
      if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
          form_.EditBPMKeyDown(key->key(), key->modifiers() & Qt::ControlModifier);
          return true;
        }
      }
    } else if (name.startsWith("ILLed") && event->type() == QEvent::MouseButtonPress) {
      // The LEDs act as buttons themselves.
      if (name == "ILLedPlay") form_.SpBtnPlayClick();
      if (name == "ILLedPause") form_.SpBtnPauseClick();
      if (name == "ILLedStop") form_.SpBtnStopClick();
      return true;
    } else if ((name == "SpBtnRpt" || name == "SpBtnDly") && event->type() == QEvent::MouseButtonPress) {
      const auto mods = static_cast<QMouseEvent*>(event)->modifiers();
      form_.App.ResetRpt_Dly = (mods & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    }
    return false;
  }

 private:
  TFormMain& form_;
};

// An LED: a round lamp whose property "Value" says it is lit.
QLabel* Led(QWidget* parent, const QString& name, QObject* filter) {
  QLabel* led = Label(parent, name, QString::fromUtf8("\u25CF"));
  led->setProperty("Value", false);
  led->setToolTip(name.mid(5));
  led->installEventFilter(filter);
  return led;
}

}  // namespace

void TFormMain::BuildPanelPlay(QHBoxLayout* row, QHBoxLayout* stripRow) {
  auto* filter = new TPanelPlayFilter(*this);

  QFrame* play = Panel(row->parentWidget(), "PanelPlay");
  auto* tl = new QHBoxLayout(play);
  tl->setContentsMargins(2, 2, 2, 2);
  tl->setSpacing(1);
  const std::pair<const char*, const char*> buttons[] = {
      {"SpBtnPlay", "Play/RecStart"}, {"SpBtnPause", "Pause"}, {"SpBtnStop", "Stop"}, {"SpBtnRec", "Record"}};
  for (auto [name, hint] : buttons) tl->addWidget(SpeedButton(play, name, QString(name).mid(5), hint, true));
  tl->addWidget(SpeedButton(play, "SpBtnCloseRec", "CloseRec", "CloseRecording"));
  for (const char* led : {"ILLedPlay", "ILLedPause", "ILLedStop", "ILLedRec"})
    tl->addWidget(Led(play, led, filter));
  connect(Ctl<QToolButton>("SpBtnPlay"), &QToolButton::clicked, this, &TFormMain::SpBtnPlayClick);
  connect(Ctl<QToolButton>("SpBtnPause"), &QToolButton::clicked, this, &TFormMain::SpBtnPauseClick);
  connect(Ctl<QToolButton>("SpBtnStop"), &QToolButton::clicked, this, &TFormMain::SpBtnStopClick);
  auto* clock = Label(play, "PanelTime", "00:00:00");
  clock->setFrameShape(QFrame::Panel);
  clock->setMinimumWidth(64);
  clock->setAlignment(Qt::AlignCenter);
  tl->addWidget(clock);
  QProgressBar* gauge = Gauge(play, "GaugePlay");
  gauge->setFixedWidth(80);
  gauge->setMaximumHeight(8);
  gauge->setRange(0, 1);
  tl->addWidget(gauge);
  row->addWidget(play);

  QFrame* bpm = Panel(row->parentWidget(), "PanelBPM");
  auto* bl = new QHBoxLayout(bpm);
  bl->setContentsMargins(2, 2, 2, 2);
  auto* edit = Named<QLineEdit>(bpm, "EditBPM");
  edit->setReadOnly(true);
  edit->setText("90,0");
  edit->setFixedWidth(44);
  edit->setToolTip("BPM");
  edit->installEventFilter(filter);
  bl->addWidget(edit);
  QSpinBox* whole = SpinEdit(bpm, "UpDBPM1", kBPMWholeMin, kBPMWholeMax, 90, "BPM");
  QSpinBox* tenths = SpinEdit(bpm, "UpDBPM2", 0, 9, 0, "BPM/10");
  for (QSpinBox* s : {whole, tenths}) {
    s->setWrapping(false);
    s->setKeyboardTracking(false);  // typed digits count once the entry is complete
    connect(s, &QSpinBox::valueChanged, this, [this] { UpdateBPM(); });
    bl->addWidget(s);
  }
  auto* edit5 = Named<QLineEdit>(bpm, "Edit5");
  edit5->setReadOnly(true);
  edit5->setText("2.700");
  edit5->setVisible(false);  // a test readout: seconds per box
  bl->addWidget(edit5);
  row->addWidget(bpm);

  // "Sequencer manager": repeat, stop delay, the eight box buttons, then the strip.
  QFrame* mngr = Panel(stripRow->parentWidget(), "PanelSeqPos");
  auto* ml = new QVBoxLayout(mngr);
  ml->setContentsMargins(2, 1, 2, 1);
  ml->setSpacing(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(1);
  top->addWidget(Label(mngr, "LblSeqManager", "Sequencer manager"));
  QToolButton* rpt = SpeedButton(mngr, "SpBtnRpt", QString::fromStdString(RepeatCaption(0)), "Repeat");
  QToolButton* dly = SpeedButton(mngr, "SpBtnDly", QString::fromStdString(DelayCaption(1)), "StopDelay");
  for (QToolButton* b : {rpt, dly}) {
    b->setMaximumHeight(20);
    b->installEventFilter(filter);
    top->addWidget(b);
  }
  connect(rpt, &QToolButton::clicked, this, &TFormMain::SpBtnRptClick);
  connect(dly, &QToolButton::clicked, this, &TFormMain::SpBtnDlyClick);
  for (int b = 1; b <= kBoxes; ++b) {
    QToolButton* box =
        SpeedButton(mngr, QString("SpBtnBox%1").arg(b), QString::number(b), "Sample box", false, b - 1);
    box->setMaximumHeight(20);
    box->setStyleSheet("background:aqua");
    connect(box, &QToolButton::clicked, this, [this, b] { SpBtnBox1Click(b); });
    top->addWidget(box);
  }
  top->addSpacing(8);
  top->addWidget(Label(mngr, "LblPlayLength", "PlayLength:"));
  top->addWidget(Label(mngr, "LblRepeat", "  Repeat"));
  top->addStretch(1);
  ml->addLayout(top);
  SeqManager = new TArrangementStrip(Song, mngr);
  connect(SeqManager, &TArrangementStrip::SlotClicked, this, &TFormMain::SText1Click);
  connect(SeqManager, &TArrangementStrip::SlotDoubleClicked, this, &TFormMain::SText1DblClick);
  ml->addWidget(SeqManager);
  stripRow->addWidget(mngr);
}

}  // namespace qv
