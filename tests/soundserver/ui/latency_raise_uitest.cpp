// The output latency's raise, live, on a PulseAudio server of the test's own: the stream runs
// dry while the song plays (the engine's callbacks made late), Automatic raises the latency, the
// window opens the stream again at it and says so once, Properties shows it in force, and the
// song plays on where it was, every step once, its sounding notes not cut. A lost device takes
// the same hold, and cuts the notes as it always has.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <memory>
#include <vector>

#include "app/ui/form_main.h"
#include "app/ui/form_prop.h"
#include "app/ui/secondary_windows.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "audio/output_latency.h"
#include "midi/midi_out.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "server_window.h"
#include "song/song_lock.h"
#include "soundserver/io/server_watch.h"
#include "soundserver/ui/audio_devices_part.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;

namespace {

// MIDI output device 0 as the window holds it: every note-on and All Notes Off noted, in order,
// on its way to the synthesiser (the step timer's thread sends).
class TNotedOut final : public IMWMIDIOut {
 public:
  IMWMIDIOut* to = nullptr;
  void SendNoteOn(TMIDIChannel c, int n, int v) override {
    Note(v > 0 ? n : -1, c);
    to->SendNoteOn(c, n, v);
  }
  void SwitchAllNotesOff(TMIDIChannel c) override {
    Note(0, c);
    to->SwitchAllNotesOff(c);
  }
  void SendNoteOff(TMIDIChannel c, int n, int v) override { to->SendNoteOff(c, n, v); }
  void SendProgramChange(TMIDIChannel c, int p) override { to->SendProgramChange(c, p); }
  void SendChannelVolumeChange(TMIDIChannel c, int v) override { to->SendChannelVolumeChange(c, v); }
  void SendPanChange(TMIDIChannel c, int v) override { to->SendPanChange(c, v); }
  void SendModulationWheelChangeHR(TMIDIChannel c, int v) override { to->SendModulationWheelChangeHR(c, v); }
  void SendPitchWheelChange(TMIDIChannel c, int v) override { to->SendPitchWheelChange(c, v); }
  void ResetAllControllers(TMIDIChannel c) override { to->ResetAllControllers(c); }

  struct TNoted {
    int note;  // 0: All Notes Off
    int channel;
  };
  std::vector<TNoted> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(noted_, {});
  }
  int NoteOns() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(noted_.begin(), noted_.end(), [](const TNoted& n) { return n.note > 0; }));
  }

 private:
  void Note(int note, int channel) {
    if (note < 0) return;
    std::lock_guard lock(mutex_);
    noted_.push_back({note, channel});
  }
  std::mutex mutex_;
  std::vector<TNoted> noted_;
};

constexpr int kFirstNote = 60;

struct RaiseWindow : qvtest::ServerWindow {
  explicit RaiseWindow(TNotedOut& noted)
      : qvtest::ServerWindow(
            [&noted](TFormServices& s) {
              s.MidiOut = [&noted, real = s.MidiOut](int n) -> IMWMIDIOut* {
                IMWMIDIOut* device = real(n);
                if (n != 0 || !device) return device;
                noted.to = device;
                return &noted;
              };
            },
            DefaultSoundFontPath()) {}
  QString Status() { return Form().Ctl<QLabel>("PanelMess")->text(); }
  bool Playing() { return Form().TimerMain->isActive() && !Form().App.Transport.Paused; }
};

// Track 1 plays a note on every step of every box, one higher each step: the notes heard tell
// the steps played.
void FillTrackOne(TProject& song) {
  std::lock_guard lock(SongLock());
  song.Note(1).Chords = false;
  song.Note(1).VolumePos = -100;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      TCell& cell = song.Grid.at(b, 1, s);
      cell.Color = clNote;
      cell.Caption = std::to_string(kFirstNote + s);
    }
}

}  // namespace

class LatencyRaiseTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void theSongIsHeldOverTheReopenAndGoesOn_data() {
    QTest::addColumn<bool>("raise");
    QTest::newRow("a raise of the latency") << true;
    QTest::newRow("a lost device") << false;
  }
  void theSongIsHeldOverTheReopenAndGoesOn() {
    QFETCH(bool, raise);
    TNotedOut noted;
    RaiseWindow w(noted);
    TFormMain& form = w.Form();
    QCOMPARE(w.engine.LatencyChoice(), kLatencyAutomatic);
    const unsigned first = w.engine.LatencyInForce();
    QCOMPARE(first, kLatencyUntoldFrames);
    FillTrackOne(form.Song);
    const int channel = std::clamp(form.Song.Note(1).Channel, 1, 16);
    form.Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(w.Playing() && noted.NoteOns() >= 4, 20000);
    (void)noted.Take();  // what the window's start and Play sent
    QTRY_VERIFY_WITH_TIMEOUT(noted.NoteOns() >= 4, 20000);
    w.Form().Ctl<QLabel>("PanelMess")->clear();

    if (raise) {
      // Late callbacks until Automatic raises: two within its window, after the open's first
      // second (a loaded machine may stretch one of them into a stall, which counts for nothing).
      // The synthesiser's voices are counted from then until the song's first note after the
      // stream opened again at the raised latency: the notes that sounded go on over the hold
      // (while the stream is closed the last render's count stands).
      int leastVoices = w.synth.ActiveVoices();
      int onsOpened = -1;  // the note-ons when the new open was seen
      QElapsedTimer since;
      since.start();
      qint64 armAt = 0;
      while (onsOpened < 0 || !w.Playing() || noted.NoteOns() <= onsOpened) {
        QVERIFY2(since.elapsed() < 60000, "no raise, or the song did not play on after it");
        const bool raised = w.engine.LatencyRaises() > 0;
        if (!raised && since.elapsed() >= armAt) {
          w.engine.DelayCallbacksForTest(3);
          armAt = since.elapsed() + 500;
        }
        if (raised) w.engine.DelayCallbacksForTest(0);
        if (onsOpened < 0 && w.engine.LatencyInForce() != first) onsOpened = noted.NoteOns();
        leastVoices = std::min(leastVoices, w.synth.ActiveVoices());
        QTest::qWait(1);
      }
      QVERIFY2(leastVoices > 0, "the notes that sounded were cut");
      // The stream opened again at it, and the status line says so (the latest raise, should the
      // loaded machine have raised it once more meanwhile).
      QVERIFY(w.engine.LatencyInForce() >= kLatencySteps[5]);
      QTRY_COMPARE_WITH_TIMEOUT(
          w.Status(), QString::fromStdString(LatencyRaisedMessage(w.engine.LatencyInForce())), 20000);
    } else {
      // The watch has found the server (a stream that ends with its server loses no device).
      QTRY_VERIFY_WITH_TIMEOUT(!form.Devices.AudioServerAway(), 10000);
      // The watch asks again after this scope: the flag lives as long as the function it is in.
      auto alive = std::make_shared<bool>(false);
      form.Devices.AudioOutputAlive = [alive, &w] { return std::exchange(*alive, true) && w.engine.Running(); };
      w.Form().AudioDevices().TimerAudioWatchTimer();
      QVERIFY(form.App.Transport.Paused);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.Playing() && !w.engine.Switching() && w.engine.Flowing(), 20000);
    const int onsAfter = noted.NoteOns();
    QTRY_VERIFY_WITH_TIMEOUT(noted.NoteOns() >= onsAfter + 4, 20000);  // the song plays on
    const std::vector<TNotedOut::TNoted> sent = noted.Take();

    if (raise) {
      // Told once: the watch's next looks tell nothing more, unless the machine raised it again.
      const int raises = w.engine.LatencyRaises();
      w.Form().Ctl<QLabel>("PanelMess")->clear();
      for (int tick = 0; tick < 2; ++tick) w.Form().AudioDevices().TimerAudioWatchTimer();
      if (w.engine.LatencyRaises() == raises) QCOMPARE(w.Status(), QString());
      // Properties shows the choice and the latency in force.
      form.FormProp->open();
      QCOMPARE(form.FormProp->findChild<QComboBox*>("CBoxLatency")->currentText(), QString("Automatic"));
      QCOMPARE(form.FormProp->findChild<QLabel*>("LblLatency")->text(),
               "In force: " + QString::fromStdString(LatencyChoiceText(w.engine.LatencyInForce(), 44100)));
      form.FormProp->close();
    }
    // Every step once, in order, over the hold of track 1's notes; the notes cut (All Notes Off
    // on every channel in turn) only where the device was lost.
    form.Transport().SpBtnStopClick();
    std::vector<int> notes;
    int cuts = 0, run = 0;
    for (const TNotedOut::TNoted& n : sent) {
      if (n.note > 0 && n.channel == channel) notes.push_back(n.note);
      run = n.note != 0 ? 0 : n.channel == run + 1 ? run + 1 : n.channel == 1 ? 1 : 0;
      if (run == kChannels) ++cuts;
    }
    QVERIFY(notes.size() >= 8);
    for (std::size_t i = 1; i < notes.size(); ++i) {
      const int want = notes[i - 1] == kFirstNote + kSteps ? kFirstNote + 1 : notes[i - 1] + 1;
      QVERIFY2(notes[i] == want, qPrintable(QString("note %1 of %2: %3 after %4")
                                                .arg(i)
                                                .arg(notes.size())
                                                .arg(notes[i])
                                                .arg(notes[i - 1])));
    }
    QCOMPARE(cuts, raise ? 0 : 1);
  }
};

QTEST_MAIN(LatencyRaiseTest)
#include "latency_raise_uitest.moc"
