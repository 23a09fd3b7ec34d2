/*
 * Drives a TMWMIDIOut into a RecordingPort and compares the messages the port collected, one entry
 * in sent for each message. Tests that need some notes sounding first send them, clear sent and
 * then make the call under test, so only its own bytes remain. The encoder also keeps a set of
 * active notes per channel, read through NoteIsOn and GetActiveNotes, and several tests check that
 * it agrees with what really went out. Setting failFrom makes the port refuse sends, which shows
 * the state left after an error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "midi/mw_midi_out.h"
#include "recording_port.h"

namespace {

using qv::TMWMIDIOut;
using qvtest::Bytes;
using qvtest::RecordingPort;

// The test holds the port itself as well as handing it to the encoder, so sent can still be read
// after out has been reset.
struct Fixture {
  std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
  std::unique_ptr<TMWMIDIOut> out = std::make_unique<TMWMIDIOut>(port);
};

// The expected bytes are a list of messages, because one call may send several, such as a
// controller's high and low halves.
struct EncoderCase {
  const char* call;
  std::function<void(TMWMIDIOut&)> send;
  std::vector<Bytes> bytes;
};

TEST(Encoder, EveryMessageHasItsBytesAndItsOwnLength) {
  // The status byte is the message kind plus the channel less one, so a note-on for channel 16
  // starts with 0x90 + 15 = 0x9F. Values of 14 bits split into 7-bit halves: 16383 gives 0x7F and
  // 0x7F, the low half going to the controller 32 higher (7 becomes 0x27). For controller 20 only
  // the high half is sent, 300 / 128 = 2. Pitch bend puts the low half first, so 8192 is 0x00,
  // 0x40. Bank 130 is 1 * 128 + 2 and must precede the program change that uses it.
  const std::vector<EncoderCase> cases = {
      {"NoteOn(1,60,100)", [](auto& o) { o.SendNoteOn(1, 60, 100); }, {{0x90, 0x3C, 0x64}}},
      {"NoteOff(1,60,0)", [](auto& o) { o.SendNoteOff(1, 60, 0); }, {{0x80, 0x3C, 0x00}}},
      {"NoteOn(3,64,0)", [](auto& o) { o.SendNoteOn(3, 64, 0); }, {{0x92, 0x40, 0x00}}},
      {"NoteOn(16,0,127)", [](auto& o) { o.SendNoteOn(16, 0, 127); }, {{0x9F, 0x00, 0x7F}}},
      {"NoteOn(1,128,100) folds an octave down",
       [](auto& o) { o.SendNoteOn(1, 128, 100); },
       {{0x90, 116, 0x64}}},
      {"NoteOn(1,200,300) folds and clamps", [](auto& o) { o.SendNoteOn(1, 200, 300); }, {{0x90, 116, 0x7F}}},
      {"NoteOn(1,-1,10) folds up", [](auto& o) { o.SendNoteOn(1, -1, 10); }, {{0x90, 11, 10}}},
      {"PolyKeyPressure(2,60,5)", [](auto& o) { o.SendPolyphonicKeyPressure(2, 60, 5); }, {{0xA1, 60, 5}}},
      {"ControlChange(1,7,100)", [](auto& o) { o.SendControlChange(1, 7, 100); }, {{0xB0, 7, 100}}},
      {"ProgramChange(10,0) is two bytes", [](auto& o) { o.SendProgramChange(10, 0); }, {{0xC9, 0x00}}},
      {"ProgramChange(1,200) clamps", [](auto& o) { o.SendProgramChange(1, 200); }, {{0xC0, 0x7F}}},
      {"ChannelPressure(1,9) is two bytes", [](auto& o) { o.SendChannelPressure(1, 9); }, {{0xD0, 9}}},
      {"ControlChangeHR(1,7,16383)",
       [](auto& o) { o.SendControlChangeHR(1, 7, 16383); },
       {{0xB0, 0x07, 0x7F}, {0xB0, 0x27, 0x7F}}},
      {"ControlChangeHR(1,20,300) has no LSB",
       [](auto& o) { o.SendControlChangeHR(1, 20, 300); },
       {{0xB0, 0x14, 0x02}}},
      {"ModulationWheelChangeHR(1,16256)",
       [](auto& o) { o.SendModulationWheelChangeHR(1, 16256); },
       {{0xB0, 0x01, 0x7F}, {0xB0, 0x21, 0x00}}},
      {"ModulationWheelChangeHR(1,99999) clamps",
       [](auto& o) { o.SendModulationWheelChangeHR(1, 99999); },
       {{0xB0, 0x01, 0x7F}, {0xB0, 0x21, 0x7F}}},
      {"ChannelVolumeChange(4,126)", [](auto& o) { o.SendChannelVolumeChange(4, 126); }, {{0xB3, 7, 126}}},
      {"PanChange(1,63)", [](auto& o) { o.SendPanChange(1, 63); }, {{0xB0, 10, 63}}},
      {"ExpressionChangeHR(1,128)",
       [](auto& o) { o.SendExpressionChangeHR(1, 128); },
       {{0xB0, 11, 1}, {0xB0, 43, 0}}},
      {"PitchWheelChange(1,8192)", [](auto& o) { o.SendPitchWheelChange(1, 8192); }, {{0xE0, 0x00, 0x40}}},
      {"PitchWheelChange(1,0)", [](auto& o) { o.SendPitchWheelChange(1, 0); }, {{0xE0, 0x00, 0x00}}},
      {"PitchWheelChange(1,16383)", [](auto& o) { o.SendPitchWheelChange(1, 16383); }, {{0xE0, 0x7F, 0x7F}}},
      {"PitchWheelChange(1,16384) clamps",
       [](auto& o) { o.SendPitchWheelChange(1, 16384); },
       {{0xE0, 0x7F, 0x7F}}},
      {"PitchWheelChange(1,-5) clamps", [](auto& o) { o.SendPitchWheelChange(1, -5); }, {{0xE0, 0x00, 0x00}}},
      {"PitchWheelPos(-1)", [](auto& o) { o.SendPitchWheelPos(1, -1.0f); }, {{0xE0, 0x00, 0x00}}},
      {"PitchWheelPos(0)", [](auto& o) { o.SendPitchWheelPos(1, 0.0f); }, {{0xE0, 0x00, 0x40}}},
      {"PitchWheelPos(1)", [](auto& o) { o.SendPitchWheelPos(1, 1.0f); }, {{0xE0, 0x7F, 0x7F}}},
      {"PitchWheelPos(0.5)", [](auto& o) { o.SendPitchWheelPos(1, 0.5f); }, {{0xE0, 0x00, 0x60}}},
      {"PitchWheelPos(-0.5)", [](auto& o) { o.SendPitchWheelPos(1, -0.5f); }, {{0xE0, 0x00, 0x20}}},
      {"SwitchSustain(1,true)", [](auto& o) { o.SwitchSustain(1, true); }, {{0xB0, 0x40, 0x7F}}},
      {"SwitchSustain(1,false)", [](auto& o) { o.SwitchSustain(1, false); }, {{0xB0, 0x40, 0x00}}},
      {"SwitchSostenuto(1,true)", [](auto& o) { o.SwitchSostenuto(1, true); }, {{0xB0, 66, 0x7F}}},
      {"SelectProgram(1,130,5)",
       [](auto& o) { o.SelectProgram(1, 130, 5); },
       {{0xB0, 0x00, 0x01}, {0xB0, 0x20, 0x02}, {0xC0, 0x05}}},
      {"SwitchAllSoundOff(1)", [](auto& o) { o.SwitchAllSoundOff(1); }, {{0xB0, 120, 0}}},
      {"ResetAllControllers(2)", [](auto& o) { o.ResetAllControllers(2); }, {{0xB1, 121, 0}}},
      {"SwitchLocalControl(1,true)", [](auto& o) { o.SwitchLocalControl(1, true); }, {{0xB0, 122, 127}}},
      {"SwitchAllNotesOff(16)", [](auto& o) { o.SwitchAllNotesOff(16); }, {{0xBF, 123, 0}}},
      {"SwitchOmniModeOff(1)", [](auto& o) { o.SwitchOmniModeOff(1); }, {{0xB0, 124, 0}}},
      {"SwitchOmniModeOn(1)", [](auto& o) { o.SwitchOmniModeOn(1); }, {{0xB0, 125, 0}}},
      {"SwitchMonoModeOn(1,4)", [](auto& o) { o.SwitchMonoModeOn(1, 4); }, {{0xB0, 126, 4}}},
      {"SwitchMonoModeOn(1,200) stays a data byte",
       [](auto& o) { o.SwitchMonoModeOn(1, 200); },
       {{0xB0, 126, 127}}},
      {"SwitchPolyModeOn(1)", [](auto& o) { o.SwitchPolyModeOn(1); }, {{0xB0, 127, 0}}},
      {"SingleNoteTuningChange one entry",
       [](auto& o) {
         // The first 0x45 in the expected bytes is the key, 69, and the second is the first of its
         // three tuning bytes. The device, the program and the number of entries come before them
         // as the third, sixth and seventh bytes.
         o.SendSingleNoteTuningChange(0x7F, 0, {{69, {0x45, 0x00, 0x00}}});
       },
       {{0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x00, 0x00, 0xF7}}},
      {"SingleNoteTuningChange empty",
       [](auto& o) { o.SendSingleNoteTuningChange(1, 2, {}); },
       {{0xF0, 0x7F, 0x01, 0x08, 0x02, 0x02, 0x00, 0xF7}}},
  };
  for (const EncoderCase& c : cases) {
    // A new encoder for each case keeps notes and messages of one case out of the next. The
    // note-offs its destructor sends come after the comparison.
    Fixture f;
    c.send(*f.out);
    EXPECT_EQ(f.port->sent, c.bytes) << c.call;
  }
}

TEST(Encoder, RawMessagesAreCutToTheirLengthOrRefused) {
  // A null error means the message must go out; otherwise it is the exact text of the exception.
  struct Case {
    const char* name;
    Bytes in;
    std::vector<Bytes> out;
    const char* error;
  };
  // Surplus bytes are cut to the length the status byte implies: two for 0xC0, three for 0x90, one
  // for 0xF8. Data bytes above 127 are refused here, whereas the Send methods with named values
  // clamp or fold theirs.
  const std::vector<Case> cases = {
      {"program change of three bytes", {0xC0, 5, 0}, {{0xC0, 5}}, nullptr},
      {"note-on with a trailing byte", {0x90, 60, 1, 99}, {{0x90, 60, 1}}, nullptr},
      {"clock", {0xF8, 0, 0}, {{0xF8}}, nullptr},
      {"song position", {0xF2, 1, 2}, {{0xF2, 1, 2}}, nullptr},
      {"system exclusive", {0xF0, 0x7E, 0x01, 0xF7}, {{0xF0, 0x7E, 0x01, 0xF7}}, nullptr},
      {"data byte above 127", {0x90, 200, 1}, {}, "Invalid MIDI data byte (200)"},
      {"sysex data above 127", {0xF0, 0x80, 0xF7}, {}, "Invalid MIDI data byte (128)"},
      {"too short", {0x90, 60}, {}, "Invalid MIDI message"},
      {"no status", {0x3C, 0x40}, {}, "Invalid MIDI message"},
      {"unterminated sysex", {0xF0, 0x01}, {}, "Invalid MIDI message"},
  };
  for (const Case& c : cases) {
    Fixture f;
    try {
      f.out->SendMessage(c.in.data(), c.in.size());
      EXPECT_EQ(c.error, nullptr) << c.name;
    } catch (const qv::EMWMIDIError& e) {
      EXPECT_STREQ(e.what(), c.error ? c.error : "") << c.name;
    }
    // Checked on both paths, so a refused message must leave the port untouched.
    EXPECT_EQ(f.port->sent, c.out) << c.name;
  }
}

TEST(Encoder, NotesFoldByOctavesIntoTheMidiRange) {
  // Notes move by whole octaves just far enough to fit, so those above the range land in 116..127
  // and those below in 0..11: 140 - 24 = 116 and -13 + 24 = 11.
  const std::vector<std::pair<int, int>> cases = {{0, 0},     {127, 127}, {128, 116}, {139, 127},
                                                  {140, 116}, {-1, 11},   {-12, 0},   {-13, 11}};
  for (const auto& [note, folded] : cases) EXPECT_EQ(qv::FoldMidiNote(note), folded) << note;
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  for (int n : {2147483647, -2147483647 - 1, 1000, -1000}) {
    const int folded = qv::FoldMidiNote(n);
    EXPECT_GE(folded, 0) << n;
    EXPECT_LE(folded, 127) << n;
    // The difference is taken in long long, since the smallest int minus a positive note would
    // overflow an int. The remainder must be 0: folding keeps the note's name and changes only its
    // octave.
    EXPECT_EQ(((static_cast<long long>(n) - folded) % 12 + 12) % 12, 0) << n;
  }
}

TEST(Encoder, TuningChangeOfMoreThan127EntriesIsSplit) {
  Fixture f;
  // The count travels in one 7-bit data byte, so a message holds at most 127 entries and 130
  // become 127 + 3. A message has 8 bytes around its entries and 4 for each entry.
  f.out->SendSingleNoteTuningChange(0, 0, std::vector<qv::TSingleNoteTuningData>(130));
  ASSERT_EQ(f.port->sent.size(), 2u);
  EXPECT_EQ(f.port->sent[0][6], 127);
  EXPECT_EQ(f.port->sent[0].size(), 8u + 4 * 127);
  EXPECT_EQ(f.port->sent[1][6], 3);
}

TEST(Encoder, NoDataByteIsEverAbove127) {
  Fixture f;
  // The values lie on and around the limits of 7 and 8 bits, with far outliers on both sides, so a
  // value merely cut to a byte would be caught.
  for (int v : {-1000, -1, 0, 127, 128, 255, 256, 100000}) {
    f.out->SendNoteOn(1, v, v);
    f.out->SendNoteOff(1, v, v);
    f.out->SendControlChange(1, 7, v);
    f.out->SendProgramChange(1, v);
    f.out->SendPitchWheelChange(1, v);
    f.out->SendControlChangeHR(1, 1, v);
    f.out->SendChannelPressure(1, v);
  }
  // The check starts at index 1 because the status byte has its top bit set.
  for (const Bytes& msg : f.port->sent)
    for (std::size_t i = 1; i < msg.size(); ++i) EXPECT_LE(msg[i], 127) << int(msg[0]);
}

TEST(Encoder, BadChannelRaisesBeforeAnythingIsSent) {
  struct Case {
    const char* call;
    std::function<void(TMWMIDIOut&)> send;
    int channel;
  };
  // Channels run from 1 to 16, so 0 and 17 are the nearest wrong ones. GetActiveNotes sends
  // nothing but checks its channel as well.
  const std::vector<Case> cases = {
      {"SwitchAllNotesOff(17)", [](auto& o) { o.SwitchAllNotesOff(17); }, 17},
      {"SwitchAllNotesOff(0)", [](auto& o) { o.SwitchAllNotesOff(0); }, 0},
      {"SwitchActiveNotesOff(-3)", [](auto& o) { o.SwitchActiveNotesOff(-3); }, -3},
      {"GetActiveNotes(17)", [](auto& o) { o.GetActiveNotes(17); }, 17},
      {"SendNoteOn(17)", [](auto& o) { o.SendNoteOn(17, 60, 1); }, 17},
      {"SendProgramChange(0)", [](auto& o) { o.SendProgramChange(0, 1); }, 0},
      {"SendPitchWheelChange(18)", [](auto& o) { o.SendPitchWheelChange(18, 1); }, 18},
  };
  for (const Case& c : cases) {
    Fixture f;
    try {
      c.send(*f.out);
      // Reached only when the call returned normally. ADD_FAILURE records the failure without
      // ending the test, so the remaining cases still run.
      ADD_FAILURE() << c.call << " did not raise";
    } catch (const qv::EMWMIDIError& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid MIDI channel number (" + std::to_string(c.channel) + ")")
          << c.call;
    }
    EXPECT_TRUE(f.port->sent.empty()) << c.call;
  }
}

TEST(Encoder, ActiveNotesFollowNoteOnNoteOffAndModeMessages) {
  Fixture f;
  f.out->SendNoteOn(1, 60, 100);
  EXPECT_TRUE(f.out->NoteIsOn(1, 60));
  f.out->SendNoteOff(1, 60, 0);
  EXPECT_FALSE(f.out->NoteIsOn(1, 60));
  f.out->SendNoteOn(3, 64, 0);  // velocity 0 still counts
  EXPECT_TRUE(f.out->NoteIsOn(3, 64));
  EXPECT_FALSE(f.out->NoteIsOn(3, 128));
  f.out->SendNoteOn(1, 128, 1);  // sounds as 116, and its note-off can find it
  EXPECT_TRUE(f.out->NoteIsOn(1, 116));

  f.out->SendNoteOn(1, 10, 1);
  // All Sound Off and Reset All Controllers leave the note set alone, so the note can still get
  // its own note-off. Poly Mode On and All Notes Off empty the set for their channel.
  f.out->SwitchAllSoundOff(1);
  f.out->ResetAllControllers(1);
  EXPECT_TRUE(f.out->NoteIsOn(1, 10));
  f.out->SwitchPolyModeOn(1);
  EXPECT_TRUE(f.out->GetActiveNotes(1).Empty());
  f.out->SwitchAllNotesOff(3);
  EXPECT_FALSE(f.out->NoteIsOn(3, 64));
}

TEST(Encoder, SwitchActiveNotesOffSendsAscendingNoteOffsOnce) {
  Fixture f;
  f.out->SendNoteOn(2, 64, 1);
  f.out->SendNoteOn(2, 60, 1);
  f.out->SendNoteOn(2, 127, 1);
  f.port->sent.clear();
  f.out->SwitchActiveNotesOff(2);
  // The notes were played as 64, 60, 127 but end in ascending order, each with release velocity
  // 0x7F.
  EXPECT_EQ(f.port->sent, (std::vector<Bytes>{{0x81, 0x3C, 0x7F}, {0x81, 0x40, 0x7F}, {0x81, 0x7F, 0x7F}}));
  EXPECT_TRUE(f.out->GetActiveNotes(2).Empty());
  f.port->sent.clear();
  // The set is empty by now, so a second call has nothing to send.
  f.out->SwitchActiveNotesOff(2);
  EXPECT_TRUE(f.port->sent.empty());
}

TEST(Encoder, ReleasingTheOutputEndsSoundingNotesChannelByChannel) {
  Fixture f;
  f.out->SendNoteOn(3, 50, 1);
  f.out->SendNoteOn(1, 70, 1);
  f.port->sent.clear();
  // Destroying the encoder sends the outstanding note-offs. They go by channel number, not by
  // playing order: channel 1 comes first although channel 3 was played before it.
  f.out.reset();
  EXPECT_EQ(f.port->sent, (std::vector<Bytes>{{0x80, 70, 0x7F}, {0x82, 50, 0x7F}}));
}

TEST(Encoder, FailedSendLeavesTheNoteSetAsItWas) {
  Fixture f;
  // failFrom counts sends from 0, so 0 makes the very first one fail, and -1 turns failing off.
  f.port->failFrom = 0;
  EXPECT_THROW(f.out->SendNoteOn(1, 60, 1), qv::EMWMIDIError);
  EXPECT_FALSE(f.out->NoteIsOn(1, 60));
  f.port->failFrom = -1;
  f.out->SendNoteOn(1, 60, 1);
  f.out->SendNoteOn(1, 61, 1);
  // One more send gets through and the next fails: the note-off for 60 goes out, the one for 61
  // does not. The set must then hold just 61, so each note leaves it only once its own note-off
  // was sent.
  f.port->failFrom = static_cast<int>(f.port->sent.size()) + 1;
  EXPECT_THROW(f.out->SwitchActiveNotesOff(1), qv::EMWMIDIError);
  EXPECT_FALSE(f.out->NoteIsOn(1, 60));
  EXPECT_TRUE(f.out->NoteIsOn(1, 61));
  // The mode message obeys the same order: it empties the set only after a successful send.
  EXPECT_THROW(f.out->SwitchAllNotesOff(1), qv::EMWMIDIError);
  EXPECT_TRUE(f.out->NoteIsOn(1, 61));
  f.port->failFrom = -1;  // lets the destructor end the note
}

TEST(Encoder, RunningStatusNeverDropsAStatusByte) {
  Fixture f;
  // Running status lets a sender omit a status byte equal to the last one. Even with the option
  // on, the second note-on below must carry its 0x90.
  f.out->SetRunningStatusEnabled(true);
  EXPECT_EQ(f.out->GetMIDIStatus(), 0);
  f.out->SendNoteOn(1, 60, 1);
  f.out->SendNoteOn(1, 61, 1);
  EXPECT_EQ(f.port->sent, (std::vector<Bytes>{{0x90, 60, 1}, {0x90, 61, 1}}));
}

TEST(Encoder, NoteNames) {
  // The octave is note / 12 - 2, so 60 is C3 and 127 is 10 - 2 = 8 with 7 semitones left over, G8.
  const std::vector<std::pair<int, std::string>> cases = {{0, "C-2"}, {11, "B-2"}, {12, "C-1"},
                                                          {60, "C3"}, {61, "C#3"}, {127, "G8"}};
  for (const auto& [note, name] : cases) EXPECT_EQ(qv::MIDINoteToStr(note), name) << note;
}

TEST(Encoder, NameComesFromThePort) {
  Fixture f;
  EXPECT_EQ(f.out->GetName(), "Recorder");
}

}  // namespace

#include "midi/device_change.h"

namespace {

TEST(DeviceChange, EveryChannelGetsItsOwnProgram) {
  Fixture f;
  qv::TChannelSettings channels;
  // The programs 10 to 25 all differ, so a program sent to the wrong channel would show.
  for (int i = 0; i < 16; ++i) channels[i].Instr = 10 + i;
  f.out->SendNoteOn(4, 60, 1);
  f.port->sent.clear();
  qv::ApplyChannelProgramsToNewDevice(*f.out, channels);
  // Two messages for each of the 16 channels: All Notes Off, then the program change. The pair for
  // channel index c sits at 2 * c and 2 * c + 1.
  ASSERT_EQ(f.port->sent.size(), 32u);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(f.port->sent[2 * c], (Bytes{static_cast<std::uint8_t>(0xB0 + c), 123, 0}));
    EXPECT_EQ(f.port->sent[2 * c + 1],
              (Bytes{static_cast<std::uint8_t>(0xC0 + c), static_cast<std::uint8_t>(10 + c)}));
  }
  // The note played before the change is gone from the set, because All Notes Off went through the
  // encoder and not past it.
  EXPECT_FALSE(f.out->NoteIsOn(4, 60));
}

}  // namespace
