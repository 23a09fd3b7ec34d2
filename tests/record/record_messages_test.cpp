/*
 * Checks that each recording error or rescue result, given as a code with its data, turns into the
 * exact sentence for the user. Tables pair the input structures with full expected texts, so a
 * change of wording has to be made here too. An empty structure means no trouble and gives an
 * empty string. The last test builds the message for the end of a recording out of the two single
 * message functions.
 */
#include "record/record_messages.h"

#include <gtest/gtest.h>

namespace {

using qv::ERecordError;
using qv::ERescueMiss;
using qv::ETakePlace;

// Each code with its data gives its sentence, word for word.
TEST(RecordMessages, EachErrorGivesItsSentence) {
  // Fields a row leaves out take their defaults. The messages about a file not created or not
  // written give only its name, while the one for an ended input gives the full path, as it tells
  // where the take is kept. Its 441000 frames at 44100 are 10 seconds, read as 0:10.0, and its
  // empty device name becomes "the default record device".
  const struct Row {
    qv::TRecordError error;
    const char* message;
  } rows[] = {
      {{}, ""},
      {{ERecordError::CannotCreate, "/rec/take.wav", {}, "Permission denied"},
       "Cannot create recording file \"take.wav\"."},
      {{ERecordError::DeviceNotFound, {}, "USB Mic"}, "Audio record device could not be found: USB Mic"},
      {{ERecordError::ServerSilent}, "Audio record device could not be opened: the sound server does not answer"},
      {{ERecordError::StreamRefused}, "Audio record device could not be opened: the sound server refused the stream"},
      {{ERecordError::StartRefused}, "Audio record device could not be started: the sound server refused"},
      {{ERecordError::DeviceFailed, "Mic", {qv::EStreamError::DeviceUnavailable, false, "Mic"}},
       "Audio record device could not be opened: the device is not available"},
      {{ERecordError::Closing}, "the recording is being closed"},
      {{ERecordError::RateChanged}, "the record device now captures at another rate"},
      {{ERecordError::NotWritten, "/rec/take.ogg", {}, "No space left on device"},
       "Recording stopped: the file \"take.ogg\" could not be written (No space left on device). What was "
       "recorded before is kept."},
      {{ERecordError::InputEnded, "/rec/take.wav", "", {}, 441000, 44100},
       "Recording stopped: the default record device or the sound server went away. What was recorded "
       "(0:10.0) is kept in \"/rec/take.wav\"."},
  };
  for (const Row& r : rows)
    EXPECT_EQ(qv::RecordErrorMessage(r.error), r.message) << static_cast<int>(r.error.Code);
}

// A take no longer at its path: where it went and whether it was saved.
TEST(RecordMessages, EachTakeRescueGivesItsSentence) {
  // Every sentence but the empty one opens with this text. The rest says what happened to the
  // path, then gives either the new name or the reason the take could not be saved.
  // ERescueMiss::System passes on the system's own text, while the other two misses have fixed
  // words.
  const std::string head = "The recording could not be written: ";
  const struct Row {
    qv::TTakeRescue rescue;
    std::string message;
  } rows[] = {
      {{}, ""},
      {{ETakePlace::FolderGone, "/r/t.wav", "/home/t.wav"},
       head + "\"/r/t.wav\" no longer exists (its folder was removed while recording). What was recorded is "
              "saved as \"/home/t.wav\"."},
      {{ETakePlace::Gone, "/r/t.wav", "/r/t (2).wav"},
       head + "\"/r/t.wav\" no longer exists (it was deleted or moved while recording). What was recorded is "
              "saved as \"/r/t (2).wav\"."},
      {{ETakePlace::Replaced, "/r/t.wav", {}, ERescueMiss::System, "Read-only file system"},
       head + "another file took the place of \"/r/t.wav\" while recording, and is left as it is. What was "
              "recorded could not be saved (Read-only file system)."},
      {{ETakePlace::Gone, "/r/t.wav", {}, ERescueMiss::NoFreeName},
       head + "\"/r/t.wav\" no longer exists (it was deleted or moved while recording). What was recorded could "
              "not be saved (no free name beside it)."},
      {{ETakePlace::Gone, "/r/t.wav", {}, ERescueMiss::NotAtHand},
       head + "\"/r/t.wav\" no longer exists (it was deleted or moved while recording). What was recorded could "
              "not be saved (the recording's file is not at hand)."},
  };
  for (const Row& r : rows) EXPECT_EQ(qv::TakeRescueMessage(r.rescue), r.message) << r.message;
}

// A write error and a take moved away are told in one message, the error first.
TEST(RecordMessages, AnEndTellsTheErrorThenTheRescue) {
  // Goes from no trouble to a rescue alone and then to both. A part that is absent adds nothing,
  // not even the joining space.
  qv::TRecordEnd end;
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  end.Rescue = {ETakePlace::Gone, "/r/t.wav", "/r/t (2).wav"};
  const std::string rescue = qv::TakeRescueMessage(end.Rescue);
  EXPECT_EQ(qv::RecordEndMessage(end), rescue);
  end.Error = {ERecordError::NotWritten, "/r/t.wav", {}, "Input/output error"};
  // One space joins the sentences, and the error stands in front although the rescue was filled in
  // first.
  EXPECT_EQ(qv::RecordEndMessage(end), qv::RecordErrorMessage(end.Error) + " " + rescue);
}

}  // namespace
