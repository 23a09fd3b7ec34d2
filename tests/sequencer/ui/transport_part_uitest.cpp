// The transport on its own, made with a fake window: what Play, Pause and Stop ask of the window
// and the other parts, and the tempo's way into the song.
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_bracket.h"
#include "scripted_dialogs.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/tempo.h"
#include "sequencer/transport.h"
#include "sequencer/ui/transport_part.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {

using Log = std::vector<std::string>;

// Compares whole lines, so a logged StopSequencer is found only when its depth is spelled out too.
bool Has(const Log& log, const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }



// The steps of one Play, Pause or Stop: logged; the clock and the display go to the fakes.
// The song plays while the elapsed-time clock runs or a pause holds it, as in the window.
class ClockContext final : public qvtest::FakeWindowContext {
 public:
  // The one timer that everything here asks: FakeSteps starts and stops it, and FakeHost hands it
  // out as ElapsedClock, so the part and its steps agree on whether the song runs.
  QTimer clock;  // TimerMain
  bool Playing() const override { return clock.isActive() || app.Transport.Paused; }
};

// A run's steps with no sound or files behind them. The sequencer calls and messages are logged,
// the clock and the display act on the fixture's own timer and part, and the rest do nothing or
// answer no.
class FakeSteps final : public ITransportHost {
 public:
  // Holds references, so the stop depth and the part pointer are read when a step is called, not
  // when this object is made. What they refer to must outlive it.
  FakeSteps(QTimer& clock, Log& log, const int& stopDepth, TTransportPart*& part)
      : clock_(clock), log_(log), stopDepth_(stopDepth), part_(part) {}

  bool ClockRunning() const override { return clock_.isActive(); }
  bool LyricRunActive() const override { return false; }
  bool EffectWindowVisible() const override { return false; }
  bool EffectWindowHoldsVst3() const override { return false; }
  bool EffectChosen() const override { return false; }
  bool EffectActive() const override { return false; }
  bool RecordingFileOpen() const override { return false; }
  void StartSequencer() override { log_.push_back("StartSequencer"); }
  void PauseSequencer(TPauseBy) override { log_.push_back("PauseSequencer"); }
  // The depth at this very moment goes into the line, which tells a call made inside a Stop (1)
  // from one made outside it (0).
  void StopSequencer() override { log_.push_back("StopSequencer at depth " + std::to_string(stopDepth_)); }
  // start() takes the interval set earlier, and begins the interval anew if the timer already
  // runs.
  void SetClockRunning(bool on) override { on ? clock_.start() : clock_.stop(); }
  void ClearNoteTrack(int) override {}
  void SetRepeatCount(int) override {}
  void StartRecording() override {}
  bool StartOrResumeAudioFile() override { return false; }
  void ResumeBeatPlayers() override {}
  void PauseAudioFile() override {}
  void PauseBeatPlayers() override {}
  void FlushAudioOutputs() override {}
  void DisableRecorders() override {}
  void SetLyricsEditable(bool) override {}
  void CloseEffectWindowForStop() override {}
  void SilenceAudio() override {}
  void ReleaseManualEntryButtons() override {}
  void DisableAudioSwitches() override {}
  void RewindAudioAndLyrics() override {}
  void ResetPlayDisplays() override {}
  void ResetSelectionAndStrip() override {}
  void RestoreKeyboardChannel() override {}
  void DiscardRecording() override {}
  void StartStagedApply() override {}
  void CloseRecording() override {}
  void CloseAudioFileAndOpenChosen() override {}
  void AskSaveProj() override {}
  void CloseProj() override {}
  void ImportTr() override {}
  void OpenVstEff() override {}
  void EndLyricRun() override {}
  void ContinueExit() override {}
  // Passes the state back to the part, so a run that the part begins also reaches its display.
  void ShowTransport(TTransportShow state) override {
    if (part_) part_->ShowTransport(state);
  }
  void ShowMessage(const std::string& text) override { log_.push_back("message " + text); }
  void Wait(int) override {}

 private:
  QTimer& clock_;
  Log& log_;
  const int& stopDepth_;
  TTransportPart*& part_;
};

// What the part sees of the program around it. A test sets heldBack and serverAway to shape the
// answers; the other public fields, apart from part, record what was asked.
class FakeHost final : public ITransportPartHost {
 public:
  explicit FakeHost(ClockContext& context) : context_(context) {}

  Log log;
  bool heldBack = false, serverAway = false, playWhenBack = false, pauseForgotten = false;
  int stopDepth = 0;
  // Not owned. The steps refer to this pointer itself, so clearing it here also reaches steps
  // already made.
  TTransportPart* part = nullptr;

  // The caller owns the new object. The logged line shows that a run was begun, even if none of
  // its steps logs anything.
  std::unique_ptr<ITransportHost> Steps(bool) override {
    log.push_back("Steps");
    return std::make_unique<FakeSteps>(context_.clock, log, stopDepth, part);
  }
  QTimer& ElapsedClock() override { return context_.clock; }
  IMWMIDIOut* MidiOut() override { return nullptr; }
  bool OutputHeldBack() override { return heldBack; }
  void OpenPendingStream() override {}
  bool SoundServerAway() override { return serverAway; }
  void SetPlayWhenSoundBack(bool play) override { playWhenBack = play; }
  void ForgetPauseForSound() override { pauseForgotten = true; }
  std::vector<std::string> SyncSamples() override { return {}; }
  void StartRecording() override {}
  void ResumeHeldTake(std::int64_t) override {}
  // Adds up the deltas: +1 on the way in and -1 on the way out give 0 again, and a missing -1
  // would leave 1.
  void StopNesting(int delta) override { stopDepth += delta; }
  void LyricsPlay(bool) override {}
  void LyricsPause() override {}
  bool RestartAudioFile() override { return false; }
  void SaveUndoText() override {}
  void ResetPlayedBox() override {}
  void ClearTrack0Meters() override {}
  void ShowPlayedStep(int) override {}
  void UpdateCells(const std::vector<int>&) override {}
  void ResetKeys() override {}
  void ShowNoteMarks(const TNoteMarks&) override {}
  void ShowNoteName(const std::string&) override {}

 private:
  ClockContext& context_;
};

// The host refers to the context and the part to both, so the order of the members matters: the
// part is built last and destroyed first.
struct Fixture {
  ClockContext context;
  FakeHost host{context};
  TTransportPart part{context, host};

  // host.part is set after Init, so no display step reaches a half-built part. Clearing the log
  // last drops what the building wrote.
  Fixture() {
    // FakeSteps starts the timer without naming an interval; with QTimer's default of 0 it would
    // fire on each pass of the event loop.
    context.clock.setInterval(1000);
    part.BuildPanelPlay(&context.window);
    part.BuildPanelBPM(&context.window);
    part.BuildPanelSeqPos(&context.window);
    part.Init();
    host.part = &part;
    host.log.clear();
  }
  ~Fixture() {
    // Cleared before End, so a display step made during End finds null and is skipped.
    host.part = nullptr;
    part.End();
  }
  // Searches the window's descendants by object name. A wrong name or type gives null, so both
  // must match what the panels build.
  template <class W>
  W* Ctl(const char* name) { return context.window.findChild<W*>(name); }
};

}  // namespace

class TransportPartTest : public QObject {
  Q_OBJECT

 private slots:
  void playWhileTheSoundServerIsAwayWaitsForItsReturn() {
    Fixture f;
    f.host.serverAway = true;
    f.part.SpBtnPlayClick();
    QVERIFY(f.host.playWhenBack);
    QVERIFY(!Has(f.host.log, "Steps"));  // nothing of the song starts
    QVERIFY(!f.context.clock.isActive());

    // Pause is the user's last word: the return does not play on.
    f.part.SpBtnPauseClick();
    QVERIFY(!f.host.playWhenBack);
    QVERIFY(f.host.pauseForgotten);

    // The same click now runs the song: Pause dropped the waiting request, not the ability to
    // play.
    f.host.serverAway = false;
    f.part.SpBtnPlayClick();
    QVERIFY(Has(f.host.log, "StartSequencer"));
    QVERIFY(f.context.clock.isActive());
    QVERIFY(f.Ctl<QToolButton>("SpBtnPlay")->isChecked());
    f.part.SpBtnStopClick();
    QVERIFY(!f.context.clock.isActive());
  }

  void stopCountsItselfAsAStopUnderWay() {
    // A take that ends inside a Stop must see the Stop under way, or it stops once more.
    Fixture f;
    f.part.SpBtnPlayClick();
    f.part.SpBtnStopClick();
    // Depth 1 means the Stop was counted before the sequencer was stopped; the 0 below means it
    // was counted out again.
    QVERIFY(Has(f.host.log, "StopSequencer at depth 1"));
    QCOMPARE(f.host.stopDepth, 0);
    QVERIFY(f.Ctl<QToolButton>("SpBtnStop")->isChecked());
    QVERIFY(!f.Ctl<QToolButton>("SpBtnPlay")->isChecked());
  }

  void aPlayHeldForTheStreamStartsOnceItPlays() {
    Fixture f;
    f.host.heldBack = true;
    f.part.SpBtnPlayClick();
    QVERIFY(f.part.PlayWaiting());
    QVERIFY(f.Ctl<QToolButton>("SpBtnPlay")->isChecked());
    QVERIFY(!Has(f.host.log, "StartSequencer"));
    // Nothing tells the part that the stream flows. It has to ask OutputHeldBack again by itself,
    // which needs the event loop that the next line runs.
    f.host.heldBack = false;
    QTRY_VERIFY_WITH_TIMEOUT(Has(f.host.log, "StartSequencer"), 5000);
    QVERIFY(!f.part.PlayWaiting());
    f.part.SpBtnStopClick();
  }

  void stopCallsOffAPlayHeldForTheStream() {
    Fixture f;
    f.host.heldBack = true;
    f.part.SpBtnPlayClick();
    QVERIFY(f.part.PlayWaiting());
    f.part.SpBtnStopClick();
    QVERIFY(!f.part.PlayWaiting());
    // Lifted after the Stop, so a wait that had survived would have nothing left to hold it back.
    f.host.heldBack = false;
    QTest::qWait(100);  // the held Play would have gone ahead by now
    QVERIFY(!Has(f.host.log, "StartSequencer"));
    QVERIFY(!f.context.clock.isActive());
  }

  void theTempoGoesIntoTheSongAsOneEdit() {
    Fixture f;
    // QSpinBox signals nothing when the value stays the same, so this must differ from the tempo
    // the part starts with.
    f.Ctl<QSpinBox>("UpDBPM1")->setValue(120);
    QCOMPARE(f.context.song.BPMWhole, 120);
    QCOMPARE(f.part.Interval, ComputeTempo(120, 0).Interval);
    QCOMPARE(f.Ctl<QLineEdit>("EditBPM")->text(), QString::fromStdString(TempoText(120, 0)));
    QCOMPARE(f.context.bracket.begins, 1);
    QCOMPARE(f.context.bracket.ends, 1);
    // The step timer has to hold the same figure as the part, here 15000 / 120 = 125 ms.
    QCOMPARE(int(f.part.SequencerClock().TimerBPM().Interval()), f.part.Interval);
  }
};

QTEST_MAIN(TransportPartTest)
#include "transport_part_uitest.moc"
