#include "audio/io/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "soundfile/io/audio_source.h"
#include "soundfile/io/stereo_converter.h"
#include "song/regular_file.h"

namespace qv {
namespace {

constexpr int kChunkFrames = 1024;
constexpr std::size_t kChunks = 256;  // 5.5 s at 48 kHz
// The part decoded when the file opens and kept: more than the shortest file taken (50,000
// frames), so a file too short to open is wholly read, and counted, at once.
constexpr std::int64_t kHeadFileFrames = 131072;
constexpr int kReadFrames = 4096;
constexpr std::uint64_t kAtMask = (std::uint64_t{1} << 40) - 1;
constexpr std::uint32_t kGenMask = 0xFFFFFF;

std::atomic<long long> readDelayUs{0};
std::atomic<long long> loopPauseUs{0};

std::uint64_t Pack(std::uint32_t gen, std::int64_t at) {
  return (static_cast<std::uint64_t>(gen) << 40) | (static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0)) & kAtMask);
}

}  // namespace

struct TAudioStream::TChunk {
  std::int64_t start = 0;
  std::uint32_t gen = 0;
  int frames = 0;
  bool eof = false;
  float l[kChunkFrames];
  float r[kChunkFrames];
};

TAudioStream::TAudioStream() = default;

void TAudioStream::SetReadDelayForTest(std::chrono::microseconds delay) { readDelayUs.store(delay.count()); }
void TAudioStream::SetLoopPauseForTest(std::chrono::microseconds pause) { loopPauseUs.store(pause.count()); }

TAudioStream::~TAudioStream() {
  stop_.store(true);
  Wake();
  if (reader_.joinable()) reader_.join();
}

TAudioFileError TAudioStream::Open(const std::string& path, double outputRate, std::shared_ptr<TAudioStream>& out) {
  std::shared_ptr<TAudioStream> stream(new TAudioStream());
  if (TAudioFileError error = stream->Prime(path, outputRate)) return std::move(error).In(path);
  if (!stream->headAll_) {
    stream->chunks_ = std::make_unique<TChunk[]>(kChunks);
    stream->reader_ = std::thread(&TAudioStream::ReaderLoop, stream.get());
  }
  out = std::move(stream);
  return {};
}

std::shared_ptr<TAudioStream> TAudioStream::FromMemory(std::vector<float> left, std::vector<float> right, double rate,
                                                       double fileRate) {
  std::shared_ptr<TAudioStream> stream(new TAudioStream());
  right.resize(left.size());
  stream->rate_ = rate;
  stream->fileRate_ = fileRate > 0 ? fileRate : rate;
  stream->headFrames_ = static_cast<std::int64_t>(left.size());
  stream->headFileFrames_ = stream->FileFrameOf(stream->headFrames_);
  stream->fileFrames_.store(stream->headFileFrames_);
  stream->headL_ = std::move(left);
  stream->headR_ = std::move(right);
  stream->headAll_ = true;
  return stream;
}

TAudioFileError TAudioStream::Prime(const std::string& path, double outputRate) {
  using E = EAudioFileError;
  const std::string ext = LowerExtension(path);
  if (!IsTrack0Extension(ext)) return {E::NotAudioFile};
  TRegularFile file;
  if (TReadFailure failure = file.Open(path)) return {E::System, std::move(failure.Reason)};
  // The count reads the very file that plays, through a descriptor of its own, even if another
  // file takes the name meanwhile.
  TRegularFile again;
  const bool exactHeader = ext == ".wav" || ext == ".wave";
  if (!exactHeader) again.OpenAgain(file);
  if (TAudioFileError error = OpenAudioSource(std::move(file), ext, source_)) return error;
  const TSourceInfo info = source_->Info();
  converter_ = std::make_unique<TStereoConverter>(info.channels, info.rate, outputRate);
  if (converter_->Failed()) return {E::NoResampler};
  path_ = path;
  fileRate_ = info.rate;
  rate_ = outputRate;
  read_.resize(static_cast<std::size_t>(kReadFrames) * static_cast<std::size_t>(info.channels));
  while (sourceAt_ < kHeadFileFrames) {
    const long got = source_->Read(read_.data(), static_cast<int>(std::min<std::int64_t>(kReadFrames, kHeadFileFrames - sourceAt_)));
    if (got < 0) return source_->Error();
    if (got == 0) {
      sourceEnded_ = true;
      break;
    }
    converter_->Add(read_.data(), static_cast<int>(got), headL_, headR_);
    sourceAt_ += got;
    if (converter_->TakeNonFinite() > 0) return {E::NotNumbers};
  }
  headFileFrames_ = sourceAt_;
  NoteDamage(*source_, sourceEnded_ ? sourceAt_ : -1);
  if (sourceEnded_) converter_->Finish(headL_, headR_);
  if (headL_.empty() || sourceAt_ == 0) return {E::NoSound};
  headFrames_ = static_cast<std::int64_t>(headL_.size());
  if (sourceEnded_) {
    headAll_ = true;
    fileFrames_.store(sourceAt_);
  } else if (info.frames >= 0) {
    fileFrames_.store(info.frames);
  } else {
    if (again.IsOpen()) counter_ = source_->Sibling(again);
    if (!counter_ && (!again.IsOpen() || OpenAudioSource(std::move(again), ext, counter_))) return {E::NotReadable};
  }
  // The reader goes on where the head ended, with the converter's state as it stands.
  outAt_ = skipTo_ = headFrames_;
  return {};
}

std::int64_t TAudioStream::CountedFrames() const {
  const std::int64_t known = FileFrames();
  return known >= 0 ? known : std::max(counted_.load(std::memory_order_relaxed), headFileFrames_);
}

std::int64_t TAudioStream::StreamFrameOf(std::int64_t fileFrame) const {
  const auto fileRate = std::llround(fileRate_), rate = std::llround(rate_);
  return fileRate == rate || fileRate <= 0 ? fileFrame : fileFrame * rate / fileRate;
}

std::int64_t TAudioStream::FileFrameOf(std::int64_t streamFrame) const {
  const auto fileRate = std::llround(fileRate_), rate = std::llround(rate_);
  return fileRate == rate || rate <= 0 ? streamFrame : streamFrame * fileRate / rate;
}

TPlayProblem TAudioStream::TakeProblem() {
  std::lock_guard lock(problemMutex_);
  if (!problem_ || problemTold_) return {};
  problemTold_ = true;
  return problem_;
}

void TAudioStream::Report(TPlayProblem problem) {
  std::lock_guard lock(problemMutex_);
  if (!problem_) problem_ = std::move(problem);
}

void TAudioStream::NoteDamage(const IAudioSource& source, std::int64_t endedAt) {
  if (source.CutOff()) {
    // Told where the sound ends, once a reader is there; it says more than damage that skips.
    if (cutOffTold_ || endedAt < 0) return;
    cutOffTold_ = damageTold_ = true;
    std::lock_guard lock(problemMutex_);
    if (!problem_ || problem_.Kind == TPlayProblem::EKind::Damaged) {
      problem_ = {TPlayProblem::EKind::CutOff, endedAt, fileRate_, {}};
      problemTold_ = false;
    }
    return;
  }
  if (damageTold_ || !source.Damaged()) return;
  damageTold_ = true;
  Report({TPlayProblem::EKind::Damaged});
}

void TAudioStream::Wake() {
  wake_.fetch_add(1, std::memory_order_release);
  wake_.notify_one();
}

// ---- The audio thread's side ----

void TAudioStream::Restart(std::int64_t at) {
  if (headAll_) return;
  // Back into the kept head while the ring still runs on from the head's end: the reader's
  // frames are the ones wanted next, and it keeps its whole lead.
  if (at < headFrames_ && fromHead_) {
    genSeen_ = true;
    return;
  }
  if (SkipTo(at)) return;
  gen_ = (gen_ + 1) & kGenMask;
  // Back into the kept head the reader has its time to follow; elsewhere the first frames
  // after the jump come when they come.
  genSeen_ = at < headFrames_;
  fromHead_ = at <= headFrames_;
  // What the ring holds belongs to the old place: it goes now, not when the head has played,
  // so the reader has the whole ring to fill for the new place at once.
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
  request_.store(Pack(gen_, at), std::memory_order_release);
  Wake();
}

bool TAudioStream::SkipTo(std::int64_t at) {
  // A move within what the reader has already brought (the clock's small corrections) only
  // lets go of the chunks before it.
  std::size_t h = head_.load(std::memory_order_relaxed);
  const std::size_t t = tail_.load(std::memory_order_acquire);
  if (h == t) return false;
  const TChunk& first = chunks_[h & (kChunks - 1)];
  const TChunk& last = chunks_[(t - 1) & (kChunks - 1)];
  auto end = [](const TChunk& c) { return c.start + c.frames; };
  if (first.gen != gen_ || last.gen != gen_ || at < first.start || at >= end(last)) return false;
  const std::size_t from = h;
  while (at >= end(chunks_[h & (kChunks - 1)])) ++h;
  genSeen_ = true;
  if (h == from) return true;
  fromHead_ = false;
  head_.store(h, std::memory_order_release);
  Wake();
  return true;
}

std::int64_t TAudioStream::ReadyFrom(std::int64_t at) const {
  std::int64_t from = at, ready = 0;
  if (at < headFrames_) {
    ready = headFrames_ - at;
    if (headAll_) return ready;
    from = headFrames_;
  }
  if (headAll_) return 0;
  const std::size_t t = tail_.load(std::memory_order_acquire);
  for (std::size_t h = head_.load(std::memory_order_relaxed); h != t; ++h) {
    const TChunk& c = chunks_[h & (kChunks - 1)];
    if (c.gen != gen_ || c.start + c.frames <= from) continue;
    if (c.start > from) break;
    ready += c.start + c.frames - from;
    from = c.start + c.frames;
  }
  return ready;
}

void TAudioStream::Pop() {
  const std::size_t h = head_.load(std::memory_order_relaxed);
  if (chunks_[h & (kChunks - 1)].gen == gen_) fromHead_ = false;  // played past the head's end
  head_.store(h + 1, std::memory_order_release);
  Wake();
}

TAudioStream::TChunk* TAudioStream::Front(bool wait) {
  // Offline, the render waits for the reader; bounded, so a reader that hangs cannot.
  int waits = 0;
  for (;;) {
    const std::size_t h = head_.load(std::memory_order_relaxed);
    if (h == tail_.load(std::memory_order_acquire)) {
      if (!wait || ++waits > 100000) return nullptr;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      continue;
    }
    TChunk* c = &chunks_[h & (kChunks - 1)];
    if (c->gen != gen_) {
      Pop();
      continue;
    }
    genSeen_ = true;
    return c;
  }
}

TAudioStream::TFetched TAudioStream::Fetch(std::int64_t at, float* left, float* right, int frames, bool wait) {
  TFetched fetched;
  bool starved = false;
  int i = 0;
  auto copy = [&](const float* l, const float* r, int n) {
    std::memcpy(left + i, l, sizeof(float) * static_cast<std::size_t>(n));
    std::memcpy(right + i, r, sizeof(float) * static_cast<std::size_t>(n));
    i += n;
  };
  while (i < frames) {
    const std::int64_t p = at + i;
    if (p < headFrames_) {
      const int n = static_cast<int>(std::min<std::int64_t>(frames - i, headFrames_ - p));
      copy(headL_.data() + p, headR_.data() + p, n);
      if (headAll_ && p + n == headFrames_) fetched.end = true;  // the end is told with its last frame
      if (fetched.end) break;
      continue;
    }
    if (headAll_) {
      fetched.end = true;
      break;
    }
    const bool seen = genSeen_;
    TChunk* c = Front(wait);
    if (!c) {
      starved = seen;
      break;
    }
    const std::int64_t end = c->start + c->frames;
    if (p >= end) {
      if (c->eof) {
        fetched.end = true;
        break;
      }
      Pop();
      continue;
    }
    if (p < c->start) {  // where the reader's jump landed a few frames late
      const int n = static_cast<int>(std::min<std::int64_t>(frames - i, c->start - p));
      std::fill_n(left + i, n, 0.0f);
      std::fill_n(right + i, n, 0.0f);
      i += n;
      continue;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(frames - i, end - p));
    copy(c->l + (p - c->start), c->r + (p - c->start), n);
    if (p + n == end && c->eof) {
      fetched.end = true;
      break;
    }
    if (p + n == end) Pop();
  }
  fetched.frames = i;
  std::fill(left + i, left + frames, 0.0f);
  std::fill(right + i, right + frames, 0.0f);
  if (starved) underruns_.fetch_add(1, std::memory_order_relaxed);
  return fetched;
}

// ---- The reader's side ----

void TAudioStream::ReaderLoop() {
  // What Prime left the reader at: generation 0, on from the head. A request made before this
  // thread first ran is still a change from it.
  std::uint64_t seen = 0;
  for (;;) {
    // The wake count before the stop: a stop with its wake that comes between the two is seen
    // here, or it changed the count the wait below waits on.
    const std::uint32_t wake = wake_.load(std::memory_order_acquire);
    if (const long long us = loopPauseUs.load(std::memory_order_relaxed))
      std::this_thread::sleep_for(std::chrono::microseconds(us));
    if (stop_.load()) break;
    if (const std::uint64_t request = request_.load(std::memory_order_acquire); request != seen) {
      seen = request;
      Reposition(static_cast<std::uint32_t>(request >> 40), static_cast<std::int64_t>(request & kAtMask));
    }
    const std::size_t used = tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire);
    if (!eofSent_ && used < kChunks)
      Produce();
    else if (source_->Prepare()) {
    } else if (counter_)
      CountSome();
    else
      wake_.wait(wake, std::memory_order_acquire);
  }
}

void TAudioStream::Reposition(std::uint32_t gen, std::int64_t at) {
  readerGen_ = gen;
  eofSent_ = sourceEnded_ = false;
  stageL_.clear();
  stageR_.clear();
  stageAt_ = 0;
  converter_->Reset();
  std::int64_t from = 0;
  if (at <= headFrames_) {
    // Back to the head: the reader follows on from its end. Resampled, it decodes from the
    // start again so that the frames after the head are the very ones heard before.
    from = converter_->Passthrough() ? headFileFrames_ : 0;
    skipTo_ = headFrames_;
  } else {
    from = FileFrameOf(at);
    skipTo_ = at;
  }
  outAt_ = StreamFrameOf(from);
  sourceAt_ = from;
  if (!source_->Seek(from)) {
    Report({TPlayProblem::EKind::Unseekable});
    sourceEnded_ = true;
  }
}

bool TAudioStream::Decode() {
  const long got = source_->Read(read_.data(), kReadFrames);
  if (got <= 0) {
    sourceEnded_ = true;
    converter_->Finish(stageL_, stageR_);
    const std::int64_t known = FileFrames();
    if (got < 0)
      Report({TPlayProblem::EKind::Unreadable, 0, 0, source_->Error()});
    else if (known >= 0 && sourceAt_ < known)
      Report({TPlayProblem::EKind::EndsEarly});  // cut short while it played
    else
      NoteDamage(*source_, sourceAt_);
    return false;
  }
  converter_->Add(read_.data(), static_cast<int>(got), stageL_, stageR_);
  sourceAt_ += got;
  if (converter_->TakeNonFinite() > 0) Report({TPlayProblem::EKind::NotNumbers});  // they play as silence
  NoteDamage(*source_, -1);
  return true;
}

void TAudioStream::Produce() {
  // The test seam's slow disk, which a seek or the close still interrupt.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(readDelayUs.load());
  const std::uint64_t request = request_.load();
  while (std::chrono::steady_clock::now() < until && !stop_.load() && request_.load() == request)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (stageL_.size() - stageAt_ < static_cast<std::size_t>(kChunkFrames) && !sourceEnded_ && Decode()) {
  }
  std::size_t available = stageL_.size() - stageAt_;
  if (outAt_ < skipTo_) {
    const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(available), skipTo_ - outAt_));
    stageAt_ += drop;
    outAt_ += static_cast<std::int64_t>(drop);
    available -= drop;
    if (outAt_ < skipTo_ && !sourceEnded_) return;
  }
  const int n = static_cast<int>(std::min<std::size_t>(available, kChunkFrames));
  if (n == 0 && !sourceEnded_) return;
  const std::size_t tail = tail_.load(std::memory_order_relaxed);
  TChunk& c = chunks_[tail & (kChunks - 1)];
  c.gen = readerGen_;
  c.start = outAt_;
  c.frames = n;
  c.eof = sourceEnded_ && available == static_cast<std::size_t>(n);
  if (n > 0) {  // none: the end alone, after a seek past it the stage may hold no buffer at all
    std::memcpy(c.l, stageL_.data() + stageAt_, sizeof(float) * static_cast<std::size_t>(n));
    std::memcpy(c.r, stageR_.data() + stageAt_, sizeof(float) * static_cast<std::size_t>(n));
  }
  stageAt_ += static_cast<std::size_t>(n);
  outAt_ += n;
  if (stageAt_ >= 65536) {
    stageL_.erase(stageL_.begin(), stageL_.begin() + static_cast<std::ptrdiff_t>(stageAt_));
    stageR_.erase(stageR_.begin(), stageR_.begin() + static_cast<std::ptrdiff_t>(stageAt_));
    stageAt_ = 0;
  }
  tail_.store(tail + 1, std::memory_order_release);
  eofSent_ = c.eof;
}

void TAudioStream::CountSome() {
  std::vector<float>& buffer = read_;  // the source's frames have the same channels
  std::int64_t counted = counted_.load(std::memory_order_relaxed);
  for (int i = 0; i < 16; ++i) {
    const long got = counter_->Read(buffer.data(), kReadFrames);
    NoteDamage(*counter_, got == 0 ? counted : -1);
    if (got <= 0) {
      // An error ends the count where the file can be read to, as it ends playback there.
      counter_.reset();
      fileFrames_.store(std::max(counted, headFileFrames_), std::memory_order_release);
      return;
    }
    counted += got;
  }
  counted_.store(counted, std::memory_order_relaxed);
}

}  // namespace qv
