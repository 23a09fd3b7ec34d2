#include "platform/exit_bound.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/folders.h"

namespace qv {

void EndProcessWithin(std::chrono::milliseconds bound, int status) {
  // Detached: an end that is over in time takes the thread with it.
  std::thread([bound, status] {
    std::this_thread::sleep_for(bound);
    RemovePrivateTempDir();  // the next start would clear it; now is better
    std::fflush(nullptr);
    std::_Exit(status);
  }).detach();
}

}  // namespace qv
