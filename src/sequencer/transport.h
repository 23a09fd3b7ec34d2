#pragma once
// The transport's order of operations: Play, Pause and Stop with the requests that Stop
// completes. The main window implements ITransportHost; these functions only decide what is
// done and in which order, and keep the transport flags of TAppState.
#include <string>

#include "window/app_state.h"
#include "song/song_types.h"

namespace qv {

enum class TTransportShow { Stopped, Playing, Paused, PlayingRecording };

inline constexpr const char* kVst3InProgress = "VST 3 effect plugin in progress.";

// Who pauses: the user's Pause, with its refusals while a take records or a VST 3 effect is
// loaded; or the program itself when nothing can be heard (the sound server went away), which
// holds the song, the audio file, the beat players and a take together whatever is loaded, the
// song's next step in the phase it had. Reopen is the program's hold over a new open of the
// same stream (a raised latency): as Program, but the notes that sound are not cut, since the
// synthesiser plays on where it was once the stream is back.
enum class TPauseBy { User, Program, Reopen };

class ITransportHost {
 public:
  virtual ~ITransportHost() = default;
  // State the window knows.
  virtual bool ClockRunning() const = 0;    // TimerMain enabled: playback runs
  virtual bool LyricRunActive() const = 0;  // AddProgress
  virtual bool EffectWindowVisible() const = 0;
  virtual bool EffectWindowHoldsVst3() const = 0;
  virtual bool EffectChosen() const = 0;       // OpenVstEffDlg holds a file name
  virtual bool EffectActive() const = 0;       // LedVst lit
  virtual bool RecordingFileOpen() const = 0;  // a logger has a file name

  // Sequencer (TSequencerClock).
  virtual void StartSequencer() = 0;          // voices on, TimerBPM on
  // Stoppa, TimerBPM off, strums ended, MIDI notes off; by the program: held, the next Start in
  // the step's phase and in step with the audio file (by a reopen: the sounding notes kept).
  virtual void PauseSequencer(TPauseBy by) = 0;
  virtual void StopSequencer() = 0;           // the same, samples stopped, position back to slot 1
  virtual void SetClockRunning(bool on) = 0;  // TimerMain (and TimerAKar when off)

  // Play.
  virtual void ClearNoteTrack(int track) = 0;  // ResetTr<t>CellColor
  virtual void SetRepeatCount(int count) = 0;  // caption and SeqMath
  virtual void StartRecording() = 0;
  virtual bool StartOrResumeAudioFile() = 0;  // true when a player took part (PlayingA)
  virtual void ResumeBeatPlayers() = 0;

  // Pause.
  virtual void PauseAudioFile() = 0;
  virtual void PauseBeatPlayers() = 0;
  virtual void FlushAudioOutputs() = 0;
  virtual void DisableRecorders() = 0;
  virtual void SetLyricsEditable(bool editable) = 0;

  // Stop.
  virtual void CloseEffectWindowForStop() = 0;  // players off, window closed; Stop comes again
  virtual void SilenceAudio() = 0;              // audio file and beat players off, flushed
  virtual void ReleaseManualEntryButtons() = 0;
  virtual void DisableAudioSwitches() = 0;
  virtual void RewindAudioAndLyrics() = 0;    // sample 0, lyric pointers, timing lines refilled
  virtual void ResetPlayDisplays() = 0;       // gauge, PanelANotes, chord texts, clock, meters
  virtual void ResetSelectionAndStrip() = 0;  // ResetTR1..4Yellow, StopReset
  virtual void RestoreKeyboardChannel() = 0;  // SpinEditCh's channel current again

  // Requests completed by Stop.
  virtual void DiscardRecording() = 0;             // recorder off, partial file deleted
  virtual void StartStagedApply() = 0;             // TimerProp: the new settings
  virtual void CloseRecording() = 0;               // SpBtnCloseRec: completes the other requests
  virtual void CloseAudioFileAndOpenChosen() = 0;  // SpBtnCloseFile0 with WillOpenA
  virtual void AskSaveProj() = 0;
  virtual void CloseProj() = 0;
  virtual void ImportTr() = 0;
  virtual void OpenVstEff() = 0;
  virtual void EndLyricRun() = 0;
  virtual void ContinueExit() = 0;  // the pending exit: the save question, then the end

  // Display and time.
  virtual void ShowTransport(TTransportShow state) = 0;  // buttons down and LEDs lit
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void Wait(int ms) = 0;
};

void TransportPlay(const TProject& song, TAppState& app, ITransportHost& host);
void TransportPause(TAppState& app, ITransportHost& host, TPauseBy by = TPauseBy::User);
void TransportStop(TAppState& app, ITransportHost& host);

// Parts of Stop, also used by the lyric timing and the recording close.
void CompleteDeferredRequests(TAppState& app, ITransportHost& host);
void ReopenEffect(TAppState& app, ITransportHost& host);

}  // namespace qv
