/*
 * Carries out the window's side of Play, Pause and Stop: each method turns one transport step into
 * calls on the main window's controls, the audio graph, the recorder, the lyrics or the sequencer
 * clock. The order of steps is decided by the caller through ITransportHost, and the queries here
 * give it the state to decide on. Everything goes through two shared references, the form and the
 * transport parts. Changes to the song are made under SongLock, and the widgets that show them are
 * refreshed after the lock is released.
 */
#include "sequencer/ui/transport_host.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/ui/form_main.h"
#include "record/ui/record_part.h"
#include "app/ui/secondary_windows.h"
#include "app/ui/shutdown_host.h"
#include "window/ui/widgets.h"
#include "audio/io/audio_engine.h"
#include "audio/ui/track0_steps.h"
#include "grid/cell_content.h"
#include "grid/ui/cell_grid_view.h"
#include "lyrics/ui/lyrics_panel.h"
#include "record/io/recorder.h"
#include "sequencer/arrangement.h"
#include "sequencer/ui/arrangement_strip.h"
#include "sequencer/ui/transport_parts.h"
#include "midi/io/midi_log.h"
#include "song/song_lock.h"

namespace qv {
// Unlit is gray whatever colour is passed; lit with "lime" gives "color:lime". The style sheet is
// set only when it differs, as setting one makes Qt style the label again.
void ShowLed(TFormMain& f, const char* name, bool lit, const char* color) {
  auto* led = f.Ctl<QLabel>(name);
  if (!led) return;
  led->setProperty("Value", lit);
  const QString look = lit ? QString("color:%1").arg(color) : QString("color:gray");
  if (led->styleSheet() != look) led->setStyleSheet(look);
}

namespace {

// setChecked does not emit clicked, so showing a state here does not press the button.
void SetDown(TFormMain& f, const char* name, bool down) {
  if (auto* b = f.Ctl<QToolButton>(name)) b->setChecked(down);
}

void SetGauge(TFormMain& f, const char* name, int value) {
  if (auto* g = f.Ctl<QProgressBar>(name)) g->setValue(value);
}

}  // namespace

// The elapsed-time timer doubles as the "song is playing" flag, which SetClockRunning switches.
bool TFormTransportHost::ClockRunning() const { return f_.TimerMain->isActive(); }

bool TFormTransportHost::EffectWindowVisible() const { return f_.FormVstEff && f_.FormVstEff->isVisible(); }
// Pause refuses only while a VST 3 effect is actually loaded.
bool TFormTransportHost::EffectWindowHoldsVst3() const { return f_.FormVstEff && f_.FormVstEff->Vst3Active(); }
// Asks only for a file name, so it can be true while EffectActive is false.
bool TFormTransportHost::EffectChosen() const { return f_.FormVstEff && !f_.FormVstEff->FileName.empty(); }
bool TFormTransportHost::EffectActive() const { return f_.FormVstEff && f_.FormVstEff->EffectActive(); }
void TFormTransportHost::OpenVstEff() { f_.OpenVstEff(); }

// Output and step length are handed over before Start, so the run begins with the current ones.
void TFormTransportHost::StartSequencer() {
  parts_.ApplyOutputs(f_.FMidiOut);
  parts_.Clock.SetInterval(f_.Interval);
  parts_.Clock.Start();
}

void TFormTransportHost::PauseSequencer(bool hold) {
  if (!hold) {
    parts_.Clock.Pause();
    return;
  }
  // The song went on since the graph's last frame (the stream ended before the window heard
  // of it): the audio file stands at that frame, so the song waits that much more.
  const std::int64_t rendered = f_.AudioGraph().RenderedToNs();
  // With the last frame at 5,000 ms and now at 5,020 ms, the song waits 20 ms more. Zero means no
  // frame has been rendered; without the check the whole clock reading would become the wait.
  parts_.Clock.Hold(rendered > 0 ? MonotonicNanos() - rendered : 0);
}

void TFormTransportHost::StopSequencer() {
  parts_.Clock.Stop();  // returns once a tick in flight has ended, with every note off
  // Must follow the clock's stop: a tick still running could queue new updates after the drop.
  parts_.Display.DropQueued();
  f_.ResetKeys();  // in place of the dropped display updates of the silence
  f_.TimerPlayPos->stop();
}

void TFormTransportHost::SetClockRunning(bool on) {
  if (on)
    f_.TimerMain->start();
  else
    f_.TimerMain->stop();
}

void TFormTransportHost::ClearNoteTrack(int track) {
  {
    std::lock_guard lock(SongLock());
    ResetTrCellColor(f_.Song.Grid, track);
  }
  if (f_.CellGrid) f_.CellGrid->UpdateAll();
}

void TFormTransportHost::SetRepeatCount(int count) {
  {
    std::lock_guard lock(SongLock());
    f_.Song.RepeatCount = count;
  }
  f_.Ctl<QToolButton>("SpBtnRpt")->setText(QString::fromStdString(RepeatCaption(count)));
  // Comes after the count is stored, since the play length depends on it.
  f_.SeqMath();
}

void TFormTransportHost::SetLyricsEditable(bool editable) {
  if (auto* memo = f_.Ctl<QPlainTextEdit>("MemoATxt")) memo->setReadOnly(!editable);
}

// Call only while FormVstEff exists.
void TFormTransportHost::CloseEffectWindowForStop() {
  // The effect reloads after the stop with its settings. The timer completes the stop also
  // when the window held no effect, whose close starts nothing.
  f_.App.ClosingVst = true;
  DisableAudioSwitches();
  // The settings have to be kept before the window closes.
  f_.FormVstEff->KeepStateForReload();
  f_.FormVstEff->close();
  // Closing may already have started the timer; it is then left to run rather than started anew.
  if (!f_.TimerCloseVst->isActive()) f_.StartTimerCloseVst();
}

void TFormTransportHost::ReleaseManualEntryButtons() {
  for (int t = 1; t <= kNoteTracks; ++t) {
    auto* b = f_.Ctl<QToolButton>(QString("SpBtnKeyBrd%1").arg(t).toLatin1());
    if (!b || !b->isChecked()) continue;
    // Blocked signals keep the button's own handlers from running, so the song's flag is cleared
    // here by hand. Button SpBtnKeyBrd3 belongs to Song.Note(3).
    const QSignalBlocker block(b);
    b->setChecked(false);
    std::lock_guard lock(SongLock());
    f_.Song.Note(t).ManualEntry = false;
  }
}

bool TFormTransportHost::StartOrResumeAudioFile() { return f_.Track0PlayOrResume(); }
void TFormTransportHost::PauseAudioFile() { Track0Pause(f_.AudioGraph().Track0()); }

void TFormTransportHost::PauseBeatPlayers() {
  // Players count from 0, unlike note tracks, and those without a file are passed over.
  for (int i = 0; i < kBeatTracks; ++i)
    if (TSamplePlayer& p = f_.AudioGraph().Player(i); !p.FileName().empty()) p.Pause();
}

void TFormTransportHost::ResumeBeatPlayers() {
  for (int i = 0; i < kBeatTracks; ++i) f_.AudioGraph().Player(i).Resume();
}

void TFormTransportHost::DisableRecorders() { f_.Record().Recorder().Suspend(); }
void TFormTransportHost::FlushAudioOutputs() { f_.AudioGraph().Track0().Flush(); }
void TFormTransportHost::SilenceAudio() {
  Track0Silence(f_.AudioGraph().Track0());
  // The delay for an effect lasts until Stop; from here on it follows the effect loaded now.
  f_.AudioGraph().SetLatencyCompensation(f_.FormVstEff ? f_.FormVstEff->EffectLatency() : 0);
}
void TFormTransportHost::DisableAudioSwitches() { Track0DisableSwitches(f_.AudioGraph().Track0()); }
void TFormTransportHost::CloseAudioFileAndOpenChosen() { f_.SpBtnCloseFile0Click(0); }

void TFormTransportHost::RewindAudioAndLyrics() {
  Track0Rewind(f_.AudioGraph().Track0());
  f_.Lyrics->OnStop();
}

void TFormTransportHost::ResetPlayDisplays() {
  SetGauge(f_, "GaugePlay", 0);
  if (auto* notes = f_.Ctl<QLabel>("PanelANotes")) notes->clear();
  if (auto* slider = f_.Ctl<QSlider>("TrackBarPlayPos")) slider->setValue(0);
  f_.Ctl<QLabel>("PanelTime")->setText("00:00:00");
  for (const char* g : {"GaugeRecVol1", "GaugeRecVol2", "GaugeVol0_1", "GaugeVol0_2"}) SetGauge(f_, g, 0);
}

void TFormTransportHost::ResetSelectionAndStrip() {
  std::vector<int> cells;
  {
    std::lock_guard lock(SongLock());
    // The changed cells are collected under the lock and repainted after it.
    cells = ResetAllYellow(f_.Song.Grid);
  }
  if (f_.CellGrid) f_.CellGrid->UpdateCells(cells);
  f_.StopReset();
}

void TFormTransportHost::RestoreKeyboardChannel() {
  if (auto* ch = f_.Ctl<QSpinBox>("SpinEditCh")) f_.App.FChannel = ch->value();
}

void TFormTransportHost::ContinueExit() {
  TShutdownHost host(f_);
  // The qv:: is needed: inside this method the plain name finds the member, which takes no
  // arguments.
  qv::ContinueExit(f_.App, host);
}

void TFormTransportHost::ShowTransport(TTransportShow state) {
  const bool playing = state == TTransportShow::Playing || state == TTransportShow::PlayingRecording;
  const bool recording = state == TTransportShow::PlayingRecording;
  SetDown(f_, "SpBtnPlay", playing);
  SetDown(f_, "SpBtnPause", state == TTransportShow::Paused);
  SetDown(f_, "SpBtnStop", state == TTransportShow::Stopped);
  if (recording) SetDown(f_, "SpBtnRec", true);  // Stop leaves an armed recording's button down
  ShowLed(f_, "ILLedPlay", playing, "lime");
  ShowLed(f_, "ILLedPause", state == TTransportShow::Paused, "yellow");
  ShowLed(f_, "ILLedStop", state == TTransportShow::Stopped, "aqua");
  // Playing and Paused leave this LED alone, so pausing a recording keeps it red.
  if (recording || state == TTransportShow::Stopped) ShowLed(f_, "ILLedRec", recording, "red");
}

bool TFormTransportHost::RecordingFileOpen() const { return f_.Record().RecordingFileOpen(); }
void TFormTransportHost::StartRecording() { f_.Record().StartRecording(); }
void TFormTransportHost::DiscardRecording() { f_.Record().DiscardRecording(); }
void TFormTransportHost::CloseRecording() { f_.Record().SpBtnCloseRecClick(); }

void TFormTransportHost::ShowMessage(const std::string& text) { f_.Dialogs().ShowMessage(text); }

void TFormTransportHost::Wait(int ms) {
  // The pauses let audio players settle; short, and without spinning.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

}  // namespace qv

namespace qv {

void TFormTransportHost::StartStagedApply() { f_.StartPropTimer(); }
void TFormTransportHost::AskSaveProj() { f_.AskSaveProj(); }
// A Play pressed before the run counts as an ordinary one: with AddProgress and playBeforeRun_
// both true, the answer is false.
bool TFormTransportHost::LyricRunActive() const { return f_.App.AddProgress && !playBeforeRun_; }
void TFormTransportHost::EndLyricRun() { f_.Lyrics->EndLyricRun(); }
void TFormTransportHost::CloseProj() { f_.CloseProj(); }
void TFormTransportHost::ImportTr() { f_.ImportTr(); }

}  // namespace qv
