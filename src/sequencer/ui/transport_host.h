#pragma once
// The main window's side of Play, Pause and Stop: the steps that reach the audio file, the
// beat-track players, the recorder, the lyrics timing, the effect window and the project
// commands.
#include "sequencer/transport.h"

namespace qv {

class TFormMain;
struct TTransportParts;

// An LED of the main window lit in its colour, or put out.
void ShowLed(TFormMain& f, const char* name, bool lit, const char* color);

class TFormTransportHost final : public ITransportHost {
 public:
  // playBeforeRun: the Play being done was pressed before the lyric run began (it waited).
  TFormTransportHost(TFormMain& form, TTransportParts& parts, bool playBeforeRun = false)
      : f_(form), parts_(parts), playBeforeRun_(playBeforeRun) {}

  bool ClockRunning() const override;
  bool LyricRunActive() const override;
  bool EffectWindowVisible() const override;
  bool EffectWindowHoldsVst3() const override;
  bool EffectChosen() const override;
  bool EffectActive() const override;
  bool RecordingFileOpen() const override;

  void StartSequencer() override;
  void PauseSequencer(bool hold) override;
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

  // Requests that Stop completes.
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
  TTransportParts& parts_;
  bool playBeforeRun_ = false;
};

}  // namespace qv
