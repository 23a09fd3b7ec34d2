// The transport's host over the main window and the parts not yet on their own.
#include "app/ui/transport_host.h"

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
#include "soundserver/ui/audio_devices_part.h"
#include "app/ui/prop_staging.h"
#include "app/ui/secondary_windows.h"
#include "edit/ui/track_rows_part.h"
#include "app/ui/shutdown_host.h"
#include "window/ui/widgets.h"
#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/ui/track0_steps.h"
#include "grid/cell_content.h"
#include "grid/ui/cell_grid_view.h"
#include "audio/ui/track0_part.h"
#include "effects/ui/effect_part.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/ui/channel_part.h"
#include "record/ui/record_part.h"
#include "record/io/recorder.h"
#include "sequencer/arrangement.h"
#include "sequencer/note_display.h"
#include "midi/ui/form_large_keys.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "sequencer/transport.h"
#include "midi/io/midi_log.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// The steps of one Play, Pause or Stop over the window; the sequencer's own go to the transport.
class TFormTransportHost final : public ITransportHost {
 public:
  // playBeforeRun: the Play being done was pressed before the lyric run began (it waited).
  TFormTransportHost(TFormMain& form, bool playBeforeRun) : f_(form), playBeforeRun_(playBeforeRun) {}

  // These answers are read from the window at each call and not kept, so a step that changes the
  // window changes the later answers too. Only playBeforeRun_ is fixed when the host is made.
  bool ClockRunning() const override;
  bool LyricRunActive() const override;
  bool EffectWindowVisible() const override;
  bool EffectWindowHoldsVst3() const override;
  bool EffectChosen() const override;
  bool EffectActive() const override;
  bool RecordingFileOpen() const override;

  void StartSequencer() override;
  void PauseSequencer(TPauseBy by) override;
  void StopSequencer() override;
  void SetClockRunning(bool on) override;

  void ClearNoteTrack(int track) override;
  void SetRepeatCount(int count) override;
  void StartRecording() override;
  bool StartOrResumeAudioFile() override;
  void ResumeBeatPlayers() override;

  void PauseAudioFile() override;
  void PauseBeatPlayers() override;
  void FlushAudioOutputs() override;
  void DisableRecorders() override;
  void SetLyricsEditable(bool editable) override;

  void CloseEffectWindowForStop() override;
  void SilenceAudio() override;
  void ReleaseManualEntryButtons() override;
  void DisableAudioSwitches() override;
  void RewindAudioAndLyrics() override;
  void ResetPlayDisplays() override;
  void ResetSelectionAndStrip() override;
  void RestoreKeyboardChannel() override;

  void DiscardRecording() override;
  void StartStagedApply() override;
  void CloseRecording() override;
  void CloseAudioFileAndOpenChosen() override;
  void AskSaveProj() override;
  void CloseProj() override;
  void ImportTr() override;
  void OpenVstEff() override;
  void EndLyricRun() override;
  void ContinueExit() override;

  void ShowTransport(TTransportShow state) override;
  void ShowMessage(const std::string& text) override;
  void Wait(int ms) override;

 private:
  TFormMain& f_;
  // Stays the same for the host's whole life, so a host made for one waiting Play must not serve a
  // later one.
  bool playBeforeRun_ = false;
};

}  // namespace

// The same timer that SetClockRunning starts and stops and that ElapsedClock hands to the
// transport part, so all three speak of one clock.
bool TFormTransportHost::ClockRunning() const { return f_.TimerMain->isActive(); }

bool TFormTransportHost::EffectWindowVisible() const { return f_.FormVstEff && f_.FormVstEff->isVisible(); }
// Pause refuses only while a VST 3 effect is actually loaded.
bool TFormTransportHost::EffectWindowHoldsVst3() const { return f_.FormVstEff && f_.FormVstEff->Vst3Active(); }
// A file name is enough here, whether or not the effect runs; EffectActive asks for that. Without
// an effect window both answer false.
bool TFormTransportHost::EffectChosen() const { return f_.FormVstEff && !f_.FormVstEff->FileName.empty(); }
bool TFormTransportHost::EffectActive() const { return f_.FormVstEff && f_.FormVstEff->EffectActive(); }
void TFormTransportHost::OpenVstEff() { f_.Effect().OpenVstEff(); }

void TFormTransportHost::StartSequencer() { f_.Transport().StartSequencer(); }

// A user's pause stops the sequencer where it is. For the other reasons it is held with a
// correction in nanoseconds, and Reopen is passed on as a flag of its own.
void TFormTransportHost::PauseSequencer(TPauseBy by) {
  if (by == TPauseBy::User) {
    f_.Transport().PauseSequencer();
    return;
  }
  // The song went on since the graph's last frame (the stream ended before the window heard
  // of it): the audio file stands at that frame, so the song waits that much more.
  const std::int64_t rendered = f_.AudioGraph().RenderedToNs();
  // With the last frame at 1,000 ms and the clock now at 1,030 ms, the song is held with 30 ms
  // (30,000,000 ns) to make up. When no frame has a time yet, rendered is not above zero and the
  // correction is 0; without that test the whole clock value would be taken as the delay.
  f_.Transport().HoldSequencer(rendered > 0 ? MonotonicNanos() - rendered : 0, by == TPauseBy::Reopen);
}

void TFormTransportHost::StopSequencer() { f_.Transport().StopSequencer(); }

void TFormTransportHost::SetClockRunning(bool on) {
  if (on)
    f_.TimerMain->start();
  else
    f_.TimerMain->stop();
}

// The song lock covers only the change of the grid. It is released before the view is told, so
// that repainting does not keep the lock from others.
void TFormTransportHost::ClearNoteTrack(int track) {
  {
    std::lock_guard lock(SongLock());
    ResetTrCellColor(f_.Song.Grid, track);
  }
  if (f_.CellGrid) f_.CellGrid->UpdateAll();
}

void TFormTransportHost::SetRepeatCount(int count) { f_.Transport().SetRepeatCount(count); }

// The memo is told the opposite of the argument: editable true means read-only false.
void TFormTransportHost::SetLyricsEditable(bool editable) {
  f_.Lyrics().MemoATxt->setReadOnly(!editable);
}

// Needs an existing effect window, since FormVstEff is used without a test; EffectWindowVisible
// answers false when there is none.
void TFormTransportHost::CloseEffectWindowForStop() {
  // The effect reloads after the stop with its settings. The timer completes the stop also
  // when the window held no effect, whose close starts nothing.
  f_.App.ClosingVst = true;
  DisableAudioSwitches();
  // The settings must be kept while the window is still open, so this comes before close().
  f_.FormVstEff->KeepStateForReload();
  f_.FormVstEff->close();
  // Closing may already have started this timer; the test keeps it from being started a second
  // time.
  if (!f_.Effect().TimerCloseVst->isActive()) f_.Effect().StartTimerCloseVst();
}

void TFormTransportHost::ReleaseManualEntryButtons() { f_.Tracks().ReleaseManualEntry(); }

// RestartAudioFile in the other host makes the same call after a rewind; here there is none, so a
// paused file can go on from its place.
bool TFormTransportHost::StartOrResumeAudioFile() { return f_.Track0().Track0PlayOrResume(); }
void TFormTransportHost::PauseAudioFile() { Track0Pause(f_.AudioGraph().Track0()); }

void TFormTransportHost::PauseBeatPlayers() {
  // Players without a file name are passed over here, whereas ResumeBeatPlayers calls Resume on
  // all kBeatTracks of them.
  for (int i = 0; i < kBeatTracks; ++i)
    if (TSamplePlayer& p = f_.AudioGraph().Player(i); !p.FileName().empty()) p.Pause();
}

void TFormTransportHost::ResumeBeatPlayers() {
  for (int i = 0; i < kBeatTracks; ++i) f_.AudioGraph().Player(i).Resume();
}

// Only suspends the recorder. What becomes of the take is settled by separate steps,
// DiscardRecording or CloseRecording.
void TFormTransportHost::DisableRecorders() { f_.Record().Recorder().Suspend(); }
void TFormTransportHost::FlushAudioOutputs() { f_.AudioGraph().Track0().Flush(); }
// Track 0 is silenced before the delay is changed. Without an effect window the delay becomes 0.
void TFormTransportHost::SilenceAudio() {
  Track0Silence(f_.AudioGraph().Track0());
  // The delay for an effect lasts until Stop; from here on it follows the effect loaded now.
  f_.AudioGraph().SetLatencyCompensation(f_.FormVstEff ? f_.FormVstEff->EffectLatency() : 0);
}
void TFormTransportHost::DisableAudioSwitches() { Track0DisableSwitches(f_.AudioGraph().Track0()); }
void TFormTransportHost::CloseAudioFileAndOpenChosen() { f_.Track0().SpBtnCloseFile0Click(0); }

void TFormTransportHost::RewindAudioAndLyrics() {
  Track0Rewind(f_.AudioGraph().Track0());
  f_.Lyrics().OnStop();
}

// The displays belong to four parts, and each is reset through its own; a new play display has to
// be added here to be cleared at Stop.
void TFormTransportHost::ResetPlayDisplays() {
  f_.Transport().ResetPlayDisplays();  // the play gauge and the clock
  f_.Channels().PanelANotes->clear();
  f_.Track0().ResetPlayPosition();
  // The two recording level gauges, channels 0 and 1, go back to zero.
  for (int ch = 0; ch < 2; ++ch) f_.Record().GaugeRecVol(ch)->setValue(0);
  f_.Track0().ClearMeters();
}

void TFormTransportHost::ResetSelectionAndStrip() {
  std::vector<int> cells;
  {
    std::lock_guard lock(SongLock());
    // The reset returns the cells it touched, so that after the lock is released only those are
    // repainted and not the whole grid.
    cells = ResetAllYellow(f_.Song.Grid);
  }
  if (f_.CellGrid) f_.CellGrid->UpdateCells(cells);
  f_.Transport().StopReset();
}

void TFormTransportHost::RestoreKeyboardChannel() {
  // The channel shown in the spin box becomes the program's channel again; without the box the
  // present one stays.
  if (auto* ch = f_.Channels().SpinEditCh()) f_.App.FChannel = ch->value();
}

void TFormTransportHost::ContinueExit() {
  TShutdownHost host(f_);
  // The qv:: is needed: inside this method the plain name finds the method itself, which takes no
  // arguments. The host lives only until this call returns.
  qv::ContinueExit(f_.App, host);
}

void TFormTransportHost::ShowTransport(TTransportShow state) { f_.Transport().ShowTransport(state); }

bool TFormTransportHost::RecordingFileOpen() const { return f_.Record().RecordingFileOpen(); }
void TFormTransportHost::StartRecording() { f_.Record().StartRecording(); }
void TFormTransportHost::DiscardRecording() { f_.Record().DiscardRecording(); }
void TFormTransportHost::CloseRecording() { f_.Record().SpBtnCloseRecClick(); }

void TFormTransportHost::ShowMessage(const std::string& text) { f_.Dialogs().ShowMessage(text); }

// One millisecond is added, so Wait(0) still sleeps for at least 1 ms and Wait(10) for at least
// 11. The calling thread is blocked meanwhile and handles no window events.
void TFormTransportHost::Wait(int ms) {
  // The pauses let audio players settle; short, and without spinning.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

}  // namespace qv

namespace qv {

void TFormTransportHost::StartStagedApply() { f_.PropApply().StartPropTimer(); }
void TFormTransportHost::AskSaveProj() { f_.Project().AskSaveProj(); }
// During a lyric run this is true for a Play pressed now, but false for one made with
// playBeforeRun, so the Play that waited is not taken for one that meets a run.
bool TFormTransportHost::LyricRunActive() const { return f_.App.AddProgress && !playBeforeRun_; }
void TFormTransportHost::EndLyricRun() { f_.Lyrics().EndLyricRun(); }
void TFormTransportHost::CloseProj() { f_.Project().CloseProj(); }
void TFormTransportHost::ImportTr() { f_.Project().ImportTr(); }

// What the transport needs of the window and the parts not yet on their own.
class TTransportWindowHost final : public ITransportPartHost {
 public:
  explicit TTransportWindowHost(TFormMain& form) : f_(form) {}

  // Each call makes a fresh set of steps owned by the caller, so the flag holds for that one
  // action.
  std::unique_ptr<ITransportHost> Steps(bool playBeforeRun) override {
    return std::make_unique<TFormTransportHost>(f_, playBeforeRun);
  }
  QTimer& ElapsedClock() override { return *f_.TimerMain; }
  IMWMIDIOut* MidiOut() override { return f_.FMidiOut; }
  // OutputFlowing is an optional function: while none is set, the output counts as not held back.
  bool OutputHeldBack() override { return f_.Devices.OutputFlowing && !f_.Devices.OutputFlowing(); }
  void OpenPendingStream() override { f_.AudioDevices().OpenPendingStream(); }
  bool SoundServerAway() override { return f_.AudioDevices().SoundServerGone(); }
  void SetPlayWhenSoundBack(bool play) override { f_.AudioDevices().SetPlayWhenSoundBack(play); }
  void ForgetPauseForSound() override { f_.AudioDevices().ForgetPauseForSound(); }
  std::vector<std::string> SyncSamples() override {
    std::vector<std::string> messages;
    // The service may be unset; the list is then empty, just as when no file failed. Otherwise
    // there is one message for each failed sample file.
    if (f_.Services().SyncSamples)
      for (const TSampleFileError& error : f_.Services().SyncSamples(f_.Song)) messages.push_back(SampleFileMessage(error));
    return messages;
  }
  void StartRecording() override { f_.Record().StartRecording(); }
  void ResumeHeldTake(std::int64_t songGoesOnNs) override {
    // The take hears the audio file where it plays: it goes on with the file's first frame.
    f_.Record().ResumeHeldTake(f_.App.Transport.PlayingA ? f_.Track0().Track0PlayedAtNs() : songGoesOnNs);
  }
  // Takes a change and not a level: +1 on entering and -1 on leaving bring the depth back to where
  // it was, so the calls must be paired.
  void StopNesting(int delta) override { f_.StopDepth += delta; }
  void LyricsPlay(bool fresh) override {
    f_.Lyrics().OnPlay(fresh);
  }
  void LyricsPause() override {
    f_.Lyrics().OnPause();
  }
  void SongTransport(bool playing, int steps, double stepMs) override {
    f_.Effect().SongTransport(playing, steps, stepMs);
  }
  bool RestartAudioFile() override {
    // The rewind must come first, or the call below could resume from the old place.
    Track0Rewind(f_.AudioGraph().Track0());
    return f_.Track0().Track0PlayOrResume();
  }
  void SaveUndoText() override { f_.Project().SaveUndoText(); }
  void ResetPlayedBox() override {
    // The position row is updated even when there is no grid; the steps it returns are the only
    // ones the grid has to repaint.
    const TStepSet steps = f_.PositionRow.ResetPlayedBox();
    if (f_.CellGrid) f_.CellGrid->UpdateSteps(steps);
  }
  void ClearTrack0Meters() override { f_.Track0().ClearMeters(); }
  void ShowPlayedStep(int item) override {
    const TStepSet changed = f_.PositionRow.ShowPlayedStep(item);
    if (f_.CellGrid) f_.CellGrid->UpdateSteps(changed);
  }
  void UpdateCells(const std::vector<int>& cells) override {
    if (f_.CellGrid) f_.CellGrid->UpdateCells(cells);
  }
  void ResetKeys() override { f_.Channels().ResetKeys(); }
  // A mark of zero means nothing to show, and each view may be absent, so the three are tested
  // separately. This only lights marks; the keys are put back by ResetKeys.
  void ShowNoteMarks(const TNoteMarks& m) override {
    if (m.MainKey && f_.Channels().KeyboardMain) f_.Channels().KeyboardMain->SetKeyColor(m.MainKey, clKeyLit);
    if (m.LargeKey && f_.FormLargeKeys) f_.FormLargeKeys->Keys()->SetKeyColor(m.LargeKey, clKeyLit);
    if (m.StaffHead && f_.Channels().Staff) f_.Channels().Staff->SetHead(m.StaffHead, true);
  }
  void ShowNoteName(const std::string& name) override {
    f_.Channels().PanelANotes->setText(QString::fromStdString(name));
  }

 private:
  TFormMain& f_;
};

// The caller owns the result, which refers to the form and must not outlive it. The step hosts it
// makes refer to the form directly and not to it.
std::unique_ptr<ITransportPartHost> MakeTransportPartHost(TFormMain& form) {
  return std::make_unique<TTransportWindowHost>(form);
}

}  // namespace qv
