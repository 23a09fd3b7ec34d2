#include "record/io/recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "audio/resampler.h"
#include "record/record_meter.h"
#include "record/record_rules.h"

namespace qv {
namespace {

constexpr int kTakeChannels = 2;
constexpr std::size_t kChunkFrames = 4096;
constexpr double kMeterHalfLifeMs = 100.0;

// All of from, from its start (its offset is shared with the closed file's: pread keeps it).
bool CopyDescriptor(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
  }
}

}  // namespace

TRecorder::TRecorder(TCaptureFactory capture, TFileFactory file, std::size_t ringSamples)
    : captureFactory_(std::move(capture)), fileFactory_(std::move(file)), ringSamples_(ringSamples) {}

TRecorder::~TRecorder() {
  if (open_) Finish();
}

void TRecorder::SetFactories(TCaptureFactory capture, TFileFactory file) {
  captureFactory_ = std::move(capture);
  fileFactory_ = std::move(file);
}

void TRecorder::Reset() {
  capture_.reset();
  file_.reset();
  ring_.reset();
  open_ = false;
  finishing_ = false;
  counting_ = false;
  heldDelivering_ = false;
  resumeAt_ = kHoldAll;
  lastDelivery_ = 0;
  captureRate_ = 0;
  writerStarted_ = false;
  for (auto& m : meter_) m.store(0.0, std::memory_order_relaxed);
}

TRecordError TRecorder::Prepare(const TRecordSettings& settings) {
  if (open_) Finish();
  settings_ = settings;
  error_ = {};
  rescue_ = {};
  stop_ = false;
  keepTake_ = true;
  done_ = false;
  failed_ = false;
  lost_ = 0;
  written_ = 0;
  delivered_ = 0;
  writerStarted_ = false;
  for (auto& m : meter_) m.store(0.0, std::memory_order_relaxed);

  file_ = fileFactory_();
  const std::string reason = file_->Create(settings.File, settings.Ext, settings.SampleRate, settings.Bits);
  if (!reason.empty()) {
    file_.reset();
    return {ERecordError::CannotCreate, settings.File, {}, reason};
  }
  std::error_code exists;
  fileOnDisk_ = std::filesystem::exists(settings.File, exists);
  ring_ = std::make_unique<TSampleRing>(ringSamples_);
  capture_ = captureFactory_();
  input_ = settings.Device;
  open_ = true;
  {
    std::lock_guard lock(jobsMutex_);
    jobs_.clear();
    jobsEnd_ = false;
    startError_ = {};
  }
  device_ = std::thread([this] { DeviceLoop(); });
  // A sound server that does not answer holds the opening, never the window.
  Post([this] {
    const TRecordError error = capture_->Open(settings_.Device, settings_.SampleRate, settings_.BufferFrames,
                                              [this](const float* f, unsigned n) { OnFrames(f, n); });
    if (error) {
      std::lock_guard lock(jobsMutex_);
      startError_ = error;
      return;
    }
    captureRate_ = capture_->Rate();
    writerStarted_ = true;
    writer_ = std::thread([this] { WriterLoop(); });
  });
  return {};
}

TRecordError TRecorder::Start() {
  if (!open_ || finishing_) return {};
  suspended_.store(false, std::memory_order_relaxed);
  Post([this] {
    if (!writerStarted_) return;  // not opened: told already
    if (const TRecordError error = capture_->Start()) {
      std::lock_guard lock(jobsMutex_);
      if (!startError_) startError_ = error;
    }
  });
  return {};
}

void TRecorder::Suspend() {
  resumeAt_.store(kHoldAll, std::memory_order_release);
  suspended_.store(true, std::memory_order_release);
}

void TRecorder::BeginReopen() {
  if (!open_ || finishing_ || !device_.joinable()) return;
  // On the device thread, after what it has to do still: the capture is its own. The window
  // goes on meanwhile and asks ReopenDone.
  const int asked = ++reopensAsked_;
  Post([this, asked, input = input_] {  // the input as the window knows it now (a move renames it)
    TRecordError error = ReopenCapture(input);
    std::lock_guard lock(jobsMutex_);
    reopensAnswered_ = asked;
    reopenError_ = std::move(error);
  });
}

bool TRecorder::ReopenDone(TRecordError& error) {
  std::lock_guard lock(jobsMutex_);
  if (reopensAnswered_ != reopensAsked_) return false;
  error = reopenError_;
  return true;
}

bool TRecorder::InputEnded() const {
  if (!open_) return false;
  std::lock_guard lock(captureMutex_);
  return capture_ && capture_->Ended();
}

TRecordError TRecorder::ReopenCapture(const std::string& input) {
  if (!capture_->Ended()) return {};
  auto next = captureFactory_();
  {
    std::lock_guard lock(captureMutex_);
    if (finishing_) return {ERecordError::Closing};
    opening_ = next.get();  // a Stop meanwhile abandons it
  }
  const auto forget = [this] {
    std::lock_guard lock(captureMutex_);
    opening_ = nullptr;
  };
  TRecordError error = next->Open(input, settings_.SampleRate, settings_.BufferFrames,
                                  [this](const float* f, unsigned n) { OnFrames(f, n); });
  // The writer converts from the rate the take began at.
  if (!error && next->Rate() != captureRate_) error = {ERecordError::RateChanged};
  if (error) {
    forget();
    return error;
  }
  // Started now, while the take is held: a capture's start takes the server a while (and a new
  // stream may deliver its first frames seconds later), and the take must go on at the very
  // frame the song does. Its frames are counted as they come, so the frame that comes at Resume
  // is known.
  // A server that went away took with it what it had captured since its last delivery (a
  // fragment at most; more would be a server that stalled first, while the song was not
  // rendered either).
  const std::int64_t ended = capture_->EndedAt(), last = lastDelivery_.load(std::memory_order_acquire);
  const std::int64_t fragment = std::int64_t{settings_.BufferFrames} * 1'000'000'000 / std::max(captureRate_.load(), 1u);
  heldLead_ = ended > 0 && last > 0 ? std::clamp<std::int64_t>(ended - last, 0, 2 * fragment) : 0;
  capture_->Stop();
  heldCount_ = 0;
  heldOrigin_ = kHoldAll;
  heldDelivering_.store(false, std::memory_order_release);
  counting_.store(true, std::memory_order_release);
  error = next->Start();
  if (error) {
    counting_.store(false, std::memory_order_release);
    forget();
    return error;
  }
  std::lock_guard lock(captureMutex_);
  opening_ = nullptr;
  capture_ = std::move(next);
  return {};
}

TRecordError TRecorder::Resume(std::int64_t songGoesOnNs) {
  if (!open_ || finishing_) return {};
  resumeAt_.store(songGoesOnNs, std::memory_order_release);
  suspended_.store(false, std::memory_order_release);
  return {};
}

TRecordError TRecorder::StartError() {
  std::lock_guard lock(jobsMutex_);
  return std::exchange(startError_, {});
}

void TRecorder::Post(std::function<void()> job) {
  std::lock_guard lock(jobsMutex_);
  jobs_.push_back(std::move(job));
  jobsCv_.notify_one();
}

void TRecorder::DeviceLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(jobsMutex_);
      jobsCv_.wait(lock, [this] { return !jobs_.empty() || jobsEnd_; });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void TRecorder::EndDeviceThread() {
  {
    std::lock_guard lock(jobsMutex_);
    jobsEnd_ = true;
    jobsCv_.notify_one();
  }
  if (device_.joinable()) device_.join();
}

bool TRecorder::TakeInputMove(std::string& from, std::string& to) {
  std::string now;
  if (!open_) return false;
  {
    std::lock_guard lock(captureMutex_);
    if (!capture_ || !capture_->TakeMove(now)) return false;
  }
  from = std::exchange(input_, now);
  to = now;
  return true;
}

void TRecorder::OnFrames(const float* frames, unsigned count) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  lastDelivery_.store(now, std::memory_order_release);
  if (counting_.load(std::memory_order_acquire)) {
    // A reopened capture: the take goes on from the frame that came at its Resume (less what
    // the old server kept). Frame n came no earlier than origin + n / rate; the earliest such
    // line is the capture's clock, and a burst at the start (frames the server held back) does
    // not move it.
    const std::int64_t at = heldCount_;
    heldCount_ += count;
    heldOrigin_ = std::min(heldOrigin_, now - heldCount_ * 1'000'000'000 / std::max(captureRate_.load(), 1u));
    heldDelivering_.store(true, std::memory_order_release);
    const std::int64_t resumeAt = resumeAt_.load(std::memory_order_acquire);
    if (resumeAt == kHoldAll) return;
    const std::int64_t from = (resumeAt - heldLead_ - heldOrigin_) * captureRate_.load() / 1'000'000'000;
    if (from >= heldCount_) return;
    const unsigned skip = static_cast<unsigned>(std::max<std::int64_t>(from - at, 0));
    counting_.store(false, std::memory_order_relaxed);
    frames += static_cast<std::size_t>(skip) * kTakeChannels;
    count -= skip;
  } else if (suspended_.load(std::memory_order_acquire)) {
    return;
  }
  delivered_.fetch_add(count, std::memory_order_relaxed);
  if (!ring_->Push(frames, static_cast<std::size_t>(count) * kTakeChannels))
    lost_.fetch_add(count, std::memory_order_relaxed);
}

void TRecorder::WriterLoop() {
  TResampler resampler(kTakeChannels, captureRate_, settings_.SampleRate);
  TRecordMeter meter(captureRate_, kMeterHalfLifeMs);
  std::vector<float> chunk(kChunkFrames * kTakeChannels);
  std::vector<float> out;
  out.reserve(chunk.size() * 2);
  auto write = [this](const std::vector<float>& frames) {
    if (failed_.load(std::memory_order_relaxed) || frames.empty()) return;
    const std::size_t count = frames.size() / kTakeChannels;
    const std::string reason = file_->Write(frames.data(), count);
    if (reason.empty()) {
      written_.fetch_add(count, std::memory_order_relaxed);
      return;
    }
    file_->Close();  // keeps what was written before
    error_ = {ERecordError::NotWritten, settings_.File, {}, reason};
    failed_.store(true, std::memory_order_release);
  };
  for (;;) {
    const bool stopping = stop_.load(std::memory_order_acquire);
    const std::size_t n = ring_->Pop(chunk.data(), chunk.size());
    if (n == 0) {
      if (stopping) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const float level = level_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i) chunk[i] *= level;
    meter.Measure(chunk.data(), n / kTakeChannels);
    for (int c = 0; c < kTakeChannels; ++c) meter_[c].store(meter.Level(c), std::memory_order_relaxed);
    out.clear();
    resampler.Process(chunk.data(), n / kTakeChannels, out);
    write(out);
  }
  out.clear();
  resampler.Flush(out);
  write(out);
  if (!failed_.load(std::memory_order_relaxed)) file_->Close();
  // Here rather than in Finish: a long take's copy must not hold up the window.
  if (keepTake_.load(std::memory_order_acquire)) {
    if (const ETakePlace place = TakePlace(); place != ETakePlace::AtPath) rescue_ = KeepTake(place);
  }
  done_.store(true, std::memory_order_release);
}

void TRecorder::BeginFinish() {
  if (!open_ || finishing_) return;
  {
    std::lock_guard lock(captureMutex_);
    finishing_ = true;
    capture_->Abandon();  // an opening that waits for the server gives up
    if (opening_) opening_->Abandon();
  }
  // The capture stops on the device thread (the server may take a while to send its last
  // frames, or not answer at all); the writer writes out what came and finishes the file.
  Post([this] {
    capture_->Stop();
    stop_.store(true, std::memory_order_release);
    if (!writerStarted_) done_.store(true, std::memory_order_release);
  });
  {
    std::lock_guard lock(jobsMutex_);
    jobsEnd_ = true;
    jobsCv_.notify_one();
  }
}

bool TRecorder::FinishFileWithin(std::chrono::milliseconds bound) {
  if (!open_) return true;
  if (stopForced_) return false;  // its capture still has not stopped
  BeginFinish();
  const auto waitDone = [this](std::chrono::steady_clock::time_point until) {
    while (!Finished() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  waitDone(std::chrono::steady_clock::now() + bound / 2);
  if (Finished()) return true;
  // The capture's stop has not come back: the writer writes out what came without it.
  stopForced_ = true;
  if (writerStarted_) {
    stop_.store(true, std::memory_order_release);
    waitDone(std::chrono::steady_clock::now() + bound / 2);
  }
  return false;
}

TRecordEnd TRecorder::Finish() {
  TRecordEnd end;
  if (!open_) return end;
  const bool inputEnded = InputEnded();
  BeginFinish();
  EndDeviceThread();
  if (writer_.joinable()) writer_.join();
  const TRecordError startError = StartError();
  if (!writerStarted_) {  // the device never opened: nothing was recorded
    file_->Close();
    RemoveTakeIfAtPath();
    end.Error = startError;
    Reset();
    return end;
  }
  // A take moved away is told with a write error only, never with a device's.
  end.Error = error_ || rescue_.Place != ETakePlace::AtPath ? error_ : startError;
  end.Rescue = rescue_;
  end.LostFrames = lost_.load();
  end.Rate = captureRate_;
  if (!end.Error && end.Rescue.Place == ETakePlace::AtPath && inputEnded)
    end.Error = {ERecordError::InputEnded, settings_.File, input_, {}, written_.load(), settings_.SampleRate};
  Reset();
  return end;
}

ETakePlace TRecorder::TakePlace() const {
  const std::filesystem::path take(settings_.File);
  std::error_code ec;
  const int kept = file_ ? file_->KeptDescriptor() : -1;
  struct stat held {};
  struct stat now {};
  if (kept < 0 || ::fstat(kept, &held) != 0) {
    // Nothing to compare with: only whether some file stands at the path.
    if (!fileOnDisk_ || std::filesystem::exists(take, ec)) return ETakePlace::AtPath;
  } else if (::stat(take.c_str(), &now) == 0) {
    return now.st_dev == held.st_dev && now.st_ino == held.st_ino ? ETakePlace::AtPath : ETakePlace::Replaced;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return ETakePlace::AtPath;  // cannot tell (no permission): the take is most likely there
  }
  return std::filesystem::is_directory(take.parent_path(), ec) ? ETakePlace::Gone : ETakePlace::FolderGone;
}

void TRecorder::RemoveTakeIfAtPath() {
  if (TakePlace() != ETakePlace::AtPath) return;  // never another file that took its place
  std::error_code ec;
  std::filesystem::remove(settings_.File, ec);
}

TTakeRescue TRecorder::KeepTake(ETakePlace place) {
  const std::filesystem::path take(settings_.File);
  std::error_code ec;
  TTakeRescue rescue{place, settings_.File};
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path kept(settings_.RescueFolder);
  const bool keptUsable = !kept.empty() && std::filesystem::is_directory(kept, ec);
  if (place == ETakePlace::FolderGone) {
    folders.push_back(keptUsable ? kept : take.parent_path());
  } else {
    folders.push_back(take.parent_path());  // beside it
    if (keptUsable) folders.push_back(kept);
  }
  rescue.Miss = ERescueMiss::NotAtHand;
  for (const auto& folder : folders) {
    if (place == ETakePlace::FolderGone) std::filesystem::create_directories(folder, ec);
    if (RescueTake(folder, rescue)) break;
  }
  return rescue;
}

bool TRecorder::RescueTake(const std::filesystem::path& folder, TTakeRescue& rescue) {
  const int from = file_ ? file_->KeptDescriptor() : -1;
  if (from < 0) return false;
  const std::filesystem::path take(settings_.File);
  std::error_code ec;
  const auto failed = [&rescue](int error) {
    rescue.Miss = ERescueMiss::System;
    rescue.Reason = std::strerror(error);
  };
  // Never over another file: the take's name, else numbered.
  for (int n = 1; n < 1000; ++n) {
    const std::filesystem::path to =
        folder / (n == 1 ? take.filename().string()
                         : take.stem().string() + " (" + std::to_string(n) + ")" + take.extension().string());
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      failed(errno);
      return false;
    }
    const bool copied = CopyDescriptor(from, fd);
    if (!copied) failed(errno);
    const bool closed = ::close(fd) == 0;
    if (copied && !closed) failed(errno);
    if (copied && closed) {
      rescue.SavedAs = to.string();
      rescue.Miss = ERescueMiss::None;
      rescue.Reason.clear();
      return true;
    }
    std::filesystem::remove(to, ec);
    return false;
  }
  rescue.Miss = ERescueMiss::NoFreeName;
  return false;
}

void TRecorder::BeginDiscard() {
  if (!open_ || !keepTake_.load(std::memory_order_acquire)) return;
  keepTake_.store(false, std::memory_order_release);
  // The path is free at once: a new take of the same name never shares this one's file, however
  // long the threads take to end.
  RemoveTakeIfAtPath();
  BeginFinish();
}

void TRecorder::Discard() {
  if (!open_) return;
  BeginDiscard();
  EndDeviceThread();
  if (writer_.joinable()) writer_.join();
  if (!writerStarted_) file_->Close();
  StartError();  // what the user is told of a failed start is the caller's
  Reset();
}

std::shared_ptr<TRecorder> TRecorder::Successor() const {
  auto next = std::make_shared<TRecorder>(captureFactory_, fileFactory_, ringSamples_);
  next->SetLevel(Level());
  return next;
}

}  // namespace qv
