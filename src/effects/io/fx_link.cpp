/*
 * Moves data between the program and its helper in two ways. Control messages cross a stream
 * socket as a fixed header followed by its data, optionally with a descriptor; loading errors and
 * parameter values travel inside them as text. The audio side uses shared memory instead, with
 * futex calls to sleep and wake and a sequence lock for the transport, so its reader needs no
 * mutex.
 */
#include "effects/io/fx_link.h"

#include <linux/futex.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace qv {
namespace {

constexpr uint32_t kMaxMessage = 64u << 20;  // a plug-in state larger than this is refused

// Sent as raw bytes in the machine's own byte order, so both ends must share this layout.
struct THeader {
  uint32_t op;
  uint32_t size;
};

using Clock = std::chrono::steady_clock;

// Gives poll its timeout: -1 waits without limit, 0 only looks. Less than a whole millisecond left
// counts as 0.
int MsLeft(Clock::time_point deadline, int timeoutMs) {
  if (timeoutMs < 0) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitReadable(int sock, Clock::time_point deadline, int timeoutMs) {
  for (;;) {
    pollfd p{sock, POLLIN, 0};
    const int r = poll(&p, 1, MsLeft(deadline, timeoutMs));
    if (r > 0) return true;
    if (r == 0) return false;
    // After a signal the wait resumes with the time still left, so signals cannot stretch the
    // deadline.
    if (errno != EINTR) return false;
  }
}

// A stream may deliver a message in pieces, so this loops until n bytes are in, all under one
// deadline. The first descriptor received goes to *fd if that is still negative; others are
// closed, or they would leak. With n of 0 it succeeds without touching the socket.
bool ReadAll(int sock, char* to, size_t n, Clock::time_point deadline, int timeoutMs, int* fd) {
  while (n > 0) {
    if (!WaitReadable(sock, deadline, timeoutMs)) return false;
    iovec io{to, n};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // Close-on-exec is set as the descriptor arrives, leaving no moment in which a child started
    // by another thread could inherit it.
    const ssize_t got = recvmsg(sock, &m, MSG_CMSG_CLOEXEC);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means the peer closed its end.
    if (got <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
        if (fd && *fd < 0)
          *fd = passed;
        else
          close(passed);
      }
    }
    to += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

// The kernel compares the word with value before sleeping, so a change made just before the call
// is not missed. Timeouts, signals and wakes all return alike: the caller must look at the word
// again. The operation is not the process-private kind, which could not reach a waiter in the
// other process.
void FutexWait(std::atomic<uint32_t>* word, uint32_t value, std::chrono::nanoseconds timeout) {
  const long long ns = timeout.count();
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, value, ns < 0 ? nullptr : &ts, nullptr,
          0);
}

// Wakes at most one waiter. Change the word first, or the waiter finds the old value and sleeps
// again.
void FutexWake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// A sequence lock over atomics only, every access sequentially consistent: a read that saw the
// same even count before and after its loads saw one whole write (ThreadSanitizer takes no fences).
void TFxTransportCell::Write(const TFxTransport& t) {
  // A plain load and store suffice because there is a single writer; two could leave the count
  // even in the middle of a write.
  const uint32_t at = seq.load();
  seq.store(at + 1);
  playing.store(t.Playing);
  bpmBits.store(std::bit_cast<uint32_t>(static_cast<float>(t.Bpm)));
  frameLo.store(static_cast<uint32_t>(t.Frame));
  frameHi.store(static_cast<uint32_t>(t.Frame >> 32));
  seq.store(at + 2);
}

// Gives up after 16 tries, so a reader never spins without bound. The contents of t count only
// when this returns true, as failed tries overwrite it too.
bool TFxTransportCell::Read(TFxTransport& t, uint32_t& changes) const {
  for (int tries = 0; tries < 16; ++tries) {
    const uint32_t before = seq.load();
    t.Playing = playing.load() != 0;
    t.Bpm = std::bit_cast<float>(bpmBits.load());
    t.Frame = frameLo.load() | static_cast<uint64_t>(frameHi.load()) << 32;
    // An odd count means a write is under way, a changed one that a write came between. Each write
    // adds 2, so a count of 6 means 3 changes.
    if (before % 2 == 0 && seq.load() == before) {
      changes = before / 2;
      return true;
    }
  }
  return false;
}

// The file's length goes ahead, so names with spaces or newlines still split exactly: code 5,
// "a.so" and "gone" give "err 5 0 0 4", a newline, then "a.sogone".
std::string FxErrorToWire(const TFxError& error) {
  return "err " + std::to_string(static_cast<int>(error.Code)) + ' ' + std::to_string(error.Inputs) + ' ' +
         std::to_string(error.Outputs) + ' ' + std::to_string(error.File.size()) + '\n' + error.File +
         error.Reason;
}

TFxError FxErrorFromWire(const std::string& data) {
  int code = 0, inputs = 0, outputs = 0;
  std::size_t fileLength = 0;
  int head = 0;
  // The final %n stores where the header ends and is not among the 4 conversions counted. None is
  // refused as a code, so a failed load cannot read as success. The length is compared with the
  // bytes left rather than added to head, which could overflow.
  if (std::sscanf(data.c_str(), "err %d %d %d %zu\n%n", &code, &inputs, &outputs, &fileLength, &head) != 4 ||
      head <= 0 || code <= static_cast<int>(EFxError::None) || code > static_cast<int>(kLastFxError) ||
      fileLength > data.size() - static_cast<std::size_t>(head))
    return {EFxError::NotAPlugin};
  const std::size_t at = static_cast<std::size_t>(head);
  return {static_cast<EFxError>(code), data.substr(at, fileLength), data.substr(at + fileLength), inputs,
          outputs};
}

std::string FxIndexValue(int index, double value) {
  // A stream of the classic locale: the window's locale may write a decimal comma.
  std::ostringstream text;
  // 17 significant digits bring any finite double back unchanged.
  text.precision(17);
  text << index << ' ' << value;
  return text.str();
}

// The descriptor stays the caller's to close; the receiver gets its own duplicate.
bool SendFxMessage(int sock, EFxOp op, const std::string& data, int passFd) {
  if (data.size() > kMaxMessage) return false;
  THeader h{static_cast<uint32_t>(op), static_cast<uint32_t>(data.size())};
  iovec io[2] = {{&h, sizeof h}, {const_cast<char*>(data.data()), data.size()}};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = io;
  m.msg_iovlen = 2;
  if (passFd >= 0) {
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &passFd, sizeof passFd);
  }
  size_t total = sizeof h + data.size();
  ssize_t sent;
  // Without MSG_NOSIGNAL, writing to a peer that is gone would raise SIGPIPE and could end the
  // process.
  do sent = sendmsg(sock, &m, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  if (sent < 0) return false;
  // The rest of a long message, without the descriptor.
  size_t done = static_cast<size_t>(sent);
  // Resumes wherever the last send stopped. With the 8-byte header, 5 bytes done leaves 3 of the
  // header to send first; 20 done continues at data byte 12.
  while (done < total) {
    const char* from;
    size_t n;
    if (done < sizeof h) {
      from = reinterpret_cast<const char*>(&h) + done;
      n = sizeof h - done;
    } else {
      from = data.data() + (done - sizeof h);
      n = total - done;
    }
    const ssize_t more = send(sock, from, n, MSG_NOSIGNAL);
    if (more < 0 && errno == EINTR) continue;
    if (more <= 0) return false;
    done += static_cast<size_t>(more);
  }
  return true;
}

// Header and data share one deadline. A descriptor already held in msg.fd is overwritten, so take
// it out before reusing msg. One may have arrived even when this returns false.
bool ReceiveFxMessage(int sock, TFxMessage& msg, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  THeader h{};
  msg.fd = -1;
  if (!ReadAll(sock, reinterpret_cast<char*>(&h), sizeof h, deadline, timeoutMs, &msg.fd)) return false;
  // Checked before the resize, so a bad header cannot demand up to 4 GiB of memory.
  if (h.size > kMaxMessage) return false;
  msg.op = static_cast<EFxOp>(h.op);
  msg.data.resize(h.size);
  return ReadAll(sock, msg.data.data(), h.size, deadline, timeoutMs, &msg.fd);
}

}  // namespace qv
