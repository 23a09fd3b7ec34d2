// The sound on a PulseAudio server of the test's own: the lists put the server's defaults first
// and a start plays to the default sink; killed during Play and started again, the server plays
// the song and the audio file again by itself, each time, with its new devices in the lists.
#include <sys/resource.h>

#include <QComboBox>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../audio/audio_fixtures.h"
#include "command_output.h"
#include "project/prop_file.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "sink_onset.h"
#include "scripted_dialogs.h"
#include "sinks_played_to.h"
#include "window_services.h"

using namespace qv;
using Clock = std::chrono::steady_clock;
using Server = qvtest::OwnPulseServer;
using qvtest::Onset;
using qvtest::SinksPlayedTo;

namespace {

double ProcessCpuSeconds() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec * 1e-6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec * 1e-6;
}

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

}  // namespace

class SoundServerTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("parec is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  // Entry 0 is the server's default: a first start and a properties file's "0" both choose
  // it, and the stream the start opens plays to the default sink.
  void theServersDefaultsComeFirstAndAStartPlaysToThem() {
    QCOMPARE(QString::fromStdString(AudioOutputNames().at(0)), QString(Server::kSecondName));
    const std::vector<std::string> inputs = AudioInputNames();
    QCOMPARE(QString::fromStdString(inputs.at(0)), QString(Server::kSourceName));
    for (std::size_t i = 1; i < inputs.size(); ++i)
      QVERIFY2(inputs[i].rfind("Monitor of ", 0) == 0, inputs[i].c_str());  // after the real input

    for (const bool firstStart : {true, false}) {
      TEmbeddedSynth synth("");
      TAudioEngine engine(synth);
      TMidiOutputs midi(TMidiApi::Alsa, &synth);
      const qvtest::TempDir none;
      qvtest::DeviceWindow window(midi, [&](TFormServices& s) {
        s.AudioOutputs = [] { return AudioOutputNames(); };
        s.AudioInputs = [] { return AudioInputNames(); };
        s.AudioGraph = &engine;
        if (firstStart) s.PropertiesFile = none / "Quintavel4Properties";  // the defaults' line 28 "0"
      });
      TFormMain& form = *window.form;
      form.show();
      form.TimerMess->stop();  // no start-up stages: their settings dialog is modal
      QCOMPARE(form.App.ChooseProp, firstStart);
      QCOMPARE(form.Ctl<QComboBox>("CBoxPlay")->currentText(), QString(Server::kSecondName));
      QCOMPARE(form.Ctl<QComboBox>("CBoxRec")->currentText(), QString(Server::kSourceName));
      QTRY_VERIFY_WITH_TIMEOUT(engine.Running(), 10000);
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), std::vector<std::string>{Server::kSecondSink}, 10000);
      window.form.reset();
      engine.Stop();
    }
  }

  // The window's side with named devices: on the server's return the lists are read again, the
  // device in use plays again where it is still there, else the new list's entry 0 (the
  // default), and a Play pressed while the server was away goes ahead then.
  void theServersReturnKeepsTheDeviceInUseOrTakesTheDefault() {
    const struct {
      const char* what;
      std::vector<std::string> after;
      std::string opened;
    } cases[] = {
        {"the device in use is back", {"Out B", "Out A"}, "Out A"},
        {"the device in use is gone", {"Out C", "Out B"}, "Out C"},
    };
    for (const auto& c : cases) {
      qvtest::ScriptedDialogs dialogs;
      qvtest::TempDir dir;
      int kills = 0;
      std::vector<std::string> outputs{"Out B", "Out A"};
      std::vector<std::string> opened;
      TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
      s.AudioOutputs = [&outputs] { return outputs; };
      TFormMain form(std::move(s));
      form.Devices.OpenAudioOutput = [&opened](const std::string& device) {
        opened.push_back(device);
        return std::string();
      };
      form.show();
      form.TimerMess->stop();
      auto* play = form.Ctl<QComboBox>("CBoxPlay");
      play->setCurrentIndex(1);
      form.AudioDevices().CBoxPlayChange();  // "Out A" in use
      opened.clear();
      form.AudioDevices().SoundServerChanged(false);
      form.AudioDevices().SoundServerChanged(false);  // told once
      QCOMPARE(dialogs.shown, std::vector<std::string>{kSoundServerAway});
      form.AudioDevices().TimerAudioWatchTimer();  // no device is tried while the server is away
      form.Transport().SpBtnPlayClick();
      QVERIFY2(!form.TimerMain->isActive(), c.what);  // waits for the server
      outputs = c.after;
      form.AudioDevices().SoundServerChanged(true);
      QCOMPARE(opened, std::vector<std::string>{c.opened});
      QCOMPARE(play->currentText().toStdString(), c.opened);
      QCOMPARE(play->count(), 2);
      QVERIFY2(form.TimerMain->isActive(), c.what);
      form.Transport().SpBtnStopClick();
    }
  }

  // Killed by its PID during Play (KILL, then TERM) and started again in the same folder: told
  // once each time, the song pauses where it is and plays on by itself, with the audio file in
  // step, within 2 s of the server's return, and the lists hold the new server's devices.
  void theSoundComesBackEachTimeTheServerDoes() {
    qvtest::TempDir files;
    const std::string tone = (files / "tone.wav").string();
    QVERIFY(qvtest::WriteSound(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                               qvtest::Sine(1000, 44100, 60 * 44100, 2, 0.5f)));
    TEmbeddedSynth synth("");
    TAudioEngine engine(synth);
    TMidiOutputs midi(TMidiApi::Alsa, &synth);
    qvtest::DeviceWindow window(midi, [&](TFormServices& s) {
      s.AudioOutputs = [] { return AudioOutputNames(); };
      s.AudioInputs = [] { return AudioInputNames(); };
      s.AudioGraph = &engine;
    });
    TFormMain& form = *window.form;
    form.Devices.AudioOutputAlive = [&engine] { return engine.Running() && !engine.StreamFailed(); };
    const TSoundServerLink link(form);
    form.show();
    form.TimerMess->stop();
    window.dialogs.files.push_back(tone);
    form.Track0().SpBtnOpenFile0Click(0);
    QVERIFY(form.Track0Player);
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);
    {
      Onset playing(Server::kSecondSink);
      QTRY_VERIFY_WITH_TIMEOUT(playing.Heard(), 10000);
    }
    // The process's own cost paused with the server there, beside its cost while it is away.
    form.Transport().SpBtnPauseClick();
    double cpuBefore = ProcessCpuSeconds();
    QTest::qWait(1500);
    std::printf("paused with the server there: %.1f %% of a core\n", 100 * (ProcessCpuSeconds() - cpuBefore) / 1.5);
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);

    for (const int signal : {SIGKILL, SIGTERM}) {
      const std::string what = signal == SIGKILL ? "KILL" : "TERM";
      const std::size_t told = window.dialogs.shown.size();
      server_->Kill(signal);
      const auto toldSince = [&] {
        QStringList all;
        for (std::size_t i = told; i < window.dialogs.shown.size(); ++i)
          all << QString::fromStdString(window.dialogs.shown[i]);
        return (what + ", told: ").c_str() + all.join(" | ");
      };
      QTRY_VERIFY2_WITH_TIMEOUT(window.dialogs.shown.size() == told + 1, qPrintable(toldSince()), 10000);
      QCOMPARE(QString::fromStdString(window.dialogs.shown.back()), QString(kSoundServerAway));
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 5000);
      const std::int64_t heldAt = form.Track0Player->PositionFrames();
      cpuBefore = ProcessCpuSeconds();
      QTest::qWait(1500);  // away for a while: the window goes on, nothing else is told
      const double awayCpu = ProcessCpuSeconds() - cpuBefore;
      QVERIFY2(window.dialogs.shown.size() == told + 1, qPrintable(toldSince()));
      QCOMPARE(form.Track0Player->PositionFrames(), heldAt);

      QVERIFY2(server_->Start(), "the server did not start again");
      const Clock::time_point back = Clock::now();
      Onset again(Server::kSecondSink);
      QTRY_VERIFY_WITH_TIMEOUT(again.Heard(), 10000);
      const double seconds = std::chrono::duration<double>(again.At() - back).count();
      std::printf("%s: heard again %.2f s after the server's return; %.1f %% of a core while away\n",
                  what.c_str(), seconds, 100 * awayCpu / 1.5);
      QVERIFY2(seconds <= 2.0, (what + ": " + std::to_string(seconds) + " s").c_str());
      QVERIFY(form.TimerMain->isActive());
      QVERIFY(!form.App.Transport.Paused);
      // The audio file went on from where it stopped, not from its start nor from further on.
      const std::int64_t now = form.Track0Player->PositionFrames();
      QVERIFY2(now > heldAt && now < heldAt + 5 * 44100, (std::to_string(heldAt) + " " + std::to_string(now)).c_str());
      QCOMPARE(Items(form.Ctl<QComboBox>("CBoxPlay")), (QStringList{Server::kSecondName, Server::kFirstName}));
      QCOMPARE(form.Ctl<QComboBox>("CBoxRec")->itemText(0), QString(Server::kSourceName));
      QCOMPARE(SinksPlayedTo(), std::vector<std::string>{Server::kSecondSink});
    }
    form.Transport().SpBtnStopClick();
    window.form.reset();
    engine.Stop();
  }
};

QTEST_MAIN(SoundServerTest)
#include "sound_server_uitest.moc"
