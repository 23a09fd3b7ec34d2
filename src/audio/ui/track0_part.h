#pragma once
// Track 0 of the main window: the audio file's panel (open, close, sync, position, meters), the
// equaliser panel, the drum balance and the audio tick. GUI thread only, but what Player()
// returns, which any thread may read.
#include <QObject>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "audio/equaliser.h"
#include "audio/track0_player.h"
#include "window/ui/window_part.h"

class QAction;
class QFrame;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;

namespace qv {


class IMWMIDIOut;
class TAudioEngine;
class TAudioStream;
class TEmbeddedSynth;
class TGraphTrack0Player;

// What track 0 needs of the window beyond its context: the other parts it hands work to.
class ITrack0Host {
 public:
  virtual ~ITrack0Host() = default;
  virtual void OpenPendingStream() = 0;  // the start's output stream, when it is still to open
  virtual void OpenWave(int track) = 0;   // a beat track's WAV file (tracks 5..12)
  virtual void CloseWave(int track) = 0;
  virtual void StopSong() = 0;            // Stop; it completes a chosen file's open
  virtual void StopReset() = 0;           // the strip idle, slot 1 current
  virtual void ShowNoteTracks() = 0;      // the note tracks' controls from the song
  virtual void ShowVolumeHint(int track) = 0;
  virtual std::string AudioDialogFolder() = 0;
  virtual void RememberAudioFolder(const std::string& path) = 0;
  virtual IMWMIDIOut* MidiOut() = 0;      // none before a device is open
  virtual void LoadTimingFor(const std::string& audioPath) = 0;  // the file's lyrics timing
  virtual void LyricsAudioClosed() = 0;
  virtual void LyricsAudioEnded() = 0;
};

class TTrack0Part : public TWindowPart<ITrack0Host> {
  Q_OBJECT
 public:
  // graph: the program's audio graph; none: a silent one of the part's own.
  TTrack0Part(IWindowContext& context, ITrack0Host& host, TAudioEngine* graph);
  ~TTrack0Part() override;

  // The panels, for the window's layout to place.
  QFrame* BuildAudioPanel(QWidget* parent);  // PanelABtns1
  QFrame* BuildEqPanel(QWidget* parent);     // PanelEQ
  QSlider* BuildDrumBalance(QWidget* parent);  // TrackBarDrumBal, in the beat tracks' panel
  // Once the window is built: the handlers connected, the tick started, the song applied.
  void Init();
  void ConnectMenu(QAction* openFile, QAction* closeFile);
  // Solo, Mute and volume of track 0 stand here; the track rows serve them with tracks 1-12.
  QToolButton* SpBtnSolo0() const { return solo0_; }
  QToolButton* SpBtnMute0() const { return mute0_; }
  QSlider* TrackBarVol0() const { return vol0_; }
  std::vector<QWidget*> FileButtons() const;  // Open and Close
  void PressCloseFile();  // Close's button clicked
  int AudioSync() const;  // TrackBarASync
  void ResetAudioSync();
  void ClearMeters();       // GaugeVol0_1 and GaugeVol0_2 at rest
  void ResetPlayPosition();  // TrackBarPlayPos at its start

  TAudioEngine& AudioGraph() { return *graph_; }  // SetInsert, Restart(device), the players
  ITrack0Player& Player();  // any thread may read it
  double Tr0Vol = 0.8;  // coefficient last applied to the audio file

  void ApplyMixerGains();  // track 0's and the beat tracks' WAV gains by the silence rule
  void ApplyEqualiser();   // all ten bands and their hints from the song
  void Track0AfterLoad(bool openAudio);  // a project or undo load: the sliders, then its file
  bool Track0Open() const;
  bool Track0PlayOrResume();  // the transport's start on track 0; its other steps: track0_steps.h
  // The properties' settings of track 0: the audio's sync, its volume and the equaliser's bands
  // (the song takes them too); given back as the controls hold them.
  void ShowSettings(const TPropSettings& s);
  void KeepSettings(TPropSettings& s) const;
  // When the last Track0PlayOrResume told the file to play (steady clock, ns; 0: never).
  std::int64_t Track0PlayedAtNs() const { return playedAtNs_; }
  void ConvertToOpen();

  // The audio tick's interval: kAudioTickMs while track 0 plays or something waits for the tick,
  // kAudioRestMs while nothing does.
  static constexpr int kAudioTickMs = 33, kAudioRestMs = 500;

 public slots:
  void SpBtnOpenFile0Click(int tag);
  void SpBtnCloseFile0Click(int tag);
  void TrackBar1Change();  // any of the ten bands
  void SpBtnEQResetClick();
  void TrackBarASyncChange();
  void TrackBarDrumBalChange();
  void TrackBarPlayPosChange();
  void TimerAudioTimer();  // meters, position and the players' end, about 30 times a second
  void ALDSAudioPlayerStop();
  void ALOggPlayerStop();

 private:
  void WakeTimerAudio();  // brings the tick back to kAudioTickMs
  void ShowTrack0Position();
  void ShowTrack0Name();
  void Track0Poll();
  void SetLedAudio(bool on);
  template <class S, class F>
  void Connect(S* sender, F signal, void (TTrack0Part::*slot)());

  std::unique_ptr<TEmbeddedSynth> ownSynth_;
  std::unique_ptr<TAudioEngine> ownGraph_;
  TAudioEngine* graph_ = nullptr;
  std::unique_ptr<TGraphTrack0Player> player_;
  bool wired_ = false;  // Init has run: the start-up handlers before it leave the graph alone

  QToolButton* openFile_ = nullptr;
  QToolButton* closeFile_ = nullptr;
  QToolButton* solo0_ = nullptr;
  QToolButton* mute0_ = nullptr;
  QSlider* vol0_ = nullptr;
  QSlider* aSync_ = nullptr;
  QSlider* playPos_ = nullptr;
  std::array<QProgressBar*, 2> gauges_{};
  QLabel* ledAudio_ = nullptr;
  QLabel* panelPlay_ = nullptr;  // the file's name
  std::array<QSlider*, kEqBands> bands_{};
  QToolButton* eqReset_ = nullptr;
  QSlider* drumBal_ = nullptr;
  QTimer* timerAudio_ = nullptr;

  std::string sExt1, sNewAFile, sNewExt1;
  // The chosen file, opened before anything of the open file is touched.
  std::shared_ptr<TAudioStream> pending_;
  // The file's frames are being counted: the panel says so, and the position's range and the
  // lyrics timing data wait for the count.
  bool counting_ = false;
  bool eqDeferred_ = false;  // an equaliser move while busy, applied when the busy phase ends
  std::int64_t playedAtNs_ = 0;
};

}  // namespace qv
