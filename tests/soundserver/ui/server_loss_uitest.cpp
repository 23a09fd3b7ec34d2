// A sound server's loss, on a PulseAudio server of the test's own: the program's own pause holds
// the song, the audio file and the beat players together, also while a take records; each return
// resumes them in step, as the sink's monitor hears, and takes the loss's one notice away. A play device lost with no other
// left is told as such, and the sound comes back by itself with the next device.
#include <QComboBox>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sndfile.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../record/fake_capture.h"
#include "../../audio/audio_fixtures.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "record/ui/record_part.h"
#include "audio/io/audio_engine.h"
#include "audio/io/beat_sampler.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "missing_resource.h"
#include "monitor_clicks.h"
#include "own_pulse_server.h"
#include "command_output.h"
#include "sinks_played_to.h"
#include "record/record_rules.h"
#include "song/song_lock.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;
using qvtest::SinksPlayedTo;
using Names = std::vector<std::string>;

namespace {

constexpr int kRate = 44100;
// The song plays a click on a beat track every 2 s (step 1 of box 1 at 120 BPM); the audio file
// holds a click on its left channel only every 2 s: on the monitor, the distance between the
// two click trains is how far the song and the audio file stand apart.
constexpr long kPeriod = 2 * kRate;
// How far the losses of a road move them, the middle one of its losses: most move them under
// 10 ms; on a loaded machine one return in a few may come out further (30 ms beside a take's
// reopen, once 0.6 s when the machine held the engine's clock back at the return), so a single
// loss is held only to kOutlier. The old drift (a second and more at every loss) fails both.
constexpr long kBound = kRate / 50;       // 20 ms
constexpr long kOutlier = kRate * 3 / 4;  // 750 ms

std::vector<float> Clicks(long frames, int channels, long first, bool leftOnly) {
  std::vector<float> out(static_cast<std::size_t>(frames) * channels, 0.0f);
  for (long at = first; at + 441 < frames; at += kPeriod)
    for (long i = 0; i < 441; ++i)  // 10 ms of 1 kHz
      out[static_cast<std::size_t>(at + i) * channels] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * i / kRate));
  if (!leftOnly)
    for (std::size_t f = 0; f < out.size() / channels; ++f)
      for (int c = 1; c < channels; ++c) out[f * channels + c] = out[f * channels];
  return out;
}

// A window over the server's devices with the click file opened on track 0 and the click song.
struct Run {
  qvtest::TempDir files;
  TEmbeddedSynth synth{""};
  TAudioEngine engine{synth};
  TEngineBeatSampler sampler{engine};
  TMidiOutputs midi{TMidiApi::Alsa, &synth};
  qvtest::DeviceWindow window;
  // Let go before the window: the watch posts its news to the window while it is linked.
  std::optional<TSoundServerLink> link;

  Run()
      : window(midi,
               [&](TFormServices& s) {
                 s.AudioOutputs = [] { return AudioOutputNames(); };
                 s.AudioInputs = [] { return AudioInputNames(); };
                 s.AudioGraph = &engine;
                 s.SyncSamples = [this](const TProject& song) { return sampler.Sync(song); };
               }),
        link(std::in_place, *window.form) {
    Form().Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
    Form().Transport().SetBeatSampler(&sampler);
    Form().show();
    Form().TimerMess->stop();
    const std::string file0 = (files / "clicks.wav").string();
    const std::string beat = (files / "beat.wav").string();
    QVERIFY(qvtest::WriteSound(file0, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2,
                               Clicks(150L * kRate, 2, kRate, true)));
    QVERIFY(qvtest::WriteSound(beat, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, Clicks(kRate / 10, 1, 0, false)));
    window.dialogs.files.push_back(file0);
    Form().Track0().SpBtnOpenFile0Click(0);
    Form().Ctl<QSpinBox>("UpDBPM1")->setValue(120);
    Form().Ctl<QSpinBox>("UpDBPM2")->setValue(0);
    std::lock_guard lock(SongLock());
    TProject& song = Form().Song;
    song.Beat(5).WavFile = beat;
    song.Beat(5).VolumePos = 0;
    song.Grid.at(1, 5, 1).Color = clBeat;
    for (int k = 0; k < kSlots; ++k) song.Arrangement.Slots[k].Caption = k == 0 ? "1" : "<";
  }
  ~Run() {
    if (window.form) window.form->Transport().HaltSequencer();
    link.reset();
    window.form.reset();
    engine.Stop();
  }
  TFormMain& Form() { return *window.form; }
  // How far the audio file's clicks come after the song's on the sink's monitor, in frames
  // modulo the period; -1 when they cannot be heard.
  // A stretch in which a busy machine's drop-out (of the play or of the recording) hides a
  // click is recorded again: a song that does not play is heard in none of them.
  long Offset(const std::string& sink) {
    long offset = -1;
    for (int stretch = 0; stretch < 3 && offset < 0; ++stretch) {
      qvtest::MonitorStretch monitor(sink + ".monitor", 2.4);
      if (!QTest::qWaitFor([&] { return monitor.Done(); }, 30000)) return -1;
      offset = qvtest::ClickOffset(monitor.Finish(), kPeriod);
    }
    return offset;
  }
};

}  // namespace

class ServerLossTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

  // Unloads the null sink's module (pactl's short list: the module's number first).
  bool Unload(const char* sink) {
    std::istringstream modules(qvtest::CommandOutput("pactl list short modules 2>/dev/null"));
    for (std::string line; std::getline(modules, line);)
      if (line.find(std::string("sink_name=") + sink + " ") != std::string::npos)
        return server_->Pactl("unload-module " + line.substr(0, line.find('\t'))) == "ok";
    return false;
  }

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  // A test that took the server's sinks away leaves the next one the desktop's layout again.
  void init() {
    if (qvtest::CommandOutput("pactl list short sinks 2>/dev/null").find(Server::kSecondSink) != std::string::npos) return;
    server_->Kill(SIGTERM);
    QVERIFY2(server_->Start(), "the server did not start again");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void theSongAndTheAudioFileStayInStepOverEachLoss_data() {
    QTest::addColumn<int>("signal");  // 0: the only sink unloaded, then a new one loaded
    QTest::addColumn<int>("losses");
    QTest::addColumn<bool>("take");
    QTest::newRow("KILL, 10 losses") << int(SIGKILL) << 10 << false;
    QTest::newRow("TERM, 3 losses") << int(SIGTERM) << 3 << false;
    QTest::newRow("KILL while a take records") << int(SIGKILL) << 2 << true;
    QTest::newRow("the only sink unloaded, a new one loaded") << 0 << 1 << false;
  }
  // Each loss pauses the song, the audio file and the beat players where they are (the clock
  // would run on by the time away), shows one notice, and the return takes it away and plays
  // them on: on the monitor, the song's clicks and the audio file's stand as far apart after
  // every return as before the first loss.
  void theSongAndTheAudioFileStayInStepOverEachLoss() {
    QFETCH(int, signal);
    QFETCH(int, losses);
    QFETCH(bool, take);
    Run run;
    TFormMain& form = run.Form();
    QVERIFY(form.Track0Player);
    auto script = std::make_shared<qvtest::CaptureScript>();
    if (take) {
      // A take whose input is no client of the server: held with the song all the same.
      form.Record().Recorder().SetFactories(qvtest::FakeCaptureFactory(script), MakeSndRecordFile);
      run.window.dialogs.files.push_back((run.files / "take").string());
      run.window.dialogs.filters.push_back(1);
      form.Record().SpBtnRecClick();
    }
    std::string sink = Server::kSecondSink;
    if (signal == 0) {
      // The server moves the stream of a sink that goes to the other one: no loss yet.
      QVERIFY(Unload(Server::kSecondSink));
      sink = Server::kFirstSink;
    }
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);
    QCOMPARE(form.App.Transport.Recording, take);
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{sink}, 10000);
    const long before = run.Offset(sink);
    QVERIFY2(before >= 0, "the clicks of the song and of the audio file are not heard");
    long last = before;
    std::vector<long> changes;
    for (int loss = 1; loss <= losses; ++loss) {
      const std::size_t told = run.window.dialogs.shown.size();
      if (signal != 0) {
        server_->Kill(signal);
        QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
        QCOMPARE(run.window.dialogs.shown.size(), told + 1);
        QCOMPARE(QString::fromStdString(run.window.dialogs.notice), QString(kSoundServerAway));
      } else {
        QVERIFY(Unload(Server::kFirstSink));  // no play device is left
        QTRY_VERIFY_WITH_TIMEOUT((form.AudioDevices().TimerAudioWatchTimer(), form.App.Transport.Paused), 10000);
      }
      QVERIFY(!form.TimerMain->isActive());
      const int heldClock = form.App.Transport.iTimeSec;
      const std::int64_t heldFile = form.Track0Player->PositionFrames();
      QTest::qWait(1000);  // away: neither the clock nor the file nor the take moves
      QCOMPARE(form.App.Transport.iTimeSec, heldClock);
      QCOMPARE(form.Track0Player->PositionFrames(), heldFile);
      QCOMPARE(form.App.Transport.Recording, take);
      const std::uint64_t heldTake = form.Record().Recorder().FramesWritten();  // with what was on its way
      QTest::qWait(300);
      QCOMPARE(form.Record().Recorder().FramesWritten(), heldTake);

      if (signal != 0) {
        QVERIFY2(server_->Start(), "the server did not start again");
      } else {
        sink = "qv_own_late";
        QVERIFY(server_->Pactl("load-module module-null-sink sink_name=qv_own_late "
                               "sink_properties=device.description=Late") != "");
        server_->Pactl("suspend-sink qv_own_late 1");  // awake at once, as a sound card is
        server_->Pactl("suspend-sink qv_own_late 0");
      }
      QTRY_VERIFY_WITH_TIMEOUT((form.AudioDevices().TimerAudioWatchTimer(), form.TimerMain->isActive() && !form.App.Transport.Paused),
                               10000);
      if (signal != 0) {
        QVERIFY(run.window.dialogs.notice.empty());  // taken away with the return
        QCOMPARE(run.window.dialogs.shown.size(), told + 1);
      }
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{sink}, 10000);
      const long now = run.Offset(sink);
      QVERIFY2(now >= 0, qPrintable(QString("loss %1: the clicks are not heard").arg(loss)));
      const long change = qvtest::OffsetChange(last, now, kPeriod);
      std::printf("loss %d: the audio file's clicks %.1f ms after the song's: %+.1f ms over the loss, %+.1f ms since the start\n",
                  loss, 1000.0 * now / kRate, 1000.0 * change / kRate,
                  1000.0 * qvtest::OffsetChange(before, now, kPeriod) / kRate);
      QVERIFY2(std::labs(change) <= kOutlier,
               qPrintable(QString("loss %1: the song and the audio file moved %2 ms apart")
                              .arg(loss)
                              .arg(1000.0 * change / kRate)));
      changes.push_back(std::labs(change));
      last = now;
    }
    std::sort(changes.begin(), changes.end());
    const long middle = changes[changes.size() / 2];
    QVERIFY2(middle <= kBound, qPrintable(QString("the losses moved the song and the audio file %1 ms apart (the "
                                                  "middle one of %2)")
                                              .arg(1000.0 * middle / kRate)
                                              .arg(changes.size())));
    if (take) {
      QVERIFY(form.App.Transport.Recording);
      const std::uint64_t written = form.Record().Recorder().FramesWritten();
      QTRY_VERIFY_WITH_TIMEOUT(form.Record().Recorder().FramesWritten() > written, 10000);  // the take goes on
    }
    form.Transport().SpBtnStopClick();
  }

  // A take of the sink's monitor (the song and the audio file as the server plays them) through
  // three kills of the server: each loss holds it with the song, each return opens its input
  // again and it goes on in the same file, told. The file holds every frame the server
  // delivered, as much as a second client heard in each stretch, and the song's clicks in it
  // keep their place in the period across the returns.
  void aTakeGoesOnInItsFileOverEachReturn() {
    // On a loaded machine the listing of a server just started can come after the window's wait
    // for it (the window then shows the list before): the window is made once the monitor is listed.
    const std::string monitorName = std::string("Monitor of ") + Server::kSecondName;
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::count(AudioInputNames(), monitorName) > 0, 60000);
    Run run;
    TFormMain& form = run.Form();
    auto* inputs = form.Ctl<QComboBox>("CBoxRec");
    const int monitor = inputs->findText(QString::fromStdString(monitorName));
    QVERIFY2(monitor >= 0, "the sink's monitor is not listed as a record device");
    inputs->setCurrentIndex(monitor);
    form.Record().CBoxRecChange();
    const std::string take = (run.files / "take.wav").string();
    run.window.dialogs.files.push_back(take);
    run.window.dialogs.filters.push_back(1);
    form.Record().SpBtnRecClick();
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && form.App.Transport.Recording, 10000);
    std::uint64_t stretches = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
      // A second client hears the same input from now until the server goes.
      qvtest::MonitorStretch second(std::string(Server::kSecondSink) + ".monitor", 60);
      const std::uint64_t from = form.Record().Recorder().FramesWritten();
      QTest::qWait(2500);
      server_->Kill(SIGKILL);
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
      QVERIFY(form.App.Transport.Recording && form.Record().RecordingFileOpen());
      QTest::qWait(1000);  // away: the take holds, with what the server delivered written
      const std::uint64_t to = form.Record().Recorder().FramesWritten();
      QVERIFY(QTest::qWaitFor([&] { return second.Done(); }, 10000));
      const std::uint64_t heard = second.Finish().size() / 2;
      std::printf("stretch %d: the take %.3f s, a second client %.3f s\n", cycle + 1, double(to - from) / kRate,
                  double(heard) / kRate);
      // The second client starts a moment later; a stretch the take lost would be seconds.
      QVERIFY2(heard <= to - from + kRate / 20 && to - from <= heard + 3 * kRate / 2,
               qPrintable(QString("stretch %1: the take got %2 frames, a second client %3").arg(cycle + 1).arg(to - from).arg(heard)));
      stretches += to - from;
      QCOMPARE(form.App.Transport.Recording, true);
      QVERIFY2(server_->Start(), "the server did not start again");
      QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && !form.App.Transport.Paused, 10000);
      QCOMPARE(QString::fromStdString(run.window.dialogs.notice), QString::fromStdString(TakeGoesOnMessage(take)));
      QTRY_VERIFY_WITH_TIMEOUT(form.Record().Recorder().FramesWritten() > to, 10000);  // it records on
    }
    QTest::qWait(2500);
    form.Transport().SpBtnStopClick();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 10000);
    const std::uint64_t written = form.Record().Recorder().FramesWritten();
    const std::uint64_t delivered = form.Record().Recorder().FramesDelivered();
    // One file, its header whole, every frame the server delivered in it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(run.files.path()))
      files += entry.path().filename().string().rfind("take", 0) == 0;
    QCOMPARE(files, std::size_t{1});
    SF_INFO info{};
    SNDFILE* sf = sf_open(take.c_str(), SFM_READ, &info);
    QVERIFY2(sf, "the take's header is not valid");
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(sf, frames.data(), info.frames);
    sf_close(sf);
    QCOMPARE(info.channels, 2);
    QCOMPARE(std::uint64_t(info.frames), written);
    QCOMPARE(written, delivered);
    QVERIFY(written >= stretches);
    // The song's clicks (the right channel holds no other) keep their place in the period over each
    // return, but for what the dead server held of the capture (never delivered, so not in the file).
    constexpr long kTakeBound = 3 * kRate / 50;  // 60 ms
    std::vector<short> stereo(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) stereo[i] = short(std::lround(frames[i] * 32767));
    const std::vector<long> beats = qvtest::Onsets(stereo, 1);
    std::vector<long> changes;
    QVERIFY2(beats.size() >= 4, qPrintable(QString("%1 song clicks in the take").arg(beats.size())));
    for (std::size_t k = 1; k < beats.size(); ++k) {
      const long change = qvtest::OffsetChange(beats[k - 1] % kPeriod, beats[k] % kPeriod, kPeriod);
      std::printf("a song click %.2f s into the take: %+.1f ms from the last one's place, %+.1f ms from the first's\n",
                  double(beats[k]) / kRate, 1000.0 * change / kRate,
                  1000.0 * qvtest::OffsetChange(beats[0] % kPeriod, beats[k] % kPeriod, kPeriod) / kRate);
      // As for the song and the file: a loaded machine may put one return further off.
      QVERIFY2(std::labs(change) <= (k == 1 ? kTakeBound : kOutlier),
               qPrintable(QString("a click %1 s into the take is %2 ms off the last one's place")
                              .arg(double(beats[k]) / kRate)
                              .arg(1000.0 * change / kRate)));
      changes.push_back(std::labs(change));
    }
    std::sort(changes.begin(), changes.end());
    QVERIFY2(changes[changes.size() / 2] <= kTakeBound,
             qPrintable(QString("the song's clicks moved %1 ms in the take (the middle move)")
                            .arg(1000.0 * changes[changes.size() / 2] / kRate)));
  }

  void aTakeThatCannotGoOnEndsWithWhatItHolds_data() {
    QTest::addColumn<bool>("stopWhileAway");
    QTest::newRow("Stop while the server is away") << true;
    QTest::newRow("the server back without the take's input") << false;
  }
  // Stop while away ends the take with what it holds; a server that comes back without the
  // take's input (a source of the test's, not in the server's own layout) ends it with the
  // message that names the input, and the song plays on.
  void aTakeThatCannotGoOnEndsWithWhatItHolds() {
    QFETCH(bool, stopWhileAway);
    QVERIFY(server_->Pactl("load-module module-null-source source_name=qv_take_mic description=QvTakeMic") != "");
    Run run;
    TFormMain& form = run.Form();
    auto* inputs = form.Ctl<QComboBox>("CBoxRec");
    const int mic = inputs->findText("QvTakeMic");
    QVERIFY2(mic >= 0, "the test's source is not listed as a record device");
    inputs->setCurrentIndex(mic);
    form.Record().CBoxRecChange();
    const std::string take = (run.files / "take.wav").string();
    run.window.dialogs.files.push_back(take);
    run.window.dialogs.filters.push_back(1);
    form.Record().SpBtnRecClick();
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && form.Record().Recorder().FramesWritten() > 0, 10000);
    QTest::qWait(1000);
    server_->Kill(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
    QTest::qWait(500);
    QVERIFY(form.Record().RecordingFileOpen());  // held
    const std::size_t told = run.window.dialogs.shown.size();
    if (stopWhileAway) {
      form.Transport().SpBtnStopClick();
    } else {
      QVERIFY2(server_->Start(), "the server did not start again");  // its own layout: no qv_take_mic
      QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && !form.App.Transport.Paused, 10000);  // the song goes on
    }
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 10000);
    QVERIFY(!form.App.Transport.Recording);
    QVERIFY(run.window.dialogs.shown.size() > told);
    const QString message = QString::fromStdString(run.window.dialogs.shown.back());
    QVERIFY2(message.startsWith("Recording stopped: the record device \"QvTakeMic\"") && message.contains("is kept in"),
             qPrintable(message));
    SF_INFO info{};
    SNDFILE* sf = sf_open(take.c_str(), SFM_READ, &info);
    QVERIFY2(sf, "the take's header is not valid");
    sf_close(sf);
    QVERIFY(info.frames > 0);
    QCOMPARE(std::uint64_t(info.frames), form.Record().Recorder().FramesWritten());
    QCOMPARE(form.Record().Recorder().FramesWritten(), form.Record().Recorder().FramesDelivered());
    if (stopWhileAway) QVERIFY2(server_->Start(), "the server did not start again");
    form.Transport().SpBtnStopClick();
  }

  // The last sink goes: no play device is left, which is told once, and no default device is
  // promised; a new sink: the sound is back on it by itself.
  void aLostPlayDeviceIsToldForWhatIsLeft() {
    Run run;
    TFormMain& form = run.Form();
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
    // The server itself moves the stream of a sink that goes to another one: nothing is lost.
    QVERIFY(Unload(Server::kSecondSink));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
    const std::size_t before = run.window.dialogs.shown.size();
    form.AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(run.window.dialogs.shown.size(), before);
    // The last sink goes: the stream ends, and no default device is promised.
    QVERIFY(Unload(Server::kFirstSink));
    QTRY_VERIFY_WITH_TIMEOUT((form.AudioDevices().TimerAudioWatchTimer(), run.window.dialogs.shown.size() > before), 10000);
    const QString told = QString::fromStdString(run.window.dialogs.shown.back());
    QVERIFY2(told.contains("stopped working, and no other play device is left: nothing can be heard now."),
             qPrintable(told));
    QVERIFY2(!told.contains("default device now"), qPrintable(told));
    QVERIFY(SinksPlayedTo().empty());
    const std::size_t toldOnce = run.window.dialogs.shown.size();
    QVERIFY(server_->Pactl("load-module module-null-sink sink_name=qv_own_late sink_properties=device.description=Late") != "");
    QTRY_VERIFY_WITH_TIMEOUT((form.AudioDevices().TimerAudioWatchTimer(), SinksPlayedTo() == Names{"qv_own_late"}), 10000);
    QCOMPARE(run.window.dialogs.shown.size(), toldOnce);  // told once per loss
  }
};

QTEST_MAIN(ServerLossTest)
#include "server_loss_uitest.moc"
