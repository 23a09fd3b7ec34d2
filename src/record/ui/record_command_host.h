#pragma once
// The recording commands' host over the recording controls: the controls it shows, the
// recorder it runs and, through the part's host, the rest of the window. GUI thread only.
#include "record/record_commands.h"

namespace qv {

class TRecordPart;

class TRecordCommandHost final : public IRecordHost {
 public:
  explicit TRecordCommandHost(TRecordPart& part) : p_(part) {}

  bool ClockRunning() const override;
  bool RecordDeviceChosen() const override;
  bool FileOpen() const override;
  bool FileExists(const std::string& path) const override;
  bool AudioFileOpen() const override;
  bool StopDown() const override;

  TChosenFile AskRecFile(int filterIndex) override;
  TDlgAnswer Confirm(const std::string& question) override;
  void ShowMessage(const std::string& text) override;

  void ShowLyricRunBusy() override;
  void ShowRec(bool down, bool lit) override;
  void ShowPanelMess(const std::string& text) override;
  void ShowProgress(int value) override;
  void ClearRecMeters() override;
  void SetBusyCursor(bool busy) override;

  void ApplyRecordFormat() override;
  TRecordError StartRecorder(const std::string& file, const std::string& ext) override;
  bool FinishRecorder(TRecordEnd& end) override;
  void AllNotesOffEveryChannel() override;
  void CheckCells() override;

  void PressStop() override;
  void AskSaveProj() override;
  void CloseProj() override;
  void CloseAudioFileAndOpenChosen() override;
  void ImportTr() override;

 private:
  TRecordPart& p_;
};

}  // namespace qv
