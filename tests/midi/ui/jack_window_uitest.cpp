// The main window over the real MIDI devices and a jackd of the test's own (dummy driver).
// Stopped (SIGSTOP) before the window is made: the window comes up, Properties OK with a JACK
// MIDI output and a JACK input ticked keep its event loop going (the port is shown opening, not
// waited for), and the window and its devices end at once. A wait for the server anywhere there
// took as long as the stop (40 s for a 40 s stop). Killed and started again: the window shows
// the output silent while the server is away, and at the return the port is there again with
// the song's channel programs, and plays.
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/ui/form_main.h"
#include "device_window.h"
#include "../jack_peers.h"
#include "jack_server.h"
#include "loop_probe.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_in.h"
#include "midi/ui/midi_devices_part.h"
#include "missing_resource.h"

using namespace qv;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int IndexOf(const std::vector<std::string>& names, const std::string& part) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// Far below the stop's length and far above what the window promises (up in two seconds, no
// pause of a tenth of one, ended in two): a loaded machine stretches the figures, printed below.
constexpr double kHeld = 10.0;
constexpr long kLoopGuardMs = 1000;

}  // namespace

class JackWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<qvtest::JackServer> server_;
  std::unique_ptr<RtMidiIn> sink_;
  std::unique_ptr<RtMidiOut> source_;

 private slots:
  void initTestCase() {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("jackd is not installed");
    server_ = std::make_unique<qvtest::JackServer>();
    if (!server_->Ready()) QV_QSKIP_MISSING("jackd with the dummy driver did not start on this machine");
    sink_ = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "QvWindowSink");
    sink_->openVirtualPort("in");
    source_ = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "QvWindowSource");
    source_->openVirtualPort("out");
    // A listing from before the stop: the window lists the ports it had.
    QVERIFY(QTest::qWaitFor([] {
      const TJackMidiListing l = JackMidiPorts(std::chrono::seconds(10));
      return IndexOf(l.Outputs, "QvWindowSink:in") >= 0 && IndexOf(l.Inputs, "QvWindowSource:out") >= 0;
    }, 20000));
  }
  void cleanupTestCase() {
    if (server_) server_->Signal(SIGCONT);
    sink_.reset();
    source_.reset();
    server_.reset();
  }

  void windowStartsAnswersAndEndsWhileJackStandsStill() {
    server_->Signal(SIGSTOP);
    QTest::qWait(100);
    const auto start = Clock::now();
    auto midi = std::make_unique<TMidiOutputs>(TMidiApi::System);
    auto inputs = std::make_unique<TMidiIn>(TMidiApi::System);
    auto window = std::make_unique<qvtest::DeviceWindow>(*midi, [&](TFormServices& s) {
      s.MidiInputs = [&] { return inputs->Devices(); };
      s.MidiOutStatus = [&](int n) { return qv::MidiOutStatusMessage(midi->Status(n)); };
    });
    TFormMain& form = *window->form;
    form.Devices.SetMidiInOpen = [&](int device, bool open) {
      if (open)
        inputs->Open(device);
      else
        inputs->Close(device);
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const double up = Since(start);
    form.TimerMess->stop();  // no start-up stage meanwhile

    const int out = IndexOf(midi->Names(), "QvWindowSink:in");
    QVERIFY2(out > 0, "the JACK port of the listing before is not offered");
    auto* ins = form.findChild<QListWidget*>("CheckBoxMIn");
    QVERIFY(ins);
    const int in = IndexOf(inputs->Devices(), "QvWindowSource:out");
    QVERIFY2(in >= 0, "the JACK input of the listing before is not offered");

    qvtest::LoopProbe probe;
    QVERIFY(qvtest::ApplyChoice(form, "CBoxMOut", out));
    ins->item(in)->setCheckState(Qt::Checked);
    form.MidiDevices().CheckBoxMInClickCheck();
    QTest::qWait(300);
    const long gap = probe.LongestMs();
    QCOMPARE(form.FMidiOut, window->opened[out].get());
    QCOMPARE(form.findChild<QLabel*>("PanelMess")->text(),
             QString("The MIDI output device \"QvWindowSink:in\" is opening."));
    QVERIFY(inputs->IsOpen(in));

    const auto end = Clock::now();
    window.reset();
    inputs.reset();
    midi.reset();
    const double ended = Since(end);
    std::printf("jackd stopped: the window was up %.2f s after its start, its longest pause at Properties OK "
                "was %ld ms, it ended in %.2f s\n", up, gap, ended);
    QVERIFY2(up < kHeld, qPrintable(QString("the window came up %1 s after its start").arg(up)));
    QVERIFY2(gap < kLoopGuardMs, qPrintable(QString("the window stood still %1 ms").arg(gap)));
    QVERIFY2(ended < kHeld, qPrintable(QString("the window and its devices ended in %1 s").arg(ended)));
  }

  void outputIsShownSilentWhileTheServerIsAwayAndPlaysAtItsReturn() {
    server_->Signal(SIGCONT);
    // RtMidi's clients cannot end once their server has: they go first.
    sink_.reset();
    source_.reset();
    auto peer = std::make_unique<qvtest::MidiDump>("QvWindowPeer");
    QVERIFY(peer->Started());
    QVERIFY(QTest::qWaitFor([] { return IndexOf(JackMidiPorts(std::chrono::seconds(10)).Outputs, "QvWindowPeer:input") >= 0; }, 20000));
    TMidiOutputs midi(TMidiApi::System);
    const int out = IndexOf(midi.Names(), "QvWindowPeer:input");
    QVERIFY(out > 0);
    qvtest::DeviceWindow window(midi, [&](TFormServices& s) {
      s.MidiOutStatus = [&](int n) { return qv::MidiOutStatusMessage(midi.Status(n)); };
    });
    TFormMain& form = *window.form;
    form.show();
    form.TimerMess->stop();
    auto* mess = form.findChild<QLabel*>("PanelMess");
    QVERIFY(qvtest::ApplyChoice(form, "CBoxMOut", out));
    QTRY_VERIFY_WITH_TIMEOUT(mess->text().isEmpty(), 10000);  // connected: nothing to tell
    QTRY_VERIFY_WITH_TIMEOUT(peer->Messages('c') >= 16, 10000);  // each channel's program

    server_->Kill(SIGKILL);
    peer.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mess->text(),
                              QString("The MIDI output device \"QvWindowPeer:input\" is silent: the JACK server is away."),
                              10000);
    QVERIFY(server_->Restart());
    peer = std::make_unique<qvtest::MidiDump>("QvWindowPeer");
    QTRY_VERIFY_WITH_TIMEOUT(mess->text().isEmpty(), 15000);
    // The peer there now is new to the song: every channel gets its program again.
    QTRY_VERIFY_WITH_TIMEOUT(peer->Messages('c') >= 16, 10000);
    form.FMidiOut->SendNoteOn(1, 60, 100);
    QTRY_VERIFY_WITH_TIMEOUT(peer->NoteOns() > 0, 10000);
    form.FMidiOut->SendNoteOff(1, 60, 0);
    // The program's client leaves before its peer and the server end: jackd ending while a
    // client closes, or a peer that ends meanwhile, holds the client's close up to its timeout.
    window.form.reset();
    window.opened.clear();
    QVERIFY(QTest::qWaitFor([] { return !JackMidiClientOpen(); }, 10000));
  }
};

QTEST_MAIN(JackWindowTest)
#include "jack_window_uitest.moc"
