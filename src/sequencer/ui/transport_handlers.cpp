// Play, Pause and Stop, the elapsed-time clock and the play-position check.
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "record/ui/record_part.h"
#include "audio/io/audio_engine.h"
#include "audio/ui/track0_steps.h"
#include "lyrics/ui/lyrics_panel.h"
#include "midi/ui/guarded.h"
#include "sequencer/clock_text.h"
#include "sequencer/ui/transport_host.h"
#include "sequencer/ui/transport_parts.h"

namespace qv {

void TFormMain::InitTransport() {
  transport_ = std::make_shared<TTransportParts>(*this, Song);
  connect(TimerMain, &QTimer::timeout, this, &TFormMain::TimerMainTimer);
  TimerPlayPos = new QTimer(this);
  TimerPlayPos->setObjectName("TimerPlayPos");
  TimerPlayPos->setInterval(200);
  connect(TimerPlayPos, &QTimer::timeout, this, &TFormMain::TimerPlayPosTimer);
  if (auto* a = findChild<QAction*>("MenuResetRepeat"))
    connect(a, &QAction::triggered, this, &TFormMain::MenuResetRepeatClick);
  if (auto* a = findChild<QAction*>("MenuResetStopDelay"))
    connect(a, &QAction::triggered, this, &TFormMain::MenuResetStopDelayClick);

  // The followed track of the keyboard display: one radio group, "Track 1" down at start.
  auto* show = new QButtonGroup(this);
  show->setExclusive(true);
  for (int t = 1; t <= kNoteTracks; ++t) {
    auto* b = Ctl<QToolButton>(QString("SpBtnShow%1").arg(t).toLatin1());
    if (!b) continue;
    show->addButton(b);
    b->setChecked(t == 1);
    connect(b, &QToolButton::clicked, this, [this, t] { SpBtnShow1Click(t); });
  }

  Tempo = ComputeTempo(Song.BPMWhole, Song.BPMTenths);
  Interval = Tempo.Interval;
  transport_->Clock.SetInterval(Interval);
  SeqMath();
  TFormTransportHost(*this, *transport_).ShowTransport(TTransportShow::Stopped);
}

void TFormMain::EndTransport() {
  if (TimerPlayPos) TimerPlayPos->stop();
  transport_.reset();  // the sequencer's timers off and joined
}

void TFormMain::SetBeatSampler(IBeatSampler* sampler) {
  if (transport_) transport_->Sampler = sampler;
}

TSequencerClock& TFormMain::SequencerClock() { return transport_->Clock; }

void TFormMain::HaltSequencer() {
  if (!transport_) return;
  transport_->Clock.Stop();
  transport_->Display.DropQueued();
}

void TFormMain::SpBtnPlayClick() {
  if (!transport_) return;
  // A Play held back below goes ahead as it was pressed: one pressed before a lyric run began
  // (the guide's Continue presses Play just before the run) starts the song and the audio file
  // for the run, however long the stream or the server kept it waiting.
  if (!playWait_.Held) playWait_.HeldBeforeRun = !App.AddProgress;
  if (audioDevices_.ServerAway) {  // nothing could be heard: Play goes ahead when the sound server is back
    audioDevices_.PlayWhenBack = playWait_.Held = true;
    return;
  }
  OpenPendingStream();
  if (playWait_.WaitsForOutput(*this)) {
    playWait_.Held = true;
    // Play is under way: a press meanwhile leaves its button down, as one while playing does.
    if (auto* play = Ctl<QToolButton>("SpBtnPlay")) play->setChecked(true);
    return;
  }
  const bool beforeRun = playWait_.Held && playWait_.HeldBeforeRun;
  playWait_.Held = false;
  Guarded(this, [this, beforeRun] {
    const bool runActive = App.AddProgress && !beforeRun;
    if (!Playing() && Services().SyncSamples)
      for (const std::string& error : Services().SyncSamples(Song)) Dialogs().ShowMessage(error);
    // An armed recording gets its file and device before the step timer starts.
    if (!TimerMain->isActive() && !runActive && !App.Files.sRecFileName.empty() && !App.Transport.Recording)
      Record().StartRecording();
    TFormTransportHost host(*this, *transport_, beforeRun);
    const bool fresh = !TimerMain->isActive() && !App.Transport.Paused;
    const bool starts = !TimerMain->isActive() && !runActive;
    TransportPlay(Song, App, host);
    if (starts) Record().ResumeHeldTake();
    if (starts && Lyrics) Lyrics->OnPlay(fresh);
  });
}

void TFormMain::RestartSongFromTop() {
  if (!transport_ || !TimerMain->isActive()) return;
  Guarded(this, [this] {
    transport_->Clock.Stop();  // a tick in flight ends; every note off; the arrangement at slot 1
    transport_->Display.DropQueued();
    if (Services().SyncSamples)
      for (const std::string& error : Services().SyncSamples(Song)) Dialogs().ShowMessage(error);
    TTransport& t = App.Transport;
    t.iTimeSec = 0;
    t.Lnr = t.PlydSBxs = t.TotPlydSBxs = 0;
    t.StepNr = 0;
    Ctl<QProgressBar>("GaugePlay")->setValue(0);
    Track0Rewind(AudioGraph().Track0());
    if (Track0PlayOrResume()) t.PlayingA = true;
    TFormTransportHost host(*this, *transport_);
    host.StartSequencer();
  });
}

void TFormMain::SpBtnPauseClick() {
  if (!transport_) return;
  // A Play still held back (for the stream or the sound server), or the sound server's return
  // that would play on, is called off: the user's last word is Pause. A lyric run's own Play
  // goes ahead, as a Pause during a run is refused.
  if (!App.AddProgress) {
    playWait_.End();
    audioDevices_.PlayWhenBack = audioDevices_.PausedForServer = playWait_.Held = false;
  }
  Guarded(this, [this] {
    TFormTransportHost host(*this, *transport_);
    TransportPause(App, host);
    if (App.Transport.Paused && Lyrics) Lyrics->OnPause();
  });
}

void TFormMain::SpBtnStopClick() {
  if (!transport_) return;
  playWait_.End();  // a Play that waited for the stream does not start after all
  audioDevices_.PlayWhenBack = playWait_.Held = false;  // nor one that waited for the sound server
  ++StopDepth;
  Guarded(this, [this] {
    TFormTransportHost host(*this, *transport_);
    TransportStop(App, host);
  });
  --StopDepth;
}

// The fourth tick after the effect window closed for Stop or Properties OK completes it.
void TFormMain::TimerCloseVstTimer() {
  if (++TimerCloseVstTag < 4) return;
  TimerCloseVstTag = 0;
  TimerCloseVst->stop();
  if (App.PropVstStop) {  // the Properties dialog's OK carries on with its own apply
    App.PropVstStop = false;
    App.ClosingVst = false;
    PropertiesOK();
    return;
  }
  App.ClosingVst = false;
  SpBtnStopClick();
}

void TFormMain::TimerMainTimer() {
  ++App.Transport.iTimeSec;
  Ctl<QLabel>("PanelTime")->setText(QString::fromStdString(ClockText(App.Transport.iTimeSec)));
}

void TFormMain::TimerPlayPosTimer() {
  if (!transport_) return;
  Guarded(this, [this] {
    const int counted = transport_->Clock.Sequencer().State().TotPlydSBxs;
    SeqMath();  // the counts may have changed under the running song
    Ctl<QProgressBar>("GaugePlay")->setValue(GaugePosition(counted, PlayLength.GaugeMax));
    if (TimerMain->isActive() && PlayEndReached(counted, PlayLength.GaugeMax)) {
      App.Transport.Stoppa = true;
      SpBtnStopClick();
    }
  });
}

}  // namespace qv
