// The computer keyboard on the main window: channel keys, transport, save, undo, redo, Escape.
#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <functional>

#include "midi/ui/form_large_keys.h"
#include "midi_fixture.h"

using namespace qv;

// Sends key events to the main window, to a field in it or to the large keyboard's window, and
// checks which command they reach. The outcome is read from App.FChannel, the ShortcutClick
// signal, the play timer and the fixture's count of exits. Whether a key acts depends on state the
// form holds: the text in the lyrics memo, the channel-select mode, the focus and the keys still
// held down. Press and release are sent separately where a command belongs to just one of them.
class KeyShortcutsTest : public QObject {
  Q_OBJECT

 private slots:
  void characterKeysPickTheSixteenChannels() {
    qvtest::MidiFixture f;
    // Digits 1 to 9 stand for their own channel, 0 for 10, and the letters q to y carry on with 11
    // to 16. The row for 3 comes last so that the keys tried after the loop have a known channel
    // to leave unchanged.
    const struct {
      char key;
      int channel;
    } table[] = {{'1', 1},  {'2', 2},  {'9', 9},  {'0', 10}, {'q', 11}, {'w', 12},
                 {'e', 13}, {'r', 14}, {'t', 15}, {'y', 16}, {'3', 3}};
    for (const auto& row : table) {
      QTest::keyClick(f.form.get(), row.key);
      QCOMPARE(f.form->App.FChannel, row.channel);
      QVERIFY(f.Button(QString("SpBtnCh%1").arg(row.channel))->isChecked());
    }
    // Lower-case q would select 11, so a channel still at 3 shows that the case counts.
    QTest::keyClick(f.form.get(), 'Q', Qt::ShiftModifier);  // upper case picks nothing
    QTest::keyClick(f.form.get(), 'u');
    QCOMPARE(f.form->App.FChannel, 3);
  }

  void channelKeysReachThroughAFocusedFieldWhichStillGetsTheKey() {
    qvtest::MidiFixture f;
    auto* bpm = f.form->Ctl<QSpinBox>("UpDBPM1");
    bpm->setFocus();
    // With the old text selected the typed digit replaces it, so the field must read exactly 5 if
    // the key arrived there too.
    bpm->selectAll();
    QTest::keyClick(bpm, '5');
    QCOMPARE(f.form->App.FChannel, 5);
    QCOMPARE(bpm->text(), QString("5"));
  }

  void noChannelKeysWhileTheLyricsHoldALineOrInChannelSelect() {
    qvtest::MidiFixture f;
    f.form->Ctl<QPlainTextEdit>("MemoATxt")->setPlainText("la la");
    // The key goes to the form and not to the memo: it is the memo's text that blocks the channel
    // keys, not its focus.
    QTest::keyClick(f.form.get(), '4');
    QCOMPARE(f.form->App.FChannel, 1);
    // The memo is emptied first, so that only the channel-select mode can be the reason for the
    // second refusal.
    f.form->Ctl<QPlainTextEdit>("MemoATxt")->clear();
    f.Button("SpBtnChSelect")->click();
    QTest::keyClick(f.form.get(), '4');
    QCOMPARE(f.form->App.FChannel, 1);
  }

  void functionKeysReachSaveUndoAndRedo() {
    qvtest::MidiFixture f;
    // takeFirst removes the signal it reads, so each later count covers only the keys sent since.
    QSignalSpy clicks(&f.form->Channels(), &TChannelPart::ShortcutClick);
    QTest::keyPress(f.form.get(), Qt::Key_F9);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.takeFirst().at(0).toString(), QString("SpBtnSaveProj"));
    // This release must stay silent as well; the zero count two lines on covers it together with
    // the F10 press.
    QTest::keyRelease(f.form.get(), Qt::Key_F9);
    QTest::keyPress(f.form.get(), Qt::Key_F10);
    QCOMPARE(clicks.count(), 0);  // undo and redo act on the release
    QTest::keyRelease(f.form.get(), Qt::Key_F10);
    QCOMPARE(clicks.takeFirst().at(0).toString(), QString("SpBtnUndo"));
    QTest::keyClick(f.form.get(), Qt::Key_F11);
    QCOMPARE(clicks.takeFirst().at(0).toString(), QString("SpBtnRedo"));
    QCOMPARE(clicks.count(), 0);
  }

  // The menu's transport shortcuts, as the platform delivers the keys to the main window: in
  // the active window, and in one that takes keys without being active (no window manager,
  // the focus under the pointer, an activation not yet processed). Each press acts once.
  void menuShortcutsActOnceWhetherOrNotTheWindowIsActive() {
    for (const bool active : {true, false}) {
      qvtest::MidiFixture f;
      QWidget other;
      if (!active) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
      }
      // Confirms that the set-up produced the intended state; otherwise both rounds could run the
      // same case unnoticed.
      QCOMPARE(QApplication::activeWindow() == f.form.get(), active);
      // The steps build on each other: the second MenuPlay resumes from the pause, so that
      // MenuStop has something running to stop.
      const struct {
        const char* action;
        Qt::Key key;
        std::function<bool(TFormMain&)> done;
      } presses[] = {
          {"MenuPlay", Qt::Key_P, [](TFormMain& m) { return m.TimerMain->isActive(); }},
          {"MenuPause", Qt::Key_B, [](TFormMain& m) { return m.App.Transport.Paused; }},
          {"MenuPlay", Qt::Key_P, [](TFormMain& m) { return m.TimerMain->isActive(); }},
          {"MenuStop", Qt::Key_S,
           [](TFormMain& m) { return !m.TimerMain->isActive() && !m.App.Transport.Paused; }},
      };
      for (const auto& p : presses) {
        const std::string what = std::string(p.action) + (active ? " (active)" : " (not active)");
        // A new spy for each press keeps the count to that press: 0 means the shortcut was lost, 2
        // that it was handled twice.
        QSignalSpy triggered(f.form->findChild<QAction*>(p.action), &QAction::triggered);
        // The key goes to the window handle, not to the widget, so it passes through Qt's own
        // shortcut handling on its way.
        QTest::keyClick(f.form->windowHandle(), p.key, Qt::ControlModifier);
        QVERIFY2(triggered.count() == 1, (what + ": " + std::to_string(triggered.count())).c_str());
        QVERIFY2(p.done(*f.form), what.c_str());
      }
    }
  }

  void returnPlaysUnlessTheLyricsHaveTheFocus() {
    qvtest::MidiFixture f;
    auto* memo = f.form->Ctl<QPlainTextEdit>("MemoATxt");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    QVERIFY(!f.form->TimerMain->isActive());
    QVERIFY(!memo->document()->isEmpty());  // the memo got its line break
    // With the text gone again, the focus is what differs between the two presses of Return.
    memo->clear();
    f.Slider("TrackBarMPan")->setFocus();
    QTest::keyClick(f.form.get(), Qt::Key_Return);
    QVERIFY(f.form->TimerMain->isActive());
    QVERIFY(f.Button("SpBtnPlay")->isChecked());
    QVERIFY(!f.Button("SpBtnStop")->isChecked());
  }

  void returnReleasedInAnotherWindowIsNoLongerHeld() {
    qvtest::MidiFixture f;
    QTest::keyPress(f.form.get(), Qt::Key_Return);
    QVERIFY(f.form->TimerMain->isActive());
    // Stops the timer directly while Return still counts as held, so that any new start of play
    // shows as an active timer.
    f.form->TimerMain->stop();
    f.form->FormLargeKeys->show();
    // The main window does not receive this release itself. If it went on counting Return as held,
    // the next key would start play again.
    QTest::keyRelease(f.form->FormLargeKeys, Qt::Key_Return);
    QTest::keyClick(f.form.get(), Qt::Key_F9);
    QVERIFY(!f.form->TimerMain->isActive());  // F9 alone does not play again
  }

  void modifiersSetTheHeldFlagsUntilReleased() {
    qvtest::MidiFixture f;
    // One key sets both flags, and its release has to clear both.
    QTest::keyPress(f.form.get(), Qt::Key_Shift);
    QVERIFY(f.form->App.ResetRpt_Dly);
    QVERIFY(f.form->App.DoPosChange);
    QTest::keyRelease(f.form.get(), Qt::Key_Shift);
    QVERIFY(!f.form->App.ResetRpt_Dly);
    QVERIFY(!f.form->App.DoPosChange);
  }

  void escapeGoesThroughTheNormalExit() {
    qvtest::MidiFixture f;
    f.form->Song.Grid[3].Color = clNote;
    f.form->App.ProjChange = true;
    // Cancel must leave the program running, so the exit count stays 0 after the first Escape.
    f.dialogs.answers = {TDlgAnswer::Cancel};
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QCOMPARE(f.kills, 0);  // the question about unsaved changes came first
    QCOMPARE(f.dialogs.shown.back(), std::string("Do you want to save the changes to project \"Untitled\"?"));
    // The second Escape asks again and needs its own answer; No goes on to the exit without
    // saving.
    f.dialogs.answers = {TDlgAnswer::No};
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QCOMPARE(f.kills, 1);
  }
};

QTEST_MAIN(KeyShortcutsTest)
#include "key_shortcuts_uitest.moc"
