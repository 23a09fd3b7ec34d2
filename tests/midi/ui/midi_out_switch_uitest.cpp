// Real devices: the Properties dialog switches the MIDI output to a JACK port (jackd on its dummy
// driver) and back; the port receives the channel set-up, the notes, and every channel's notes
// off when it is left, so no note hangs there.
#include <rtmidi/RtMidi.h>

#include <QTest>
#include <map>
#include <memory>
#include <vector>

#include "missing_resource.h"
#include "app/ui/form_main.h"
#include "device_window.h"
#include "jack_server.h"
#include "jack_sink.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"

using namespace qv;
using Bytes = std::vector<unsigned char>;

class MidiOutSwitchTest : public QObject {
  Q_OBJECT

 private slots:
  void switchesToAJackPortAndLeavesNoNoteSounding() {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("jackd is not installed");
    qvtest::JackServer server;
    if (!server.Ready()) QV_QSKIP_MISSING("jackd with the dummy driver did not start on this machine");
    qvtest::MidiRecord received;
    RtMidiIn sink(RtMidi::UNIX_JACK, "QvSwitchSink");
    received.Open(sink);

    TMidiOutputs midi(TMidiApi::Jack);
    int port = -1;
    for (int i = 1; i < midi.Count(); ++i)
      if (midi.Names()[i].find("QvSwitchSink") != std::string::npos) port = i;
    QVERIFY2(port > 0, "the sink's port is not listed");
    qvtest::DeviceWindow window(midi);
    TFormMain& form = *window.form;
    std::map<int, std::shared_ptr<IMWMIDIOut>>& opened = window.opened;
    form.show();

    QVERIFY(qvtest::ApplyChoice(form, "CBoxMOut", port));
    QCOMPARE(form.FMidiOut, opened[port].get());
    // Every channel silenced and given its own program, channel by channel, before anything else.
    QVERIFY(QTest::qWaitFor([&] { return received.Count() >= 32; }, 10000));
    std::vector<Bytes> setup = received.Take();
    for (int ch = 1; ch <= 16; ++ch) {
      const auto c = static_cast<unsigned char>(ch - 1);
      QCOMPARE(setup.at(2 * (ch - 1)), (Bytes{static_cast<unsigned char>(0xB0 | c), 0x7B, 0x00}));
      const int program = form.Song.Channels[ch - 1].Instr;
      QCOMPARE(setup.at(2 * (ch - 1) + 1),
               (Bytes{static_cast<unsigned char>(0xC0 | c), static_cast<unsigned char>(program)}));
    }

    form.FMidiOut->SendNoteOn(3, 64, 100);
    QVERIFY(QTest::qWaitFor([&] { return received.Has(Bytes{0x92, 0x40, 0x64}); }, 10000));
    received.Take();

    QVERIFY(qvtest::ApplyChoice(form, "CBoxMOut", 0));  // back to the synthesiser
    const auto allOff = [&] {
      for (int ch = 1; ch <= 16; ++ch)
        if (!received.Has(Bytes{static_cast<unsigned char>(0xB0 | (ch - 1)), 0x7B, 0x00})) return false;
      return true;
    };
    QVERIFY2(QTest::qWaitFor(allOff, 10000), "a channel of the port left was not silenced");
    QVERIFY(form.FMidiOut != opened[port].get());
    sink.closePort();
    window.form.reset();
    window.opened.clear();
    // jackd ending while a client closes waits for it up to its client timeout.
    QVERIFY(QTest::qWaitFor([] { return !JackMidiClientOpen(); }, 10000));
  }
};

QTEST_MAIN(MidiOutSwitchTest)
#include "midi_out_switch_uitest.moc"
