#include "effects/io/fx_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "effects/effect_rules.h"
#include "effects/io/helper_family.h"
#include "effects/io/lv2_world.h"
#include "platform/folders.h"
#include "platform/thread_group.h"

extern char** environ;

namespace qv {
namespace {

constexpr int kHelperSock = 3;
// A helper that has not quit by then is killed with all it started: its settings were read
// before it was asked, and what it started ends within a second of the close either way.
constexpr int kQuitTimeoutMs = 800;
constexpr int kMessageRestMs = 5000;  // the rest of a message once its first bytes are in
constexpr auto kAliveEvery = std::chrono::milliseconds(500);

bool WaitPidFd(int pidFd, int timeoutMs) {
  pollfd p{pidFd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

std::string DefaultFxHelperPath() {
  if (const char* env = std::getenv("QUINTAVEL_FXHOST"); env && *env) return env;
  const std::vector<std::filesystem::path> dirs = ProgramLibDirs();
  for (const std::filesystem::path& dir : dirs) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "quintavel-fxhost", ec)) return (dir / "quintavel-fxhost").string();
  }
  return (dirs.front() / "quintavel-fxhost").string();
}

EFxKind FxKindOf(const std::string& plugin) {
  if (IsVst3File(plugin)) return EFxKind::Vst3;
  if (std::string bundle, uri; IsLv2Bundle(plugin) || SplitLv2BundleEffect(plugin, bundle, uri)) return EFxKind::Lv2;
  std::error_code ec;
  const std::size_t scheme = plugin.find(':');
  const bool uri = scheme != std::string::npos && scheme > 0 && plugin.find('/') > scheme;
  return uri && !std::filesystem::exists(plugin, ec) ? EFxKind::Lv2 : EFxKind::Vst2;
}

std::unique_ptr<TFxProxy> TFxProxy::Start(const std::string& file, EFxKind kind, TFxError& error,
                                          const std::string& helper) {
  std::unique_ptr<TFxProxy> proxy = Spawn(file, kind, error, helper);
  if (!proxy || !proxy->AwaitLoaded(error)) return nullptr;
  return proxy;
}

std::unique_ptr<TFxProxy> TFxProxy::Spawn(const std::string& file, EFxKind kind, TFxError& error,
                                          const std::string& helper) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    error = {EFxError::NoSocket, {}, std::strerror(errno)};
    return nullptr;
  }
  // The child's end must not already be descriptor 3, or dup2 would keep its close-on-exec.
  const int childEnd = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
  close(sv[1]);
  std::unique_ptr<TFxProxy> proxy(new TFxProxy);
  proxy->sock_ = sv[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, kHelperSock);
  // Outside the terminal's foreground group, a read of the terminal would stop the helper.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string kindArg = kind == EFxKind::Vst3 ? "vst3" : kind == EFxKind::Lv2 ? "lv2" : "vst2";
  std::string helperArg = helper, fileArg = file;
  char* argv[] = {helperArg.data(), kindArg.data(), fileArg.data(), nullptr};
  // A process group of its own: it ends as a whole, with whatever the plug-in started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, helper.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(childEnd);
  if (rc != 0) {
    error = {EFxError::HelperNotStarted, helper, std::strerror(rc)};
    return nullptr;
  }
  proxy->pid_ = pid;
  proxy->pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  proxy->wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (proxy->pidFd_ >= 0 && proxy->wakeFd_ >= 0) {
    // Its own reference to the flag: it is joined by the reaper, maybe after the proxy is gone.
    proxy->watcher_ = std::thread([pidFd = proxy->pidFd_, wakeFd = proxy->wakeFd_, failed = proxy->failed_] {
      pollfd fds[2] = {{pidFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      while (poll(fds, 2, -1) < 0 && errno == EINTR) {
      }
      if (fds[0].revents) failed->store(true, std::memory_order_release);  // crashed, or killed
    });
  }
  return proxy;
}

bool TFxProxy::AwaitLoaded(TFxError& error) {
  TFxMessage m;
  if (!Await(m) || m.op != EFxOp::Loaded) {
    MarkFailed();  // killed at once, not asked to quit
    error = {EFxError::HelperSilent};
    return false;
  }
  if (m.data.rfind("ok ", 0) != 0) {
    error = FxErrorFromWire(m.data);
    return false;
  }
  std::istringstream info(m.data.substr(3));
  TFxInfo& i = info_;
  info >> i.HasEditor >> i.HasAudioOutput >> i.IsInstrument >> i.NumParams;
  info.ignore(1);
  std::getline(info, i.Name);
  return true;
}

TFxProxy::~TFxProxy() {
  StopHelper();
  if (shared_) munmap(shared_, sharedBytes_);
}

namespace {

// The jobs and the reaper that hands them out, for every proxy: made at the first use, so a
// proxy of the process's own objects still finds them; the jobs are joined first, within a
// bound that a helper not given up meets (it is taken for hung by then), before the reaper goes.
constexpr auto kJobsEndWithin = std::chrono::milliseconds(THelperProgress::kStallMs + 5000);

struct TFxThreads {
  TFxProxy::TReaper reaper = [](std::function<void()> job) { TFxProxy::RunOnThread(std::move(job)); };
  TThreadGroup jobs{kJobsEndWithin};
};

TFxThreads& FxThreads() {
  static TFxThreads threads;
  return threads;
}

TFxProxy::TReaper& CurrentReaper() { return FxThreads().reaper; }

}  // namespace

void TFxProxy::RunOnThread(std::function<void()> job) { FxThreads().jobs.Run(std::move(job)); }

bool TFxProxy::AwaitThreads(std::chrono::milliseconds bound) { return FxThreads().jobs.JoinWithin(bound); }

void TFxProxy::SetReaper(TReaper reaper) { CurrentReaper() = std::move(reaper); }

namespace {

// Each thread's own: a load that waits on a thread of its own never runs the window's hook.
TFxProxy::TWaitHook& CurrentWaitHook() {
  thread_local TFxProxy::TWaitHook hook;
  return hook;
}

}  // namespace

void TFxProxy::SetWaitHook(TWaitHook hook) { CurrentWaitHook() = std::move(hook); }

// The next message, waited for in short steps with the hook between them. False when the
// helper is gone or is taken for hung before it begins to answer.
bool TFxProxy::Await(TFxMessage& m) {
  THelperProgress progress(pid_, audioTid_);
  for (;;) {
    pollfd p{sock_, POLLIN, 0};
    const int r = poll(&p, 1, kWaitStepMs);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) return false;
    if (Failed() || !progress.Going()) return false;
    // A copy: the hook may set another one while it runs.
    if (TWaitHook hook = CurrentWaitHook()) hook();
  }
  // A message once begun comes whole: the rest is not waited for in steps.
  return ReceiveFxMessage(sock_, m, kMessageRestMs);
}

// The helper's end is waited for by the reaper, never by whoever lets the proxy go (a window,
// a job, the audio swap): a helper that works is asked to quit and given a moment, one that
// failed is killed at once. The watcher is woken here and joined there too: on a busy machine
// a thread can take a while to be scheduled and end.
void TFxProxy::StopHelper() {
  // Joined by the job, or, should the reaper drop the job unrun, by the last holder: it was
  // woken below and ends at once.
  std::shared_ptr<std::thread> watcher(new std::thread(std::move(watcher_)), [](std::thread* t) {
    if (t->joinable()) t->join();
    delete t;
  });
  if (watcher->joinable()) {
    const uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) < 0) {
    }
  }
  const int wakeFd = std::exchange(wakeFd_, -1);
  const pid_t pid = std::exchange(pid_, -1);
  const int pidFd = std::exchange(pidFd_, -1);
  const int sock = std::exchange(sock_, -1);
  if (pid <= 0 && sock < 0 && pidFd < 0 && wakeFd < 0 && !watcher->joinable()) return;
  const bool quit = pid > 0 && sock >= 0 && !Failed();
  CurrentReaper()([watcher, wakeFd, pid, pidFd, sock, quit] {
    if (watcher->joinable()) watcher->join();
    if (wakeFd >= 0) close(wakeFd);
    if (quit) SendFxMessage(sock, EFxOp::Quit, "");
    if (pid > 0) {
      // Killed with all it started; one that quit has ended its own, and what is left of its
      // group goes too (its number is still its own until it is waited for).
      if (!quit || pidFd < 0 || !WaitPidFd(pidFd, kQuitTimeoutMs))
        KillHelperFamily(pid);
      else
        kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (sock >= 0) close(sock);
    if (pidFd >= 0) close(pidFd);
  });
}

std::optional<std::string> TFxProxy::Call(EFxOp op, const std::string& data, int passFd) {
  if (sock_ < 0 || Failed()) return std::nullopt;
  if (!SendNow(op, data, passFd)) {
    MarkFailed();
    return std::nullopt;
  }
  inCall_ = true;
  for (;;) {
    TFxMessage m;
    if (!Await(m)) {
      MarkFailed();  // hung, or gone
      inCall_ = false;
      return std::nullopt;
    }
    if (m.op == EFxOp::Reply) {
      inCall_ = false;
      return m.data;
    }
    Note(m);
  }
}

bool TFxProxy::SendNow(EFxOp op, const std::string& data, int passFd) {
  const std::lock_guard lock(sendLock_);
  return SendFxMessage(sock_, op, data, passFd);
}

bool TFxProxy::Post(EFxOp op, const std::string& data) {
  for (;;) {
    if (sock_ < 0 || Failed()) return false;
    pollfd p{sock_, POLLOUT, 0};
    const int r = poll(&p, 1, kWaitStepMs);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP))) return false;
    // A socket that polls writable has room for far more than one short message.
    if (r > 0 && (p.revents & POLLOUT)) return SendNow(op, data);
  }
}

void TFxProxy::Note(const TFxMessage& m) {
  if (m.fd >= 0) close(m.fd);
  if (m.op == EFxOp::Resized) std::istringstream(m.data) >> resizeW_ >> resizeH_;
  if (m.op == EFxOp::Moved) {
    std::istringstream in(m.data);
    int index;
    double value;
    while (in >> index >> value) moves_.emplace_back(index, value);
  }
  if (m.op == EFxOp::Outputs) {
    std::istringstream in(m.data);
    outputs_.clear();
    for (double v; in >> v;) outputs_.push_back(static_cast<float>(v));
  }
  if (m.op == EFxOp::EditorClosed) editorClosed_ = true;
  if (m.op == EFxOp::Alive) {
    aliveAsked_.reset();
    aliveSeen_ = std::chrono::steady_clock::now();
  }
}

bool TFxProxy::TakeUnasked() {
  // Whole small messages, read when they are there.
  for (pollfd p{sock_, POLLIN, 0}; sock_ >= 0 && !Failed() && poll(&p, 1, 0) > 0; p.revents = 0) {
    TFxMessage m;
    if (!ReceiveFxMessage(sock_, m, kMessageRestMs)) {
      MarkFailed();
      return false;
    }
    Note(m);
  }
  return sock_ >= 0 && !Failed();
}

void TFxProxy::CheckAlive() {
  if (inCall_ || !TakeUnasked()) return;  // a request in progress has its own wait
  if (aliveAsked_) {
    if (!aliveAsked_->Going()) MarkFailed();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - aliveSeen_ < kAliveEvery) return;
  // Asked when the socket takes it at once: the window never waits to send.
  pollfd p{sock_, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return;
  if (!SendNow(EFxOp::Alive, "")) {
    MarkFailed();
    return;
  }
  aliveAsked_.emplace(pid_, audioTid_, now);
}

bool TFxProxy::Prepare(double sampleRate, unsigned maxFrames) {
  if (maxFrames == 0 || sampleRate <= 0) return false;
  // Prepared for this already and nothing played since: no request (one that the effect
  // window would otherwise make twice, the second time outside its wait).
  if (PreparedFor(sampleRate, maxFrames)) return true;
  const int fd = memfd_create("quintavel-fx", MFD_CLOEXEC);
  if (fd < 0) return false;
  const size_t bytes = FxSharedBytes(maxFrames);
  void* p = ftruncate(fd, static_cast<off_t>(bytes)) == 0
                ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    close(fd);
    return false;
  }
  if (shared_) munmap(shared_, sharedBytes_);
  shared_ = new (p) TFxShared{};
  shared_->frames = maxFrames;
  toldCopied_ = 0;
  sharedBytes_ = bytes;
  block_ = maxFrames;
  pos_ = 0;
  seq_ = 0;
  flight_ = 0;
  lateFrames_ = 0;
  hangFrames_ = static_cast<unsigned>(sampleRate * kHangSeconds);
  secondFrames_ = static_cast<unsigned>(sampleRate);
  framesSinceCaught_ = secondFrames_;
  for (int c = 0; c < 2; ++c) {
    inBlock_[c].assign(maxFrames, 0.f);
    outBlock_[c].assign(maxFrames, 0.f);
  }
  for (TFlight& f : flights_) {
    f.state = EFlight::None;
    f.seq = 0;
    for (auto& dry : f.dry) dry.assign(maxFrames, 0.f);
  }
  std::ostringstream args;
  args.precision(17);
  args << sampleRate << ' ' << maxFrames;
  preparedRate_ = 0;
  const auto reply = Call(EFxOp::Prepare, args.str(), fd);
  close(fd);
  // "ok", the plug-in's own latency in frames and the helper's audio thread.
  if (!reply || reply->rfind("ok", 0) != 0) return false;
  preparedRate_ = sampleRate;
  long latency = 0;
  std::istringstream(reply->substr(2)) >> latency >> audioTid_;
  pluginLatency_ = static_cast<unsigned>(std::clamp<long>(latency, 0, kMaxPluginLatency));
  for (auto& line : dryLine_) line.assign(pluginLatency_, 0.f);
  dryAt_ = 0;
  return true;
}

namespace {

// +24 dBFS: far louder than any effect means to be.
constexpr float kMaxWetSample = 15.85f;

// Every sample of the plug-in's block a number within +24 dBFS.
bool WetBlockSafe(TFxShared* shared, unsigned slot, unsigned frames) {
  for (unsigned c = 0; c < 2; ++c) {
    const float* from = FxSharedOut(shared, slot, c);
    for (unsigned i = 0; i < frames; ++i)
      if (!(std::fabs(from[i]) <= kMaxWetSample)) return false;  // NaN fails the comparison
  }
  return true;
}

}  // namespace

void TFxProxy::Process(const float* const in[2], float* const out[2], unsigned frames) {
  if (!shared_) {  // never prepared: nothing to delay by
    for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + frames, out[c]);
    return;
  }
  unsigned done = 0;
  while (done < frames) {
    if (pos_ == 0) Receive();
    const unsigned n = std::min(frames - done, block_ - pos_);
    for (int c = 0; c < 2; ++c) {
      std::copy(outBlock_[c].begin() + pos_, outBlock_[c].begin() + pos_ + n, out[c] + done);
      std::copy(in[c] + done, in[c] + done + n, inBlock_[c].begin() + pos_);
    }
    pos_ += n;
    done += n;
    if (pos_ == block_) {
      Send();
      pos_ = 0;
    }
  }
}

bool TFxProxy::Returned(uint32_t seq) const {
  return static_cast<int32_t>(shared_->done.load(std::memory_order_acquire) - seq) >= 0;
}

// Before a block goes out: the result of the block handed over kPipelineBlocks blocks ago, or
// else its input (the dry signal, as late as the wet one). Live, nothing is waited for: the
// blocks between are the helper's time, and a result not in by then is late. A result
// that comes after its block went out dry is dropped, so the stream never repeats or skips.
void TFxProxy::Receive() {
  TFlight& f = flights_[flight_];
  bool haveResult = false;
  if (f.state != EFlight::None && !Failed()) {
    if (f.state == EFlight::Sent && wait_) WaitForResult(f.seq, std::chrono::milliseconds(kWaitResultMs));
    if (f.state == EFlight::Sent && Returned(f.seq)) {
      haveResult = true;
      lateFrames_ = 0;
    } else {
      lateBlocks_.fetch_add(1, std::memory_order_relaxed);
      lateFrames_ += block_;
      // Counted from the hand-over of the first block not returned: a hung plug-in goes as soon
      // after its last good block as with one block in its hands.
      if (wait_ || lateFrames_ + (kPipelineBlocks - 1) * block_ >= hangFrames_) MarkFailed();
    }
  }
  if (framesSinceCaught_ < secondFrames_) framesSinceCaught_ += block_;
  const unsigned slot = f.seq % kFxSlots;
  if (haveResult && !WetBlockSafe(shared_, slot, block_)) {
    // The dry block goes out in its place; a plug-in that does it again soon is removed.
    haveResult = false;
    caught_ = true;
    caughtBlocks_.fetch_add(1, std::memory_order_relaxed);
    if (framesSinceCaught_ < secondFrames_) MarkFailed();
    framesSinceCaught_ = 0;
  }
  for (unsigned c = 0; c < 2; ++c) {
    if (haveResult) {
      const float* from = FxSharedOut(shared_, slot, c);
      std::copy(from, from + block_, outBlock_[c].begin());
    } else {
      outBlock_[c].swap(f.dry[c]);
    }
  }
}

// Until block seq is returned, the helper has failed, or limit has passed. Each wait is
// short, so a failure seen by another thread ends it soon.
void TFxProxy::WaitForResult(uint32_t seq, std::chrono::nanoseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (uint32_t d;
       static_cast<int32_t>((d = shared_->done.load(std::memory_order_acquire)) - seq) < 0 && !Failed();) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::nanoseconds::zero()) break;
    FutexWait(&shared_->done, d, std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(50)));
  }
}

// Once a block is filled it takes the place of the one that just went out: to the helper,
// unless it is gone or still has a block in every slot; then it goes out dry in its turn.
void TFxProxy::Send() {
  TFlight& f = flights_[flight_];
  flight_ = (flight_ + 1) % kPipelineBlocks;
  const uint32_t next = seq_ + 1;
  if (Failed()) {
    f.state = EFlight::None;
  } else if (seq_ - shared_->done.load(std::memory_order_acquire) >= kFxSlots) {
    f.state = EFlight::HeldBack;
  } else {
    for (unsigned c = 0; c < 2; ++c)
      std::copy(inBlock_[c].begin(), inBlock_[c].end(), FxSharedIn(shared_, next % kFxSlots, c));
    TFxTransport transport;
    uint32_t changes = 0;
    if (told_.Read(transport, changes) && changes != toldCopied_) {
      shared_->transport.Write(transport);
      toldCopied_ = changes;
    }
    seq_ = next;
    f.state = EFlight::Sent;
    f.seq = next;
    shared_->requested.store(next, std::memory_order_release);
    FutexWake(&shared_->requested);
  }
  // Its dry copy, late by the plug-in's own latency too, so that it lines up with the wet one.
  const unsigned length = static_cast<unsigned>(dryLine_[0].size());
  for (unsigned c = 0; c < 2; ++c) {
    if (length == 0) {
      f.dry[c].swap(inBlock_[c]);
      continue;
    }
    std::vector<float>& line = dryLine_[c];
    for (unsigned i = 0, at = dryAt_; i < block_; ++i, at = at + 1 == length ? 0 : at + 1) {
      f.dry[c][i] = line[at];
      line[at] = inBlock_[c][i];
    }
  }
  if (length > 0) dryAt_ = static_cast<unsigned>((dryAt_ + block_) % length);
}

bool TFxProxy::OpenEditor(unsigned long parentWindow, int& width, int& height) {
  const auto reply = Call(EFxOp::OpenEditor, std::to_string(parentWindow));
  editorExternal_ = reply && *reply == "ext";
  if (!reply || *reply == "err") return false;
  if (editorExternal_)
    width = height = 0;
  else
    std::istringstream(*reply) >> width >> height;
  return true;
}

void TFxProxy::CloseEditor() { Call(EFxOp::CloseEditor, ""); }

std::string DefaultFxStateFolder() { return (PrivateTempDir() / "effect-state").string(); }

std::optional<std::string> TFxProxy::GetState(const std::string& folder) { return Call(EFxOp::GetState, folder); }

bool TFxProxy::SetState(const std::string& state, const std::string& folder) {
  const auto reply = Call(EFxOp::SetState, folder + '\n' + state);
  return reply && *reply == "ok";
}

std::optional<double> TFxProxy::GetParam(int index) {
  const auto reply = Call(EFxOp::GetParam, std::to_string(index));
  if (!reply) return std::nullopt;
  double v = 0;
  std::istringstream(*reply) >> v;
  return v;
}

bool TFxProxy::SetParam(int index, double value) {
  return Call(EFxOp::SetParam, FxIndexValue(index, value)).has_value();
}

std::optional<std::vector<double>> TFxProxy::GetParams() {
  const auto reply = Call(EFxOp::GetParams, "");
  if (!reply) return std::nullopt;
  std::vector<double> values;
  std::istringstream in(*reply);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

bool TFxProxy::MoveAsEditor(int index, double value) {
  return Call(EFxOp::MoveAsEditor, FxIndexValue(index, value)).has_value();
}

std::optional<int> TFxProxy::ParamIndex(const std::string& name) {
  const auto reply = Call(EFxOp::ParamIndex, name);
  if (!reply) return std::nullopt;
  int index = -1;
  std::istringstream(*reply) >> index;
  return index;
}

void TFxProxy::TakeResize(int& width, int& height) {
  TakeUnasked();  // size requests come unasked
  width = resizeW_;
  height = resizeH_;
  resizeW_ = resizeH_ = 0;
}

std::vector<std::pair<int, double>> TFxProxy::TakeMoves() {
  TakeUnasked();
  return std::exchange(moves_, {});
}

std::vector<float> TFxProxy::TakeOutputs() {
  TakeUnasked();
  return std::exchange(outputs_, {});
}

bool TFxProxy::TakeEditorClosed() {
  TakeUnasked();
  return std::exchange(editorClosed_, false);
}

}  // namespace qv
