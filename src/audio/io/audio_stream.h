#pragma once
// The opened audio file (track 0) streamed from disk, in memory bounded whatever its length: its
// first seconds are decoded when it opens and kept, the rest is decoded ahead by a reader thread
// of its own into a ring of a few seconds at the stream's rate. The audio thread only copies from
// the ring and never waits on the disk, a lock or an allocation; what the reader has not yet
// brought plays as silence and is counted.
//
// Positions are exact frames of the file (the lyrics timing data store them): a WAV header
// gives the count; MP3, Ogg Vorbis and WMA are counted once by reading them through, on the
// reader thread while nothing needs decoding.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/track0_rules.h"

namespace qv {

class IAudioSource;
class TStereoConverter;

// Threads: GUI (Open and what sets the stream up), any (FileFrames, CountedFrames,
// TakeProblem), audio callback (the reads); the file reader decodes ahead on its own.
class TAudioStream {
 public:
  // GUI thread. None on success, else what went wrong, naming path. The file's first seconds are
  // read here: a file that cannot be decoded, or whose first seconds hold samples that are no
  // numbers, is refused at once. Regular files only, so a FIFO never blocks.
  static TAudioFileError Open(const std::string& path, double outputRate, std::shared_ptr<TAudioStream>& out);
  // Sound held in memory at the stream's rate, with no file behind it (tests and benchmarks);
  // positions count frames of a file at fileRate (0: the stream's rate).
  static std::shared_ptr<TAudioStream> FromMemory(std::vector<float> left, std::vector<float> right, double rate,
                                                  double fileRate = 0);
  ~TAudioStream();
  TAudioStream(const TAudioStream&) = delete;
  TAudioStream& operator=(const TAudioStream&) = delete;

  const std::string& Path() const { return path_; }
  double FileRate() const { return fileRate_; }
  double Rate() const { return rate_; }
  // Any thread: the file's frames, exact, or -1 while they are being counted.
  std::int64_t FileFrames() const { return fileFrames_.load(std::memory_order_acquire); }
  // Any thread: how far the count has come (the whole count once it is known).
  std::int64_t CountedFrames() const;
  std::int64_t StreamFrameOf(std::int64_t fileFrame) const;
  std::int64_t FileFrameOf(std::int64_t streamFrame) const;

  // Any thread: what went wrong while the file played, once (None: nothing).
  TPlayProblem TakeProblem();
  // Blocks that lacked the reader's frames and played silence instead.
  std::uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

  // Audio thread, the one consumer.
  struct TFetched {
    int frames = 0;      // frames of the file's sound (zeros follow them)
    bool end = false;    // the file ended after those frames
  };
  // The stream frames from at on into left and right. wait (offline rendering only) waits for
  // the reader instead of playing silence.
  TFetched Fetch(std::int64_t at, float* left, float* right, int frames, bool wait);
  // The next Fetch starts elsewhere. What the reader has brought from there on is kept (the head's
  // end after a move within the head, the ring's frames after a small move); else the ring is let
  // go at once and the reader fills it from there.
  void Restart(std::int64_t at);
  // Stream frames from at on that a Fetch finds now, the head's and the reader's, without a gap.
  std::int64_t ReadyFrom(std::int64_t at) const;

  // Tests: every reader waits this long before each block it decodes (a slow disk).
  static void SetReadDelayForTest(std::chrono::microseconds delay);
  // Tests: every reader pauses this long between its look at the wake count and at the stop.
  static void SetLoopPauseForTest(std::chrono::microseconds pause);

 private:
  struct TChunk;
  TAudioStream();
  TAudioFileError Prime(const std::string& path, double outputRate);
  void ReaderLoop();
  void Reposition(std::uint32_t gen, std::int64_t at);
  void Produce();
  bool Decode();
  void CountSome();
  void Report(TPlayProblem problem);
  // endedAt: the file frame at which source ended, -1 while it reads on.
  void NoteDamage(const IAudioSource& source, std::int64_t endedAt);
  void Wake();
  TChunk* Front(bool wait);
  void Pop();
  bool SkipTo(std::int64_t at);

  std::string path_;
  double fileRate_ = 0, rate_ = 0;
  std::atomic<std::int64_t> fileFrames_{-1};
  std::atomic<std::int64_t> counted_{0};
  // The first seconds, kept for the whole time the file is open: every Play from the start
  // sounds at once. headAll_: the whole file.
  std::vector<float> headL_, headR_;
  std::int64_t headFrames_ = 0, headFileFrames_ = 0;
  bool headAll_ = false;

  // The ring: single producer (the reader), single consumer (the audio thread).
  std::unique_ptr<TChunk[]> chunks_;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::atomic<std::uint64_t> request_{0};  // generation and stream frame, packed
  std::atomic<std::uint32_t> wake_{0};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> underruns_{0};
  std::mutex problemMutex_;  // GUI thread and reader only
  TPlayProblem problem_;
  bool problemTold_ = false;

  // The consumer's own.
  std::uint32_t gen_ = 0;
  bool genSeen_ = true;  // the reader has had the time since the open
  bool fromHead_ = true;  // the ring runs on from the head's end, none of it played yet

  // The reader's own.
  std::unique_ptr<IAudioSource> source_, counter_;
  std::unique_ptr<TStereoConverter> converter_;
  std::vector<float> read_, stageL_, stageR_;
  std::size_t stageAt_ = 0;
  std::int64_t outAt_ = 0;      // stream frame of stageL_[stageAt_]
  std::int64_t skipTo_ = 0;     // frames before this are decoded for continuity only
  std::int64_t sourceAt_ = 0;   // file frame of the source's next read
  std::uint32_t readerGen_ = 0;
  bool sourceEnded_ = false, eofSent_ = false;
  bool damageTold_ = false, cutOffTold_ = false;
  std::thread reader_;
};

}  // namespace qv
