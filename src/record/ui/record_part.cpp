// The recording controls: their making, the record-device settings, the record level and the
// input meter. The take's own handlers are in record_take.cpp.
#include "record/ui/record_part.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

#include "edit/edit_bracket.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "record/ui/record_command_host.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "window/prop_settings.h"

namespace qv {
namespace {

constexpr int kMeterPollMs = 50;

// The record level slider's arrow keys: 200 a press, and the slider's own step as well.
class TRecVolKeys : public QObject {
 public:
  explicit TRecVolKeys(TRecordPart& part) : QObject(&part), part_(part) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) part_.TrackBarRecVolKeyDown(static_cast<QKeyEvent*>(event)->key());
    return false;
  }

 private:
  TRecordPart& part_;
};

int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }  // halves to even

// A timer of the window's, found by its name as the window's other timers are.
QTimer* WindowTimer(QWidget& window, const char* name, int ms) {
  auto* t = new QTimer(&window);
  t->setObjectName(name);
  t->setInterval(ms);
  return t;
}

}  // namespace

TRecordPart::TRecordPart(IWindowContext& context, IRecordPartHost& host)
    : TWindowPart(context, host), recorder_(std::make_shared<TRecorder>()) {
  QWidget& window = context_.Window();
  timerRecMeter_ = WindowTimer(window, "TimerRecMeter", kMeterPollMs);
  connect(timerRecMeter_, &QTimer::timeout, this, &TRecordPart::TimerRecMeterTimer);
  timerRecClose_ = WindowTimer(window, "TimerRecClose", 5);
  connect(timerRecClose_, &QTimer::timeout, this,
          [this] { Guarded(context_.Dialogs(), [this] { TimerRecCloseTimer(); }); });
  timerReopen_ = WindowTimer(window, "TimerReopen", 5);
  connect(timerReopen_, &QTimer::timeout, this,
          [this] { Guarded(context_.Dialogs(), [this] { TimerReopenTimer(); }); });
}

TRecordPart::~TRecordPart() = default;

void TRecordPart::BuildSettings(QWidget* parent) {
  sRate_ = ComboBox(parent, "CBoxSRate", {"11025", "44100", "48000", "96000", "192000"}, 1);
  bits_ = ComboBox(parent, "CBoxBits", {"8", "16", "24", "32"}, 1);
  buffer_ = ComboBox(parent, "CBoxBuffer", {"512", "1024", "2048"}, 1);
  rec_ = Named<QComboBox>(parent, "CBoxRec");
  NameSettingControls({sRate_, bits_, buffer_, rec_});
}

QWidget* TRecordPart::BuildLevel(QWidget* parent) {
  level_ = TrackBar(parent, "TrackBarRecVol", Qt::Vertical, 0, 10000, 2000, QString::number(RecLevelHint(2000)));
  level_->setMinimumHeight(80);  // room to set a level with the mouse
  QWidget* box = Labelled(parent, "LblRecVol", "Record level", level_);
  SetAccessible(level_, "Record level");
  for (int ch = 0; ch < 2; ++ch) {
    gauges_[ch] = Gauge(parent, ch == 0 ? "GaugeRecVol1" : "GaugeRecVol2");
    gauges_[ch]->setRange(0, 100);
  }
  connect(level_, &QSlider::valueChanged, this, &TRecordPart::TrackBarRecVolChange);
  level_->installEventFilter(new TRecVolKeys(*this));
  return box;
}

QProgressBar* TRecordPart::BuildProgress(QWidget* parent) {
  progress_ = new QProgressBar(parent);
  progress_->setObjectName("ProgressBar");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedWidth(60);
  progress_->setMaximumHeight(10);
  return progress_;
}

void TRecordPart::ConnectTransport() {
  recButton_ = host_.RecButton();
  connect(recButton_, &QToolButton::clicked, this, &TRecordPart::SpBtnRecClick);
  connect(host_.CloseRecButton(), &QToolButton::clicked, this, &TRecordPart::SpBtnCloseRecClick);
}

void TRecordPart::ShowRec(bool down, bool lit) {
  recButton_->setChecked(down);
  host_.ShowRecLed(lit);
}

void TRecordPart::ClearRecMeters() {
  for (QProgressBar* g : gauges_) g->setValue(0);
}

void TRecordPart::CBoxSRateChange() {
  Rec.iSampleRate = SampleRateOf(sRate_->currentIndex(), Rec.iSampleRate);
  Rec.Format.SampleRate = RecFormatFor(Rec.sRext, Rec.iSampleRate, Rec.iBits).SampleRate;
}

void TRecordPart::CBoxBitsChange() {
  Rec.iBits = BitsOf(bits_->currentIndex(), Rec.iBits);
  Rec.Format.Bits = RecFormatFor(Rec.sRext, Rec.iSampleRate, Rec.iBits).Bits;
}

void TRecordPart::CBoxBufferChange() { Rec.iBufSize = BufSizeOf(buffer_->currentIndex(), Rec.iBufSize); }

void TRecordPart::CBoxRecChange() {
  if (rec_->currentIndex() < 0) {
    if (host_.DeviceListsPending()) return;  // the server has not answered yet: no list to judge
    host_.StopStartupStages();
    context_.Dialogs().ShowMessage(kNoRecDeviceSettings);
    context_.App().WarnaRecDev = false;
    return;
  }
  // The next recording opens this device; one that runs keeps its own.
  Rec.Device = rec_->currentText().toStdString();
}

void TRecordPart::TrackBarRecVolChange() {
  TEditScope scope(context_.Bracket());
  const int pos = level_->value();
  {
    std::lock_guard lock(SongLock());
    context_.Song().RecVolPos = pos;
  }
  if (recorder_) recorder_->SetLevel(RecLevel(pos));
  level_->setToolTip(QString::number(RecLevelHint(pos)));
}

void TRecordPart::TrackBarRecVolKeyDown(int key) {
  if (key == Qt::Key_Up) level_->setValue(level_->value() - 200);
  if (key == Qt::Key_Down) level_->setValue(level_->value() + 200);
}

void TRecordPart::ALPPMRecMeterValueChange(int channel, double value, double /*minimum*/, double maximum) {
  if (!host_.PlayDown()) return;
  QProgressBar* bar = gauges_[channel == 0 ? 0 : 1];
  bar->setMaximum(Nearest(maximum));
  bar->setValue(Nearest(value));
}

void TRecordPart::TimerRecMeterTimer() {
  TAppState& app = context_.App();
  if (!RecordingFileOpen() || app.ClosingRec) return;
  // The device opens and starts on the recorder's own thread: one that could not is told here.
  if (const TRecordError error = recorder_->StartError()) {
    recorder_->Discard();
    timerRecMeter_->stop();
    ClearRecMeters();
    TRecordCommandHost host(*this);
    RecordingDeviceFailed(app, Rec, host, error);
    return;
  }
  // A write that failed, or an input that ended (its device or the server went away): the
  // close finishes what was written and shows why it stopped.
  // An input that went with the sound is held with the song: the sound's return opens it again.
  // The capture may end a moment before the watch tells of the server, so an ended input waits
  // as long as the watch may take before it ends the take.
  // An input being opened again (the user may have pressed Play meanwhile) ends nothing either.
  const bool ended = recorder_->InputEnded() && !host_.SoundHeld() && !timerReopen_->isActive() &&
                     !host_.AudioServerAway();
  if (!ended) inputEndedAt_.reset();
  if (ended && !inputEndedAt_) inputEndedAt_ = std::chrono::steady_clock::now();
  const bool endedLong = ended && std::chrono::steady_clock::now() - *inputEndedAt_ > kServerTellsWithin;
  if ((recorder_->WriteFailed() || endedLong) && !app.Progress) {
    inputEndedAt_.reset();
    SpBtnCloseRecClick();
    return;
  }
  // The server moved the take to another input: it goes on from there, and the user knows.
  if (std::string from, to; recorder_->TakeInputMove(from, to))
    context_.ShowStatus(InputMovedMessage(recorder_->File(), from, to));
  for (int ch = 0; ch < 2; ++ch) ALPPMRecMeterValueChange(ch, recorder_->Meter(ch) * 100.0, 0.0, 100.0);
}

void TRecordPart::ShowFormat(int rateIndex, int bitsIndex, int bufferIndex) {
  SelectQuietly(sRate_, rateIndex);
  SelectQuietly(bits_, bitsIndex);
  SelectQuietly(buffer_, bufferIndex);
  CBoxSRateChange();
  CBoxBitsChange();
  CBoxBufferChange();
}

void TRecordPart::ShowLevel(int position) {
  level_->setValue(position);
  context_.Song().RecVolPos = position;
}

void TRecordPart::KeepSettings(TPropSettings& s) const {
  s.SampleRateIndex = sRate_->currentIndex();
  s.BitsIndex = bits_->currentIndex();
  s.BufferIndex = buffer_->currentIndex();
  s.RecDevice = rec_->currentIndex();
  s.RecFileType = Rec.FilterIndex;
  s.RecVolPos = level_->value();
}

}  // namespace qv
