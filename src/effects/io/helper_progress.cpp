#include "effects/io/helper_progress.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace qv {
namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(250);
// Below this share of one processor a helper is only ticking over (a plug-in's idle timer),
// not working on an answer.
constexpr uint64_t kWorkingShare = 100;  // 1 / 100: one percent
constexpr uint64_t kWorkingIoBytes = 1024;

int Number(const std::filesystem::path& p) { return std::atoi(p.filename().c_str()); }

// What grew from one sample to the next, entry by entry: a thread or child that ended takes
// its figures with it, and one that began counts from nothing.
uint64_t Grown(const std::map<int, uint64_t>& was, const std::map<int, uint64_t>& now) {
  uint64_t sum = 0;
  for (const auto& [key, value] : now) {
    const auto before = was.find(key);
    const uint64_t from = before == was.end() ? 0 : before->second;
    sum += value > from ? value - from : 0;
  }
  return sum;
}

// The direct children of pid: from each thread's list where the kernel keeps one, else from
// every process's parent.
std::vector<int> ChildrenOf(int pid) {
  std::vector<int> children;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  bool listed = false;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
    std::ifstream list(task.path() / "children");
    if (!list) continue;
    listed = true;
    for (int child; list >> child;) children.push_back(child);
  }
  if (listed) return children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const int other = Number(entry.path());
    if (other <= 0) continue;
    std::string stat;
    std::getline(std::ifstream(entry.path() / "stat"), stat);
    const auto end = stat.rfind(')');  // the name may hold blanks and brackets
    if (end == std::string::npos) continue;
    std::istringstream rest(stat.substr(end + 1));
    char state;
    int parent = 0;
    if (rest >> state >> parent && parent == pid) children.push_back(other);
  }
  return children;
}

}  // namespace

std::vector<int> DescendantsOf(int pid) {
  std::vector<int> all;
  std::set<int> seen{pid};
  std::vector<int> todo{pid};
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    for (int child : ChildrenOf(p))
      if (seen.insert(child).second) {
        all.push_back(child);
        todo.push_back(child);
      }
  }
  return all;
}

THelperProgress::THelperProgress(int pid, int audioTid, Clock::time_point now)
    : pid_(pid), audioTid_(audioTid), start_(now), lastSample_(now), lastProgress_(now) {
  first_ = last_ = Read();
}

void THelperProgress::ReadProcess(int pid, bool helper, TSample& s) const {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", ec)) {
    const int tid = Number(task.path());
    // The helper's audio thread by its id: threads it starts carry its name but count.
    if (helper && tid == audioTid_) continue;
    uint64_t run = 0, wait = 0;
    if (!(std::ifstream(task.path() / "schedstat") >> run >> wait)) continue;
    if (helper) s.ok = true;
    s.runNs[tid] = run + wait;
    s.waitNs[tid] = wait;
  }
  std::ifstream io(proc + "/io");
  for (std::string key; io >> key;) {
    uint64_t value = 0;
    io >> value;
    if (key == "rchar:" || key == "wchar:") s.ioBytes[pid] += value;
  }
}

THelperProgress::TSample THelperProgress::Read() const {
  TSample s;
  if (pid_ <= 0) return s;
  ReadProcess(pid_, true, s);
  if (s.ok)
    for (int child : DescendantsOf(pid_)) ReadProcess(child, false, s);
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
      const uint64_t ran = Grown(last_.runNs, s.runNs);
      const uint64_t io = Grown(last_.ioBytes, s.ioBytes);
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
