// quintavel-fxhost: runs one effect plug-in for the program, so that a plug-in that crashes
// or hangs takes only this process down. The control socket is descriptor 3; audio passes
// through the shared region that Prepare hands over.
//   quintavel-fxhost vst2|vst3|lv2 <plug-in file, or an LV2 URI>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "effects/io/fx_link.h"
#include "effects/io/helper_family.h"
#include "fxhost/io/fx_plugin.h"
#include "platform/thread_priority.h"

namespace qv {
namespace {

constexpr int kSock = 3;
constexpr int kIdleMs = 30;

class TAudioWorker {
 public:
  TAudioWorker(IFxPlugin& plugin, TFxShared* shared) : plugin_(plugin), s_(shared) {
    // Read before the program hears we are ready, so its first block is never taken as seen.
    const uint32_t seen = s_->requested.load(std::memory_order_acquire);
    thread_ = std::thread([this, seen] { Run(seen); });
    pthread_setname_np(thread_.native_handle(), kFxAudioThreadName);
    while (tid_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  }
  // The program leaves this thread out when it judges whether the helper works on an answer.
  int Tid() const { return tid_.load(std::memory_order_acquire); }
  ~TAudioWorker() {
    quit_ = true;
    FutexWake(&s_->requested);
    thread_.join();
  }

 private:
  void Run(uint32_t seen) {
    tid_.store(static_cast<int>(gettid()), std::memory_order_release);
    // The program's audio thread waits for these blocks: the same priority as it, where the
    // machine grants it (else the normal one).
    RaiseThreadPriority(kAudioThreadPriority);
    while (!quit_) {
      const uint32_t now = s_->requested.load(std::memory_order_acquire);
      if (now == seen) {
        FutexWait(&s_->requested, seen, std::chrono::milliseconds(200));
        continue;
      }
      // Every block in the order sent: the program may have sent the next one meanwhile.
      ++seen;
      const unsigned slot = seen % kFxSlots;
      TFxTransport transport;
      uint32_t changes = 0;
      if (s_->transport.Read(transport, changes) && changes != told_) {
        told_ = changes;
        plugin_.SetTransport(transport);
      }
      const float* in[2] = {FxSharedIn(s_, slot, 0), FxSharedIn(s_, slot, 1)};
      float* out[2] = {FxSharedOut(s_, slot, 0), FxSharedOut(s_, slot, 1)};
      plugin_.Process(in, out, s_->frames);
      s_->done.store(seen, std::memory_order_release);
      FutexWake(&s_->done);
    }
  }

  IFxPlugin& plugin_;
  TFxShared* s_;
  uint32_t told_ = 0;  // the transport's changes handed to the plug-in
  std::atomic<bool> quit_{false};
  std::atomic<int> tid_{0};
  std::thread thread_;
};

struct TRegion {
  TFxShared* shared = nullptr;
  size_t bytes = 0;
  ~TRegion() {
    if (shared) munmap(shared, bytes);
  }
};

void Reply(const std::string& text) { SendFxMessage(kSock, EFxOp::Reply, text); }

std::string Numbers(const std::vector<double>& values) {
  std::ostringstream out;
  out.precision(9);
  for (size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
  return out.str();
}

// What the editor did and what the plug-in's outputs show, told to the program unasked.
void TellEditorNews(IFxPlugin& plugin) {
  int w, h;
  plugin.TakeResize(w, h);
  if (w > 0 && h > 0) SendFxMessage(kSock, EFxOp::Resized, std::to_string(w) + " " + std::to_string(h));
  if (const auto moves = plugin.TakeEditorMoves(); !moves.empty()) {
    std::vector<double> flat;
    for (const auto& [index, value] : moves) {
      flat.push_back(index);
      flat.push_back(value);
    }
    SendFxMessage(kSock, EFxOp::Moved, Numbers(flat));
  }
  if (const std::vector<float> outputs = plugin.TakeOutputs(); !outputs.empty())
    SendFxMessage(kSock, EFxOp::Outputs, Numbers(std::vector<double>(outputs.begin(), outputs.end())));
  if (plugin.TakeEditorClosed()) SendFxMessage(kSock, EFxOp::EditorClosed, "");
}

int Serve(IFxPlugin& plugin) {
  std::unique_ptr<TAudioWorker> worker;
  std::unique_ptr<TRegion> region;
  for (;;) {
    std::vector<pollfd> fds{{kSock, POLLIN, 0}};
    for (int fd : plugin.PollFds()) fds.push_back({fd, POLLIN, 0});
    const int r = poll(fds.data(), fds.size(), kIdleMs);
    plugin.Idle();
    TellEditorNews(plugin);
    if (r <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    TFxMessage m;
    if (!ReceiveFxMessage(kSock, m, 5000)) return 0;  // the program is gone
    std::istringstream args(m.data);
    switch (m.op) {
      case EFxOp::Prepare: {
        double rate = 0;
        unsigned frames = 0;
        args >> rate >> frames;
        worker.reset();
        region = std::make_unique<TRegion>();
        region->bytes = FxSharedBytes(frames);
        void* p = m.fd >= 0 ? mmap(nullptr, region->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0)
                            : MAP_FAILED;
        if (m.fd >= 0) close(m.fd);
        if (p == MAP_FAILED || rate <= 0 || frames == 0 || !plugin.Prepare(rate, frames)) {
          region.reset();
          Reply("err");
          break;
        }
        region->shared = static_cast<TFxShared*>(p);
        worker = std::make_unique<TAudioWorker>(plugin, region->shared);
        Reply("ok " + std::to_string(plugin.Latency()) + " " + std::to_string(worker->Tid()));
        break;
      }
      case EFxOp::OpenEditor: {
        unsigned long parent = 0;
        args >> parent;
        int width = 0, height = 0;
        if (plugin.OpenEditor(parent, width, height))
          Reply(plugin.EditorExternal() ? "ext" : std::to_string(width) + " " + std::to_string(height));
        else
          Reply("err");
        break;
      }
      case EFxOp::CloseEditor:
        plugin.CloseEditor();
        Reply("ok");
        break;
      case EFxOp::GetState:
        plugin.SetStateFolder(m.data);
        Reply(plugin.GetState());
        break;
      case EFxOp::SetState: {
        const size_t cut = m.data.find('\n');
        plugin.SetStateFolder(m.data.substr(0, cut));
        Reply(cut != std::string::npos && plugin.SetState(m.data.substr(cut + 1)) ? "ok" : "err");
        break;
      }
      case EFxOp::GetParam: {
        int index = -1;
        args >> index;
        Reply(Numbers({plugin.GetParam(index)}));
        break;
      }
      case EFxOp::SetParam:
      case EFxOp::MoveParam:
      case EFxOp::MoveAsEditor: {
        int index = -1;
        double value = 0;
        args >> index >> value;
        if (m.op == EFxOp::MoveAsEditor)
          plugin.MoveAsEditor(index, value);
        else
          plugin.SetParam(index, value);
        if (m.op != EFxOp::MoveParam) Reply("ok");
        break;
      }
      case EFxOp::GetParams: {
        std::vector<double> values;
        for (int i = 0; i < plugin.NumParams(); ++i) values.push_back(plugin.GetParam(i));
        Reply(Numbers(values));
        break;
      }
      case EFxOp::ParamIndex:
        Reply(std::to_string(plugin.ParamIndex(m.data)));
        break;
      case EFxOp::Alive:  // the editor's idle call above has come back
        SendFxMessage(kSock, EFxOp::Alive, "");
        break;
      case EFxOp::Quit:
        worker.reset();
        plugin.CloseEditor();
        Reply("ok");
        return 0;
      default:
        if (m.fd >= 0) close(m.fd);
        break;
    }
  }
}

// Ends with everything it started: a plug-in that hangs, and what it forked, must not outlive
// the program. A thread of main's watches the program, so a plug-in that holds the main thread
// cannot keep it from that; every other end of the helper wakes and joins it first.
class TProgramWatch {
 public:
  TProgramWatch() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t program = getppid();
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (fd < 0 || wakeFd_ < 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // without a pidfd: at least the helper itself
    } else {
      thread_ = std::thread([fd, wake = wakeFd_] {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        while (poll(p, 2, -1) < 0 && errno == EINTR) {
        }
        if (p[1].revents) return;  // the helper ends by itself
        EndOwnFamily();
        _exit(0);
      });
    }
    if (getppid() != program) End();  // the program ended before the watch began
  }

  // The watch waits on its two descriptors only: woken, it ends at once.
  [[noreturn]] void End() {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      if (write(wakeFd_, &one, sizeof one) == sizeof one) thread_.join();
    }
    EndOwnFamily();
    // Plug-ins are foreign code: no leak report or exit handlers of theirs at the end.
    _exit(0);
  }

 private:
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  if (argc != 3) {
    std::fprintf(stderr, "usage: quintavel-fxhost vst2|vst3|lv2 FILE|URI\n");
    return 2;
  }
  TProgramWatch watch;
  TFxError error;
  const auto load = std::strcmp(argv[1], "vst3") == 0  ? LoadVst3Plugin
                    : std::strcmp(argv[1], "lv2") == 0 ? LoadLv2Plugin
                                                       : LoadVst2Plugin;
  std::unique_ptr<IFxPlugin> plugin = load(argv[2], error);
  if (!plugin) {
    SendFxMessage(kSock, EFxOp::Loaded, FxErrorToWire(error));
    watch.End();
  }
  std::ostringstream info;
  info << "ok " << plugin->HasEditor() << ' ' << plugin->HasAudioOutput() << ' ' << plugin->IsInstrument()
       << ' ' << plugin->NumParams() << '\n'
       << plugin->Name();
  SendFxMessage(kSock, EFxOp::Loaded, info.str());
  Serve(*plugin);
  plugin.reset();
  watch.End();
}
