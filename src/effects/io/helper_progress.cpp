#include "effects/io/helper_progress.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "effects/io/fx_link.h"

namespace qv {
namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// Below this share of one processor a helper is only ticking over (a plug-in's idle timer),
// not working on an answer.
constexpr uint64_t kWorkingShare = 100;  // 1 / 100: one percent
constexpr uint64_t kWorkingIoBytes = 1024;

}  // namespace

THelperProgress::THelperProgress(int pid, Clock::time_point now)
    : pid_(pid), start_(now), lastSample_(now), lastProgress_(now) {
  first_ = last_ = Read();
}

THelperProgress::TSample THelperProgress::Read() const {
  TSample s;
  if (pid_ <= 0) return s;
  const std::string proc = "/proc/" + std::to_string(pid_);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    // The helper's audio thread works while track 0 plays, whatever its main thread does.
    if (name == kFxAudioThreadName) continue;
    uint64_t run = 0, wait = 0;
    if (!(std::ifstream(task.path() / "schedstat") >> run >> wait)) continue;
    s.ok = true;
    s.runNs += run + wait;
    s.waitNs[std::atoi(task.path().filename().c_str())] = wait;
  }
  std::ifstream io(proc + "/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    if (key == "rchar:" || key == "wchar:") s.ioBytes += value;
  }
  return s;
}

// The longest any one thread has waited for a processor since the wait began.
uint64_t THelperProgress::HeldBackNs(const TSample& s) const {
  uint64_t most = 0;
  for (const auto& [tid, wait] : s.waitNs) {
    const auto was = first_.waitNs.find(tid);
    const uint64_t from = was == first_.waitNs.end() ? 0 : was->second;
    most = std::max(most, wait > from ? wait - from : 0);
  }
  return most;
}

bool THelperProgress::Going(Clock::time_point now) {
  if (now - lastSample_ >= kSampleEvery) {
    const TSample s = Read();
    if (s.ok && last_.ok) {
      const auto passed = static_cast<uint64_t>(std::chrono::nanoseconds(now - lastSample_).count());
      const uint64_t ran = s.runNs > last_.runNs ? s.runNs - last_.runNs : 0;
      const uint64_t io = s.ioBytes > last_.ioBytes ? s.ioBytes - last_.ioBytes : 0;
      if (ran * kWorkingShare >= passed || io >= kWorkingIoBytes) lastProgress_ = now;
      heldBackNs_ = std::max(heldBackNs_, HeldBackNs(s));
    }
    last_ = s;
    lastSample_ = now;
  }
  if (now - lastProgress_ >= std::chrono::milliseconds(kStallMs)) return false;
  const auto own = (now - start_) - std::chrono::nanoseconds(heldBackNs_);
  return own < std::chrono::milliseconds(kMaxWaitMs);
}

}  // namespace qv
