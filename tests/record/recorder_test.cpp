// The recorder from a scripted capture device to files read back with libsndfile.
#include "record/io/recorder.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../audio/audio_fixtures.h"
#include "record/record_rules.h"
#include "fake_capture.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;

template <class F>
bool WaitFor(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;  // generous: sanitizers, a busy machine
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Sound {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

Sound ReadBack(const std::filesystem::path& file) {
  Sound s;
  SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &s.info);
  if (!sf) return s;
  s.samples.resize(static_cast<std::size_t>(s.info.frames) * s.info.channels);
  s.samples.resize(static_cast<std::size_t>(sf_readf_float(sf, s.samples.data(), s.info.frames)) *
                   s.info.channels);
  sf_close(sf);
  return s;
}

// Correlation of one channel with the script's sine at rate, over the middle of the sound.
double Correlation(const Sound& s, const qvtest::CaptureScript& script, int channel, unsigned rate) {
  double xy = 0, xx = 0, yy = 0;
  const std::size_t frames = s.samples.size() / 2;
  for (std::size_t i = frames / 10; i < frames * 9 / 10; ++i) {
    const double x = s.samples[i * 2 + channel];
    const double y = qvtest::SineAt(script, i, channel, rate);
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

double Peak(const Sound& s, int channel) {
  double p = 0;
  for (std::size_t i = channel; i < s.samples.size(); i += 2)
    p = std::max(p, std::fabs(double(s.samples[i])));
  return p;
}

// The size the WAV header gives its data, and the bytes the file really holds after it.
std::pair<std::uint32_t, std::uint64_t> DataChunk(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (bytes.compare(at, 4, "data") == 0) return {size, bytes.size() - at - 8};
    at += 8 + size + (size & 1);
  }
  return {0, 0};
}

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
  script->holdAfter = 11025;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  recorder.SetLevel(1.0);
  const auto file = dir / "take.wav";
  ASSERT_EQ(recorder.Prepare(Settings(file, ".wav", 48000, 24)), "");
  EXPECT_TRUE(std::filesystem::exists(file));  // made when the recording starts
  EXPECT_EQ(script->wanted, 48000u);
  EXPECT_EQ(script->device, "Test Input");
  ASSERT_EQ(recorder.Start(), "");

  // Half-way, the header already tells the truth about the data that is there.
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 11025 && recorder.FramesWritten() > 11025; }));
  std::this_thread::sleep_for(20ms);
  const auto [half, halfBytes] = DataChunk(file);
  EXPECT_GT(half, 0u);
  EXPECT_EQ(half, halfBytes);
  EXPECT_EQ(ReadBack(file).info.frames * 6, static_cast<sf_count_t>(half));

  script->release = true;
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_EQ(end.Error, "");
  EXPECT_EQ(end.LostFrames, 0u);
  EXPECT_FALSE(recorder.FileOpen());

  const Sound s = ReadBack(file);
  EXPECT_EQ(s.info.samplerate, 48000);
  EXPECT_EQ(s.info.channels, 2);
  EXPECT_EQ(s.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(s.info.frames, (22050 * 48000 + 44099) / 44100);
  EXPECT_GT(Correlation(s, *script, 0, 48000), 0.999);
  EXPECT_GT(Correlation(s, *script, 1, 48000), 0.999);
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
    ASSERT_EQ(recorder.Prepare(Settings(file, ".wav", 44100, r.bits)), "");
    ASSERT_EQ(recorder.Start(), "");
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
    EXPECT_EQ(recorder.Finish().Error, "");
    const Sound s = ReadBack(file);
    EXPECT_EQ(s.info.format, SF_FORMAT_WAV | r.format) << r.bits;
    EXPECT_EQ(s.info.frames, 8820) << r.bits;
    EXPECT_GT(Correlation(s, *script, 0, 44100), 0.999) << r.bits;
    EXPECT_NEAR(Peak(s, 0), 0.5, r.tolerance) << r.bits;
  }
}

TEST(Recorder, OggVorbisWithTheRecordLevelAndItsMeter) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->frames = 44100;
  script->holdAfter = 22050;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  recorder.SetLevel(0.5);
  const auto file = dir / "take.ogg";
  ASSERT_EQ(recorder.Prepare(Settings(file, ".ogg", 44100, 16)), "");
  ASSERT_EQ(recorder.Start(), "");
  // The meter reads the input after the level: 0.5 x 0.5 left, half that right.
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 22050 && recorder.FramesWritten() == 22050; }));
  EXPECT_NEAR(recorder.Meter(0), 0.25, 0.01);
  EXPECT_NEAR(recorder.Meter(1), 0.125, 0.01);
  script->release = true;
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  EXPECT_EQ(recorder.Finish().Error, "");

  const Sound s = ReadBack(file);
  EXPECT_EQ(s.info.samplerate, 44100);
  EXPECT_EQ(s.info.channels, 2);
  EXPECT_EQ(s.info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  EXPECT_EQ(s.info.frames, 44100);
  qvtest::CaptureScript leveled;
  leveled.amp = 0.25;
  EXPECT_GT(Correlation(s, leveled, 0, 44100), 0.99);
  EXPECT_GT(Correlation(s, leveled, 1, 44100), 0.99);
  EXPECT_NEAR(Peak(s, 0), 0.25, 0.02);
}

TEST(Recorder, AnOverflowingRingLosesCountedFramesAndRecordsOn) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->frames = 400000;
  script->paced = false;
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile, 2048);
  const auto file = dir / "take.wav";
  ASSERT_EQ(recorder.Prepare(Settings(file, ".wav", 44100, 16)), "");
  ASSERT_EQ(recorder.Start(), "");
  ASSERT_TRUE(WaitFor([&] { return script->finished.load(); }));
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_GT(end.LostFrames, 0u);
  EXPECT_EQ(end.Rate, 44100u);
  EXPECT_EQ(end.Error, "");
  EXPECT_GT(ReadBack(file).info.frames, 0);
  EXPECT_EQ(static_cast<std::uint64_t>(ReadBack(file).info.frames) + end.LostFrames, 400000u);
}

TEST(Recorder, AWriteErrorStopsTheFileAndSaysWhy) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  auto taken = std::make_shared<std::atomic<std::size_t>>(0);
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script),
                         [taken] { return std::make_unique<qvtest::FailingFile>(10000, taken); });
  ASSERT_EQ(recorder.Prepare(Settings(dir / "take.wav", ".wav", 44100, 16)), "");
  ASSERT_EQ(recorder.Start(), "");
  ASSERT_TRUE(WaitFor([&] { return recorder.WriteFailed(); }));
  const qv::TRecordEnd end = recorder.Finish();
  EXPECT_NE(end.Error.find("\"take.wav\""), std::string::npos) << end.Error;
  EXPECT_NE(end.Error.find("No space left on device"), std::string::npos) << end.Error;
  EXPECT_LE(taken->load(), 10000u);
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
    ASSERT_EQ(recorder.Prepare(settings), "") << row.name;
    ASSERT_EQ(recorder.Start(), "") << row.name;
    ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; })) << row.name;
    std::filesystem::remove_all(folder);
    script->release = true;
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); })) << row.name;
    const qv::TRecordEnd end = recorder.Finish();
    EXPECT_EQ(end.Error.rfind("The recording could not be written", 0), 0u) << row.name << ": " << end.Error;
    EXPECT_NE(end.Error.find(file.string()), std::string::npos) << row.name << ": " << end.Error;
    const auto saved = row.takenName ? rescue / "take (2).wav" : (row.rescueFolder ? rescue : folder) / name;
    EXPECT_NE(end.Error.find("saved as \"" + saved.string() + "\""), std::string::npos)
        << row.name << ": " << end.Error;
    const Sound sound = ReadBack(saved);
    EXPECT_EQ(sound.info.frames, 22050) << row.name;
    EXPECT_EQ(sound.samples.size(), 22050u * 2) << row.name;
    if (row.takenName) {
      EXPECT_EQ(qvtest::ReadFile(rescue / name), "someone else's") << row.name;
    }
  }
}

// The take's path taken over while it records: the end saves the take from the held descriptor
// beside it, never over a file, and the file that took its place is left as it is.
TEST(Recorder, ATakeWhosePathWasTakenOverIsSavedBesideItWhole) {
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
    ASSERT_EQ(recorder.Prepare(Settings(file, row.ext, 44100, 16)), "") << row.name;
    ASSERT_EQ(recorder.Start(), "") << row.name;
    ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; })) << row.name;
    std::string other;
    if (row.what == EWhat::RenamedOver) {
      // Another take, written whole beside it and then renamed onto its path.
      ASSERT_TRUE(qvtest::WriteSound(dir / "other.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                     std::vector<float>(1000, 0.25f)));
      other = qvtest::ReadFile(dir / "other.wav");
      std::filesystem::rename(dir / "other.wav", file);
    } else {
      std::filesystem::remove(file);
      if (row.what == EWhat::DeletedForAnEmptyFile) qvtest::WriteFile(file, "");
    }
    script->release = true;
    ASSERT_TRUE(WaitFor([&] { return script->finished.load(); })) << row.name;
    const qv::TRecordEnd end = recorder.Finish();
    EXPECT_NE(end.Error.find(file.string()), std::string::npos) << row.name << ": " << end.Error;
    const auto saved = row.what == EWhat::Deleted ? file : dir / (std::string("take (2)") + row.ext);
    EXPECT_NE(end.Error.find("saved as \"" + saved.string() + "\""), std::string::npos)
        << row.name << ": " << end.Error;
    const Sound sound = ReadBack(saved);
    EXPECT_EQ(sound.info.frames, 22050) << row.name;
    EXPECT_EQ(sound.samples.size(), 22050u * 2) << row.name;
    EXPECT_GT(Correlation(sound, *script, 0, 44100), 0.99) << row.name;
    if (row.what != EWhat::Deleted) {
      EXPECT_EQ(qvtest::ReadFile(file), other) << row.name << ": the file in its place is untouched";
    }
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
  ASSERT_EQ(recorder.Prepare(Settings(file, ".wav", 44100, 16)), "");
  ASSERT_EQ(recorder.Start(), "");
  ASSERT_TRUE(WaitFor([&] { return script->pushed == 4410; }));
  qvtest::WriteFile(dir / "other.wav", "someone else's");
  std::filesystem::rename(dir / "other.wav", file);
  recorder.Discard();
  EXPECT_EQ(qvtest::ReadFile(file), "someone else's");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "nothing saved beside it";
}

TEST(Recorder, AFileThatCannotBeMadeIsRefusedBeforeTheDeviceOpens) {
  qvtest::TempDir dir;
  std::filesystem::create_directory(dir / "folder.wav");
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  struct Row {
    std::filesystem::path file;
  };
  const Row rows[] = {{dir / "missing" / "take.wav"}, {dir / "folder.wav"}, {dir / "pipe.wav"}};
  for (const Row& r : rows) {
    auto script = std::make_shared<qvtest::CaptureScript>();
    qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
    EXPECT_EQ(recorder.Prepare(Settings(r.file, ".wav", 44100, 16)), qv::CannotCreateMessage(r.file.string()))
        << r.file;
    EXPECT_FALSE(recorder.FileOpen());
    EXPECT_EQ(script->wanted, 0u) << "the device stays closed";
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.wav"));
}

TEST(Recorder, ADeviceThatCannotOpenLeavesNoFile) {
  qvtest::TempDir dir;
  auto script = std::make_shared<qvtest::CaptureScript>();
  script->openError = "Audio record device could not be found: Gone";
  qv::TRecorder recorder(qvtest::FakeCaptureFactory(script), qv::MakeSndRecordFile);
  EXPECT_EQ(recorder.Prepare(Settings(dir / "take.wav", ".wav", 44100, 16)), script->openError);
  EXPECT_FALSE(recorder.FileOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "take.wav"));
}

TEST(Recorder, AFullDiskKeepsAValidFileOfWhatFitted) {
  // A file size limit stands in for a full disk; the child process carries it alone.
  qvtest::TempDir dir;
  const auto file = dir / "take.wav";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto sound = qv::MakeSndRecordFile();
    if (!sound->Create(file.string(), ".wav", 44100, 16).empty()) _exit(2);
    std::vector<float> block(2 * 1000, 0.25f);
    for (int i = 0; i < 100; ++i)
      if (!sound->Write(block.data(), 1000).empty()) {
        sound->Close();
        _exit(0);
      }
    _exit(3);  // the limit never bit
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto [size, bytes] = DataChunk(file);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size, bytes);
  EXPECT_EQ(ReadBack(file).info.frames * 4, static_cast<sf_count_t>(size));
}

}  // namespace
