// Play, Pause and Stop, the elapsed-time clock and the play-position check.
#include "sequencer/ui/transport_part.h"

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <utility>

#include "sequencer/clock_text.h"
#include "sequencer/transport.h"
#include "sequencer/ui/transport_parts.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {

TTransportPart::TTransportPart(IWindowContext& context, ITransportPartHost& host)
    : TWindowPart(context, host, &context.Window()) {}

TTransportPart::~TTransportPart() { End(); }

void TTransportPart::Init() {
  parts_ = std::make_shared<TTransportParts>(context_, *this, host_);
  connect(&host_.ElapsedClock(), &QTimer::timeout, this, &TTransportPart::TimerMainTimer);
  TimerPlayPos = new QTimer(this);
  TimerPlayPos->setObjectName("TimerPlayPos");
  TimerPlayPos->setInterval(200);
  connect(TimerPlayPos, &QTimer::timeout, this, &TTransportPart::TimerPlayPosTimer);
  const TProject& song = context_.Song();
  Tempo = ComputeTempo(song.BPMWhole, song.BPMTenths);
  Interval = Tempo.Interval;
  parts_->Clock.SetInterval(Interval);
  SeqMath();
  ShowTransport(TTransportShow::Stopped);
}

void TTransportPart::ConnectWindow(const TTransportMenu& menu,
                                   const std::array<QToolButton*, kNoteTracks>& show) {
  const std::pair<QAction*, void (TTransportPart::*)()> items[] = {
      {menu.ResetRepeat, &TTransportPart::MenuResetRepeatClick},
      {menu.ResetStopDelay, &TTransportPart::MenuResetStopDelayClick},
      {menu.Play, &TTransportPart::SpBtnPlayClick},
      {menu.Pause, &TTransportPart::SpBtnPauseClick},
      {menu.Stop, &TTransportPart::SpBtnStopClick}};
  for (auto [action, slot] : items)
    if (action) connect(action, &QAction::triggered, this, slot);
  // The followed track of the keyboard display: one radio group, "Track 1" down at start.
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int t = 1; t <= kNoteTracks; ++t) {
    QToolButton* b = show[static_cast<std::size_t>(t - 1)];
    if (!b) continue;
    group->addButton(b);
    b->setChecked(t == 1);
    connect(b, &QToolButton::clicked, this, [this, t] { SpBtnShow1Click(t); });
  }
}

bool TTransportPart::PlayDown() const { return play_->isChecked(); }
bool TTransportPart::StopDown() const { return stop_->isChecked(); }
void TTransportPart::PressStop() { stop_->click(); }

void TTransportPart::End() {
  if (TimerPlayPos) TimerPlayPos->stop();
  parts_.reset();  // the sequencer's timers off and joined
}

void TTransportPart::SetBeatSampler(IBeatSampler* sampler) {
  if (parts_) parts_->Sampler = sampler;
}

TSequencerClock& TTransportPart::SequencerClock() { return parts_->Clock; }

void TTransportPart::HaltSequencer() {
  if (!parts_) return;
  parts_->Clock.Stop();
  parts_->Display.DropQueued();
}

void TTransportPart::SpBtnPlayClick() {
  if (!parts_) return;
  if (PlayTaker && PlayTaker()) return;
  TAppState& app = context_.App();
  // A Play held back below goes ahead as it was pressed: one pressed before a lyric run began
  // (the guide's Continue presses Play just before the run) starts the song and the audio file
  // for the run, however long the stream or the server kept it waiting.
  if (!playWait_.Held) playWait_.HeldBeforeRun = !app.AddProgress;
  if (host_.SoundServerAway()) {  // nothing could be heard: Play goes ahead when the sound server is back
    host_.SetPlayWhenSoundBack(true);
    playWait_.Held = true;
    return;
  }
  host_.OpenPendingStream();
  if (playWait_.WaitsForOutput(*this, host_, [this] { SpBtnPlayClick(); })) {
    playWait_.Held = true;
    // Play is under way: a press meanwhile leaves its button down, as one while playing does.
    if (play_) play_->setChecked(true);
    return;
  }
  const bool beforeRun = playWait_.Held && playWait_.HeldBeforeRun;
  playWait_.Held = false;
  Guarded(context_.Dialogs(), [this, &app, beforeRun] {
    const QTimer& clock = host_.ElapsedClock();
    const bool runActive = app.AddProgress && !beforeRun;
    if (!context_.Playing())
      for (const std::string& error : host_.SyncSamples()) context_.Dialogs().ShowMessage(error);
    // An armed recording gets its file and device before the step timer starts.
    if (!clock.isActive() && !runActive && !app.Files.sRecFileName.empty() && !app.Transport.Recording)
      host_.StartRecording();
    const std::unique_ptr<ITransportHost> steps = host_.Steps(beforeRun);
    const bool fresh = !clock.isActive() && !app.Transport.Paused;
    const bool starts = !clock.isActive() && !runActive;
    const std::int64_t goesOn = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch()).count();
    TransportPlay(context_.Song(), app, *steps);
    if (starts) host_.ResumeHeldTake(goesOn);
    if (starts) host_.LyricsPlay(fresh);
  });
}

void TTransportPart::RestartSongFromTop() {
  if (!parts_ || !host_.ElapsedClock().isActive()) return;
  Guarded(context_.Dialogs(), [this] {
    parts_->Clock.Stop();  // a tick in flight ends; every note off; the arrangement at slot 1
    parts_->Display.DropQueued();
    for (const std::string& error : host_.SyncSamples()) context_.Dialogs().ShowMessage(error);
    TTransport& t = context_.App().Transport;
    t.iTimeSec = 0;
    t.Lnr = t.PlydSBxs = t.TotPlydSBxs = 0;
    t.StepNr = 0;
    gaugePlay_->setValue(0);
    if (host_.RestartAudioFile()) t.PlayingA = true;
    StartSequencer();
  });
}

void TTransportPart::SpBtnPauseClick() {
  if (!parts_) return;
  TAppState& app = context_.App();
  // A Play still held back (for the stream or the sound server), or the sound server's return
  // that would play on, is called off: the user's last word is Pause. A lyric run's own Play
  // goes ahead, as a Pause during a run is refused.
  if (!app.AddProgress) {
    playWait_.End();
    host_.SetPlayWhenSoundBack(false);
    host_.ForgetPauseForSound();
    playWait_.Held = false;
  }
  Guarded(context_.Dialogs(), [this, &app] {
    TransportPause(app, *host_.Steps());
    if (app.Transport.Paused) host_.LyricsPause();
  });
}

void TTransportPart::PauseByProgram(bool keepSounding) {
  if (!parts_) return;
  Guarded(context_.Dialogs(), [this, keepSounding] {
    TAppState& app = context_.App();
    TransportPause(app, *host_.Steps(), keepSounding ? TPauseBy::Reopen : TPauseBy::Program);
    if (app.Transport.Paused) host_.LyricsPause();
  });
}

void TTransportPart::SpBtnStopClick() {
  if (!parts_) return;
  playWait_.End();  // a Play that waited for the stream does not start after all
  host_.SetPlayWhenSoundBack(false);  // nor one that waited for the sound server
  playWait_.Held = false;
  host_.StopNesting(+1);
  Guarded(context_.Dialogs(), [this] { TransportStop(context_.App(), *host_.Steps()); });
  host_.StopNesting(-1);
}

void TTransportPart::TimerMainTimer() {
  TTransport& t = context_.App().Transport;
  ++t.iTimeSec;
  panelTime_->setText(QString::fromStdString(ClockText(t.iTimeSec)));
}

void TTransportPart::TimerPlayPosTimer() {
  if (!parts_) return;
  Guarded(context_.Dialogs(), [this] {
    const int counted = parts_->Clock.Sequencer().State().TotPlydSBxs;
    SeqMath();  // the counts may have changed under the running song
    gaugePlay_->setValue(GaugePosition(counted, PlayLength.GaugeMax));
    if (host_.ElapsedClock().isActive() && PlayEndReached(counted, PlayLength.GaugeMax)) {
      context_.App().Transport.Stoppa = true;
      SpBtnStopClick();
    }
  });
}

// The sequencer's side of the transport's steps.

void TTransportPart::StartSequencer() {
  parts_->ApplyOutputs(host_.MidiOut());
  parts_->Clock.SetInterval(Interval);
  parts_->Clock.Start();
  TellSongTransport(true);
}

void TTransportPart::PauseSequencer() {
  parts_->Clock.Pause();
  TellSongTransport(false);
}

void TTransportPart::HoldSequencer(std::int64_t lateNs, bool keepSounding) {
  parts_->Clock.Hold(lateNs, keepSounding);
  TellSongTransport(false);
}

void TTransportPart::TellSongTransport(bool playing) {
  if (!parts_) return;
  // The steps played: the boxes behind, and the steps of this one before the next to play (the
  // count of the play length is kept only while the song does not repeat for ever).
  const TSeqState state = parts_->Clock.Sequencer().State();
  const int inBox = state.StepNr >= 1 && state.StepNr <= kSteps ? state.StepNr - 1 : 0;
  host_.SongTransport(playing, state.PlydSBxs * kSteps + inBox, Tempo.LTh);
}

void TTransportPart::StopSequencer() {
  parts_->Clock.Stop();  // returns once a tick in flight has ended, with every note off
  parts_->Display.DropQueued();
  host_.ResetKeys();  // in place of the dropped display updates of the silence
  TimerPlayPos->stop();
  host_.SongTransport(false, 0, Tempo.LTh);  // back at the start
}

void TTransportPart::ShowLed(const char* name, bool lit, const char* color) {
  const auto at = std::find_if(leds_.begin(), leds_.end(), [name](QLabel* l) { return l && l->objectName() == name; });
  if (at == leds_.end()) return;
  QLabel* led = *at;
  led->setProperty("Value", lit);
  const QString look = lit ? QString("color:%1").arg(color) : QString("color:gray");
  if (led->styleSheet() != look) led->setStyleSheet(look);
}

void TTransportPart::ShowTransport(TTransportShow state) {
  const bool playing = state == TTransportShow::Playing || state == TTransportShow::PlayingRecording;
  const bool recording = state == TTransportShow::PlayingRecording;
  for (auto [b, down] : {std::pair{play_, playing}, std::pair{pause_, state == TTransportShow::Paused},
                         std::pair{stop_, state == TTransportShow::Stopped}})
    if (b) b->setChecked(down);
  if (recording && rec_) rec_->setChecked(true);  // Stop leaves an armed recording's button down
  ShowLed("ILLedPlay", playing, "lime");
  ShowLed("ILLedPause", state == TTransportShow::Paused, "yellow");
  ShowLed("ILLedStop", state == TTransportShow::Stopped, "aqua");
  if (recording || state == TTransportShow::Stopped) ShowLed("ILLedRec", recording, "red");
}

void TTransportPart::ResetPlayDisplays() {
  gaugePlay_->setValue(0);
  panelTime_->setText("00:00:00");
}

}  // namespace qv
