// The channel panel and the master sliders: what a click or a slider move stores and sends.
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include "window/ui/main_bracket.h"
#include "midi_fixture.h"
#include "song/note_names.h"

using namespace qv;
using qvtest::RecordingMidiOut;

// Builds a fresh main window through MidiFixture in each test, works its channel buttons, master
// sliders and reset button, and compares what comes out. Results are read in three places: the
// text lines in f.out.sent, the channel record in Song.Channels and the state in App.
// Song.Channels counts from 0 while buttons and sent lines count from 1, so channel 5 is
// Channels[4]. Several tests switch channel first and then clear f.out.sent, because a switch
// itself sends many lines that would hide the ones under test.
class ChannelPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpCaptionsShowEachChannelsProgram() {
    qvtest::MidiFixture f;
    for (int ch = 1; ch <= 16; ++ch) {
      const int program = f.form->Song.Channels[ch - 1].Instr;
      // Channel 10 has a fixed caption whatever its program is; the other fifteen take the name
      // from the instrument table.
      const QString want = ch == 10
                               ? QString("10 Percussion")
                               : QString("%1 %2").arg(ch).arg(QString::fromStdString(InstrArray()[program]));
      QCOMPARE(f.Button(QString("SpBtnCh%1").arg(ch))->text(), want);
    }
    // The loop builds its expectation from the same table as the program name, so one literal
    // caption pins the actual text.
    QCOMPARE(f.Button("SpBtnCh1")->text(), QString("1 Synth Bass 1"));
  }

  // A click does not go straight to its channel: it walks through all the others and comes back,
  // and this test fixes the whole sequence. Expected are one Program line, sixteen NotesOff lines
  // and four closing lines, 21 in all, with no Volume line among them.
  void clickFromDefaultsSendsTheSwitchInOrder() {
    qvtest::MidiFixture f;
    QCOMPARE(f.form->App.FChannel, 1);
    const int p5 = f.form->Song.Channels[4].Instr;
    QTest::mouseClick(f.Button("SpBtnCh5"), Qt::LeftButton);
    std::vector<std::string> want{RecordingMidiOut::Line("Program", 5, p5)};
    // Every switch first silences the channel current before it: 5, then 1..4, 6..16.
    int current = 5;
    for (int k = 1; k <= 16; ++k) {
      // The walk starts at 5 and returns there after the loop, so 5 is no stop on the way.
      if (k == 5) continue;
      want.push_back(RecordingMidiOut::Line("NotesOff", current));
      current = k;
    }
    // The loop ends with 16 current; the return to 5 silences it. The NotesOff channels therefore
    // run 5, 1, 2, 3, 4, 6 and so on up to 16.
    want.push_back(RecordingMidiOut::Line("NotesOff", current));
    want.push_back(RecordingMidiOut::Line("ResetCtrl", 5));
    want.push_back(RecordingMidiOut::Line("Program", 5, p5));
    want.push_back(RecordingMidiOut::Line("Mod", 5, 0));
    want.push_back(RecordingMidiOut::Line("Pan", 5, 63));
    QCOMPARE(f.out.sent, want);
    QCOMPARE(f.form->App.FChannel, 5);
    for (int ch = 1; ch <= 16; ++ch) QCOMPARE(f.Button(QString("SpBtnCh%1").arg(ch))->isChecked(), ch == 5);
  }

  void clickShowsTheChannelsOwnSettings() {
    qvtest::MidiFixture f;
    // The fields are program, volume, pan and modulation in that order. The volume and modulation
    // sliders hold the negated value, so 100 is shown as -100 and 1280 as -1280, while pan keeps
    // its sign.
    f.form->Song.Channels[6] = TChannel{40, 100, 20, 1280};
    f.Button("SpBtnCh7")->click();
    QCOMPARE(f.form->App.FChannel, 7);
    QCOMPARE(f.form->App.iChInstr, 40);
    QCOMPARE(f.Slider("TrackBarMVol")->value(), -100);
    QCOMPARE(f.Slider("TrackBarMPan")->value(), 20);
    QCOMPARE(f.Slider("TrackBarMMod")->value(), -1280);
    QCOMPARE(f.Button("SpBtnCh7")->text(), QString("7 Violin"));
    QCOMPARE(f.Button("SpBtnCh7")->toolTip(), QString("Violin"));
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxMInstr")->currentIndex(), 40);
    // Programs are grouped by eight, so program 40 lies in group 40 / 8 = 5.
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxGroup")->currentIndex(), 5);
    const auto& s = f.out.sent;
    // Only the presence of these lines matters here; clickFromDefaultsSendsTheSwitchInOrder covers
    // the order.
    QVERIFY(std::find(s.begin(), s.end(), RecordingMidiOut::Line("Volume", 7, 100)) != s.end());
    QVERIFY(std::find(s.begin(), s.end(), RecordingMidiOut::Line("Mod", 7, 1280)) != s.end());
    QCOMPARE(f.form->Song.Channels[6].Vol, 100);  // written back unchanged
    // Back to a default channel: the sliders follow and send that channel's values.
    f.out.clear();
    f.Button("SpBtnCh2")->click();
    QCOMPARE(f.Slider("TrackBarMVol")->value(), -126);
    // The line names channel 1 although button 2 was clicked: the click walks through the other
    // channels before it settles, and channel 1 is the first of them.
    QVERIFY(std::find(f.out.sent.begin(), f.out.sent.end(), RecordingMidiOut::Line("Volume", 1, 126)) !=
            f.out.sent.end());
  }

  void channelTenIsPercussionAndHidesTheInstrumentList() {
    qvtest::MidiFixture f;
    f.Button("SpBtnCh10")->click();
    QCOMPARE(f.Button("SpBtnCh10")->text(), QString("10 Percussion"));
    QCOMPARE(f.Button("SpBtnCh10")->toolTip(), QString("Percussion"));
    auto* group = f.form->Ctl<QComboBox>("CBoxGroup");
    QCOMPARE(group->count(), 1);
    QCOMPARE(group->currentText(), QString("Channel 10 Percussion"));
    // isVisibleTo asks whether the list would show if the form did, so the result does not depend
    // on the form being on screen.
    QVERIFY(!f.form->Ctl<QComboBox>("CBoxMInstr")->isVisibleTo(f.form.get()));
    // The spin change sends no program; the click sends the list's last index.
    int programs = 0;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test;
    // each match adds 1.
    for (const auto& line : f.out.sent) programs += line.rfind("Program 10", 0) == 0;
    QCOMPARE(programs, 1);
  }

  void busyRefusesTheClickAndKeepsTheButtons() {
    qvtest::MidiFixture f;
    f.form->App.Progress = true;
    // A checkable button changes its own state on a click, so a refusal has to put both buttons
    // back as well as leave the channel alone.
    QTest::mouseClick(f.Button("SpBtnCh4"), Qt::LeftButton);
    QCOMPARE(f.form->App.FChannel, 1);
    QVERIFY(f.Button("SpBtnCh1")->isChecked());
    QVERIFY(!f.Button("SpBtnCh4")->isChecked());
    QVERIFY(f.out.sent.empty());
    // A click on the button already down keeps it down.
    f.form->App.Progress = false;
    QTest::mouseClick(f.Button("SpBtnCh1"), Qt::LeftButton);
    QVERIFY(f.Button("SpBtnCh1")->isChecked());
  }

  void doubleClickWhileBusyShowsTheBusyMessage() {
    qvtest::MidiFixture f;
    f.form->App.Progress = true;
    QTest::mouseDClick(f.Button("SpBtnCh2"), Qt::LeftButton);
    // A double click delivers two presses, yet the message may appear only once.
    QCOMPARE(f.dialogs.shown, std::vector<std::string>{kBusyMessage});
    QCOMPARE(f.form->App.FChannel, 1);
  }

  void channelSelectDisablesTheButtons() {
    qvtest::MidiFixture f;
    f.Button("SpBtnChSelect")->click();
    for (int ch = 1; ch <= 16; ++ch) QVERIFY(!f.Button(QString("SpBtnCh%1").arg(ch))->isEnabled());
    f.Button("SpBtnChSelect")->click();
    for (int ch = 1; ch <= 16; ++ch) QVERIFY(f.Button(QString("SpBtnCh%1").arg(ch))->isEnabled());
    QCOMPARE(f.form->App.FChannel, 1);
  }

  // The expected values follow from the slider positions: volume and modulation are negated, and
  // pitch is 8192 minus the position. Position 8192 gives 0, and position -8192 would give 16384,
  // which is held to the 14-bit maximum 16383.
  void slidersStoreAndSendOnTheCurrentChannel() {
    qvtest::MidiFixture f;
    f.Button("SpBtnCh3")->click();
    // Drops the lines of the switch to channel 3, so that the comparison starts at the first
    // slider move.
    f.out.clear();
    f.Slider("TrackBarMVol")->setValue(-90);
    f.Slider("TrackBarMPan")->setValue(10);
    f.Slider("TrackBarMMod")->setValue(-16256);
    f.Slider("TrackBarMPitch")->setValue(-8192);
    f.Slider("TrackBarMPitch")->setValue(8192);
    f.Slider("TrackBarMVol")->setValue(-500);  // beyond the top: the nearest end
    const std::vector<std::string> want{
        RecordingMidiOut::Line("Volume", 3, 90), RecordingMidiOut::Line("Pan", 3, 10),
        RecordingMidiOut::Line("Mod", 3, 16256), RecordingMidiOut::Line("Pitch", 3, 16383),
        RecordingMidiOut::Line("Pitch", 3, 0),   RecordingMidiOut::Line("Volume", 3, 126)};
    QCOMPARE(f.out.sent, want);
    const TChannel& c = f.form->Song.Channels[2];
    QCOMPARE(c.Vol, 126);
    QCOMPARE(c.Pan, 10);
    QCOMPARE(c.Mod, 16256);
    QVERIFY(f.form->App.Undo.WriteUndoProj);
    QVERIFY(f.form->Bracket->TimerChanging()->isActive());
    QVERIFY(!f.form->App.ProjChange);  // a pitch move alone changes no song
  }

  // A Qt slider set to the value it already has emits no change, so the reset cannot rely on the
  // sliders to send. It must not send twice for a slider that does move either, which is why pan
  // is taken to 0 before the second reset.
  void resetSendsAllFourEvenWhenNothingMoves() {
    qvtest::MidiFixture f;
    f.Button("SpBtnMReset")->click();
    const std::vector<std::string> want{
        RecordingMidiOut::Line("Pitch", 1, 8192), RecordingMidiOut::Line("Volume", 1, 126),
        RecordingMidiOut::Line("Pan", 1, 63), RecordingMidiOut::Line("Mod", 1, 0)};
    QCOMPARE(f.out.sent, want);
    f.Slider("TrackBarMPan")->setValue(0);
    f.out.clear();
    f.Button("SpBtnMReset")->click();
    QCOMPARE(f.out.sent, want);  // once each, also for the slider that moved
  }

  void pitchKeysStepAndTheReleaseCentres() {
    qvtest::MidiFixture f;
    QSlider* pitch = f.Slider("TrackBarMPitch");
    pitch->setFocus();
    pitch->setValue(-8000);
    f.out.clear();
    QTest::keyPress(pitch, Qt::Key_Up);
    // One step from -8000 has to cover at least 191. Both -8191 and the end -8192 are sent as
    // 16383, so either position passes.
    QCOMPARE(pitch->value() <= -8191, true);
    QCOMPARE(f.out.sent.front(), RecordingMidiOut::Line("Pitch", 1, 16383));
    QTest::keyRelease(pitch, Qt::Key_Up);
    QCOMPARE(pitch->value(), 0);
    QCOMPARE(f.out.sent.back(), RecordingMidiOut::Line("Pitch", 1, 8192));
  }
};

QTEST_MAIN(ChannelPanelTest)
#include "channel_panel_uitest.moc"
