/*
 * Turns termination signals into bytes on a pipe, so that ordinary code can act on them outside
 * the handler. InstallTerminationSignals comes first and returns the read end, or -1 without a
 * pipe; TakeTerminationSignal then takes one signal number from it, or 0 when none waits.
 */
#include "platform/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace qv {
namespace {

int pipeRead = -1;
int pipeWrite = -1;

// Only async-signal-safe calls here: one write, errno kept for the interrupted code.
extern "C" void OnTerminationSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t n = write(pipeWrite, &b, 1);
  errno = saved;
}

}  // namespace

int InstallTerminationSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    // Non-blocking, so a full pipe cannot stall the handler.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    pipeRead = fds[0];
    pipeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &action, nullptr);
  });
  return pipeRead;
}

int TakeTerminationSignal(int fd) {
  unsigned char b = 0;
  for (;;) {
    const ssize_t n = read(fd, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace qv
