// An export's fault is a code with its data: each road gives its code, and the words are made
// from the code in one place.
#include "export/export_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "../audio/audio_fixtures.h"
#include "export/io/audio_export.h"
#include "export/io/midi_export.h"
#include "export/io/sound_writer.h"
#include "lyrics/lyrics_file.h"
#include "temp_dir.h"

namespace {

using namespace qv;
using E = EExportError;

// Takes the error by value and hands it back changed, so that a table row can set a member the
// braces {code, file, reason} do not reach, such as Rate, Synth or Timing, within one expression.
TExportError With(TExportError e, const std::function<void(TExportError&)>& set) {
  set(e);
  return e;
}

// A default error stands for no error and gives the empty text. Rows that share a code but not the
// data show what the data decides: EffectNotLoaded ends after "for the export" without a reason,
// and goes on with a colon and the reason when it has one.
TEST(ExportMessages, EachCodeWithItsDataGivesItsSentence) {
  const struct {
    // The length of the TooLong row starts from std::int64_t{5} because five hours are
    // 18,000,000,000 microseconds, more than 32 bits hold.
    TExportError error;
    const char* message;
  } cases[] = {
      {{}, ""},
      {With({E::RateNotOffered}, [](auto& e) { e.Rate = 22050; }),
       "The sample rate 22050 Hz cannot be exported: choose 44100 or 48000 Hz."},
      {With({E::TooLong}, [](auto& e) { e.LengthUs = std::int64_t{5} * 3600 * 1'000'000; }),
       "The song plays for 5:00:00, longer than the 4:00:00 an export may be: lower its repeat count. "
       "Nothing was "
       "written."},
      {With({E::SynthNotStarted, "/f/gm.sf2"},
            [](auto& e) {
              e.Synth = {ESynthError::SoundFontMissing, "/f/gm.sf2"};
            }),
       "The SoundFont \"/f/gm.sf2\" could not be loaded (the file does not exist): MIDI output device 0 "
       "stays silent. "
       "Name another SoundFont in the environment variable QUINTAVEL_SOUNDFONT."},
      {With({E::AudioUnreadable, "/m/song.wav"},
            [](auto& e) { e.Audio = TAudioFileError(EAudioFileError::NoSound).In("/m/song.wav"); }),
       "The audio file \"song.wav\" could not be read (no sound in the file)."},
      {{E::EffectNotLoaded, "/fx/echo.so"},
       "The effect plug-in \"/fx/echo.so\" could not be loaded for the export."},
      {{E::EffectNotLoaded, "/fx/echo.so", "the helper ended"},
       "The effect plug-in \"/fx/echo.so\" could not be loaded for the export: the helper ended."},
      {{E::EffectStateRefused, "/fx/echo.so"},
       "The effect plug-in \"/fx/echo.so\" could not be loaded for the export: its settings could not be "
       "given to it."},
      {{E::EffectParamUnknown, "urn:fx:echo", "feedback"},
       "The effect plug-in \"urn:fx:echo\" has no parameter \"feedback\"."},
      {{E::EffectStopped},
       "The effect plug-in stopped working in the export. The export was stopped; no file was written. The "
       "effect "
       "on track 0 stays as it is."},
      {{E::WriteNameInvalid, "a\nb.wav"}, "Cannot write \"a\nb.wav\": not a valid file name."},
      {{E::WriteNotRegular, "/o/dir"}, "Cannot write \"/o/dir\": not a regular file."},
      {{E::WriteFailed, "/o/song.wav", "No space left on device"},
       "Cannot write \"/o/song.wav\": No space left on device."},
      {{E::WriteUntold, "/o/song.wav"}, "Cannot write \"/o/song.wav\": write error."},
      {{E::WriteClosed, "/o/song.wav"}, "Cannot write \"/o/song.wav\": the file is closed."},
      {With({E::AudioNotOpened, "/m/song.mp3"},
            [](auto& e) {
              // The end of the sentence comes from this nested error's reason; the export error's
              // own Reason stays empty.
              e.Audio = {EAudioFileError::System, "Not a regular file"};
            }),
       "Cannot open the audio file \"/m/song.mp3\": Not a regular file."},
      {With({E::NoTimingFile, "/m/song.mp3"}, [](auto& e) { e.Timing = "/m/song_mp3.skar"; }),
       "No timed lyrics for the audio file \"/m/song.mp3\" (no \"/m/song_mp3.skar\")."},
      {With({E::TimingDoesNotFit, "/m/song.mp3"}, [](auto& e) { e.Timing = "/m/song_mp3.skar"; }),
       "The timed lyrics \"/m/song_mp3.skar\" do not fit the audio file \"/m/song.mp3\"."},
  };
  // The code's number helps to find the failing row, and EXPECT lets the rows after it run.
  for (const auto& c : cases) EXPECT_EQ(ExportMessage(c.error), c.message) << static_cast<int>(c.error.Code);
}

// Compares the three members that these errors have in common. Audio, Timing and Rate are not
// looked at, so a test whose error carries one of them has to check it itself.
void ExpectError(const TExportError& got, E code, const std::string& file, const std::string& reason,
                 const std::string& what) {
  EXPECT_EQ(got.Code, code) << what << ": " << ExportMessage(got);
  EXPECT_EQ(got.File, file) << what;
  EXPECT_EQ(got.Reason, reason) << what;
}

TEST(ExportMessages, EachRoadOfTheWritersGivesItsCode) {
  qvtest::TempDir dir;
  // A folder under the file's name: the path exists, but it is not a regular file.
  std::filesystem::create_directory(dir / "taken.wav");
  const std::string badName = (dir / "a\nb.wav").string(), taken = (dir / "taken.wav").string(),
                    inNone = (dir / "none" / "song.wav").string();
  {
    // One writer goes through three failed opens and then a good one, so a failed Open must leave
    // it fit for the next.
    TSoundFileWriter writer;
    ExpectError(writer.Open(badName, EExportFormat::Wav16, 44100), E::WriteNameInvalid, badName, "", "a line break");
    ExpectError(writer.Open(taken, EExportFormat::Wav16, 44100), E::WriteNotRegular, taken, "", "a folder");
    ExpectError(writer.Open(inNone, EExportFormat::Wav16, 44100), E::WriteFailed, inNone, std::strerror(ENOENT),
                "no folder");
    const std::string song = (dir / "song.wav").string();
    // An error converts to true, so ASSERT_FALSE here means that the call succeeded.
    ASSERT_FALSE(writer.Open(song, EExportFormat::Wav16, 44100));
    ASSERT_FALSE(writer.Commit());
    // The first Commit closed the file, yet the error still has to name it, so the writer keeps
    // the path after closing.
    ExpectError(writer.Commit(), E::WriteClosed, song, "", "committed twice");
  }
  const std::string mid = (dir / "none" / "song.mid").string();
  ExpectError(ExportMidiFile(TProject(), "Song", mid), E::WriteFailed, mid, std::strerror(ENOENT), "a MIDI file");
}

TEST(ExportMessages, EachRoadOfTheExportsReadersGivesItsCode) {
  qvtest::TempDir dir;
  TAudioExportSettings settings;
  settings.OutPath = (dir / "out.wav").string();
  // A rate the export does not offer. It must come back in the error, since the sentence quotes
  // it.
  settings.Rate = 22050;
  TAudioExportProgress progress;
  TAudioExportResult r = ExportSongAudio(TProject(), settings, progress);
  EXPECT_EQ(r.Error.Code, E::RateNotOffered);
  EXPECT_EQ(r.Error.Rate, 22050);

  const std::string missing = (dir / "missing.wav").string();
  TTimedLyrics lyrics;
  TExportError got = LoadTimedLyrics(missing, lyrics);
  // Reason is empty because the system's reason sits in the nested Audio error, which is checked
  // next.
  ExpectError(got, E::AudioNotOpened, missing, "", "a missing audio file");
  EXPECT_EQ(got.Audio.Code, EAudioFileError::System);
  EXPECT_EQ(got.Audio.Reason, std::strerror(ENOENT));

  const auto song = dir / "song.wav";
  // One second of mono sound, 8000 frames at 8000 Hz. It can be opened, so the missing timing file
  // is what fails.
  ASSERT_TRUE(qvtest::WriteSound(song, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, qvtest::Sine(440, 8000, 8000, 1)));
  got = LoadTimedLyrics(song, lyrics);
  ExpectError(got, E::NoTimingFile, song.string(), "", "no timing file");
  EXPECT_EQ(got.Timing, AKarFile(song).string());
}

}  // namespace
