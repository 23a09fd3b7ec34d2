/*
 * Pins down how channels, typed characters and slider positions become captions and MIDI values,
 * and which channel a note-off goes to. The rules are checked by value, at their ends and just
 * beyond them. Incoming data bytes are turned into positions and then fed back through the FromPos
 * functions, so both directions must agree. Only the sounding-keys test carries state, from a
 * press to its release.
 */
#include "midi/channel_rules.h"

#include <gtest/gtest.h>

#include "midi/sounding_keys.h"

namespace qv {
namespace {

// Programs count from 0 and channels from 1. Channel 10 ignores its program.
TEST(ChannelCaption, NumberAndShortProgramNameExceptPercussion) {
  EXPECT_EQ(ChannelCaption(1, 0), "1 Ac.GrandPiano");
  EXPECT_EQ(ChannelHint(1, 0), "Ac.GrandPiano");
  EXPECT_EQ(ChannelCaption(16, 127), "16 Gunshot");
  EXPECT_EQ(ChannelCaption(10, 0), "10 Percussion");
  EXPECT_EQ(ChannelCaption(10, 55), "10 Percussion");
  EXPECT_EQ(ChannelHint(10, 55), "Percussion");
}

TEST(ChannelCaption, ProgramOutsideTheTableReadsNothingBeyondIt) {
  EXPECT_EQ(ChannelCaption(3, 128), "3");
  EXPECT_EQ(ChannelCaption(3, -1), "3");
  EXPECT_EQ(ChannelHint(3, 500), "");
}

TEST(ChannelForKey, DigitsAndTheTopLetterRowPickSixteenChannels) {
  const struct {
    char32_t c;
    int ch;
  } cases[] = {{U'1', 1},  {U'5', 5},  {U'9', 9}, {U'0', 10}, {U'q', 11}, {U'w', 12}, {U'e', 13}, {U'r', 14},
               {U't', 15}, {U'y', 16}, {U'Q', 0}, {U'Y', 0},  {U'u', 0},  {U'a', 0},  {U' ', 0},  {27, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChannelForKey(c.c), c.ch) << int(c.c);
}

TEST(SliderValues, PositionsBecomeTheValuesSentAndEndsClamp) {
  // Positions run negative upwards, so the value is the negated position, limited to 0..126.
  EXPECT_EQ(VolumeFromPos(-126), 126);
  EXPECT_EQ(VolumeFromPos(0), 0);
  EXPECT_EQ(VolumeFromPos(-500), 126);
  EXPECT_EQ(VolumeFromPos(3), 0);
  EXPECT_EQ(PanFromPos(63), 63);
  EXPECT_EQ(PanFromPos(200), 126);
  EXPECT_EQ(ModFromPos(-16256), 16256);
  EXPECT_EQ(ModFromPos(-20000), 16256);
  EXPECT_EQ(PitchFromPos(0), 8192);
  // 8192 - (-8192) is 16384, one more than 14 bits hold.
  EXPECT_EQ(PitchFromPos(-8192), 16383);  // the top is limited to 14 bits
  EXPECT_EQ(PitchFromPos(8192), 0);
  EXPECT_EQ(PitchFromPos(-9000), 16383);
}

TEST(SliderValues, IncomingBendAndControllerUseTheSecondByteOnly) {
  EXPECT_EQ(PitchPosFromData(64), 0);
  EXPECT_EQ(PitchFromPos(PitchPosFromData(64)), 8192);
  EXPECT_EQ(PitchFromPos(PitchPosFromData(0)), 0);
  // Byte 127 gives position 8192 - 127 * 128 = -8064, which reads back as 16256, not 16383.
  EXPECT_EQ(PitchFromPos(PitchPosFromData(127)), 16256);
  EXPECT_EQ(ModPosFromData(127), -16256);
  EXPECT_EQ(ModFromPos(ModPosFromData(127)), 16256);
  EXPECT_EQ(ModPosFromData(0), 0);
}

TEST(SoundingKeys, NoteOffGoesToTheChannelOfItsNoteOn) {
  TSoundingKeys keys;
  keys.Pressed(60, 3);
  EXPECT_TRUE(keys.Sounding(60));
  // The second argument is only the fallback: the stored channel 3 wins over 7.
  EXPECT_EQ(keys.Released(60, 7), 3);
  EXPECT_FALSE(keys.Sounding(60));
  EXPECT_EQ(keys.Released(60, 7), 7);  // a release without its press goes to the current channel
  EXPECT_EQ(keys.Released(200, 5), 5);
  keys.Pressed(-1, 2);
  EXPECT_FALSE(keys.Sounding(-1));
}

}  // namespace
}  // namespace qv
