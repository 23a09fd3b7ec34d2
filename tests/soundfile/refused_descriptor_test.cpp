// Every libsndfile reader and the recording file close each descriptor exactly once, refused or
// not. libsndfile closes the descriptor it was handed when it refuses a file (even when told to
// leave it open); a second close of that number hits whatever another thread opened under it
// meanwhile: the SoundFont loader, a stream's sound-server client, the MIDI log, a take's writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "soundfile/soundfile_messages.h"
#include "soundfile/io/audio_source.h"
#include "soundfile/io/sound_file.h"
#include "../audio/audio_fixtures.h"
#include "record/io/recorder.h"
#include "song/regular_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A stereo 16-bit PCM WAV of 100 silent frames at rate.
std::string WavBytes(std::uint32_t rate) {
  const std::string fmt = Le(1, 2) + Le(2, 2) + Le(rate, 4) + Le(rate * 4, 4) + Le(4, 2) + Le(16, 2);
  const std::string data(400, '\0');
  const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(400, 4) + data;
  return "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// Bytes no decoder takes for sound, the same every run.
std::string Junk(std::size_t size, bool frameSyncs) {
  std::string s(size, '\0');
  std::uint32_t x = 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>((x >> 16) & 0xff);
  }
  if (frameSyncs)  // MPEG frame headers here and there: mpg123 itself is asked and refuses
    for (std::size_t i = 0; i + 1 < s.size(); i += 417) s[i] = '\xff', s[i + 1] = '\xfb';
  return s;
}

struct TRefusedFile {
  const char* name;
  std::string bytes;
  bool quiet = true;  // mpg123 prints a note on each refusal of the others
};

std::vector<TRefusedFile> RefusedFiles() {
  return {
      {"rate 0", WavBytes(0)},
      {"a text file", "Just some words,\nnot a sound at all.\n"},
      {"an empty file", ""},
      {"a cut RIFF", WavBytes(44100).substr(0, 20)},
      {"MP3 junk after an ID3 tag",
       std::string("ID3\x04\0\0\0\0\0\x0a", 10) + std::string(10, '\0') + Junk(8192, false)},
      {"junk with MPEG frame syncs", Junk(8192, true), false},
  };
}

// An opener of the program's; holds what it opened (null when nothing stays open) and says why
// it refused (empty when it opened).
struct TOpener {
  const char* name;
  std::function<std::shared_ptr<void>(const fs::path&, std::string& refusal)> open;
};

std::shared_ptr<void> OpenTrack0(const fs::path& path, const std::string& ext, std::string& refusal) {
  qv::TRegularFile file;
  refusal = file.Open(path).Reason;
  if (!refusal.empty()) return nullptr;
  std::unique_ptr<qv::IAudioSource> source;
  refusal = qv::AudioFileReason(qv::OpenAudioSource(std::move(file), ext, source));
  return std::shared_ptr<qv::IAudioSource>(std::move(source));
}

std::vector<TOpener> Readers() {
  return {
      {"beat sample",
       [](const fs::path& path, std::string& refusal) {
         auto sound = std::make_shared<qv::TSoundFile>();
         refusal = qv::AudioFileReason(sound->Open(path.string()));
         return std::shared_ptr<void>(sound);  // kept open past the refusal, as a caller does
       }},
      {"track 0 as WAV", [](const fs::path& p, std::string& r) { return OpenTrack0(p, ".wav", r); }},
      {"track 0 as Ogg", [](const fs::path& p, std::string& r) { return OpenTrack0(p, ".ogg", r); }},
      {"track 0 as MP3", [](const fs::path& p, std::string& r) { return OpenTrack0(p, ".mp3", r); }},
  };
}

// The recording file refused at a rate of 0 (the library's refusal in write mode).
std::shared_ptr<void> RefusedTake(const fs::path& path, const std::string& ext, std::string& refusal) {
  std::shared_ptr<qv::IRecordFile> take = qv::MakeSndRecordFile();
  refusal = take->Create(path.string(), ext, 0, 16);
  return take;
}

int OpenFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// fd is open and reads text from its start.
bool ReadsIts(int fd, const std::string& text) {
  std::string got(text.size() + 1, '\0');
  const ssize_t n = ::pread(fd, got.data(), got.size(), 0);
  return n == static_cast<ssize_t>(text.size()) && got.compare(0, text.size(), text) == 0;
}

// Before each refusal one file is opened, and one after it while the refusing object still
// lives (that takes the number the library freed); both are open and read their own files after
// the object is gone, and each closes once.
TEST(RefusedDescriptor, EveryRefusalLeavesTheOtherFilesOpenAndLeaksNone) {
  qvtest::TempDir dir;
  const std::string beforeText = "opened before the refusal", afterText = "opened after the refusal";
  qvtest::WriteFile(dir / "before.txt", beforeText);
  qvtest::WriteFile(dir / "after.txt", afterText);
  const int openAtStart = OpenFileCount();
  auto check = [&](const std::string& what, const std::function<std::shared_ptr<void>(std::string&)>& open) {
    const int before = ::open((dir / "before.txt").c_str(), O_RDONLY | O_CLOEXEC);
    std::string refusal;
    std::shared_ptr<void> held = open(refusal);
    EXPECT_FALSE(refusal.empty()) << what << ": refused";
    const int after = ::open((dir / "after.txt").c_str(), O_RDONLY | O_CLOEXEC);
    held.reset();
    EXPECT_TRUE(ReadsIts(before, beforeText)) << what;
    EXPECT_TRUE(ReadsIts(after, afterText)) << what;
    EXPECT_EQ(::close(before), 0) << what;
    EXPECT_EQ(::close(after), 0) << what;
  };
  for (const TRefusedFile& file : RefusedFiles()) {
    const fs::path path = dir / "refused";
    qvtest::WriteFile(path, file.bytes);
    for (const TOpener& reader : Readers())
      check(std::string(reader.name) + ", " + file.name,
            [&](std::string& r) { return reader.open(path, r); });
  }
  for (const char* ext : {".wav", ".ogg"})
    check(std::string("take ") + ext, [&](std::string& r) { return RefusedTake(dir / "take", ext, r); });
  EXPECT_FALSE(fs::exists(dir / "take")) << "a refused take leaves no file";
  EXPECT_EQ(OpenFileCount(), openAtStart) << "every descriptor of a refusal is closed";
}

// The files they do open are closed once too, when they go.
TEST(RefusedDescriptor, OpenedFilesLeakNoDescriptor) {
  qvtest::TempDir dir;
  const auto tone = qvtest::Sine(440, 44100, 44100, 2);
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone));
  ASSERT_TRUE(qvtest::WriteSound(dir / "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, tone));
  ASSERT_TRUE(
      qvtest::WriteSound(dir / "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, tone));
  const int openAtStart = OpenFileCount();
  {
    std::string refusal;
    std::vector<std::shared_ptr<void>> held;
    held.push_back(Readers()[0].open(dir / "tone.wav", refusal));
    EXPECT_EQ(refusal, "");
    for (const char* ext : {".wav", ".ogg", ".mp3"}) {
      held.push_back(OpenTrack0(dir / (std::string("tone") + ext), ext, refusal));
      EXPECT_EQ(refusal, "") << ext;
    }
    auto take = qv::MakeSndRecordFile();
    EXPECT_EQ(take->Create((dir / "take.wav").string(), ".wav", 44100, 16), "");
    EXPECT_EQ(take->Write(tone.data(), 1000), "");
    take->Close();
  }
  EXPECT_EQ(OpenFileCount(), openAtStart);
}

// One thread has files refused while another opens, reads and closes files of its own: none of
// its reads or closes may fail. (With a descriptor closed twice, about one read in a thousand did.)
TEST(RefusedDescriptor, RefusalsBesideAReadingThreadNeverCloseItsFiles) {
  qvtest::TempDir dir;
  const std::string text = "the reading thread's own file";
  qvtest::WriteFile(dir / "own.txt", text);
  std::vector<fs::path> refused;
  for (const TRefusedFile& file : RefusedFiles()) {
    if (!file.quiet) continue;
    refused.push_back(dir / ("refused" + std::to_string(refused.size())));
    qvtest::WriteFile(refused.back(), file.bytes);
  }
  std::atomic<bool> done{false};
  std::atomic<long> refusals{0};
  std::thread refuser([&] {
    const auto readers = Readers();
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& path : refused)
        for (const TOpener& reader : readers) {
          std::string refusal;
          reader.open(path, refusal);
          refusals += !refusal.empty();
        }
      std::string refusal;
      RefusedTake(dir / "take", ".wav", refusal);
      refusals += !refusal.empty();
    }
    done = true;
  });
  long reads = 0, failed = 0;
  char buffer[256];
  while (!done) {
    const bool zero = reads % 2 == 0;
    const int fd = ::open(zero ? "/dev/zero" : (dir / "own.txt").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ++failed;
      continue;
    }
    const bool read =
        zero ? ::read(fd, buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer) : ReadsIts(fd, text);
    failed += !read;
    failed += ::close(fd) != 0;
    ++reads;
  }
  refuser.join();
  EXPECT_GT(refusals.load(), 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(failed, 0) << "of " << reads << " reads beside " << refusals.load() << " refusals";
}

}  // namespace
