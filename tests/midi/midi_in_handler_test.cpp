/*
 * Feeds raw MIDI messages to the input handler and checks what comes out: bytes sent to the output
 * device, steps asked of the window, and the hex texts kept from the last accepted message. The
 * handler reaches its surroundings through IMidiInTarget, which ScriptedWindow implements by
 * recording calls. In the last test TMidiInBridge takes that place: it echoes notes straight away
 * but queues the window steps until Drain runs them. The queue is also tested alone, with one
 * thread posting while another drains.
 */
#include "midi/midi_in_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/gui_post_queue.h"
#include "midi/mw_midi_out.h"
#include "recording_port.h"

namespace {

using qvtest::Bytes;

// The main window as the input handler sees it: records what it is asked to do.
class ScriptedWindow : public qv::IMidiInTarget {
 public:
  // Members are initialised in declaration order, so port must stay declared above out, which is
  // built on it. Both share the one port, which lets a test read the bytes that out has sent.
  ScriptedWindow()
      : port(std::make_shared<qvtest::RecordingPort>()), out(std::make_shared<qv::TMWMIDIOut>(port)) {}
  bool WillCloseApp() const override { return closing; }
  bool ChSelectDown() const override { return chSelect; }
  bool KeyVelocityDown() const override { return keyVelocity; }
  // Exactly one button counts as down, that of the current channel, so it follows StatusCh without
  // a state of its own.
  bool ChannelButtonDown(int channel) const override { return channel == FChannel; }
  int KeyboardVelocity() const override { return keyboardVelocity; }
  qv::TMIDIChannel Channel() const override { return FChannel; }
  int ChInstr() const override { return iChInstr; }
  std::shared_ptr<qv::IMWMIDIOut> MidiOut() override { return noOutput ? nullptr : out; }
  // Has to change FChannel as well as record the call: in the channel select case the echo goes
  // out as 0x99, which needs Channel() to answer 10 by the time the note is sent.
  void StatusCh(int channel) override {
    calls.push_back("StatusCh" + std::to_string(channel));
    FChannel = channel;
  }
  void EnterNote(int noteNr) override { calls.push_back("EnterNote " + std::to_string(noteNr)); }
  void KeybPlayingNoteOn(const qv::TMidiInTexts& t) override { calls.push_back("KeyOn " + t.sData1Data2); }
  void KeybPlayingNoteOff(const qv::TMidiInTexts& t) override { calls.push_back("KeyOff " + t.sData1Data2); }
  void PitchChange(int d1, int d2) override {
    calls.push_back("Pitch " + std::to_string(d1) + " " + std::to_string(d2));
  }
  void ModChange(int d1, int d2) override {
    calls.push_back("Mod " + std::to_string(d1) + " " + std::to_string(d2));
  }

  bool closing = false, chSelect = false, keyVelocity = false, noOutput = false;
  // The table's expected bytes rest on these defaults: volume 100 is the echoed velocity, channel
  // 1 gives status 0x90, and instrument 5 gives the program change {0xC0, 5}.
  int keyboardVelocity = 100, FChannel = 1, iChInstr = 5;
  std::vector<std::string> calls;
  std::shared_ptr<qvtest::RecordingPort> port;
  std::shared_ptr<qv::TMWMIDIOut> out;
};

// Sent bytes and window calls are compared as two separate lists, so a row fixes the order within
// each list but not between a send and a call.
struct InputCase {
  const char* name;
  bool keyVelocity, chSelect;
  std::uint8_t status, data1, data2;
  std::vector<Bytes> sent;
  std::vector<std::string> calls;
};

// An echo uses the window's channel and not the sender's: 0x95 arrives on channel 6 and leaves as
// 0x90. With key velocity on, a release (velocity 0) still runs the whole note-on path and then
// adds the note-off, hence three messages and three calls.
TEST(MidiInHandler, EachMessageDoesWhatItsKindAsks) {
  const std::vector<InputCase> cases = {
      {"note-on echoes with the keyboard volume",
       false,
       false,
       0x95,
       60,
       30,
       {{0x90, 60, 100}},
       {"EnterNote 60", "KeyOn 3C 1E"}},
      {"release echoes a note-off", false, false, 0x90, 60, 0, {{0x80, 60, 0}}, {"KeyOff 3C 00"}},
      {"key velocity plays the incoming velocity after the program",
       true,
       false,
       0x90,
       61,
       77,
       {{0xC0, 5}, {0x90, 61, 77}},
       {"EnterNote 61", "KeyOn 3D 4D"}},
      {"key velocity release",
       true,
       false,
       0x90,
       61,
       0,
       {{0xC0, 5}, {0x90, 61, 0}, {0x80, 61, 0}},
       {"EnterNote 61", "KeyOn 3D 00", "KeyOff 3D 00"}},
      {"channel select makes the note's channel current",
       false,
       true,
       0x99,
       36,
       90,
       {{0x99, 36, 100}},
       {"StatusCh10", "EnterNote 36", "KeyOn 24 5A"}},
      {"channel select on the current channel changes nothing",
       false,
       true,
       0x90,
       36,
       90,
       {{0x90, 36, 100}},
       {"EnterNote 36", "KeyOn 24 5A"}},
      {"pitch bend on channel 1", false, false, 0xE0, 5, 64, {}, {"Pitch 5 64"}},
      {"pitch bend on channel 2 only updates the texts", false, false, 0xE1, 5, 64, {}, {}},
      {"any controller on channel 1 is modulation", false, false, 0xB0, 7, 20, {}, {"Mod 7 20"}},
      {"note-off is not acted on", false, false, 0x80, 60, 64, {}, {}},
      {"timing clock only updates the texts", false, false, 0xF8, 0, 0, {}, {}},
  };
  for (const InputCase& c : cases) {
    // Each row needs a fresh window, because the channel select row leaves FChannel at 10 and
    // would shift the status bytes of the rows after it.
    ScriptedWindow window;
    window.keyVelocity = c.keyVelocity;
    window.chSelect = c.chSelect;
    qv::TMidiInHandler handler(window);
    handler.DoMidiInData(0, c.status, c.data1, c.data2);
    EXPECT_EQ(window.port->sent, c.sent) << c.name;
    EXPECT_EQ(window.calls, c.calls) << c.name;
    // The texts change even for messages that cause no send and no call, such as the timing clock.
    EXPECT_EQ(handler.Texts().sStatus, qv::HexByte(c.status)) << c.name;
  }
}

TEST(MidiInHandler, TextsAreUpperCaseHex) {
  ScriptedWindow window;
  qv::TMidiInHandler handler(window);
  handler.DoMidiInData(0, 0x9A, 0x3C, 0x00);
  const qv::TMidiInTexts t = handler.Texts();
  EXPECT_EQ(t.sStatus, "9A");
  EXPECT_EQ(t.sData1, "3C");
  EXPECT_EQ(t.sData2, "00");
  EXPECT_EQ(t.sData1Data2, "3C 00");
}

TEST(MidiInHandler, ActiveSensingAndClosingDropEverything) {
  ScriptedWindow window;
  qv::TMidiInHandler handler(window);
  // Gives the texts a known value first, so that the checks below can tell a dropped message from
  // one that updated them.
  handler.DoMidiInData(0, 0x90, 0x3C, 0x40);
  window.calls.clear();
  window.port->sent.clear();
  handler.DoMidiInData(0, 0xFE, 0, 0);
  EXPECT_EQ(handler.Texts().sStatus, "90");
  window.closing = true;
  handler.DoMidiInData(0, 0x91, 0x3D, 0x40);
  EXPECT_EQ(handler.Texts().sData1Data2, "3C 40");
  EXPECT_TRUE(window.calls.empty());
  EXPECT_TRUE(window.port->sent.empty());
}

TEST(MidiInHandler, WithoutAnOutputTheWindowStepsStillRun) {
  ScriptedWindow window;
  window.noOutput = true;
  qv::TMidiInHandler handler(window);
  handler.DoMidiInData(0, 0x90, 60, 10);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"EnterNote 60", "KeyOn 3C 0A"}));
}

TEST(MidiInHandler, FailingSendStopsTheMessageAndReleasesTheLock) {
  ScriptedWindow window;
  // With 0 the very first send throws, since the port compares the number of messages already kept
  // with failFrom; -1 further down turns failing off again.
  window.port->failFrom = 0;
  qv::TMidiInHandler handler(window);
  EXPECT_THROW(handler.DoMidiInData(0, 0x90, 60, 10), qv::EMWMIDIError);
  // The echo comes before the window steps, so a send that throws leaves EnterNote and KeyOn
  // undone.
  EXPECT_TRUE(window.calls.empty());
  window.port->failFrom = -1;
  handler.DoMidiInData(0, 0x90, 61, 10);  // would deadlock if the lock were kept
  EXPECT_EQ(window.calls.size(), 2u);
}

TEST(GuiPostQueue, DeliversInArrivalOrderAndNotifiesOncePerBatch) {
  qv::TGuiPostQueue<int> queue;
  int notified = 0;
  queue.SetNotifier([&] { ++notified; });
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) queue.Post(i);
  });
  std::vector<int> got;
  while (got.size() < 1000) queue.Drain([&](int v) { got.push_back(v); });
  producer.join();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[i], i);
  // How often a batch forms depends on how the two threads interleave, so the count can only be
  // bounded: at least one wake-up, at most one for each post.
  EXPECT_GE(notified, 1);
  EXPECT_LE(notified, 1000);
  queue.Post(7);
  // Taken after the first post because that one may itself notify; the second finds an item still
  // waiting and must not.
  const int before = notified;
  queue.Post(8);
  EXPECT_EQ(notified, before);  // the GUI has not drained yet: one wake-up is enough
}

}  // namespace

#include "midi/midi_in_bridge.h"

namespace {

TEST(MidiInBridge, EchoesAtOnceAndHandsWindowStepsToTheGuiInOrder) {
  auto port = std::make_shared<qvtest::RecordingPort>();
  qv::TMidiOutSlot slot;
  slot.Set(std::make_shared<qv::TMWMIDIOut>(port));
  qv::TGuiPostQueue<qv::TMidiInEvent> events;
  qv::TMidiInBridge bridge(slot, events);
  bridge.chSelect = true;
  bridge.keyboardVelocity = 90;
  qv::TMidiInHandler handler(bridge);

  handler.DoMidiInData(0, 0x92, 60, 70);  // channel 3 becomes current, the note echoes there
  handler.DoMidiInData(0, 0x92, 60, 0);
  handler.DoMidiInData(0, 0xE0, 0, 64);
  // Switching from channel 1 to 3 first sends controller 123, all notes off, on the old channel.
  // The echo then carries the keyboard velocity 90, not the incoming 70, and all of it is at the
  // port before the queue is drained.
  EXPECT_EQ(port->sent, (std::vector<Bytes>{{0xB0, 123, 0}, {0x92, 60, 90}, {0x82, 60, 0}}));
  EXPECT_EQ(bridge.Channel(), 3);

  std::vector<std::string> seen;
  events.Drain([&](const qv::TMidiInEvent& e) {
    seen.push_back(std::to_string(e.kind) + ":" + std::to_string(e.a) + "," + std::to_string(e.b) + " " +
                   e.texts.sData1Data2);
  });
  // Each entry is kind:a,b and then the data text. The channel change comes first, then the
  // entered note and the lit key (70 is hex 46), the release, and the bend, which is passed on
  // from channel 1 although channel 3 is current.
  EXPECT_EQ(seen, (std::vector<std::string>{"0:3,0 ", "1:60,0 ", "2:0,0 3C 46", "3:0,0 3C 00", "4:0,64 "}));
}

}  // namespace
