// The program on JACK alone (a jackd of the test's own on the dummy driver, PulseAudio's socket
// leading nowhere): jackd stopped (SIGSTOP) for five seconds while track 0 plays. Two seconds of
// a cycle that stands still are told as the server's loss, with PulseAudio's notice, the song
// held; when it goes on (SIGCONT) the notice goes and the song plays on by itself. It is never
// told as a play device that stopped working.
#include <signal.h>
#include <stdlib.h>

#include <QTest>
#include <chrono>
#include <cstdio>
#include <string>

#include "../../audio/audio_fixtures.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "server_window.h"

using namespace qv;

namespace {

constexpr int kRate = 44100;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

class JackStallTest : public QObject {
  Q_OBJECT

  qvtest::JackServer* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("jackd is not installed");
    // Before any client of the sound library: no PulseAudio server answers this process.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/quintavel-no-pulse", 1);
    server_ = new qvtest::JackServer;
    QVERIFY2(server_->Ready(), "jackd with the dummy driver did not start");
    QCOMPARE(QString::fromStdString(AudioBackendName()), QString("jack"));
  }
  void cleanupTestCase() {
    if (server_) server_->Signal(SIGCONT);
    StopSoundServerWatch();
    delete server_;
  }

  void aStallIsToldAsTheServersLossAndItsEndAsTheReturn() {
    qvtest::ServerWindow run;
    TFormMain& form = run.Form();
    QVERIFY(form.Track0Player);
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.Track0Player->PositionFrames() > kRate / 2, 10000);
    const std::size_t told = run.window.dialogs.shown.size();

    const auto stopped = Clock::now();
    server_->Signal(SIGSTOP);
    QTRY_VERIFY_WITH_TIMEOUT(run.window.dialogs.notice == kSoundServerAway, 10000);
    const double noticed = Since(stopped);
    QVERIFY(form.App.Transport.Paused);
    QVERIFY(SoundServerAway());
    // Held, the file stays where it was while the server stands still.
    const std::int64_t held = form.Track0Player->PositionFrames();
    QTest::qWait(std::max(0, 5000 - static_cast<int>(Since(stopped) * 1000)));
    QCOMPARE(form.Track0Player->PositionFrames(), held);

    const auto resumed = Clock::now();
    server_->Signal(SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(run.window.dialogs.notice.empty(), 10000);
    const double back = Since(resumed);
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && !form.App.Transport.Paused, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.Track0Player->PositionFrames() > held + kRate / 2, 10000);
    std::printf("the stall was told %.2f s after the stop, its end %.2f s after the server went on\n", noticed, back);
    // Two seconds of a cycle that stands still, then the watch's next look (once a second).
    QVERIFY2(noticed < 2.0 + 3.0, qPrintable(QString("told %1 s after the stop").arg(noticed)));
    // The watch looks often while the server stands still: its end is told soon.
    QVERIFY2(back < 3.0, qPrintable(QString("the return told %1 s after the server went on").arg(back)));
    // Once more the sound has played a while: a late failure of the stream's client is no lost device.
    QTest::qWait(3000);
    QVERIFY(!form.App.Transport.Paused);
    QCOMPARE(run.window.dialogs.shown.size(), told + 1);  // the notice of the loss, nothing else
    form.Transport().SpBtnStopClick();
  }
};

QTEST_MAIN(JackStallTest)
#include "jack_stall_uitest.moc"
