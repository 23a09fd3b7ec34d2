#pragma once
// The program's side of one effect plug-in: starts the helper process that runs it, talks to
// it over the control socket, and passes track 0 through it in shared memory, pipelined so
// that the audio thread never waits: it sends block n and takes the result of block
// n - kPipelineBlocks, which gives the helper block periods of time for each block.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "effects/effect_host.h"
#include "effects/effect_messages.h"
#include "effects/io/fx_link.h"
#include "effects/io/helper_progress.h"

namespace qv {

enum class EFxKind { Vst2, Vst3, Lv2 };

// The kind a named plug-in is: a ".vst3" bundle, an LV2 bundle folder or a URI (a name with a
// scheme that is no file), else a VST 2 file.
EFxKind FxKindOf(const std::string& plugin);

struct TFxInfo {
  std::string Name;
  bool HasEditor = false;
  bool HasAudioOutput = false;
  bool IsInstrument = false;
  int NumParams = 0;
};

// The helper of the running program (ProgramLibDirs), or QUINTAVEL_FXHOST.
std::string DefaultFxHelperPath();
// The folder of the program's own for the files of the effect's state, beside the undo snapshots
// in its private temporary folder.
std::string DefaultFxStateFolder();

// Threads: GUI (loads, closes, settings, the editor, what the helper told unasked), effect jobs
// (the waits for the helper, Post), audio callback (Prepare's format, Process, Failed), any (Abandon,
// RunOnThread), effect watcher (the helper's end)
class TFxProxy final : public IEffectHost {
 public:
  // Starts the helper and loads the plug-in file (an LV2 effect: its URI or bundle folder). Empty with error
  // set when either fails.
  static std::unique_ptr<TFxProxy> Start(const std::string& file, EFxKind kind, TFxError& error,
                                         const std::string& helper = DefaultFxHelperPath());
  // Start in two steps: Spawn starts the helper without waiting, AwaitLoaded waits for its
  // answer, on any one thread. The helper and all it starts end when the proxy is gone, and
  // with the program, however it ends.
  static std::unique_ptr<TFxProxy> Spawn(const std::string& file, EFxKind kind, TFxError& error,
                                         const std::string& helper = DefaultFxHelperPath());
  bool AwaitLoaded(TFxError& error);
  // Any thread: the helper is given up (a load no longer wanted). A wait for it ends within a
  // step, and the helper is killed rather than asked to quit.
  void Abandon() { MarkFailed(); }
  ~TFxProxy() override;

  const TFxInfo& Info() const { return info_; }
  int HelperPid() const { return pid_; }

  // While the proxy is not in the insert, on one thread at a time (the load's job; the insert's
  // swap finds it prepared and asks nothing). The block is maxFrames long.
  bool Prepare(double sampleRate, unsigned maxFrames) override;
  // Prepare would answer at once, without asking the helper.
  bool PreparedFor(double sampleRate, unsigned maxFrames) const {
    return shared_ && !Failed() && sampleRate == preparedRate_ && maxFrames == block_ && seq_ == 0 && pos_ == 0;
  }
  void Process(const float* const in[2], float* const out[2], unsigned frames) override;
  // The result heard is that of the block handed over this many blocks earlier: two block
  // periods and more of the helper's time, so that a plug-in that keeps up is heard through the
  // moments a loaded machine holds it back. One slot more than that, so that a block that comes
  // back late does not hold back the next.
  static constexpr unsigned kPipelineBlocks = kFxSlots - 1;
  // The helper's pipeline and what the plug-in reports of its own.
  unsigned Latency() const override { return kPipelineBlocks * block_ + pluginLatency_; }
  static constexpr long kMaxPluginLatency = 48000;
  bool Failed() const override { return failed_->load(std::memory_order_acquire); }
  bool TakeCaughtBlock() override { return std::exchange(caught_, false); }

  // Runs the work of ending a helper (asking it to quit, waiting, killing it). By default a
  // thread of its own; tests put a queue here to see that no caller waits.
  using TReaper = std::function<void(std::function<void()>)>;
  static void SetReaper(TReaper reaper);
  // Any thread: a job on a thread of the proxies' group (the reaper's, the effect window's
  // loads and closes), joined by the group. Each ends within a wait step once its helper is
  // given up, or after the moment a quitting helper is given: the program's end gives every
  // helper up and waits for them, bounded (AwaitThreads, any thread but a job's: true when
  // every job has ended and been joined). Whatever of theirs still runs after uses only what it owns.
  static void RunOnThread(std::function<void()> job);
  static bool AwaitThreads(std::chrono::milliseconds bound);
  // Every wait for the helper's answer (start, load, editor, state, parameters) polls in steps
  // of at most kWaitStepMs and calls the calling thread's own hook between them (tests watch the
  // steps there). The effect window makes its requests on threads of their own, so no window
  // waits. A helper that does not answer is taken for hung and killed once it has done no work
  // for kStallMs, or has worked for kMaxWaitMs of its own time without an answer
  // (THelperProgress): a busy machine makes a plug-in slow, never hung.
  using TWaitHook = std::function<void()>;
  static void SetWaitHook(TWaitHook hook);
  static constexpr int kWaitStepMs = 20;
  static constexpr int kStallMs = THelperProgress::kStallMs;
  static constexpr int kMaxWaitMs = THelperProgress::kMaxWaitMs;
  // Blocks refused so far (any thread).
  unsigned CaughtBlocks() const { return caughtBlocks_.load(std::memory_order_relaxed); }
  // Blocks that went out dry because the helper had not returned them by their deadline (any
  // thread).
  unsigned LateBlocks() const { return lateBlocks_.load(std::memory_order_relaxed); }

  // Offline rendering and tests: Process waits for each result (up to kWaitResultMs) instead of
  // passing a late block through dry; one later than that removes the plug-in.
  static constexpr int kWaitResultMs = 2000;
  // Live, a helper with blocks not returned for this much audio is taken for hung.
  static constexpr double kHangSeconds = 0.5;
  void SetWaitForResults(bool wait) { wait_ = wait; }

  // One thread at a time (the window's, an export's): the song's tempo and play state, handed to
  // the helper with the next block.
  void SetTransport(const TFxTransport& transport) { told_.Write(transport); }

  // One thread at a time: the load's or the close's job, never a window's. Each gives up (and
  // marks the helper failed) when the helper does not answer.
  bool OpenEditor(unsigned long parentWindow, int& width, int& height);
  void CloseEditor();
  // An LV2 plug-in's state keeps the files it makes in folder, and names them relative to it.
  std::optional<std::string> GetState(const std::string& folder = DefaultFxStateFolder());
  bool SetState(const std::string& state, const std::string& folder = DefaultFxStateFolder());
  std::optional<double> GetParam(int index);
  bool SetParam(int index, double value);
  // The parameter a name gives (an LV2 control port's symbol, a VST parameter's index): -1 for
  // none; empty when the helper did not answer.
  std::optional<int> ParamIndex(const std::string& name);
  // Every parameter's value, in order; empty when the helper did not answer.
  std::optional<std::vector<double>> GetParams();
  // A move made through the editor's own write, as a user's in it (tests).
  bool MoveAsEditor(int index, double value);
  // Any thread, one at a time: a message that asks for no answer, sent once the socket takes
  // it. Waits only while the helper has not read what came before, in steps, and gives up when
  // the helper is given up or taken for hung; false then.
  bool Post(EFxOp op, const std::string& data);
  // The editor the last OpenEditor opened is a window of its own (an external editor).
  bool EditorExternal() const { return editorExternal_; }

  // GUI thread, never waiting: what the helper told unasked since the last call.
  // A size the editor asked for (width 0: none).
  void TakeResize(int& width, int& height);
  // Parameters moved in the editor (index, value), oldest first.
  std::vector<std::pair<int, double>> TakeMoves();
  // The output controls' latest values, when new ones came; empty otherwise.
  std::vector<float> TakeOutputs();
  // The editor's own window was closed by the user.
  bool TakeEditorClosed();
  // GUI thread, a few times a second while the effect is in use; never waits. The helper's
  // main thread runs the editor's idle calls between requests: it is asked for a sign of
  // life, and one that does not give it is taken for hung by the same rule as a request.
  void CheckAlive();

 private:
  TFxProxy() = default;
  std::optional<std::string> Call(EFxOp op, const std::string& data, int passFd = -1);
  bool Await(TFxMessage& m);
  void Note(const TFxMessage& m);  // a message the helper sent unasked
  bool TakeUnasked();              // those waiting now; false when the helper is gone
  bool SendNow(EFxOp op, const std::string& data, int passFd = -1);  // under sendLock_
  void Receive();
  bool Returned(uint32_t seq) const;
  void WaitForResult(uint32_t seq, std::chrono::nanoseconds limit);
  void Send();
  void MarkFailed() { failed_->store(true, std::memory_order_release); }
  void StopHelper();

  int sock_ = -1;
  int pid_ = -1;
  int pidFd_ = -1;
  int wakeFd_ = -1;  // ends the watcher
  std::thread watcher_;
  TFxInfo info_;
  std::shared_ptr<std::atomic<bool>> failed_ = std::make_shared<std::atomic<bool>>(false);
  bool wait_ = false;
  int resizeW_ = 0, resizeH_ = 0;
  bool editorExternal_ = false;
  std::vector<std::pair<int, double>> moves_;
  std::vector<float> outputs_;
  bool editorClosed_ = false;
  // Held by every send: the moves' sender writes beside the window's sign-of-life requests and
  // the jobs' calls.
  std::mutex sendLock_;
  bool inCall_ = false;
  std::optional<THelperProgress> aliveAsked_;  // a sign of life asked for and not yet given
  std::chrono::steady_clock::time_point aliveSeen_{};
  double preparedRate_ = 0;
  int audioTid_ = 0;  // the helper's audio thread, once prepared

  // Audio state, touched only by Process once prepared.
  TFxShared* shared_ = nullptr;
  size_t sharedBytes_ = 0;
  unsigned block_ = 0;
  unsigned pluginLatency_ = 0;
  unsigned pos_ = 0;
  uint32_t seq_ = 0;  // the last block handed to the helper
  // A block on its way: handed over as seq, held back (the helper was still busy with the
  // blocks before it), or none (the start, or a helper gone); and its input, delayed like the
  // wet signal, in case it comes back late.
  enum class EFlight { None, Sent, HeldBack };
  struct TFlight {
    EFlight state = EFlight::None;
    uint32_t seq = 0;
    std::vector<float> dry[2];
  };
  TFlight flights_[kPipelineBlocks];
  unsigned flight_ = 0;            // the one whose output goes out now, and whose place the next takes
  std::vector<float> dryLine_[2];  // the plug-in's own latency, for the dry blocks
  unsigned dryAt_ = 0;
  unsigned lateFrames_ = 0;
  unsigned hangFrames_ = 0;
  // Refused blocks: a second one within a second of the first removes the plug-in.
  bool caught_ = false;
  unsigned framesSinceCaught_ = 0;
  unsigned secondFrames_ = 0;
  TFxTransportCell told_;
  uint32_t toldCopied_ = 0;  // the changes of told_ in the shared region
  std::atomic<unsigned> caughtBlocks_{0};
  std::atomic<unsigned> lateBlocks_{0};
  std::vector<float> inBlock_[2], outBlock_[2];
};

}  // namespace qv
