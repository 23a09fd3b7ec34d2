// The engine's switcher: the stream's close and open on a thread of their own. A sound server
// that does not answer holds a stream's open or close until it answers again (half a minute, or
// for as long as it is stopped); the window that asked goes on answering and asks for the end.
#include <algorithm>
#include <tuple>
#include <utility>

#include "audio/io/audio_engine.h"
#include "audio/io/first_that_opens.h"

namespace qv {

std::uint64_t TAudioEngine::RequestStart(std::vector<std::string> devices) {
  std::lock_guard lock(switchMutex_);
  if (!switcher_.joinable()) switcher_ = std::thread([this] { SwitchLoop(); });
  // One that still waits is dropped: it ends with this one.
  wanted_ = std::move(devices);
  wantedId_ = requested_.load() + 1;
  requested_.store(wantedId_);
  switchWake_.notify_one();
  return wantedId_;
}

void TAudioEngine::OnStartEnded(std::function<void()> tell) {
  std::lock_guard lock(switchMutex_);
  startEnded_ = std::move(tell);
}

std::optional<TAudioEngine::TStartResult> TAudioEngine::StartResult(std::uint64_t request) const {
  std::lock_guard lock(switchMutex_);
  if (request == ranLast_) return ranResult_;
  if (request > doneUpTo_.load()) return std::nullopt;
  TStartResult superseded;
  superseded.superseded = true;
  return superseded;
}

void TAudioEngine::SwitchLoop() {
  std::unique_lock lock(switchMutex_);
  for (;;) {
    switchWake_.wait(lock, [this] { return switcherQuit_ || wantedId_ != 0; });
    if (switcherQuit_) return;
    const std::uint64_t id = std::exchange(wantedId_, 0);
    const std::vector<std::string> devices = std::exchange(wanted_, {});
    lock.unlock();
    TStartResult result;
    {
      std::lock_guard start(startMutex_);
      std::tie(result.opened, result.error) =
          FirstThatOpens(devices, [this](const std::string& device) { return StartLocked(device, bufferFrames_); });
    }
    lock.lock();
    ranLast_ = id;
    ranResult_ = result;
    doneUpTo_.store(std::max(doneUpTo_.load(), id));
    if (std::function<void()> tell = startEnded_) {
      lock.unlock();
      tell();
      lock.lock();
    }
  }
}

}  // namespace qv
