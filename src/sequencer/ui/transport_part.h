#pragma once
// The transport with tempo and arrangement: Play, Pause and Stop, the elapsed-time display, the
// tempo, repeat and stop delay, the arrangement strip and the sequencer's timers. Every other
// part plays and stops the song through it. GUI thread only, but for the sequencer's display
// (seq_display.h), which the timer thread feeds.
#include <QObject>
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "sequencer/ui/play_wait.h"
#include "song/song_types.h"
#include "window/ui/window_part.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;
class QTimer;
class QToolButton;

namespace qv {


class IBeatSampler;
class ITransportHost;
enum class TTransportShow;
class IMWMIDIOut;
class TArrangementStrip;
class TSequencerClock;
struct TNoteMarks;
struct TTransportParts;

// What the transport needs of the window and the other parts.
class ITransportPartHost {
 public:
  virtual ~ITransportPartHost() = default;
  // The steps of one Play, Pause or Stop that reach past the transport (audio file, beat
  // players, recorder, lyrics, effect, project requests). playBeforeRun: the Play was pressed
  // before a lyric run began.
  virtual std::unique_ptr<ITransportHost> Steps(bool playBeforeRun = false) = 0;
  virtual QTimer& ElapsedClock() = 0;  // TimerMain: enabled exactly while playing
  virtual IMWMIDIOut* MidiOut() = 0;   // the output the next run plays through; none: silent
  // The output stream is open but does not play yet (a server holding a new stream back).
  virtual bool OutputHeldBack() = 0;
  virtual void OpenPendingStream() = 0;  // the start's stream open, when it still waits
  // The sound server is away; a Play then goes ahead once it is back (SetPlayWhenSoundBack).
  virtual bool SoundServerAway() = 0;
  virtual void SetPlayWhenSoundBack(bool play) = 0;
  virtual void ForgetPauseForSound() = 0;  // a song the sound's loss paused stays paused
  virtual std::vector<std::string> SyncSamples() = 0;  // the beat samples loaded; the errors
  virtual void StartRecording() = 0;  // the armed take's file and device
  // The moment the song went on (steady clock, ns), taken before the Play's other work: the take
  // goes on with the song's first frame, however long the window took after it.
  virtual void ResumeHeldTake(std::int64_t songGoesOnNs) = 0;
  virtual void StopNesting(int delta) = 0;  // Stops running on the stack, as the recorder sees
  virtual void LyricsPlay(bool fresh) = 0;
  virtual void LyricsPause() = 0;
  // The audio file from its start: true when a player took part.
  virtual bool RestartAudioFile() = 0;
  virtual void SaveUndoText() = 0;  // a selection that is no edit
  virtual void ResetPlayedBox() = 0;  // the position row idle
  virtual void ClearTrack0Meters() = 0;
  virtual void ShowPlayedStep(int item) = 0;  // the position row's item 0..
  virtual void UpdateCells(const std::vector<int>& cells) = 0;
  virtual void ResetKeys() = 0;  // every keyboard key and staff head unlit
  virtual void ShowNoteMarks(const TNoteMarks& marks) = 0;
  virtual void ShowNoteName(const std::string& name) = 0;  // PanelANotes
  // The song's play state, the steps it has played and the step's length: told to the effect
  // at each start, pause, stop and change of tempo.
  virtual void SongTransport(bool playing, int steps, double stepMs) { (void)playing, (void)steps, (void)stepMs; }
};

// The window's menu items that the transport answers.
struct TTransportMenu {
  QAction* Play = nullptr;
  QAction* Pause = nullptr;
  QAction* Stop = nullptr;
  QAction* ResetRepeat = nullptr;
  QAction* ResetStopDelay = nullptr;
};

class TTransportPart : public TWindowPart<ITransportPartHost> {
  Q_OBJECT
 public:
  TTransportPart(IWindowContext& context, ITransportPartHost& host);
  ~TTransportPart() override;

  // The panels, made once: PanelPlay (the transport, the clock and the play gauge), PanelBPM
  // (the tempo) and PanelSeqPos (repeat, stop delay, the box buttons and the strip).
  QWidget* BuildPanelPlay(QWidget* parent);
  QWidget* BuildPanelBPM(QWidget* parent);
  QWidget* BuildPanelSeqPos(QWidget* parent);
  // After the layout: the sequencer and the timers.
  void Init();
  // The menu items and the followed track's buttons (SpBtnShow1..4), which the window makes.
  void ConnectWindow(const TTransportMenu& menu, const std::array<QToolButton*, kNoteTracks>& show);
  void End();  // the sequencer's timers off and joined

  TTempo Tempo;            // UpdateBPM's figures: BPM, LTh, LT16ms, LT16s
  int Interval = 167;      // TimerBPM's period, ms
  TPlayLength PlayLength;  // SeqMath's figures (LblRepeat, GaugePlay)
  QTimer* TimerPlayPos = nullptr;  // play-position check, 200 ms
  TArrangementStrip* SeqManager = nullptr;

  // Beat-track samples; none: beat tracks sound their drum notes. Takes effect at the next Play.
  void SetBeatSampler(IBeatSampler* sampler);
  TSequencerClock& SequencerClock();
  void HaltSequencer();  // every sequencer timer off and silent (shutdown)
  // While the song plays: the song from slot 1 and the audio file from its start, at once.
  void RestartSongFromTop();
  // The program's own pause (the sound went), which no effect or take refuses; keepSounding:
  // over a new open of the same stream, the notes that sound are not cut.
  void PauseByProgram(bool keepSounding = false);
  // True while a Play waits for the output stream to play (a sound server may hold a new
  // stream back for a moment): the song, the synthesiser and track 0 then start together.
  bool PlayWaiting() const { return playWait_.Waiting(); }
  // ShowNotes: the followed track's note lit on both keyboards and the staff.
  void ShowNote(int note);
  void SeqMath();  // recompute and show the play length
  // The tempo of the two spin boxes into the song, its texts, the step timer and the play
  // length: UpdateBPM without its undo bracket, for loads and resets.
  void ApplyTempo();
  // The properties' tempo, repeat count and stop delay, into the spin boxes, the buttons' texts
  // and the song (ApplyTempo takes the tempo on).
  void ShowSettings(const TPropSettings& s);
  void StopReset();  // the strip's idle colours, slot 1 current, the position row idle
  // A leader outside the program (sync): the place the next step plays, its tempo shown and
  // played without an edit of the song, and its steps in place of the step timer's.
  void Locate(std::int64_t songStep);
  void FollowTempo(double bpm);
  void SetLeaderSteps(bool on);
  void LeaderStep(std::int64_t atNs);
  // A leader that takes the user's Play to start the song on its own timeline (Link): true when
  // it took it, the song's start then coming from the leader. None: Play starts the song.
  std::function<bool()> PlayTaker;
  // An LED of the transport panel lit in its colour, or put out.
  void ShowLed(const char* name, bool lit, const char* color);

  // The sequencer's side of the transport's steps.
  void StartSequencer();
  void PauseSequencer();
  // Paused in the step's phase, lateNs more to wait; keepSounding: the notes that sound go on.
  void HoldSequencer(std::int64_t lateNs, bool keepSounding = false);
  void StopSequencer();
  void SetRepeatCount(int count);
  void ShowTransport(TTransportShow state);
  void ResetPlayDisplays();  // the play gauge and the clock
  void ShowRepeat(int count);  // SpBtnRpt's caption and the play length
  // The buttons as the other parts see them.
  bool PlayDown() const;
  bool StopDown() const;
  void PressStop();  // Stop's button clicked: nothing happens while it is disabled
  QToolButton* SpBtnRec() const { return rec_; }
  QToolButton* SpBtnCloseRec() const { return closeRec_; }
  std::array<QToolButton*, 4> MediaButtons() const { return {play_, pause_, stop_, rec_}; }  // Play..Rec

 public slots:
  void SpBtnPlayClick();
  void SpBtnPauseClick();
  void SpBtnStopClick();
  void TimerMainTimer();
  void TimerPlayPosTimer();
  void UpdateBPM();
  void EditBPMDblClick();
  void EditBPMKeyDown(int key, bool ctrl);
  void SpBtnRptClick();
  void SpBtnDlyClick();
  void MenuResetRepeatClick();
  void MenuResetStopDelayClick();
  void SText1Click(int slot);
  void SText1DblClick(int slot);
  void SpBtnBox1Click(int box);
  void SpBtnShow1Click(int track);

 private:
  void TellSongTransport(bool playing);
  template <class F>
  void CountEdit(F&& edit);
  // A panel of the transport; its first one makes the filter of the events Qt has no signal for.
  QFrame* FilteredPanel(QWidget* parent, const QString& name);

  QObject* filter_ = nullptr;  // the events Qt has no signal for
  QToolButton* play_ = nullptr;
  QToolButton* pause_ = nullptr;
  QToolButton* stop_ = nullptr;
  QToolButton* rec_ = nullptr;  // made here for its place; the recording's own handlers serve it
  QToolButton* closeRec_ = nullptr;  // the same
  std::array<QLabel*, 4> leds_{};  // ILLedPlay, ILLedPause, ILLedStop, ILLedRec
  QLabel* panelTime_ = nullptr;
  QProgressBar* gaugePlay_ = nullptr;
  QLineEdit* editBPM_ = nullptr;
  QSpinBox* upDBPM1_ = nullptr;
  QSpinBox* upDBPM2_ = nullptr;
  QLineEdit* edit5_ = nullptr;
  QToolButton* rpt_ = nullptr;
  QToolButton* dly_ = nullptr;
  QLabel* lblRepeat_ = nullptr;
  TPlayWait playWait_;
  std::shared_ptr<TTransportParts> parts_;
};

}  // namespace qv
