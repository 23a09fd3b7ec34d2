#include "effects/io/helper_family.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "effects/io/helper_progress.h"

namespace qv {
namespace {

// Not yet ended: a zombie has ended and waits only for its parent to take its status.
bool Living(int pid) {
  std::string stat;
  if (!std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat)) return false;
  const auto end = stat.rfind(')');  // the name may hold blanks and brackets
  return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

}  // namespace

void KillHelperFamily(int pid) {
  if (pid <= 0) return;
  kill(-pid, SIGSTOP);
  std::set<int> family;
  // A process stopped in the middle of a fork leaves its new child running: gathered again.
  for (int round = 0; round < 4; ++round) {
    bool more = false;
    for (int p : DescendantsOf(pid))
      if (family.insert(p).second) {
        kill(p, SIGSTOP);
        more = true;
      }
    if (!more) break;
  }
  // A stopped parent takes no child's status, so none of these numbers has been given again.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  for (int p : family) kill(p, SIGKILL);
}

void EndOwnFamily() {
  for (int round = 0; round < 500; ++round) {
    bool living = false;
    for (int p : DescendantsOf(getpid()))
      if (Living(p)) {
        kill(p, SIGKILL);
        living = true;
      }
    // The killed, and the orphans of the killed that came back to this process.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (!living) return;
    usleep(2000);
  }
}

}  // namespace qv
