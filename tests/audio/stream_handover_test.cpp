// Track 0's hand-over from the part decoded at the open to what the reader streams: played as the
// audio callback plays it, a block at a time at the stream's pace, with a slow reader, every frame
// follows the one before, from the start and after stops, seeks, pauses and the clock's corrections.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "audio/io/audio_handoff.h"
#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/io/file_player.h"
#include "audio_fixtures.h"
#include "midi/io/midi_log.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kOut = 44100;
constexpr int kBlock = 256;
constexpr std::int64_t kHeadEnd = 131072;  // file frames decoded at the open
constexpr double kPast = 0.3;              // seconds played on past a hand-over
constexpr double kFill = 0.8;              // seconds a slow reader takes to fill its ring

struct TStep {
  enum TOp { kPlay, kPause, kStop, kSeek, kFollow, kRun, kRunPast, kAwait, kCounted } op;
  double value = 0;  // kSeek: file frame; kFollow: stream frames; kRun: seconds; kRunPast: file frame
};

struct TScenario {
  const char* name;
  std::vector<TStep> steps;
};

// What one play of a file heard where it went wrong.
struct TResult {
  std::string error;
  std::int64_t checked = 0, wrong = 0, firstWrong = -1;
  std::uint64_t underruns = 0;
};

// Everything the stream plays, read through offline (the reader waited for): what each stream
// frame must be.
std::vector<float> Reference(const std::filesystem::path& path) {
  std::shared_ptr<qv::TAudioStream> stream;
  if (qv::TAudioStream::Open(path.string(), kOut, stream)) return {};
  std::vector<float> all, l(kBlock), r(kBlock);
  for (std::int64_t at = 0;; at += kBlock) {
    const qv::TAudioStream::TFetched got = stream->Fetch(at, l.data(), r.data(), kBlock, true);
    all.insert(all.end(), l.begin(), l.begin() + (got.end ? got.frames : kBlock));
    if (got.end) return all;
  }
}

// Plays the steps through a player as the audio thread does: one block of 256 frames each time
// the stream's clock reaches it (a late block only gives the reader more time).
TResult Play(const std::filesystem::path& path, const std::vector<float>& reference,
             const TScenario& scenario) {
  TResult result;
  std::shared_ptr<qv::TAudioStream> stream;
  if (std::string e = qv::AudioFileReason(qv::TAudioStream::Open(path.string(), kOut, stream)); !e.empty()) return {e};
  qv::TAudioHandoff handoff;
  qv::TFilePlayer player(handoff);
  player.SetFile(stream);
  const double nsPerFrame = 1e9 / kOut;
  const auto blockTime = std::chrono::nanoseconds(static_cast<std::int64_t>(kBlock * nsPerFrame));
  Clock::time_point due = Clock::now();
  std::int64_t pos = 0;  // the stream frame the next block plays from
  bool playing = false;
  std::vector<float> l(kBlock), r(kBlock);
  auto block = [&] {
    std::this_thread::sleep_until(due);
    due = std::max(due, Clock::now()) + blockTime;  // a late block is not made up for
    player.Render(l.data(), r.data(), kBlock, qv::MonotonicNanos(), nsPerFrame);
    if (!playing) return;
    for (int i = 0; i < kBlock; ++i, ++pos) {
      // Silence, or a frame again or left out, is far from the tone's frame there.
      const bool right =
          pos < static_cast<std::int64_t>(reference.size()) && std::fabs(l[i] - reference[pos]) < 0.02f;
      ++result.checked;
      if (!right && result.wrong++ == 0) result.firstWrong = pos;
    }
  };
  for (const TStep& step : scenario.steps) {
    switch (step.op) {
      case TStep::kPlay:
        player.Play();
        playing = true;
        break;
      case TStep::kPause:
        player.Pause();
        playing = false;
        break;
      case TStep::kStop:
        player.Stop();
        playing = false;
        pos = 0;
        break;
      case TStep::kSeek:
        player.Seek(static_cast<std::int64_t>(step.value));
        pos = stream->StreamFrameOf(static_cast<std::int64_t>(step.value));
        break;
      case TStep::kFollow:
        player.Follow(static_cast<std::int64_t>(step.value));
        pos += static_cast<std::int64_t>(step.value);
        break;
      case TStep::kRun:
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(step.value * kOut); n += kBlock) block();
        break;
      case TStep::kRunPast:
        while (pos < stream->StreamFrameOf(static_cast<std::int64_t>(step.value)) +
                         static_cast<std::int64_t>(kPast * kOut))
          block();
        break;
      case TStep::kCounted: {
        // A seek goes no further than the count has come: paused until the length is known.
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        do block();
        while (stream->FileFrames() < 0 && Clock::now() < until);
        break;
      }
      case TStep::kAwait: {
        // Paused: the time a pause gives the reader, until it holds a second from the new place
        // (bounded, so a reader that never comes fails here).
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        do block();
        while (stream->ReadyFrom(pos) < static_cast<std::int64_t>(kOut) && Clock::now() < until);
        break;
      }
    }
  }
  result.underruns = stream->Underruns();
  return result;
}

// Every step a play takes to where the head hands over to the reader.
const std::vector<TScenario>& Scenarios() {
  using S = TStep;
  // Most play first until the reader has filled its ring: a move then has a full ring of the old
  // place to be rid of, as it has at any load. Seeks go to file frames that are whole stream
  // frames of the resampled file too.
  // clang-format off
  static const std::vector<TScenario> scenarios = {
      {"from the start after the open", {{S::kPlay}, {S::kRunPast, kHeadEnd}}},
      {"from the start after a Stop further on",
       {{S::kPlay}, {S::kRun, kFill}, {S::kPause}, {S::kCounted}, {S::kSeek, 249600}, {S::kAwait},
        {S::kPlay}, {S::kRun, 0.3}, {S::kStop}, {S::kPlay}, {S::kRunPast, kHeadEnd}}},
      {"the clock's corrections while the head plays",
       {{S::kPlay}, {S::kRun, kFill}, {S::kFollow, 2000}, {S::kRun, 0.3}, {S::kFollow, -1000},
        {S::kRunPast, kHeadEnd}}},
      {"the clock's corrections past the head",
       {{S::kPlay}, {S::kRun, kFill}, {S::kPause}, {S::kCounted}, {S::kSeek, 249600}, {S::kAwait},
        {S::kPlay}, {S::kRun, 0.3}, {S::kFollow, 3000}, {S::kRun, 0.3}, {S::kFollow, 20000}, {S::kRun, 0.3}}},
      {"paused, moved within the head and resumed",
       {{S::kPlay}, {S::kRun, 0.3}, {S::kPause}, {S::kRun, kFill}, {S::kSeek, 60000}, {S::kRun, 0.1},
        {S::kPlay}, {S::kRunPast, kHeadEnd}}},
      {"moved back into the head while it plays",
       {{S::kPlay}, {S::kRun, kFill}, {S::kPause}, {S::kCounted}, {S::kSeek, 249600}, {S::kAwait},
        {S::kPlay}, {S::kRun, kFill}, {S::kSeek, 60000}, {S::kRunPast, kHeadEnd}}},
      {"paused, moved past the head and resumed",
       {{S::kPlay}, {S::kRun, kFill}, {S::kPause}, {S::kCounted}, {S::kSeek, 200000}, {S::kAwait},
        {S::kPlay}, {S::kRunPast, 200000 + kHeadEnd}}},
  };
  // clang-format on
  return scenarios;
}

TEST(StreamHandover, EveryFramePlaysOnceWhereTheHeadHandsOverToASlowReader) {
  qvtest::TempDir dir;
  struct TFile {
    const char* name;
    int format;  // 0: WMA
    int rate;
  } files[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
      {"resampled.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
      {"tone.wma", 0, 44100},
  };
  std::vector<std::vector<float>> references;
  for (const TFile& f : files) {
    // A tone whose period is no whole number of frames: no frame is the one before it again.
    const std::vector<float> tone = qvtest::Sine(1234.5, f.rate, 9 * f.rate, 2);
    const auto path = dir / f.name;
    ASSERT_TRUE(f.format ? qvtest::WriteSound(path, f.format, f.rate, 2, tone)
                         : qvtest::WriteWmaFrames(path, f.rate, tone))
        << f.name;
    references.push_back(Reference(path));
    ASSERT_GT(references.back().size(), 8 * kOut) << f.name;
  }
  // A disk and a processor that other work keeps busy: the reader waits before each block it
  // brings, and still keeps up on average. Every play runs at once, each at the stream's pace.
  qv::TAudioStream::SetReadDelayForTest(std::chrono::milliseconds(2));
  std::vector<TResult> results(std::size(files) * Scenarios().size());
  {
    std::vector<std::jthread> plays;
    for (std::size_t f = 0; f < std::size(files); ++f)
      for (std::size_t s = 0; s < Scenarios().size(); ++s)
        plays.emplace_back([&, f, s] {
          results[f * Scenarios().size() + s] = Play(dir / files[f].name, references[f], Scenarios()[s]);
        });
  }
  qv::TAudioStream::SetReadDelayForTest({});
  for (std::size_t f = 0; f < std::size(files); ++f)
    for (std::size_t s = 0; s < Scenarios().size(); ++s) {
      const TResult& r = results[f * Scenarios().size() + s];
      const std::string row = std::string(files[f].name) + ", " + Scenarios()[s].name;
      EXPECT_EQ(r.error, "") << row;
      EXPECT_GT(r.checked, kOut) << row;
      EXPECT_EQ(r.wrong, 0) << row << ": first at stream frame " << r.firstWrong;
      EXPECT_EQ(r.underruns, 0u) << row;
    }
}

}  // namespace
