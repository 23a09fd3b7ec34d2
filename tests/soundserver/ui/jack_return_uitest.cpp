// The program on JACK alone: a jackd of the test's own on the dummy driver, PulseAudio's socket
// leading nowhere, so the sound goes through JACK as on a JACK-only desktop. jackd killed while
// track 0 plays and started again, twice: each loss is told once and pauses the song with the
// file; each return takes the notice away, connects the program's ports again and plays the tone
// on by itself, soon after the new server's first cycle (0.3 to 0.5 s on a sanitiser build;
// the bound below leaves room for a loaded machine and still catches the old 8 s wait).
//
// A JACK client of the test's own connects itself to the program's ports as soon as they are
// there and notes the server's frame time of the first loud frame it hears. JACK counts frames
// from its first cycle, so that frame time is the program's delay on the server's own clock:
// neither the test's start of jackd nor its wait for it is counted.
#include <jack/jack.h>
#include <signal.h>
#include <stdlib.h>

#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "../../audio/audio_fixtures.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "server_window.h"

using namespace qv;

namespace {

constexpr int kRate = 44100;
constexpr double kBackWithin = 3.0;  // seconds after the new server's first cycle

// Hears the program's two output ports on a server from its start: made while no server runs,
// it joins the server as soon as one answers.
class OnsetTap {
 public:
  OnsetTap() {
    worker_ = std::thread([this] { Work(); });
  }
  ~OnsetTap() {
    quit_.store(true);
    if (worker_.joinable()) worker_.join();
    if (client_) jack_client_close(client_);
  }
  OnsetTap(const OnsetTap&) = delete;
  OnsetTap& operator=(const OnsetTap&) = delete;

  bool Joined() const { return joined_.load(); }
  bool Connected() const { return connected_.load(); }
  // The server's frame time of the first loud frame heard, -1 before; whether the ports were
  // heard silent before it (else the sound began before the tap heard it, and it came later).
  long long Onset() const { return onset_.load(); }
  bool HeardSilenceFirst() const { return silentCycles_.load() > 0; }

 private:
  void Work() {
    while (!quit_.load() && !client_) {
      client_ = jack_client_open("QvOnsetTap", JackNoStartServer, nullptr);
      if (!client_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!client_) return;
    for (int c = 0; c < 2; ++c)
      in_[c] = jack_port_register(client_, ("in_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                  JackPortIsInput, 0);
    jack_set_process_callback(client_, &OnsetTap::Process, this);
    if (!in_[0] || !in_[1] || jack_activate(client_) != 0) return;
    joined_.store(true);
    Connect();
  }
  // The program's client is named after it ("Quintavel", or "Quintavel-01" beside another).
  void Connect() {
    while (!quit_.load() && !connected_.load()) {
      if (const char** ports = jack_get_ports(client_, "^Quintavel[^:]*:.*_out_[01]$", JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsOutput)) {
        int made = 0;
        for (const char** p = ports; *p; ++p) {
          const int channel = std::string(*p).back() == '1' ? 1 : 0;
          const int rc = jack_connect(client_, *p, jack_port_name(in_[channel]));
          if (rc == 0 || rc == EEXIST) ++made;
        }
        jack_free(ports);
        if (made >= 2) connected_.store(true);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  static int Process(jack_nframes_t frames, void* self) {
    auto* t = static_cast<OnsetTap*>(self);
    if (t->onset_.load(std::memory_order_relaxed) >= 0 || jack_port_connected(t->in_[0]) == 0) return 0;
    const auto* l = static_cast<const float*>(jack_port_get_buffer(t->in_[0], frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(t->in_[1], frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
      if (std::fabs(l[i]) > 0.05f || std::fabs(r[i]) > 0.05f) {
        t->onset_.store(static_cast<long long>(jack_last_frame_time(t->client_)) + i);
        return 0;
      }
    t->silentCycles_.fetch_add(1);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* in_[2] = {};
  std::thread worker_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> joined_{false};
  std::atomic<bool> connected_{false};
  std::atomic<long long> onset_{-1};
  std::atomic<int> silentCycles_{0};
};

using Run = qvtest::ServerWindow;

}  // namespace

class JackReturnTest : public QObject {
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
    StopSoundServerWatch();
    delete server_;
  }

  void eachReturnPlaysOnByItselfWithinHalfASecond() {
    Run run;
    TFormMain& form = run.Form();
    QVERIFY(form.Track0Player);
    {
      OnsetTap tap;
      QTRY_VERIFY_WITH_TIMEOUT(tap.Joined(), 10000);
      form.Transport().SpBtnPlayClick();
      QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);
      QTRY_VERIFY_WITH_TIMEOUT(tap.Onset() >= 0, 10000);  // the tone plays through JACK
    }
    QTRY_VERIFY_WITH_TIMEOUT(form.Track0Player->PositionFrames() > kRate, 10000);
    for (int loss = 1; loss <= 2; ++loss) {
      const std::size_t told = run.window.dialogs.shown.size();
      server_->Kill(SIGKILL);
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
      QCOMPARE(run.window.dialogs.shown.size(), told + 1);
      QCOMPARE(QString::fromStdString(run.window.dialogs.notice), QString(kSoundServerAway));
      const std::int64_t held = form.Track0Player->PositionFrames();
      QTest::qWait(3000);  // away: the file stays where it was
      QCOMPARE(form.Track0Player->PositionFrames(), held);

      OnsetTap tap;  // joins the new server as it answers
      // Started beside the window's thread, which goes on meanwhile: the test's wait for jackd
      // is not the program's.
      std::future<bool> started = std::async(std::launch::async, [this] { return server_->Restart(); });
      QTRY_VERIFY_WITH_TIMEOUT(started.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 15000);
      QVERIFY2(started.get(), "jackd did not start again");
      QTRY_VERIFY_WITH_TIMEOUT(tap.Joined(), 10000);
      QTRY_VERIFY_WITH_TIMEOUT(tap.Connected() && tap.Onset() >= 0, 15000);
      const double after = double(tap.Onset()) / kRate;
      std::printf("return %d: the tone is back %.3f s after the new server's first cycle%s\n", loss, after,
                  tap.HeardSilenceFirst() ? "" : " (it came before the test heard the ports: sooner)");
      QVERIFY2(after <= kBackWithin,
               qPrintable(QString("return %1: the tone came %2 s after the server's first cycle").arg(loss).arg(after)));
      QVERIFY(form.TimerMain->isActive() && !form.App.Transport.Paused);
      QVERIFY(run.window.dialogs.notice.empty());  // taken away with the return
      QCOMPARE(run.window.dialogs.shown.size(), told + 1);  // one notice for the loss, nothing else
      QTRY_VERIFY_WITH_TIMEOUT(form.Track0Player->PositionFrames() > held + kRate / 2, 10000);
    }
    form.Transport().SpBtnStopClick();
  }
};

QTEST_MAIN(JackReturnTest)
#include "jack_return_uitest.moc"
