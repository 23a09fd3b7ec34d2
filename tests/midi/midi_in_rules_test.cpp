/*
 * Tests the decision part of MIDI input by itself: PlanMidiIn takes one message and the current
 * modes and returns a plan of what to do, so no window, device or thread is needed. The plan's
 * flags are independent, and one message can set several. MidiInText supplies the matching hex
 * texts.
 */
#include "midi/midi_in_rules.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(MidiInText, UpperCaseTwoDigitHex) {
  const TMidiInText t = MidiInText(0x9A, 0x3C, 0x00);
  EXPECT_EQ(t.sStatus, "9A");
  EXPECT_EQ(t.sData1, "3C");
  EXPECT_EQ(t.sData2, "00");
  EXPECT_EQ(t.sData1Data2, "3C 00");
  EXPECT_EQ(HexByte(154), "9A");
  EXPECT_EQ(HexByte(7), "07");
}

TEST(PlanMidiIn, EachKindOfMessage) {
  TMidiInModes off;  // key velocity off, channel select off, volume slider at the top
  // The slider position is the negated volume: -100 plays at velocity 100, and 0 plays at velocity
  // 0.
  off.VolumePos = -100;
  TMidiInModes vel = off;
  vel.KeyVelocity = true;
  struct Case {
    const char* what;
    std::uint8_t s, d1, d2;
    TMidiInModes modes;
    bool drop, pc, on;
    int velocity;
    bool enter, noteOff, pitch, mod;
    int pos;
  };
  // The bend row gives 0 because data byte 64 is the centre; the low byte 5 does not show in the
  // position. The controller row gives -(127 * 128) = -16256, whatever the controller number.
  const Case cases[] = {
      {"active sensing", 0xFE, 0, 0, off, true, false, false, 0, false, false, false, false, 0},
      {"note-on, keyboard volume", 0x90, 60, 64, off, false, false, true, 100, true, false, false, false, 0},
      {"note-on channel 16", 0x9F, 60, 64, off, false, false, true, 100, true, false, false, false, 0},
      {"release", 0x90, 60, 0, off, false, false, false, 0, false, true, false, false, 0},
      {"key velocity", 0x91, 60, 90, vel, false, true, true, 90, true, false, false, false, 0},
      {"key velocity release", 0x91, 60, 0, vel, false, true, true, 0, true, true, false, false, 0},
      {"note-off ignored", 0x80, 60, 64, off, false, false, false, 0, false, false, false, false, 0},
      {"bend channel 1", 0xE0, 5, 64, off, false, false, false, 0, false, false, true, false, 0},
      {"bend channel 2", 0xE1, 5, 64, off, false, false, false, 0, false, false, false, false, 0},
      {"controller channel 1", 0xB0, 7, 127, off, false, false, false, 0, false, false, false, true, -16256},
      {"controller channel 2", 0xB1, 1, 127, off, false, false, false, 0, false, false, false, false, 0},
      {"timing clock", 0xF8, 0, 0, off, false, false, false, 0, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    const TMidiInPlan p = PlanMidiIn(c.s, c.d1, c.d2, c.modes);
    EXPECT_EQ(p.Drop, c.drop) << c.what;
    EXPECT_EQ(p.ProgramChange, c.pc) << c.what;
    EXPECT_EQ(p.NoteOn, c.on) << c.what;
    // Velocity and SliderPos are compared only where the plan uses them; the zeros in other rows
    // are fillers.
    if (c.on) {
      EXPECT_EQ(p.Velocity, c.velocity) << c.what;
    }
    EXPECT_EQ(p.EnterAndLight, c.enter) << c.what;
    EXPECT_EQ(p.NoteOff, c.noteOff) << c.what;
    EXPECT_EQ(p.Pitch, c.pitch) << c.what;
    EXPECT_EQ(p.Mod, c.mod) << c.what;
    if (c.pitch || c.mod) {
      EXPECT_EQ(p.SliderPos, c.pos) << c.what;
    }
    // 0 means no change, which is unambiguous because channels count from 1; no row turns channel
    // select on.
    EXPECT_EQ(p.SelectChannel, 0) << c.what;
  }
}

TEST(PlanMidiIn, ChannelSelectTakesTheNoteOnsOwnChannel) {
  TMidiInModes m;
  m.ChSelect = true;
  m.PanelChannel = 1;
  // The channel is the low half of the status byte plus one: 0x99 gives 9 + 1 = 10. Note-off and
  // controller messages, below, never switch.
  EXPECT_EQ(PlanMidiIn(0x99, 36, 100, m).SelectChannel, 10);
  EXPECT_EQ(PlanMidiIn(0x93, 36, 0, m).SelectChannel, 4);    // a release switches too
  EXPECT_EQ(PlanMidiIn(0x90, 36, 100, m).SelectChannel, 0);  // already current
  EXPECT_EQ(PlanMidiIn(0x83, 36, 0, m).SelectChannel, 0);
  EXPECT_EQ(PlanMidiIn(0xB3, 1, 0, m).SelectChannel, 0);
}

TEST(PlanMidiIn, LowestKeyboardVolumeStillEntersAndLights) {
  TMidiInModes m;
  m.VolumePos = 0;
  // Entering and lighting go by the incoming velocity, 100 here, and not by the velocity 0 that is
  // played.
  const TMidiInPlan p = PlanMidiIn(0x90, 60, 100, m);
  EXPECT_TRUE(p.NoteOn);
  EXPECT_EQ(p.Velocity, 0);
  EXPECT_TRUE(p.EnterAndLight);
}

TEST(PlanMidiIn, NothingOnceTheProgramCloses) {
  TMidiInModes m;
  m.WillCloseApp = true;
  EXPECT_TRUE(PlanMidiIn(0x90, 60, 100, m).Drop);
}

}  // namespace
}  // namespace qv
