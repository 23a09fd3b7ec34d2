#pragma once
// The order of the recording commands: Record arms (and starts while playing), Play starts an
// armed recording, Close recording finishes the file and completes what Stop left to it. The
// window's recording controls implement IRecordHost; these functions decide what is done and
// in which order.
#include <cstdint>
#include <string>

#include "window/app_state.h"
#include "record/record_rules.h"
#include "platform/dialogs.h"

namespace qv {

struct TRecordState {
  std::string sRext = ".wav";  // the armed recording's extension; ".wav" while none is armed
  std::string DlgFileName;     // the save dialog's file name: set while armed or recording
  int FilterIndex = 1;         // the save dialog's filter: 1 WAV, 2 Ogg Vorbis
  int iSampleRate = 44100;
  int iBits = 16;
  int iBufSize = 1024;
  TRecFormat Format;   // applied by the rate and bits handlers: what the next recording uses
  std::string Device;  // the capture device chosen in CBoxRec
};

struct TChosenFile {
  std::string Name;  // empty: cancelled
  int FilterIndex = 1;
};

class IRecordHost {
 public:
  virtual ~IRecordHost() = default;
  virtual bool ClockRunning() const = 0;        // playback runs
  virtual bool RecordDeviceChosen() const = 0;  // CBoxRec has an item chosen
  virtual bool FileOpen() const = 0;            // the recorder has its file open
  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool AudioFileOpen() const = 0;  // a player of track 0 has a file
  virtual bool StopDown() const = 0;       // SpBtnStop is down

  virtual TChosenFile AskRecFile(int filterIndex) = 0;
  virtual TDlgAnswer Confirm(const std::string& question) = 0;  // Yes, No, Cancel
  virtual void ShowMessage(const std::string& text) = 0;

  virtual void ShowLyricRunBusy() = 0;  // the transport shows playing; Record up and out
  virtual void ShowRec(bool down, bool lit) = 0;
  virtual void ShowPanelMess(const std::string& text) = 0;
  virtual void ShowProgress(int value) = 0;  // ProgressBar, repainted at once
  virtual void ClearRecMeters() = 0;
  virtual void SetBusyCursor(bool busy) = 0;

  virtual void ApplyRecordFormat() = 0;  // the handlers of CBoxSRate and CBoxBits
  // Creates the file and starts the capture; what went wrong, none when it records.
  virtual TRecordError StartRecorder(const std::string& file, const std::string& ext) = 0;
  // Capture off, the rest written, the file finished, on the recorder's own thread: true with
  // end when that is done already; false while it goes on, and the host calls
  // CloseRecordingDone once it is done (the window is not held meanwhile).
  virtual bool FinishRecorder(TRecordEnd& end) = 0;
  virtual void AllNotesOffEveryChannel() = 0;  // channels 1-16, the keyboard channel kept
  virtual void CheckCells() = 0;               // recomputes CellUsed

  virtual void PressStop() = 0;
  virtual void AskSaveProj() = 0;
  virtual void CloseProj() = 0;
  virtual void CloseAudioFileAndOpenChosen() = 0;  // SpBtnCloseFile0 with WillOpenA
  virtual void ImportTr() = 0;
};

// Record (SpBtnRecClick).
void RecordCommand(TAppState& app, TRecordState& rec, IRecordHost& host);
// Close recording (SpBtnCloseRecClick).
void CloseRecordingCommand(TAppState& app, TRecordState& rec, IRecordHost& host);
// The end of Close recording once the recorder has finished the file: the disarm, what is told
// and what Stop left to it.
void CloseRecordingDone(TAppState& app, TRecordState& rec, IRecordHost& host, const TRecordEnd& end);
// Starts the armed recording; false when its file could not be made (reported and disarmed).
bool StartRecording(TAppState& app, TRecordState& rec, IRecordHost& host);
// The device of a started recording could not be opened or started (it is told later than the
// start, which does not wait for the sound server): the take is gone, reported and disarmed.
void RecordingDeviceFailed(TAppState& app, TRecordState& rec, IRecordHost& host, const TRecordError& error);

// Rec pressed while the Properties OK's apply is under way (its Stop, or the ticks of
// applyRunning): held, and pressed when the new devices are set, in place of a busy message.
// True when held.
bool HoldRecordForApply(TAppState& app, bool applyRunning);

}  // namespace qv
