#include "platform/exit_bound.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/folders.h"

namespace qv {

namespace {

std::atomic<bool> armed{false};
std::atomic<int> armedStatus{EXIT_FAILURE};

[[noreturn]] void EndNow(int status) {
  static std::mutex ending;
  ending.lock();  // the first ends the process; any other waits for it
  RemovePrivateTempDir();  // the next start would clear it; now is better
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

void EndProcessWithin(std::chrono::milliseconds bound, int status) {
  armedStatus.store(status);
  armed.store(true);
  // The one thread without an owner to join it: it is there to end the process whatever still
  // waits, so its end is the process's end (an end that is over in time takes it with it).
  std::thread([bound, status] {
    std::this_thread::sleep_for(bound);
    EndNow(status);
  }).detach();
}

void EndProcessNow() {
  if (!armed.load()) {
    std::fputs("quintavel: a thread did not end within its bound\n", stderr);
    EndNow(EXIT_FAILURE);
  }
  EndNow(armedStatus.load());
}

}  // namespace qv
