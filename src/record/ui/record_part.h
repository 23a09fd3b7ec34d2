#pragma once
// The recording controls of the main window: Record and Close recording, the record-device
// settings, the record level and the input meter, and the take they run. GUI thread only (the
// recorder's own threads are inside TRecorder; a discarded take ends on the part's own group).
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/thread_group.h"
#include "record/record_commands.h"
#include "window/ui/window_part.h"

class QComboBox;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;

namespace qv {


class TRecorder;
class TRecordCommandHost;

// What the recording needs of the rest of the window. GUI thread only.
class IRecordPartHost {
 public:
  virtual ~IRecordPartHost() = default;
  // The transport's record buttons (SpBtnRec, SpBtnCloseRec), built with the transport.
  virtual QToolButton* RecButton() = 0;
  virtual QToolButton* CloseRecButton() = 0;
  virtual void ShowRecLed(bool lit) = 0;  // ILLedRec
  virtual void ShowLyricRunBusy() = 0;    // the transport shows playing; Record up and out
  virtual bool ClockRunning() const = 0;  // the elapsed-time clock runs: the song plays
  virtual bool PlayDown() const = 0;      // SpBtnPlay
  virtual bool StopDown() const = 0;      // SpBtnStop
  virtual void PressStop() = 0;           // Stop, unless a Stop under way completes it itself
  virtual std::string StatusText() const = 0;  // what the status line shows now
  virtual void StopStartupStages() = 0;        // the start-up stages' timer
  virtual bool PropApplyRunning() const = 0;   // the staged Properties apply ticks
  // The sound server: its lists not answered yet; gone (the watch told); the song held for it;
  // the output stream's own look at it.
  virtual bool DeviceListsPending() const = 0;
  virtual bool SoundServerGone() const = 0;
  virtual bool SoundHeld() const = 0;
  virtual bool AudioServerAway() const = 0;
  // Where the record dialog starts and where takes go when no other folder is known.
  virtual std::string RecordDialogStart() const = 0;
  virtual void RememberRecordFolder(const std::string& file) = 0;
  virtual std::string DefaultRecordFolder() const = 0;
  // The other parts that Record and Close recording complete.
  virtual bool AudioFileOpen() const = 0;               // a player of track 0 has a file
  virtual void CloseAudioFileAndOpenChosen() = 0;       // SpBtnCloseFile0 with WillOpenA
  virtual void AllNotesOffEveryChannel() = 0;           // the keyboard's channel kept
  virtual void AskSaveProj() = 0;
  virtual void CloseProj() = 0;
  virtual void ImportTr() = 0;
};

class TRecordPart : public TWindowPart<IRecordPartHost> {
  Q_OBJECT
 public:
  TRecordPart(IWindowContext& context, IRecordPartHost& host);
  ~TRecordPart() override;

  // The controls, made where the window's layout places them.
  void BuildSettings(QWidget* parent);     // CBoxSRate, CBoxBits, CBoxBuffer, CBoxRec
  QWidget* BuildLevel(QWidget* parent);    // TrackBarRecVol under LblRecVol; and the gauges
  QProgressBar* BuildProgress(QWidget* parent);  // ProgressBar: a take's close
  // Once the transport is built: its record buttons run Record and Close recording.
  void ConnectTransport();

  QComboBox* CBoxSRate() const { return sRate_; }
  QComboBox* CBoxBits() const { return bits_; }
  QComboBox* CBoxBuffer() const { return buffer_; }
  QComboBox* CBoxRec() const { return rec_; }
  // The properties' settings of the recording: the format shown quietly and then taken (its
  // handlers run), the level; given back as the controls hold them.
  void ShowFormat(int rateIndex, int bitsIndex, int bufferIndex);
  void ShowLevel(int position);
  void KeepSettings(TPropSettings& s) const;
  QSlider* TrackBarRecVol() const { return level_; }
  QProgressBar* GaugeRecVol(int channel) const { return gauges_[channel]; }

  TRecordState Rec;  // sRext, the save dialog's name and filter, iSampleRate, iBits, iBufSize
  TRecorder& Recorder();  // the capture stream, ring buffer and writer thread
  bool RecordingFileOpen() const;
  // The armed recording starts: file created, device opened, capture on (Play runs it before
  // the step timer starts; Record while playing).
  void StartRecording();
  void DiscardRecording();  // new settings while recording: partial file deleted, still armed
  void FinishRecording();   // every way out of the program: a running file is finished
  // The sound is back: a take held by its loss gets its input again (told), or ends naming it;
  // then runs once the new input delivers (the take goes on with the song's next frame), at
  // once when there is nothing to reopen. The window is not held meanwhile.
  void ReopenHeldTake(std::function<void()> then);
  void ResumeHeldTake(std::int64_t songGoesOnNs);  // Play: a held take records on with the song

 public slots:
  void SpBtnRecClick();
  void SpBtnCloseRecClick();
  void CBoxSRateChange();
  void CBoxBitsChange();
  void CBoxBufferChange();
  void CBoxRecChange();
  void TrackBarRecVolChange();
  void TrackBarRecVolKeyDown(int key);
  void ALPPMRecMeterValueChange(int channel, double value, double minimum, double maximum);
  void TimerRecMeterTimer();  // polls the meter and the writer
  void TimerReopenTimer();    // a held take's reopen: its end, then its first frames
  void TimerRecCloseTimer();  // a take's close: its end once the recorder has finished the file

 private:
  friend class TRecordCommandHost;
  void CloseRecordingWhenFinished();  // the close goes on when the recorder's threads are done
  void RetellAfterClose();  // the return's news in the status line again, after a take's close
  void ShowRec(bool down, bool lit);
  void ClearRecMeters();

  QComboBox* sRate_ = nullptr;
  QComboBox* bits_ = nullptr;
  QComboBox* buffer_ = nullptr;
  QComboBox* rec_ = nullptr;
  QSlider* level_ = nullptr;
  QProgressBar* gauges_[2] = {nullptr, nullptr};
  QProgressBar* progress_ = nullptr;
  QToolButton* recButton_ = nullptr;

  std::shared_ptr<TRecorder> recorder_;  // the capture stream, ring buffer and writer thread
  QTimer* timerRecMeter_ = nullptr;      // polls the meter and the writer
  QTimer* timerRecClose_ = nullptr;      // a take's close: looks for the recorder's threads' end
  // When the take's input was seen ended while the sound server stayed.
  std::optional<std::chrono::steady_clock::time_point> inputEndedAt_;
  // A held take whose input the sound's return opens again: the song plays on (afterReopen_)
  // once the new capture delivers, or once it has had long enough; the timer looks.
  QTimer* timerReopen_ = nullptr;
  std::function<void()> afterReopen_;
  bool reopened_ = false;  // the reopen has ended well; now its first frames are waited for
  std::chrono::steady_clock::time_point reopenDeadline_;
  // The status line's news of the return (where the sound and the recording went), shown again
  // once the close of a take that did not get its input back has cleared the line.
  std::string tellAfterClose_;
  // The new capture delivers within this time of its start, else the song goes on without it.
  static constexpr std::chrono::milliseconds kDeliversWithin{4000};
  // The watch tells of a server that went within this time of its streams ending.
  static constexpr std::chrono::milliseconds kServerTellsWithin{2500};
  // Discarded takes end here (their capture's stop may wait for the server); the part's end
  // waits this long for them, and the program's end is bounded by its own exit bound.
  TThreadGroup endings_{std::chrono::milliseconds(5000)};
};

}  // namespace qv
