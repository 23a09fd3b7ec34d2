// A take through the sound server's faults, on a PulseAudio server of the test's own: track 0
// plays two tones a quarter hertz apart (left 440 Hz, right 440.25 Hz), so the phase between
// them tells, within a few frames, which moment of the file a stretch of the take holds.
// Kills and returns of the server keep the take's place against the song; a record source that
// goes moves the take, which records on until Stop; Stop while the server is stopped leaves the
// window answering and the file whole.
#include <sndfile.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../audio/audio_fixtures.h"
#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "soundserver/ui/audio_devices_part.h"
#include "record/ui/record_part.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "midi/io/midi_devices.h"
#include "loop_probe.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "server_window_run.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;

namespace {

constexpr int kRate = 44100;
constexpr double kLeftHz = 440.0;
constexpr double kRightHz = 440.25;  // the phase between the two turns once in 4 s
constexpr double kAmplitude = 0.3;
constexpr long kBound = kRate / 50;  // 20 ms
// A loaded machine may hold the window's thread for a while, never for a second; a wait for
// the server held it two.
constexpr qint64 kWindowGuardMs = 1000;

std::vector<float> TwoTones(long frames) {
  std::vector<float> out(static_cast<std::size_t>(frames) * 2);
  for (long i = 0; i < frames; ++i) {
    out[2 * i] = float(kAmplitude * std::sin(2 * M_PI * kLeftHz * i / kRate));
    out[2 * i + 1] = float(kAmplitude * std::sin(2 * M_PI * kRightHz * i / kRate));
  }
  return out;
}

// Where the take stands against the file in the block of frames from at: the take's frame
// number less the file's, modulo the tones' 4 s; false where the block is no clean stretch of both.
bool PlaceOf(const std::vector<float>& take, long at, long frames, double& place) {
  std::complex<double> zl, zr;
  double energy = 0;
  for (long n = at; n < at + frames; ++n) {
    zl += double(take[2 * n]) * std::polar(1.0, -2 * M_PI * kLeftHz * n / kRate);
    zr += double(take[2 * n + 1]) * std::polar(1.0, -2 * M_PI * kRightHz * n / kRate);
    energy += take[2 * n] * take[2 * n] + take[2 * n + 1] * take[2 * n + 1];
  }
  const double al = 2 * std::abs(zl) / frames, ar = 2 * std::abs(zr) / frames;
  // Both tones whole and nothing else (at whatever level the mixer and the record level leave
  // them): the two fitted sines carry all of the block's energy.
  if (al < 0.02 || ar < 0.02 || std::fabs(al - ar) > 0.1 * al || (al * al + ar * ar) / 2 < 0.97 * energy / frames)
    return false;
  const double turn = double(kRate) / (kRightHz - kLeftHz);  // frames
  double d = std::arg(zl) - std::arg(zr);
  d = std::remainder(d, 2 * M_PI);
  place = std::remainder(d / (2 * M_PI) * turn, turn);
  return true;
}

// The places of the take's clean stretches, one a tenth of a second: the frame each starts at
// and where it stands.
std::vector<std::pair<long, double>> Places(const std::vector<float>& take) {
  std::vector<std::pair<long, double>> out;
  const long block = kRate / 10;
  for (long at = 0; at + block <= long(take.size() / 2); at += block / 2)
    if (double place; PlaceOf(take, at, block, place)) out.emplace_back(at, place);
  return out;
}

double Apart(double a, double b) { return std::remainder(a - b, double(kRate) / (kRightHz - kLeftHz)); }

// Its folder before the window, which keeps its properties file there.
struct TakeFiles {
  qvtest::TempDir files;
};

// The main window over the test server's devices, the two tones on track 0, the take's input
// chosen by name.
struct TakeWindow : TakeFiles, qvtest::ServerWindowRun {
  std::string take;

  // play: the play device chosen ("" = the default).
  TakeWindow(const std::string& input, const std::string& play = "")
      : ServerWindowRun(files / "Quintavel4Properties") {
    const std::string tones = (files / "tones.wav").string();
    QVERIFY(qvtest::WriteSound(tones, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, TwoTones(90L * kRate)));
    window.dialogs.files.push_back(tones);
    Form().Track0().SpBtnOpenFile0Click(0);
    QTRY_VERIFY_WITH_TIMEOUT(engine.Running() && !engine.Switching(), 15000);
    if (!play.empty()) {
      auto* outputs = Form().Ctl<QComboBox>("CBoxPlay");
      outputs->setCurrentIndex(outputs->findText(QString::fromStdString(play)));
      QVERIFY(outputs->currentIndex() >= 0);
      Form().AudioDevices().CBoxPlayChange();
      QTRY_VERIFY_WITH_TIMEOUT(engine.Running() && !engine.Switching() && engine.DeviceName() == play, 15000);
    }
    auto* inputs = Form().Ctl<QComboBox>("CBoxRec");
    QTRY_VERIFY_WITH_TIMEOUT(inputs->findText(QString::fromStdString(input)) >= 0, 10000);
    inputs->setCurrentIndex(inputs->findText(QString::fromStdString(input)));
    Form().Record().CBoxRecChange();
    take = (files / "take.wav").string();
    window.dialogs.files.push_back(take);
    window.dialogs.filters.push_back(1);
    Form().Record().SpBtnRecClick();
    Form().Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(Form().TimerMain->isActive() && Form().Record().Recorder().FramesWritten() > 0, 15000);
  }
  ~TakeWindow() {
    if (window.form) window.form->Transport().HaltSequencer();
  }
  QString Mess() { return Status(); }
  // The file holds every frame the recorder counted as delivered, its header whole.
  std::vector<float> FinishedTake() {
    SF_INFO info{};
    std::vector<float> frames;
    if (!qvtest::ReadSound(take, info, frames) || info.channels != 2 || std::uint64_t(info.frames) != Form().Record().Recorder().FramesWritten() ||
        Form().Record().Recorder().FramesWritten() != Form().Record().Recorder().FramesDelivered())
      return {};
    return frames;
  }
};


// The frames of the audio file on track 0 that have played.
std::int64_t FilePlayedFrames(TFormMain& form) {
  TTrack0Chain& chain = form.AudioGraph().Track0();
  for (int p = 0; p < 2; ++p)
    if (chain.Player(p).HoldsFile()) return chain.Player(p).PositionFrames();
  return 0;
}

}  // namespace

class TakeFaultsTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  // A test that ended the server (or whose server ended) leaves the next one its own layout.
  void init() {
    if (server_ && server_->Alive()) return;
    QVERIFY2(server_->Start(), "the server did not start again");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  // A take of the play sink's monitor through three kills of the server: after each return the
  // take stands where it stood against the song (the tones of track 0 in it are where they were
  // in the file), and the file holds every frame the server delivered. The sink renders in
  // blocks of two seconds after each start of the server (nothing keeps it awake), so a new
  // stream on its monitor delivers its first frames only at the block's end.
  void aTakeKeepsItsPlaceOverEachReturn() {
    TakeWindow w(std::string("Monitor of ") + Server::kFirstName, Server::kFirstName);
    TFormMain& form = w.Form();
    for (int loss = 0; loss < 3; ++loss) {
      QTest::qWait(1200);
      server_->Kill(SIGKILL);
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
      QVERIFY(form.App.Transport.Recording && form.Record().RecordingFileOpen());
      QVERIFY2(server_->Start(), "the server did not start again");
      QVERIFY(QTest::qWaitFor([&] { return form.TimerMain->isActive() && !form.App.Transport.Paused; }, 15000));
      QVERIFY(form.App.Transport.Recording);
    }
    QTest::qWait(1200);
    // How long the song played, by the audio file's own frames (a busy window sees each start
    // late, so a clock of the test's own would not tell).
    const double played = double(FilePlayedFrames(form)) / kRate;
    form.Transport().SpBtnStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 10000);
    const std::vector<float> take = w.FinishedTake();
    QVERIFY2(!take.empty(), "the file does not hold what the server delivered");
    const auto places = Places(take);
    QVERIFY2(places.size() > 20, "the tones are not in the take");
    // A stretch is a run of clean blocks; each one's place against the first's.
    int stretches = 1;
    double worst = 0;
    for (std::size_t i = 1; i < places.size(); ++i) {
      const double apart = Apart(places[i].second, places[0].second);
      if (places[i].first - places[i - 1].first > kRate / 20) {
        ++stretches;
        std::printf("stretch %d from %.2f s into the take: %+.1f ms from the first's place\n", stretches,
                    double(places[i].first) / kRate, 1000.0 * apart / kRate);
      }
      worst = std::max(worst, std::fabs(apart));
    }
    const double length = double(take.size() / 2) / kRate;
    std::printf("%d stretches of %.2f s in all, the song played %.2f s; the furthest block %.1f ms off the first's place\n",
                stretches, length, played, 1000.0 * worst / kRate);
    // Every stretch of the song is in the take (a take that picked up late lacked seconds).
    QVERIFY2(std::fabs(length - played) < 0.3,
             qPrintable(QString("the take is %1 s long, the song played %2 s").arg(length).arg(played)));
    QVERIFY2(worst <= kBound, qPrintable(QString("the take stood %1 ms off its place against the song")
                                             .arg(1000.0 * worst / kRate)));
  }

  // The take's record source goes (the null sink whose monitor it records is unloaded) while
  // another source is there: the server moves the take, the status line says so once, and the
  // take records on from the new source until Stop.
  void aTakeTheServerMovesRecordsOnUntilStop() {
    const std::string sink = server_->Pactl(
        "load-module module-null-sink sink_name=qv_take_src sink_properties=device.description=TakeSource");
    QVERIFY(!sink.empty());
    QVERIFY(!server_->Pactl("load-module module-sine sink=qv_take_src frequency=1000").empty());
    // Where the server moves it: a monitor (a source whose latency follows what its streams ask;
    // the server's null and sine sources deliver in blocks of two seconds, whoever asks).
    QVERIFY(!server_->Pactl(std::string("load-module module-sine sink=") + Server::kFirstSink + " frequency=500").empty());
    QVERIFY(!server_->Pactl(std::string("set-default-source ") + Server::kFirstSink + ".monitor").empty());
    TakeWindow w("Monitor of TakeSource");
    TFormMain& form = w.Form();
    const std::string moved = InputMovedMessage(w.take, "Monitor of TakeSource", std::string("Monitor of ") + Server::kFirstName);
    int told = 0;
    QString last;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (w.Mess() != last && w.Mess() == QString::fromStdString(moved)) ++told;
      last = w.Mess();
    });
    watch.start(5);
    QTest::qWait(800);
    const std::uint64_t before = form.Record().Recorder().FramesWritten();
    QVERIFY(!server_->Pactl("unload-module " + sink).empty());
    QTRY_VERIFY_WITH_TIMEOUT(told > 0, 10000);
    // Well after the move, and a second more (the fault: the take stopped growing two seconds
    // after it).
    QTest::qWait(1500);
    const std::uint64_t late = form.Record().Recorder().FramesWritten();
    QTest::qWait(1000);
    QVERIFY(form.Record().RecordingFileOpen() && form.App.Transport.Recording);
    QVERIFY2(form.Record().Recorder().FramesWritten() > late + kRate / 2,
             qPrintable(QString("the take grew by %1 frames in its last second").arg(form.Record().Recorder().FramesWritten() - late)));
    form.Transport().SpBtnStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 10000);
    QCOMPARE(told, 1);
    QVERIFY(std::find(w.window.dialogs.shown.begin(), w.window.dialogs.shown.end(), moved) == w.window.dialogs.shown.end());
    const std::vector<float> take = w.FinishedTake();
    QVERIFY2(!take.empty(), "the file does not hold what the server delivered");
    QVERIFY(take.size() / 2 > before + 2 * kRate);
    // Its last half second is the new source's tone: crossings of zero at 1000 a second.
    int crossings = 0;
    const std::size_t end = take.size() / 2, from = end - kRate / 2;
    for (std::size_t i = from + 1; i < end; ++i) crossings += (take[2 * i - 2] < 0) != (take[2 * i] < 0);
    QVERIFY2(std::abs(crossings - 500) < 20, qPrintable(QString("%1 crossings in the last half second").arg(crossings)));
    server_->Kill(SIGTERM);  // the next test finds the server's own layout
  }

  void stopWhileTheServerIsStoppedLeavesTheWindowAnswering_data() {
    QTest::addColumn<bool>("closeRec");     // else Stop
    QTest::addColumn<bool>("newSettings");  // Stop for the Properties dialog's OK: the take discarded
    QTest::addColumn<int>("afterMs");       // into the server's stop
    QTest::newRow("Stop before the watch finds the server stalled") << false << false << 300;
    QTest::newRow("CloseRec before the watch finds the server stalled") << true << false << 300;
    QTest::newRow("Stop once the song is held for the stalled server") << false << false << 1800;
    QTest::newRow("Stop for new settings: the take is discarded") << false << true << 300;
  }
  // Stop or CloseRec while the server is stopped (SIGSTOP, 3 s): the command returns at once,
  // the window's event loop goes on turning, the take ends on the recorder's thread, and its
  // file holds every frame delivered before the command. (The command waited 2.1 s for the
  // server.) Stop's own steps take about 100 ms (its 50 ms pause and every channel's notes
  // off); the goal for the window's pauses is the stall benchmark's.
  void stopWhileTheServerIsStoppedLeavesTheWindowAnswering() {
    QFETCH(bool, closeRec);
    QFETCH(bool, newSettings);
    QFETCH(int, afterMs);
    TakeWindow w(std::string("Monitor of ") + Server::kSecondName);
    TFormMain& form = w.Form();
    QTest::qWait(600);
    QElapsedTimer frozen;
    frozen.start();
    server_->Freeze();
    QTest::qWait(afterMs);
    qvtest::LoopProbe gap;
    const std::uint64_t delivered = form.Record().Recorder().FramesDelivered();
    form.App.PropOKStop = newSettings;  // what the dialog's OK sets during playback
    QElapsedTimer command;
    command.start();
    if (closeRec)
      form.Record().SpBtnCloseRecClick();
    else
      form.Transport().SpBtnStopClick();
    const qint64 commandMs = command.elapsed();
    if (newSettings) {
      // Gone at once, and still armed: the resumed playback records into the same name anew.
      QVERIFY(!form.Record().RecordingFileOpen() && !std::filesystem::exists(w.take));
      QCOMPARE(form.App.Files.sRecFileName, w.take);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 10000);
    const qint64 closedMs = command.elapsed();
    QTest::qWait(int(std::max<qint64>(3000 - frozen.elapsed(), 0)));
    const qint64 longest = gap.LongestMs();
    server_->Thaw();
    std::printf("%s returned after %lld ms, the take closed after %lld ms; the window's longest pause %lld ms\n",
                closeRec ? "CloseRec" : "Stop", (long long)commandMs, (long long)closedMs, (long long)longest);
    QVERIFY2(commandMs < kWindowGuardMs, qPrintable(QString("the command took %1 ms").arg(commandMs)));
    QVERIFY2(longest < kWindowGuardMs, qPrintable(QString("the window did not turn for %1 ms").arg(longest)));
    if (newSettings) {
      QTRY_VERIFY_WITH_TIMEOUT(!form.PropApply().TimerProp->isActive(), 15000);  // the apply goes on
      form.Transport().SpBtnStopClick();
      QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 15000);
      return;
    }
    // CloseRec leaves the song (held for the server, or playing); Stop stops it.
    QCOMPARE(form.TimerMain->isActive() || form.App.Transport.Paused, closeRec);
    const std::vector<float> take = w.FinishedTake();
    QVERIFY2(!take.empty(), "the file does not hold what the server delivered");
    QVERIFY(take.size() / 2 >= delivered);
    QVERIFY(take.size() / 2 > std::size_t(kRate / 4));
    if (closeRec) form.Transport().SpBtnStopClick();
  }

  // The program's end while the server is stopped: the take's file is finished within the end's
  // bound with every frame the server delivered, though the capture's own stop waits for the
  // server (the end leaves it to the process).
  void theProgramsEndWhileTheServerIsStoppedFinishesTheFile() {
    TakeWindow w(std::string("Monitor of ") + Server::kSecondName);
    TFormMain& form = w.Form();
    QTest::qWait(600);
    server_->Freeze();
    QTest::qWait(300);
    const std::uint64_t delivered = form.Record().Recorder().FramesDelivered();
    QElapsedTimer end;
    end.start();
    form.KillTask();
    const qint64 endMs = end.elapsed();
    std::printf("the end took %lld ms with the server stopped\n", (long long)endMs);
    QVERIFY2(endMs < kWindowGuardMs + 800, qPrintable(QString("the end took %1 ms").arg(endMs)));
    const std::vector<float> take = w.FinishedTake();
    server_->Thaw();  // the capture's stop comes back before the window goes
    QVERIFY2(!take.empty(), "the file does not hold what the server delivered");
    QVERIFY(take.size() / 2 >= delivered);
  }
};

QTEST_MAIN(TakeFaultsTest)
#include "take_faults_uitest.moc"
