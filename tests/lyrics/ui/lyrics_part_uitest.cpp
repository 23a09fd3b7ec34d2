// The lyrics panel on its own, made with a fake host: what a timing run does to the effect
// window and the song's repeat, and the menu items the window hands it.
#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "edit/edit_bracket.h"
#include "lyrics/ui/form_add_to_a.h"
#include "lyrics/ui/lyrics_part.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {

constexpr int kLong = 15000;  // ms


// Gives the panel fixed answers about the audio (open, stopped, at position 0, 882000 frames long)
// and counts the calls that a run has to pair up, such as closing and reopening the effect window.
class FakeHost final : public ILyricsHost {
 public:
  bool lengthKnown = true, effectShown = false;
  int stops = 0, effectCloses = 0, effectReopens = 0;
  std::vector<int> repeats;  // every repeat count shown
  std::vector<QAction*> menu;
  bool AudioOpen() const override { return true; }
  bool AudioLengthKnown() const override { return lengthKnown; }
  std::int64_t AudioPosition() const override { return 0; }
  std::int64_t AudioLength() const override { return 882000; }
  std::string AudioFileName() const override { return "/nowhere/take.wav"; }
  int AudioSync() const override { return 0; }
  void ResetAudioSync() override {}
  bool AudioPanelVisible() const override { return true; }
  void ShowAudioPanel() override {}
  std::vector<QWidget*> AudioFileButtons() override { return {}; }
  void Play() override {}
  void Stop() override { ++stops; }
  bool StopDown() const override { return true; }
  bool ClockRunning() const override { return false; }
  void ShowRepeat(int count) override { repeats.push_back(count); }
  bool EffectWindowShown() const override { return effectShown; }
  // Closing and reopening also flip effectShown, so a panel that asks again in the middle of a run
  // gets an answer that fits its own earlier calls.
  void CloseEffectWindow() override {
    ++effectCloses;
    effectShown = false;
  }
  void ReopenEffect() override {
    ++effectReopens;
    effectShown = true;
  }
  void SaveUndoText() override {}
  QAction* MenuItem(const char* name) override {
    for (QAction* a : menu)
      if (a->objectName() == QLatin1String(name)) return a;
    // A panel made without menu items gets null for every name, so the lookup has to allow for a
    // missing item.
    return nullptr;
  }
};

// The order of the members matters: part is built from references to context and host, so it must
// come after them, and it is then destroyed before them.
struct Panel {
  qvtest::FakeWindowContext context;
  FakeHost host;
  TLyricsPart part{context, host};

  explicit Panel(const std::vector<const char*>& menuItems = {}) {
    // The items are made before Init() runs, so that a lookup by name during the setup already
    // finds them. The window owns them, and the host keeps plain pointers.
    for (const char* name : menuItems) {
      auto* a = new QAction(&context.window);
      a->setObjectName(name);
      host.menu.push_back(a);
    }
    auto* layout = new QVBoxLayout(&context.window);
    layout->addWidget(part.BuildPanelText(&context.window));
    part.Init();
  }

  // Presses Cancel in the division window once it shows.
  void CancelWhenDivisionShows() {
    // This must be called before the run starts, since the click that opens the division window
    // does not return until it closes. The poll stops itself at the first hit, so Cancel is
    // pressed once.
    TFormAddToA* w = part.FormAddToA;
    auto* poll = new QTimer(w);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, w, [poll, w] {
      if (!w->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      w->findChild<QToolButton*>("SpBtnCancel")->click();
    });
    poll->start();
  }
};

}  // namespace

class LyricsPartTest : public QObject {
  Q_OBJECT

 private slots:
  void aCancelledRunGivesBackTheEffectWindowAndTheRepeat() {
    struct Case {
      const char* what;
      bool effectShown;
      int reopens;
    };
    for (const Case& c : {Case{"effect window shown", true, 1}, Case{"no effect window", false, 0}}) {
      // A new panel for each case keeps the counters and recorded repeats of one run out of the
      // next.
      Panel p;
      p.host.effectShown = c.effectShown;
      p.context.app.WillOpenVst = true;
      p.context.song.RepeatCount = 3;
      p.part.MemoATxt->setPlainText("la la la");
      p.CancelWhenDivisionShows();
      p.part.SpBtnAddToAClick();  // returns when the division window closes
      QVERIFY2(QTest::qWaitFor([&] { return !p.part.FormAddToA->isVisible(); }, kLong), c.what);
      QVERIFY2(p.host.effectCloses == (c.effectShown ? 1 : 0), c.what);
      QVERIFY2(p.host.effectReopens == c.reopens, c.what);
      // The flag starts out true in both cases. It ends false where the effect window was closed
      // and reopened, and true where there was no window to bring back.
      QVERIFY2(p.context.app.WillOpenVst == !c.effectShown, c.what);
      // Starting the run stops the playback once, and cancelling it must not add a second stop.
      QVERIFY2(p.host.stops == 1, c.what);
      QVERIFY2((p.host.repeats == std::vector<int>{0, 3}), c.what);  // endless while it ran, then the song's own
      QVERIFY2(p.context.song.RepeatCount == 3, c.what);
      QVERIFY2(!p.context.app.AddProgress, c.what);
      QCOMPARE(p.part.MemoATxt->toPlainText(), QString("la la la"));
      QVERIFY2(!p.part.MemoATxt->isReadOnly(), c.what);
    }
  }

  void noRunStartsWhileTheAudioLengthIsBeingCounted() {
    Panel p;
    p.host.lengthKnown = false;
    p.host.effectShown = true;
    p.context.song.RepeatCount = 2;
    p.part.MemoATxt->setPlainText("la la");
    p.part.SpBtnAddToAClick();
    QCOMPARE(p.context.dialogs.shown.size(), std::size_t(1));
    QVERIFY(QString::fromStdString(p.context.dialogs.shown.front()).contains("still being counted"));
    // The refusal has to come before the run touches anything: playback is not stopped, the effect
    // window stays open and the repeat is never switched to endless, so there is nothing to give
    // back.
    QCOMPARE(p.host.stops, 0);
    QCOMPARE(p.host.effectCloses, 0);
    QVERIFY(p.host.repeats.empty());
    QCOMPARE(p.context.song.RepeatCount, 2);
    QVERIFY(!p.part.FormAddToA->isVisible());
    QVERIFY(!p.part.MemoATxt->isReadOnly());
  }

  void theWindowsMenuItemsReachTheTextCommands() {
    Panel p({"MenuCloseText", "MenuSelectAllText", "MenuDeleteSelection"});
    p.part.MemoATxt->setPlainText("one\ntwo");
    p.part.MemoATxt->document()->setModified(false);
    p.host.MenuItem("MenuSelectAllText")->trigger();
    // Qt returns a line break inside a selection as U+2029, not as a newline.
    QCOMPARE(p.part.MemoATxt->textCursor().selectedText(), QString("one") + QChar(0x2029) + "two");
    p.host.MenuItem("MenuDeleteSelection")->trigger();
    QVERIFY(p.part.MemoATxt->toPlainText().isEmpty());
    p.part.MemoATxt->setPlainText("three");
    // The text must count as saved, or closing it would have unsaved changes to ask about and the
    // last check would find a dialog.
    p.part.MemoATxt->document()->setModified(false);
    // The name is set by hand without loading a file, so that the close has both a text and a name
    // to clear.
    p.context.app.Files.sTxtFileName = "/nowhere/three.txt";
    p.host.MenuItem("MenuCloseText")->trigger();
    QVERIFY(p.part.MemoATxt->toPlainText().isEmpty());
    QVERIFY(p.context.app.Files.sTxtFileName.empty());
    QVERIFY(p.context.dialogs.shown.empty());  // nothing to save, nothing asked
  }
};

QTEST_MAIN(LyricsPartTest)
#include "lyrics_part_uitest.moc"
