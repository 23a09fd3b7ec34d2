/*
 * Checks the rules of recording that need neither a device nor a file: names and extensions,
 * message texts, take lengths, formats, input level and capture rate. Each function is called
 * directly with plain values, mostly from tables of inputs and expected results. The tests share
 * no state and can run in any order. Many rows sit at the edges, such as an unknown filter, a zero
 * rate, an empty list or a value that rounds up.
 */
#include "record/record_rules.h"

#include <gtest/gtest.h>

namespace {

// The extension is replaced, not appended, and only what follows the last dot of the file name
// counts: "my.take.mix" becomes "my.take.wav", and "take." gets its empty extension filled in.
TEST(RecordRules, FileNameTakesTheFilterExtension) {
  struct Row {
    const char* chosen;
    int filter;
    const char* name;
  };
  const Row rows[] = {
      {"/rec/take", 1, "/rec/take.wav"},
      {"/rec/take", 2, "/rec/take.ogg"},
      {"/rec/take.wave", 1, "/rec/take.wav"},  // typed with the longer WAV extension
      {"/rec/take.wav", 2, "/rec/take.ogg"},   // the filter decides, not the typed extension
      {"/rec/my.take.mix", 1, "/rec/my.take.wav"},
      {"/rec/take.", 2, "/rec/take.ogg"},
      {"/rec.d/take", 1, "/rec.d/take.wav"},  // a dot in a folder is not an extension
      {"take.ogg", 0, "take.wav"},            // an unknown filter records WAV
  };
  for (const Row& r : rows)
    EXPECT_EQ(qv::RecFileName(r.chosen, qv::RecExtension(r.filter)), r.name)
        << r.chosen << " filter " << r.filter;
}

TEST(RecordRules, MessagesNameTheFileWithoutItsFolder) {
  EXPECT_EQ(qv::ReplaceQuestion("/a/b/take.wav"),
            "File name already exists! Do you want to replace existing file \"take.wav\"?");
  EXPECT_EQ(qv::CannotCreateMessage("/a/b/take.ogg"), "Cannot create recording file \"take.ogg\".");
  // With no lost frames the text is empty, so there is nothing to report. 22050 frames at 44100
  // are half a second, shown with two decimals.
  EXPECT_EQ(qv::LostSoundMessage("/a/take.wav", 0, 44100), "");
  EXPECT_EQ(qv::LostSoundMessage("/a/take.wav", 22050, 44100),
            "The recording \"take.wav\" lost 0.50 s of sound: the file could not be written fast enough.");
}

// A take whose input went away: what stopped, how long the take is and where it is.
TEST(RecordRules, InputEndedMessageSaysWhereAndHowLong) {
  // Lengths read as minutes, seconds and tenths. 59 seconds and 44000 frames are about 59.998 s,
  // which rounds to 60.0 and has to carry into the minutes as 1:00.0. Minutes do not turn into
  // hours (60:00.1), and a rate of 0 gives 0:00.0 instead of a division by zero.
  const struct {
    unsigned long long frames;
    unsigned rate;
    const char* length;
  } lengths[] = {{0, 44100, "0:00.0"},       {22050, 44100, "0:00.5"},         {44100 * 59 + 44000, 44100, "1:00.0"},
                 {48000 * 754, 48000, "12:34.0"}, {48000 * 3600 + 4800, 48000, "60:00.1"}, {100, 0, "0:00.0"}};
  for (const auto& row : lengths) EXPECT_EQ(qv::TakeLength(row.frames, row.rate), row.length) << row.frames;
  EXPECT_EQ(qv::InputEndedMessage("/home/u/take.wav", "USB Mic", 44100 * 75, 44100),
            "Recording stopped: the record device \"USB Mic\" or the sound server went away. What was recorded "
            "(1:15.0) is kept in \"/home/u/take.wav\".");
  // An empty device name stands for the default device, which is worded without quotes.
  EXPECT_EQ(qv::InputEndedMessage("/t.ogg", "", 0, 44100),
            "Recording stopped: the default record device or the sound server went away. What was recorded "
            "(0:00.0) is kept in \"/t.ogg\".");
}

// A take the server moved: which input it records now, and from which it came.
TEST(RecordRules, InputMovedMessageSaysWhatTheTakeRecordsNow) {
  EXPECT_EQ(qv::InputMovedMessage("/home/u/take.wav", "USB Mic", "Monitor of Built-in Audio"),
            "The recording \"take.wav\" now records \"Monitor of Built-in Audio\": the sound server moved it "
            "there from the record device \"USB Mic\".");
  EXPECT_EQ(qv::InputMovedMessage("/t.ogg", "", "Line In"),
            "The recording \"t.ogg\" now records \"Line In\": the sound server moved it there from the default "
            "record device.");
}

TEST(RecordRules, SettingsListsAndFormat) {
  // The first argument is a position in a list of settings, counted from 0; the second is the
  // current value, used when nothing is selected.
  EXPECT_EQ(qv::SampleRateOf(0, 1), 11025);
  EXPECT_EQ(qv::SampleRateOf(4, 1), 192000);
  EXPECT_EQ(qv::SampleRateOf(-1, 48000), 48000);  // no selection keeps the value
  EXPECT_EQ(qv::BitsOf(0, 16), 8);
  EXPECT_EQ(qv::BitsOf(4, 24), 24);
  EXPECT_EQ(qv::BufSizeOf(2, 0), 2048);
  // Only the exact extension .wav gets the chosen rate and bits; the other two rows get 44100 and
  // 16.
  EXPECT_EQ(qv::RecFormatFor(".wav", 96000, 24), (qv::TRecFormat{96000, 24}));
  EXPECT_EQ(qv::RecFormatFor(".ogg", 96000, 24), (qv::TRecFormat{44100, 16}));
  EXPECT_EQ(qv::RecFormatFor(".WAV", 96000, 24), (qv::TRecFormat{44100, 16}));  // the test is exact
}

TEST(RecordRules, LevelSliderValueAndHint) {
  struct Row {
    int position;
    double level;
    int hint;
  };
  // The slider runs backwards: the level is 1 - position / 10000, so 2050 gives 0.795. The hint is
  // the rounded percentage, 79.5 becoming 80, but position 9999, at 0.01 percent, still reads 1,
  // so that 0 is left for true silence at 10000.
  const Row rows[] = {{0, 1.0, 100}, {2000, 0.8, 80}, {2050, 0.795, 80}, {9999, 0.0001, 1}, {10000, 0.0, 0}};
  for (const Row& r : rows) {
    // The level is a floating-point result and is compared within a tiny tolerance; the hint is a
    // whole number and must match exactly.
    EXPECT_NEAR(qv::RecLevel(r.position), r.level, 1e-12) << r.position;
    EXPECT_EQ(qv::RecLevelHint(r.position), r.hint) << r.position;
  }
}

TEST(RecordRules, CaptureRateIsOneTheDeviceOffers) {
  const std::vector<unsigned> pulse{8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
  struct Row {
    unsigned wanted;
    std::vector<unsigned> offered;
    unsigned rate;
  };
  // A wanted rate that is offered is taken as it is. For 11025 the choice is 16000 although 8000
  // lies closer, because a lower capture rate would lose sound that the file could hold.
  const Row rows[] = {
      {48000, pulse, 48000},
      {11025, pulse, 16000},            // the nearest above: only downsampling follows
      {192000, {44100, 48000}, 48000},  // nothing above: the highest
      {44100, {}, 44100},               // nothing known: ask for the wanted one
  };
  for (const Row& r : rows) EXPECT_EQ(qv::CaptureRate(r.wanted, r.offered), r.rate) << r.wanted;
}

}  // namespace

namespace {

// The extension typed into the name chooses the format over the type box.
TEST(RecordRules, MonitorsOfOutputsAreToldFromMicrophones) {
  using V = std::vector<std::string>;
  // True when all names in the list are output monitors. One other input makes it false, and so
  // does an empty list.
  EXPECT_TRUE(qv::OnlyOutputMonitors(V{"Monitor of Built-in Audio", "Monitor of Null Output"}));
  EXPECT_FALSE(qv::OnlyOutputMonitors(V{"Monitor of Built-in Audio", "Built-in Audio Analog Stereo"}));
  EXPECT_FALSE(qv::OnlyOutputMonitors(V{}));
  // The second sentence of the message is added only when the chosen device is a monitor, since
  // such a take would hold no microphone sound.
  EXPECT_EQ(qv::ArmedMessage("/a/take.wav", "Mic"), "take.wav: press Play to start recording.");
  EXPECT_EQ(qv::ArmedMessage("/a/take.wav", "Monitor of Null Output"),
            "take.wav: press Play to start recording. It records the program's own sound (Monitor of Null "
            "Output), not a microphone.");
}

TEST(RecordRules, ATypedExtensionChoosesTheFormat) {
  // A typed .ogg or .wav wins over the type box, and .OGG counts as well. With no extension or an
  // unknown one the box decides, and a box value of 7, which is no format, falls back to 1.
  struct Case {
    const char* typed;
    int box, format;
  } cases[] = {{"take.ogg", 1, 2}, {"take.OGG", 1, 2}, {"take.wav", 2, 1}, {"take", 2, 2},
               {"take", 1, 1},     {"take.mp3", 2, 2}, {"take.mp3", 7, 1}};
  for (const Case& c : cases) EXPECT_EQ(qv::RecFilterFor(c.typed, c.box), c.format) << c.typed << " box " << c.box;
}

}  // namespace
