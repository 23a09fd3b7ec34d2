// On a laptop and on a desktop screen, the maximised window shows its whole column of panels
// at once and the large keyboard opens below the MIDI panel, all inside the available area.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <fstream>

#include "project/prop_file.h"
#include "app/ui/form_help.h"
#include "app/ui/form_main.h"
#include "app/ui/form_desktop.h"
#include "record/ui/record_part.h"
#include "effects/ui/form_vst_eff.h"
#include "midi/ui/form_large_keys.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"
#include "x_windows.h"

using namespace qv;

namespace {

QRect GlobalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

bool VerticallyInside(const QRect& r, const QRect& area) {
  return r.top() >= area.top() && r.bottom() <= area.bottom();
}

// What of a widget can be seen: a panel that scrolls inside itself (the keyboard strip) shows
// only its viewport's part. The window's own scroll area does not clip: what needs it is off.
QRect ShownRect(const QWidget* w, const QScrollArea* window) {
  QRect r = GlobalRect(w);
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<const QScrollArea*>(p->parentWidget()); area && area != window && p == area->viewport())
      r &= GlobalRect(p);
  return r;
}

QString Describe(const char* name, const QRect& r, const QRect& area) {
  return QString("%1 at %2,%3 %4x%5 outside %6x%7")
      .arg(name)
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .arg(area.width())
      .arg(area.height());
}

}  // namespace

class ScreenFitTest : public QObject {
  Q_OBJECT

  struct Fixture {
    qvtest::TempDir dir;
    qvtest::ScriptedDialogs dialogs;
    int kills = 0;
    std::unique_ptr<TFormMain> form;

    // saved: a later start, with the settings a first run saved (the window not maximised).
    explicit Fixture(bool maximised = true, bool saved = false) {
      if (saved) SavePropFile(dir / "Quintavel4Properties", BuildPropLines(TPropSettings()));
      form = std::make_unique<TFormMain>(qvtest::WindowServices(dialogs, dir, kills));
      if (maximised)
        form->showMaximized();
      else
        form->show();
      // The start-up stages (started as the window shows) open the settings dialog modally
      // after a second; a slow run would wait in it.
      form->TimerMess->stop();
    }
    QRect Work() const { return form->screen()->availableGeometry(); }
    // Maximised and laid out: the frame stands inside the available area.
    bool Settled() const {
      QCoreApplication::processEvents();
      return form->isMaximized() && form->frameGeometry().height() >= Work().height() - 1;
    }
  };

 private slots:
  void maximisedColumnStandsOnTheScreenAtOnce() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    const QRect work = f.Work();
    QVERIFY2(f.form->frameGeometry().bottom() <= work.bottom(), "the window leaves the screen");
    // Vertically every panel is in view (sideways the designed column scrolls); the transport
    // and project buttons stand wholly on the screen.
    for (const char* name : {"PanelMidi", "ScrollBoxSeq", "PanelMainP", "PanelControls", "SeqManager"}) {
      const QRect r = GlobalRect(f.form->Ctl<QWidget>(name));
      QVERIFY2(VerticallyInside(r, work), qPrintable(Describe(name, r, work)));
    }
    for (const char* name : {"SpBtnPlay", "SpBtnStop", "SpBtnSaveProj", "SpBtnOpenProj"}) {
      const QRect r = GlobalRect(f.form->Ctl<QWidget>(name));
      QVERIFY2(work.contains(r), qPrintable(Describe(name, r, work)));
    }
    // The window never scrolls up and down: the grid area takes the rest and scrolls itself.
    auto* outer = f.form->Ctl<QScrollArea>("FormScroll");
    QCOMPARE(outer->verticalScrollBar()->maximum(), 0);
    auto* grid = f.form->Ctl<QScrollArea>("ScrollBoxSeq");
    const int below = outer->viewport()->height() - (grid->geometry().bottom() + 1) -
                      f.form->Ctl<QWidget>("PanelMainP")->height() -
                      f.form->Ctl<QWidget>("PanelControls")->height();
    QVERIFY2(below <= 2, qPrintable(QString("%1 pixels left unused below the column").arg(below)));
    QVERIFY(grid->verticalScrollBar()->maximum() > 0);
    QWheelEvent down(QPointF(50, 50), grid->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &down);
    QCOMPARE(grid->verticalScrollBar()->value(), 16);
  }

  // The named controls of the MIDI, audio and transport panels that do not stand inside the screen.
  static QStringList OutsideTheScreen(const Fixture& f) {
    QCoreApplication::processEvents();
    const QRect work = f.Work();
    auto* outer = f.form->Ctl<QScrollArea>("FormScroll");
    QStringList outside;
    for (const char* panel : {"PanelMidi", "PanelMainP", "PanelControls"})
      for (const QWidget* w : f.form->Ctl<QWidget>(panel)->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(f.form.get()) || w->width() <= 0) continue;
        const QRect r = ShownRect(w, outer);
        if (!r.isEmpty() && !work.contains(r)) outside << Describe(qPrintable(w->objectName()), r, work);
      }
    if (outer->horizontalScrollBar()->maximum() != 0) outside << "the window scrolls sideways";
    if (f.form->frameGeometry().right() > work.right()) outside << "the window is wider than the screen";
    return outside;
  }

  // Sideways too: every named control of the MIDI, audio and transport panels stands inside the
  // screen, and the window has nothing to scroll sideways; the grid area scrolls itself.
  void everyControlOfThePanelsIsOnTheScreen() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    if (const char* shot = std::getenv("QUINTAVEL_SCREENSHOT"))
      f.form->grab().save(QString("%1-%2.png").arg(shot).arg(f.Work().width()));
    const QStringList outside = OutsideTheScreen(f);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join("\n")));
  }

  // The longest texts the message labels show never widen the window: they wrap or elide, with
  // the whole text in the hint. The armed recording's goes through Rec, on a monitor device.
  void longMessagesLeaveEveryControlOnTheScreen() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    const std::string take = "a take recorded on the evening of the long rehearsal, second version";
    f.form->Record().Rec.Device = "Monitor of Built-in Audio Analog Stereo (Speakers and Headphones)";
    f.dialogs.files.push_back((f.dir / take).string());
    f.dialogs.filters.push_back(2);
    f.form->Ctl<QToolButton>("SpBtnRec")->click();
    const QString armed = f.form->Ctl<QLabel>("PanelMess")->text();
    QVERIFY2(armed.contains("not a microphone"), qPrintable(armed));
    const QString folder = QString::fromStdString((f.dir / "recordings of the long rehearsal").string());
    const struct {
      const char* label;
      QString text;
    } cases[] = {
        {"PanelMess", armed},
        {"PanelMess", "Recorded to " + folder + "/" + QString::fromStdString(take) + ".ogg"},
        {"PanelMess", " Saving project file \"" + QString::fromStdString(take) + ".qvy\"."},
        {"PanelPlay", QString::fromStdString(take) + ".mp3 (counting its length...)"},
    };
    for (const auto& c : cases) {
      auto* label = f.form->Ctl<QLabel>(c.label);
      label->setText(c.text);
      const QStringList outside = OutsideTheScreen(f);
      QVERIFY2(outside.isEmpty(), qPrintable(QString(c.label) + ": " + outside.join("\n")));
      label->grab();  // painted: the hint says what it could not show
      const QRect room = label->contentsRect();
      const int lines = std::max(1, room.height() / label->fontMetrics().lineSpacing());
      if (label->fontMetrics().horizontalAdvance(c.text) > lines * room.width())
        QVERIFY2(label->toolTip() == c.text, qPrintable(QString(c.label) + " hints " + label->toolTip()));
    }
    f.form->Ctl<QToolButton>("SpBtnRec")->click();  // disarmed
  }

  // The guide and the effect window open on the screen, every named control of theirs whole.
  void guideAndEffectWindowsStandOnTheScreen() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    f.form->Ctl<QToolButton>("SpBtnHelp")->click();
    f.dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
    f.form->Ctl<QToolButton>("SpBtnOpenVstEff")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->FormVstEff->EffectLoading(), 20000);  // fitted to its editor
    const QRect work = f.Work();
    for (QWidget* window :
         {static_cast<QWidget*>(f.form->Desktop().FormHelp), static_cast<QWidget*>(f.form->FormVstEff)}) {
      QVERIFY(window && window->isVisible());
      QTRY_VERIFY_WITH_TIMEOUT(work.contains(window->frameGeometry()), 5000);
      QStringList outside;
      for (const QWidget* w : window->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && w->isVisibleTo(window) && !work.contains(GlobalRect(w)))
          outside << Describe(qPrintable(w->objectName()), GlobalRect(w), work);
      QVERIFY2(outside.isEmpty(), qPrintable(window->objectName() + ": " + outside.join("\n")));
    }
    // Moved by the user, the effect window stands there again after the reload that Stop does
    // (under a window manager it came back at the top left, over the main window's menus).
    TFormVstEff* eff = f.form->FormVstEff;
    const QSize frame = eff->frameGeometry().size();
    const QSize sizeWas = eff->size();
    const QPoint place = work.bottomRight() + QPoint(1, 1) - QPoint(frame.width(), frame.height());
    eff->move(place);
    QTRY_COMPARE_WITH_TIMEOUT(eff->pos(), place, 5000);
    eff->CloseEffect();
    QVERIFY(!eff->isVisible());
    eff->ReopenEffect();
    QTRY_VERIFY_WITH_TIMEOUT(eff->isVisible() && eff->EffectActive(), 20000);
    // The reloaded editor fits the window once it answers, after the window is shown: its place
    // and size are the ones it had once that has happened. The size is the window's own: the
    // window manager's title bar around it may differ by a few pixels from one mapping to the
    // next (openbox, on a busy machine), which the program neither sets nor sees in time.
    QTRY_VERIFY2_WITH_TIMEOUT(eff->pos() == place && eff->size() == sizeWas,
                              qPrintable(Describe("FormVstEff", eff->frameGeometry(), work) +
                                         QString(", its own size %1x%2, was %3x%4")
                                             .arg(eff->width())
                                             .arg(eff->height())
                                             .arg(sizeWas.width())
                                             .arg(sizeWas.height())),
                              20000);  // the helper's editor answers late on a busy machine
    eff->close();
  }

  // The effect window, the large keyboard and the guide belong to the main window. On a display,
  // a click on the main window (the window manager raises it and gives it the focus) leaves
  // them above it; the reload of a Stop shows the effect window above it again and leaves the
  // focus where it was; they are minimised and restored with it.
  void ownWindowsStayAboveTheMainWindow() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    f.form->Ctl<QToolButton>("SpBtnEnlarge")->click();
    f.dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
    f.form->Ctl<QToolButton>("SpBtnOpenVstEff")->click();
    f.form->Ctl<QToolButton>("SpBtnHelp")->click();
    TFormVstEff* eff = f.form->FormVstEff;
    QTRY_VERIFY_WITH_TIMEOUT(!eff->EffectLoading(), 20000);
    const QList<QWidget*> own = {f.form->FormLargeKeys, f.form->Desktop().FormHelp, eff};
    for (QWidget* w : own) {
      QVERIFY(w && w->isVisible());
      QCOMPARE(w->windowHandle()->transientParent(), f.form->windowHandle());
    }
    if (QGuiApplication::platformName() != "xcb") return;
    qvtest::XWindows x;
    QVERIFY(x.Connected());
    const auto main = static_cast<std::uint32_t>(f.form->winId());
    auto above = [&](const QWidget* w) { return x.Above(static_cast<std::uint32_t>(w->winId()), main); };
    // The user clicks on the main window as soon as the guide stands on the screen, before the
    // program has heard of its mapping (no events processed meanwhile): what the program does
    // on hearing it must not take the focus back.
    const auto guide = static_cast<std::uint32_t>(f.form->Desktop().FormHelp->winId());
    QVERIFY(qvtest::XWindows::WaitFor([&] { return x.Above(guide, main); }, 5000));
    x.Activate(main);
    QVERIFY(qvtest::XWindows::WaitFor([&] { return x.Active() == main; }, 5000));
    for (QWidget* w : own) {
      QTRY_COMPARE_WITH_TIMEOUT(x.TransientFor(static_cast<std::uint32_t>(w->winId())), main, 5000);
      QTRY_VERIFY_WITH_TIMEOUT(above(w), 5000);
      QTRY_VERIFY_WITH_TIMEOUT(w->windowHandle()->isExposed(), 5000);
    }
    QTest::qWait(300);  // a late request for the focus would have reached the window manager
    QCOMPARE(x.Active(), main);
    for (QWidget* w : own) QVERIFY2(above(w), qPrintable(w->objectName() + " went behind the main window"));

    f.form->Ctl<QToolButton>("SpBtnPlay")->click();
    QVERIFY(f.form->Playing());
    f.form->Ctl<QToolButton>("SpBtnStop")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && eff->EffectActive() && eff->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(above(eff), 5000);
    // Shown with the wish not to be focused, so no window manager's timing gives it the focus.
    QCOMPARE(x.UserTime(static_cast<std::uint32_t>(eff->winId())), 0LL);
    QTest::qWait(300);  // the window manager has mapped it by now, and would have focused it
    QCOMPARE(x.Active(), main);
    // An effect the user chooses anew opens as a new window does, asking for the focus.
    f.dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
    f.form->Ctl<QToolButton>("SpBtnOpenVstEff")->click();
    QTRY_VERIFY_WITH_TIMEOUT(eff->EffectActive() && eff->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(above(eff), 5000);
    QVERIFY(x.UserTime(static_cast<std::uint32_t>(eff->winId())) != 0);

    f.form->showMinimized();
    for (QWidget* w : own)
      QTRY_VERIFY2_WITH_TIMEOUT(x.Minimised(static_cast<std::uint32_t>(w->winId())),
                                qPrintable(w->objectName() + " stayed on the screen"), 5000);
    // Restored as a user does, from the task bar. (A program's own showMaximized() on its
    // minimised window can race Qt's reading of the window manager's state and map nothing.)
    x.Activate(main);
    QTRY_VERIFY_WITH_TIMEOUT(!x.Minimised(main), 5000);
    for (QWidget* w : own)
      QTRY_VERIFY2_WITH_TIMEOUT(!x.Minimised(static_cast<std::uint32_t>(w->winId())),
                                qPrintable(w->objectName() + " stayed minimised"), 5000);
    eff->close();
  }

  // The guide the user opens with F1 takes the keys: Esc, pressed as on a keyboard, closes the
  // guide and leaves the program running with no question asked. Three roads: a new guide, one
  // shown again after Esc, and one that stands behind the window the user went back to.
  void guideOpenedByTheUserTakesTheKeys() {
    if (QGuiApplication::platformName() != "xcb") return;  // real keys need a real X server
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    qvtest::XWindows x;
    QVERIFY(x.Connected());
    constexpr std::uint32_t kF1 = 0xFFBE, kEscape = 0xFF1B;
    const auto main = static_cast<std::uint32_t>(f.form->winId());
    auto activeIs = [&](QWidget* w) {
      return x.Active() == static_cast<std::uint32_t>(w->winId()) && QApplication::activeWindow() == w;
    };
    for (const char* road : {"new", "shown again", "behind the main window"}) {
      x.Activate(main);
      QTRY_VERIFY2_WITH_TIMEOUT(activeIs(f.form.get()), road, 5000);
      if (std::string(road) == "behind the main window") {
        QVERIFY(x.PressKey(kF1));
        QTRY_VERIFY2_WITH_TIMEOUT(activeIs(f.form->Desktop().FormHelp), road, 10000);
        x.Activate(main);
        QTRY_VERIFY2_WITH_TIMEOUT(activeIs(f.form.get()), road, 5000);
      }
      QVERIFY(x.PressKey(kF1));
      QTRY_VERIFY2_WITH_TIMEOUT(f.form->Desktop().FormHelp && f.form->Desktop().FormHelp->isVisible(), road, 10000);
      QTRY_VERIFY2_WITH_TIMEOUT(activeIs(f.form->Desktop().FormHelp), road, 10000);
      const auto asked = f.dialogs.shown.size();
      QVERIFY(x.PressKey(kEscape));
      QTRY_VERIFY2_WITH_TIMEOUT(!f.form->Desktop().FormHelp->isVisible(), road, 5000);
      QTest::qWait(200);  // an Esc that reached the main window too would have asked by now
      QVERIFY2(f.dialogs.shown.size() == asked, f.dialogs.shown.empty() ? road : f.dialogs.shown.back().c_str());
      QVERIFY2(!f.form->Ended && f.form->isVisible(), road);
    }
  }

  // A start that is not maximised, the first (no properties file yet) or a later one whose
  // settings say so: the window opens at its designed width, and the transport buttons stand
  // inside the window (and so the screen) without scrolling it.
  void normalStartShowsTheTransport() {
    for (const bool saved : {false, true}) {
      Fixture f(false, saved);
      QCOMPARE(f.form->App.ChooseProp, !saved);
      QTRY_VERIFY_WITH_TIMEOUT(f.form->isVisible(), 10000);
      QCoreApplication::processEvents();
      const QRect work = f.Work();
      QTRY_VERIFY_WITH_TIMEOUT(work.contains(f.form->frameGeometry()), 5000);
      const QWidget* view = f.form->Ctl<QScrollArea>("FormScroll")->viewport();
      for (const char* name : {"SpBtnPlay", "SpBtnPause", "SpBtnStop", "SpBtnRec"}) {
        const QRect r = GlobalRect(f.form->Ctl<QWidget>(name));
        QVERIFY2(GlobalRect(view).contains(r),
                 qPrintable((saved ? "later start: " : "first start: ") + Describe(name, r, GlobalRect(view))));
      }
      QVERIFY(f.form->Ctl<QScrollArea>("ScrollBoxSeq")->height() >= 100);
    }
  }

  void advancedViewKeepsCaptionsAndSpinBoxesWhole() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    f.form->Ctl<QToolButton>("SpBtnAdv")->click();
    QCoreApplication::processEvents();
    for (int t = 1; t <= 12; ++t) {
      const auto* row = f.form->findChild<QWidget*>(QString("PanelTr%1").arg(t));
      for (const QToolButton* b : row->findChildren<QToolButton*>()) {
        if (!b->isVisibleTo(f.form.get()) || b->text().isEmpty() || !b->icon().isNull()) continue;
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName() + " cuts its caption"));
      }
      for (const QSpinBox* s : row->findChildren<QSpinBox*>()) {
        if (!s->isVisibleTo(f.form.get())) continue;
        QVERIFY2(s->width() >= s->sizeHint().width(), qPrintable(s->objectName() + " is squeezed"));
      }
    }
  }

  void largeKeyboardOpensBelowTheMidiPanel() {
    Fixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.Settled(), 10000);
    f.form->Ctl<QToolButton>("SpBtnEnlarge")->click();
    TFormLargeKeys* large = f.form->FormLargeKeys;
    QTRY_VERIFY(large->isVisible());
    QCoreApplication::processEvents();
    const QRect work = f.Work();
    // A window manager frames the window after it is shown; placed again then, it ends inside.
    QTRY_VERIFY2_WITH_TIMEOUT(work.contains(large->frameGeometry()), qPrintable(Describe("FormLargeKeys", large->frameGeometry(), work) + QString(" size %1x%2").arg(large->width()).arg(large->height())), 5000);
    const QRect frame = large->frameGeometry();
    QVERIFY2(work.contains(frame), qPrintable(Describe("FormLargeKeys", frame, work)));
    const QRect midi = GlobalRect(f.form->Ctl<QWidget>("PanelMidi"));
    QVERIFY2(frame.top() >= midi.bottom(), "the large keyboard covers the MIDI panel");
    QVERIFY(!frame.intersects(GlobalRect(f.form->menuBar())));
    QVERIFY(!frame.intersects(GlobalRect(f.form->Ctl<QWidget>("SpBtnEnlarge"))));
    // The keys reach the window's bottom edge but for the layout's margin.
    const QWidget* keys = large->findChild<QWidget*>("PanelBigKeys");
    QVERIFY(large->height() - (keys->geometry().bottom() + 1) <= 3);
  }
};

// One run per screen: the offscreen platform is given a screen of that size in each child. On a
// display of its own (an X server with a window manager), one run on that display's screen.
int main(int argc, char** argv) {
  if (std::getenv("QUINTAVEL_SCREEN_FIT_ON_DISPLAY")) {
    QApplication app(argc, argv);
    const QSize size = QGuiApplication::primaryScreen()->size();
    std::printf("Display screen %dx%d\n", size.width(), size.height());
    ScreenFitTest test;
    return QTest::qExec(&test, argc, argv);
  }
  int failed = 0;
  for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string config = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                 "/screen-" + std::to_string(getpid()) + ".json";
      std::ofstream(config)
          << "{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, "
          << "\"width\": " << size.width() << ", \"height\": " << size.height()
          << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
      std::string platform = "offscreen:configfile=" + config;
      std::vector<char*> args(argv, argv + argc);
      char flag[] = "-platform";
      args.insert(args.begin() + 1, {flag, platform.data()});
      int n = static_cast<int>(args.size());
      QApplication app(n, args.data());
      std::printf("Screen %dx%d\n", size.width(), size.height());
      ScreenFitTest test;
      _exit(QTest::qExec(&test, argc, argv));
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      ++failed;
  }
  return failed;
}

#include "screen_fit_uitest.moc"
