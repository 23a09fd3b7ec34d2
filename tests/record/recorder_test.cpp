// The recorder from a scripted capture device to files read back with libsndfile.
#include "record/io/recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <thread>

#include "../audio/audio_fixtures.h"
#include "record/record_rules.h"
#include "fake_capture.h"
#include "take_file.h"
#include "missing_parts.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Polls on the calling thread and gives back false on a timeout instead of failing, so the callers
// wrap it in ASSERT_TRUE. The condition is tried again after each sleep before the clock is read,
// so one that comes true during the last sleep still counts.
template <class F>
bool WaitFor(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;  // generous: sanitizers, a busy machine
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// One sound file read whole. When the file could not be opened, samples stays empty.
struct Sound {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

Sound ReadBack(const std::filesystem::path& file) {
  Sound s;
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &s.info);
  if (!sf) return s;
  // Sized first for the frames the header claims, then cut to the frames that could be read. A
  // header that promises more than the file holds thus shows up as samples.size() smaller than
  // info.frames times the channels.
  s.samples.resize(static_cast<std::size_t>(s.info.frames) * s.info.channels);
  s.samples.resize(static_cast<std::size_t>(sf_readf_float(sf, s.samples.data(), s.info.frames)) *
                   s.info.channels);
  sf_close(sf);
  return s;
}

// Correlation of one channel with the script's sine at rate, over the middle of the sound.
double Correlation(const Sound& s, const qvtest::CaptureScript& script, int channel, unsigned rate) {
  // The sum of products is divided by both signals' energy, so the result is near 1 for the same
  // wave in the same phase, whatever its level. The level needs a check of its own, which Peak
  // gives.
  double xy = 0, xx = 0, yy = 0;
  const std::size_t frames = s.samples.size() / 2;
  // Leaves out a tenth at both ends, so edge effects do not count: of 22050 frames it compares
  // 2205 to 19844. The indexing takes the sound to be stereo.
  for (std::size_t i = frames / 10; i < frames * 9 / 10; ++i) {
    const double x = s.samples[i * 2 + channel];
    const double y = qvtest::SineAt(script, i, channel, rate);
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  // Silence or an empty sound gives 0 instead of a division by zero, and so fails the callers'
  // thresholds.
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// Steps by two through interleaved stereo, so channel has to be 0 or 1. An empty sound has a peak
// of 0.
double Peak(const Sound& s, int channel) {
  double p = 0;
  for (std::size_t i = channel; i < s.samples.size(); i += 2)
    p = std::max(p, std::fabs(double(s.samples[i])));
  return p;
}

using qvtest::DataChunk;

// RescueFolder is left as it is by default; the test that wants a rescue folder sets it on the
// result.
qv::TRecordSettings Settings(const std::filesystem::path& file, const std::string& ext, unsigned rate,
                             int bits) {
  qv::TRecordSettings s;
  s.File = file.string();
  s.Ext = ext;
  s.SampleRate = rate;
  s.Bits = bits;
  s.BufferFrames = 512;
  s.Device = "Test Input";
  return s;
}

TEST(Recorder, WavAt48kHz24BitFromA44kHzDevice) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->frames = 22050;
  // The device stops after half of its frames until release is set, which gives the test a still
  // moment to look at the file in mid-recording.
  script->holdAfter = 11025;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  recorder.SetLevel(1.0);
  const auto file = dir / "take.wav";
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, ".wav", 48000, 24))), "");
  EXPECT_TRUE(std::filesystem::exists(file));  // made when the recording starts
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");

  // Half-way, the header already tells the truth about the data that is there. (The device
  // opened on the recorder's own thread.)
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 11025 && recorder.FramesWritten() > 11025; }));
  // These two fields are filled in when the device opens on the other thread, so they are looked
  // at only after the wait above has seen frames arrive.
  EXPECT_EQ(script->wanted, 48000u);
  EXPECT_EQ(script->device, "Test Input");
  // The wait passes as soon as more than 11025 frames are written, but 11025 frames at 44.1 kHz
  // make up to 12000 at 48 kHz. The pause gives the rest time to land, because the file is read
  // twice below and both reads must find the same length.
  std::this_thread::sleep_for(20ms);
  const auto [half, halfBytes] = DataChunk(file);
  EXPECT_GT(half, 0u);
  EXPECT_EQ(half, halfBytes);
  // A stereo frame of 24-bit samples takes 2 x 3 = 6 bytes.
  EXPECT_EQ(ReadBack(file).info.frames * 6, static_cast<sf_count_t>(half));

  // The script stays held until this is set, so waiting for finished before it would run into the
  // timeout.
  script->release = true;
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_EQ(end.LostFrames, 0u);
  EXPECT_FALSE(recorder.FileOpen());

  const Sound s = ReadBack(file);
  EXPECT_EQ(s.info.samplerate, 48000);
  EXPECT_EQ(s.info.channels, 2);
  EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // Division rounded up, as a part of a frame at the end still needs a whole one. Here it comes
  // out even: 22050 x 48000 / 44100 = 24000. The product, 1,058,400,000, still fits a 32-bit int.
  EXPECT_EQ(s.info.frames, (22050 * 48000 + 44099) / 44100);
  EXPECT_GT(Correlation(s, *script, 0, 48000), 0.999);
  EXPECT_GT(Correlation(s, *script, 1, 48000), 0.999);
  // At level 1.0 the script's own peaks come through: 0.5 on the left and half of that on the
  // right.
  EXPECT_NEAR(Peak(s, 0), 0.5, 0.01);
  EXPECT_NEAR(Peak(s, 1), 0.25, 0.01);
  const auto [size, bytes] = DataChunk(file);
  EXPECT_EQ(size, bytes);
  EXPECT_EQ(size, s.info.frames * 6);
}

TEST(Recorder, EveryDepthOfTheBitsList) {
  struct Row {
    int bits;
    int format;
    double tolerance;  // of the peak: the quantisation step
  };
  // WAV keeps 8-bit samples unsigned, hence PCM_U8. One 8-bit step is 1/128, about 0.008, which
  // needs the wide tolerance; a 16-bit step is about 0.00003, so 0.001 is ample from there on.
  const Row rows[] = {{8, SF_FORMAT_PCM_U8, 0.01},
                      {16, SF_FORMAT_PCM_16, 0.001},
                      {24, SF_FORMAT_PCM_24, 0.001},
                      {32, SF_FORMAT_PCM_32, 0.001}};
  for (const Row& r : rows) {
    qvtest::TempDir dir;
    auto script = std::make_shared<qvtest::CaptureScript>();
    script->frames = 8820;
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    recorder.SetLevel(1.0);
    const auto file = dir / "take.wav";
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, ".wav", 44100, r.bits))), "");
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
    EXPECT_EQ(qv::RecordEndMessage(recorder.Finish()), "");
    const Sound s = ReadBack(file);
    EXPECT_EQ(s.info.format, SF_FORMAT_WAV | r.format) << r.bits;
    // The file has the device's rate here, so the frames come out one for one.
    EXPECT_EQ(s.info.frames, 8820) << r.bits;
    EXPECT_GT(Correlation(s, *script, 0, 44100), 0.999) << r.bits;
    EXPECT_NEAR(Peak(s, 0), 0.5, r.tolerance) << r.bits;
  }
}

TEST(Recorder, OggVorbisWithTheRecordLevelAndItsMeter) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->frames = 44100;
  // Held half-way so that the meter can be read while the recording is still running.
  script->holdAfter = 22050;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  recorder.SetLevel(0.5);
  const auto file = dir / "take.ogg";
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, ".ogg", 44100, 16))), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  // The meter reads the input after the level: 0.5 x 0.5 left, half that right.
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 22050 && recorder.FramesWritten() == 22050; }));
  EXPECT_NEAR(recorder.Meter(0), 0.25, 0.01);
  EXPECT_NEAR(recorder.Meter(1), 0.125, 0.01);
  script->release = true;
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  EXPECT_EQ(qv::RecordEndMessage(recorder.Finish()), "");

  const Sound s = ReadBack(file);
  EXPECT_EQ(s.info.samplerate, 44100);
  EXPECT_EQ(s.info.channels, 2);
  EXPECT_EQ(s.info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(s.info.frames, 44100);
  // Correlation divides the level out, so the amplitude here just keeps the reference in line with
  // the halved input. The level itself is proved by the peak below: 0.5 x 0.5 = 0.25.
  qvtest::CaptureScript leveled;
  leveled.amp = 0.25;
  // The threshold is looser than for WAV because Vorbis is lossy and does not give the samples
  // back exactly.
  EXPECT_GT(Correlation(s, leveled, 0, 44100), 0.99);
  EXPECT_GT(Correlation(s, leveled, 1, 44100), 0.99);
  EXPECT_NEAR(Peak(s, 0), 0.25, 0.02);
}

TEST(Recorder, AnOverflowingRingLosesCountedFramesAndRecordsOn) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->frames = 400000;
  script->paced = false;
  // The last argument makes the ring small, and the unpaced device pushes 400000 frames at it
  // without waiting, so the writer falls behind and the ring overflows.
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile, 2048);
  const auto file = dir / "take.wav";
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, ".wav", 44100, 16))), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_GT(end.LostFrames, 0u);
  EXPECT_EQ(end.Rate, 44100u);
  // Lost frames are reported as a count and not as an error, so the end message stays empty.
  EXPECT_EQ(qv::RecordEndMessage(end), "");
  EXPECT_GT(ReadBack(file).info.frames, 0);
  // Each frame pushed is either in the file or counted as lost: the two add up to what the device
  // delivered, so nothing disappears unnoticed.
  EXPECT_EQ(static_cast<std::uint64_t>(ReadBack(file).info.frames) + end.LostFrames, 400000u);
}

TEST(Recorder, AWriteErrorStopsTheFileAndSaysWhy) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  // Shared, because the recorder owns the file object made by the factory while the test still
  // needs its count after the recording has ended.
  auto taken = std::make_shared<std::atomic<std::size_t>>(0);
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script),
                         [taken] { return std::make_unique<qvtest::FailingFile>(10000, taken); });
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(dir / "take.wav", ".wav", 44100, 16))), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  // This take ends on the failed write, not on the end of the script, so the test waits for that
  // flag instead of finished.
  ASSERT_TRUE(WaitFor([&] { return recorder.WriteFailed(); }));
  const qv::TRecordEnd end = recorder.Finish();
  // The message quotes the bare file name, while the error compared below carries the whole path.
  EXPECT_NE(qv::RecordEndMessage(end).find("\"take.wav\""), std::string::npos) << qv::RecordEndMessage(end);
  EXPECT_NE(qv::RecordEndMessage(end).find("No space left on device"), std::string::npos)
      << qv::RecordEndMessage(end);
  EXPECT_EQ(end.Error,
            (qv::TRecordError{
                qv::ERecordError::NotWritten, (dir / "take.wav").string(), {}, "No space left on device"}));
  EXPECT_LE(taken->load(), 10000u);
  // FramesWritten counts what the file accepted; frames of the refused write must not be added to
  // it.
  EXPECT_EQ(recorder.FramesWritten(), taken->load());
}

// The folder of the take removed while it records: the writes go on into the unlinked file, and
// the end saves what was recorded from the still open file where the message says, whole.
TEST(Recorder, ATakeWhoseFolderWasRemovedIsSavedWhereTheMessageSays) {
  struct Row {
    const char* name;
    const char* ext;
    bool rescueFolder;  // else the take's own folder is made again
    bool takenName;     // a file of the take's name stands in the rescue folder already
  } rows[] = {
      {"wav to the default folder", ".wav", true, false},
      {"ogg to the default folder", ".ogg", true, false},
      {"wav into its folder made again", ".wav", false, false},
      {"wav beside a file of its name", ".wav", true, true},
  };
  for (const Row& row : rows) {
    qvtest::TempDir dir;
    // The rescue folder exists in all the rows, also where the settings do not name it. The row
    // without it therefore shows that the take goes back to its own folder although another one is
    // there.
    const auto folder = dir / "takes", rescue = dir / "Music";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(rescue);
    const std::string name = std::string("take") + row.ext;
    if (row.takenName) qvtest::WriteFile(rescue / name, "someone else's");
    auto script = std::make_shared<qvtest::CaptureScript>();
    script->frames = 22050;
    script->holdAfter = 4410;
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    const auto file = folder / name;
    qv::TRecordSettings settings = Settings(file, row.ext, 44100, 16);
    if (row.rescueFolder) settings.RescueFolder = rescue.string();
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(settings)), "") << row.name;
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "") << row.name;
    ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; })) << row.name;
    // At this point 4410 frames have been pushed and 17640 are still to come, so most of the take
    // is written after its path has gone.
    std::filesystem::remove_all(folder);
    script->release = true;
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); })) << row.name;
    const qv::TRecordEnd end = recorder.Finish();
    EXPECT_EQ(qv::RecordEndMessage(end).rfind("The recording could not be written", 0), 0u)
        << row.name << ": " << qv::RecordEndMessage(end);
    EXPECT_NE(qv::RecordEndMessage(end).find(file.string()), std::string::npos)
        << row.name << ": " << qv::RecordEndMessage(end);
    // For example, take.ogg goes to Music/take.ogg, or to takes/take.wav when no rescue folder is
    // set. Where Music/take.wav is already there, the name gets a number: Music/take (2).wav.
    const auto saved = row.takenName ? rescue / "take (2).wav" : (row.rescueFolder ? rescue : folder) / name;
    EXPECT_EQ(end.Rescue, (qv::TTakeRescue{qv::ETakePlace::FolderGone, file.string(), saved.string()}))
        << row.name;
    // A rescued take is not an error: Rescue is filled in and Error stays empty, even though the
    // message opens by saying that the file could not be written.
    EXPECT_FALSE(end.Error) << row.name;
    EXPECT_NE(qv::RecordEndMessage(end).find("saved as \"" + saved.string() + "\""), std::string::npos)
        << row.name << ": " << qv::RecordEndMessage(end);
    const Sound sound = ReadBack(saved);
    EXPECT_EQ(sound.info.frames, 22050) << row.name;
    // The header's count alone could be right over missing data, so the samples that could be read
    // are counted as well.
    EXPECT_EQ(sound.samples.size(), 22050u * 2) << row.name;
    if (row.takenName) {
      EXPECT_EQ(qvtest::ReadFile(rescue / name), "someone else's") << row.name;
    }
  }
}

// The take's path taken over while it records: the end saves the take from the held descriptor
// beside it, never over a file, and the file that took its place is left as it is.
TEST(Recorder, ATakeWhosePathWasTakenOverIsSavedBesideItWhole) {
  // What matters to the result is whether the path is free at the end: after Deleted the take gets
  // its own name back, while in the other two cases a file stands there and the take is saved as
  // "take (2)".
  enum class EWhat { RenamedOver, DeletedForAnEmptyFile, Deleted };
  struct Row {
    const char* name;
    const char* ext;
    EWhat what;
  } rows[] = {
      {"wav with another wav renamed over it", ".wav", EWhat::RenamedOver},
      {"ogg with another file renamed over it", ".ogg", EWhat::RenamedOver},
      {"wav deleted, an empty file made in its place", ".wav", EWhat::DeletedForAnEmptyFile},
      {"wav deleted", ".wav", EWhat::Deleted},
  };
  for (const Row& row : rows) {
    qvtest::TempDir dir;
    const std::string name = std::string("take") + row.ext;
    const auto file = dir / name;
    auto script = std::make_shared<qvtest::CaptureScript>();
    script->frames = 22050;
    script->holdAfter = 4410;
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, row.ext, 44100, 16))), "") << row.name;
    ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "") << row.name;
    ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; })) << row.name;
    // Stays empty for the row with an empty file, which is then just what the file in the take's
    // place must still contain.
    std::string other;
    if (row.what == EWhat::RenamedOver) {
      // Another take, written whole beside it and then renamed onto its path.
      ASSERT_TRUE(qvtest::WriteSound(dir / "other.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                     std::vector<float>(1000, 0.25f)));
      other = qvtest::ReadFile(dir / "other.wav");
      // The rename swaps the directory entry only. The recorder's open descriptor still refers to
      // the old file, which lives on without a name until it is closed.
      std::filesystem::rename(dir / "other.wav", file);
    } else {
      std::filesystem::remove(file);
      if (row.what == EWhat::DeletedForAnEmptyFile) qvtest::WriteFile(file, "");
    }
    script->release = true;
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); })) << row.name;
    const qv::TRecordEnd end = recorder.Finish();
    EXPECT_NE(qv::RecordEndMessage(end).find(file.string()), std::string::npos)
        << row.name << ": " << qv::RecordEndMessage(end);
    const auto saved = row.what == EWhat::Deleted ? file : dir / (std::string("take (2)") + row.ext);
    const auto place = row.what == EWhat::Deleted ? qv::ETakePlace::Gone : qv::ETakePlace::Replaced;
    EXPECT_EQ(end.Rescue, (qv::TTakeRescue{place, file.string(), saved.string()})) << row.name;
    EXPECT_NE(qv::RecordEndMessage(end).find("saved as \"" + saved.string() + "\""), std::string::npos)
        << row.name << ": " << qv::RecordEndMessage(end);
    const Sound sound = ReadBack(saved);
    EXPECT_EQ(sound.info.frames, 22050) << row.name;
    EXPECT_EQ(sound.samples.size(), 22050u * 2) << row.name;
    EXPECT_GT(Correlation(sound, *script, 0, 44100), 0.99) << row.name;
    if (row.what != EWhat::Deleted) {
      EXPECT_EQ(qvtest::ReadFile(file), other) << row.name << ": the file in its place is untouched";
    }
    // Counting the entries shows that the rescue leaves no stray files behind: the take alone when
    // the path was free, otherwise the take and the file that took its place.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, row.what == EWhat::Deleted ? 1u : 2u) << row.name;
  }
}

// New settings while recording throw the partial take away; a file that took its path meanwhile
// is someone else's and stays.
TEST(Recorder, ADiscardedTakeLeavesTheFileThatTookItsPlace) {
  qvtest::TempDir dir;
  const auto file = dir / "take.wav";
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->holdAfter = 4410;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(file, ".wav", 44100, 16))), "");
  ASSERT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; }));
  qvtest::WriteFile(dir / "other.wav", "someone else's");
  std::filesystem::rename(dir / "other.wav", file);
  // Called with release still unset, so discarding has to work while the device is held in
  // mid-script.
  recorder.Discard();
  EXPECT_EQ(qvtest::ReadFile(file), "someone else's");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "nothing saved beside it";
}

TEST(Recorder, AFileThatCannotBeMadeIsRefusedBeforeTheDeviceOpens) {
  qvtest::TempDir dir;
  std::filesystem::create_directory(dir / "folder.wav");
  // Opening a pipe for plain writing blocks until a reader comes, and none does here, so Prepare
  // has to refuse it without waiting.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  struct Row {
    std::filesystem::path file;
  };
  const Row rows[] = {{dir / "missing" / "take.wav"}, {dir / "folder.wav"}, {dir / "pipe.wav"}};
  for (const Row& r : rows) {
    auto script = std::make_shared<qvtest::CaptureScript>();
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    const qv::TRecordError error = recorder.Prepare(Settings(r.file, ".wav", 44100, 16));
    EXPECT_EQ(qv::RecordErrorMessage(error), qv::CannotCreateMessage(r.file.string())) << r.file;
    EXPECT_EQ(error.Code, qv::ERecordError::CannotCreate) << r.file;
    EXPECT_EQ(error.File, r.file.string());
    EXPECT_FALSE(error.Reason.empty()) << r.file << ": the system's reason goes with it";
    EXPECT_FALSE(recorder.FileOpen());
    // The first test sees the requested rate here once the device has opened; zero means that the
    // open was not reached.
    EXPECT_EQ(script->wanted, 0u) << "the device stays closed";
  }
  // A refused Prepare leaves the disk as it was: it makes no parent folder and does not replace
  // the directory that has the file's name.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.wav"));
}

// The device opens on the recorder's own thread (the sound server may not answer): its failure
// is told once, after the start, and the take it leaves is gone, whether discarded or finished.
TEST(Recorder, ADeviceThatCannotOpenLeavesNoFile) {
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finished" : "discarded");
    qvtest::TempDir dir;
    auto script = std::make_shared<qvtest::CaptureScript>();
    script->openError = {qv::ERecordError::DeviceNotFound, {}, "Gone"};
    const std::string gone = "Audio record device could not be found: Gone";
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    // Both calls succeed although the device is going to fail, because the failure comes later, on
    // the other thread.
    EXPECT_EQ(qv::RecordErrorMessage(recorder.Prepare(Settings(dir / "take.wav", ".wav", 44100, 16))), "");
    EXPECT_EQ(qv::RecordErrorMessage(recorder.Start()), "");
    if (finish) {
      // No wait and no StartError call comes before this, so Finish itself has to see the opening
      // through and carry its error in the end record.
      EXPECT_EQ(qv::RecordEndMessage(recorder.Finish()), gone);
    } else {
      qv::TRecordError told;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!told && std::chrono::steady_clock::now() < until) {
        // Empty until the device's thread has failed, hence the polling. Reading the error also
        // clears it, so the value has to be kept in told.
        told = recorder.StartError();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(told, script->openError);
      EXPECT_EQ(qv::RecordErrorMessage(told), gone);
      EXPECT_EQ(qv::RecordErrorMessage(recorder.StartError()), "") << "told once";
      recorder.Discard();
    }
    EXPECT_FALSE(recorder.FileOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "take.wav"));
  }
}

// A small file system over folder, private to this process: mounted in a mount namespace of its
// own, as root, or else in a user namespace of its own, where a plain user may mount one.
bool MountSmallDisk(const std::filesystem::path& folder) {
  // Changes the calling process for the rest of its life, so it belongs in a forked child. Without
  // the privilege for a mount namespace the call fails and the user namespace is tried.
  if (::unshare(CLONE_NEWNS) != 0) {
    // Read before the unshare: inside a new user namespace without a mapping, these calls would
    // return the overflow ids instead of the real ones.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The order is the kernel's rule: an unprivileged process may write gid_map only after
    // setgroups has been denied.
    std::ofstream("/proc/self/setgroups") << "deny";
    // Maps one id, the user's own, to 0 inside the namespace, which makes the process root there.
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Mounts are made private first, all the way down from the root, so that the new one does not
  // spread to the rest of the system. If that fails, nothing is mounted.
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("qvdisk", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
}

// A disk that fills under the take, or a file size limit (which any machine allows): the file
// keeps what fitted, and the reason is the system's, for WAV and Ogg Vorbis alike. The disk is a
// small file system of the child's own.
TEST(Recorder, AFullDiskKeepsAValidFileOfWhatFittedAndSaysWhy) {
  const struct Row {
    const char* ext;
    bool smallDisk;
    const char* reason;
  } rows[] = {
      {".wav", false, "File too large"},
      {".ogg", false, "File too large"},
      {".wav", true, "No space left on device"},
      {".ogg", true, "No space left on device"},
  };
  // Gathers the rows this machine cannot run and skips at the end, so that the size limit rows are
  // still tested where mounting is not allowed.
  qvtest::TMissingParts missing;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.ext) + (row.smallDisk ? " on a full disk" : " at a size limit"));
    qvtest::TempDir dir;
    const auto disk = dir / "disk";
    std::filesystem::create_directory(disk);
    const auto file = disk / (std::string("take") + row.ext);
    // Kept outside the disk folder: there is still room for it when the disk is full, and the
    // parent can read it, whereas the child's mount is invisible to the parent.
    const auto result = dir / "result.txt";
    // The limit and the mount must not touch the other tests, so a child takes them on. It answers
    // by exit code, as its failed expectations would not reach the parent: 77 for no mount, 2 for
    // no file, 3 for no error, 0 for a result to read.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (row.smallDisk) {
        if (!MountSmallDisk(disk)) _exit(77);  // the mount goes with the child
      } else {
        // The signal's default action would kill the child at the limit. Ignored, it lets the
        // write fail with the "File too large" error that the row expects.
        std::signal(SIGXFSZ, SIG_IGN);
        // In bytes for any one file. At 4 bytes a frame a WAV gets just under 25000 frames in, so
        // it fails at about the 25th block.
        rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      auto sound = qv::MakeSndRecordFile();
      if (!sound->Create(file.string(), row.ext, 44100, 16).empty()) _exit(2);
      // Noise: Vorbis makes a tone or silence too small to fill a disk soon.
      std::mt19937 noise(7);
      std::vector<float> block(2 * 1000);
      std::string reason;
      for (int i = 0; i < 2000 && reason.empty(); ++i) {
        // The remainder runs from 0 to 20000, so the samples run from -0.25 to 0.25. The fixed
        // seed makes each run write the same noise.
        for (float& v : block) v = static_cast<float>(noise() % 20001) / 40000.0f - 0.25f;
        reason = sound->Write(block.data(), 1000);
      }
      // Closed before it is read back, so that the check sees the file as the recorder leaves it.
      sound->Close();
      // Read to its end: a Vorbis stream cut off by the full disk has no length of its own.
      long long frames = 0;
      SF_INFO info{};
      if (SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info)) {
        for (sf_count_t got; (got = sf_readf_float(sf, block.data(), 1000)) > 0;) frames += got;
        // A WAV whose header disagrees with what can be read is turned into -1, which fails the
        // parent's check for more than 0 frames.
        if (std::string(row.ext) == ".wav" && info.frames != frames) frames = -1;
        sf_close(sf);
      }
      const auto [size, bytes] = DataChunk(file);
      // The reason contains spaces, so it gets a line of its own after the numbers. The stream is
      // a temporary that is closed at the end of this statement; that matters, because _exit would
      // not flush it.
      std::ofstream(result) << frames << " " << size << " " << bytes << "\n" << reason;
      _exit(reason.empty() ? 3 : 0);  // 3: the disk never filled
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Catches a child killed by a signal, for which the exit code would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
      missing.Add(std::string(row.ext) + ": this machine lets no test mount a file system, not even in a user namespace");
      continue;
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(result);
    long long frames = 0;
    std::uint64_t size = 0, bytes = 0;
    std::string reason;
    in >> frames >> size >> bytes;
    // Skips the line break that the last number leaves behind; without this getline would return
    // an empty reason.
    in.ignore();
    std::getline(in, reason);
    EXPECT_EQ(reason, row.reason);
    EXPECT_GT(frames, 0) << "what fitted was not kept";
    if (std::string(row.ext) == ".wav") {
      EXPECT_GT(size, 0u);
      EXPECT_EQ(size, bytes);
      // Stereo at 16 bits takes 4 bytes a frame, so the frames read back must account for the
      // whole data chunk.
      EXPECT_EQ(frames * 4, static_cast<long long>(size));
    }
  }
  // Comes after the loop, so the rows that can run have been checked before the test is marked as
  // skipped.
  missing.SkipIfAny();
}

}  // namespace
