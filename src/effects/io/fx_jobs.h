#pragma once
// The waits for an effect's helper, each on a thread of its own, so that neither the window
// nor the sound waits for a plug-in: a load (start, prepare, settings, editor) and a close
// (its settings kept, its editor closed). The window looks at Done() now and then; a job no
// longer wanted is abandoned, which kills its helper.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "effects/io/fx_param_sender.h"
#include "effects/io/fx_proxy.h"

namespace qv {

// Threads: GUI (start, Done, abandon); the wait itself runs on effect jobs
class TFxCloseJob {
 public:
  // Takes the effect over; the helper is ended when the job is done. The settings are read
  // once the moves still on their way (moves) are in.
  static std::shared_ptr<TFxCloseJob> Start(std::shared_ptr<TFxProxy> fx, bool keepState,
                                            std::shared_ptr<TFxParamSender> moves = nullptr);
  bool Done() const;
  bool EditorClosed() const { return editorClosed_; }
  // Once done: the settings read (empty when not asked for or when the helper hung).
  std::optional<std::string> State() const;
  bool Hung() const;  // the helper did not answer
  void Abandon();

 private:
  TFxCloseJob() = default;
  void Run(bool keepState);
  mutable std::mutex m_;
  std::shared_ptr<TFxProxy> fx_;
  std::shared_ptr<TFxParamSender> moves_;
  bool done_ = false, hung_ = false;
  std::atomic<bool> editorClosed_{false};
  std::optional<std::string> state_;
};

enum class EFxLoadOutcome { Loaded, Invalid, Stopped };

struct TFxLoadRequest {
  std::string File;
  EFxKind Kind = EFxKind::Vst2;
  double SampleRate = 44100;
  unsigned BlockFrames = 512;
  unsigned long EditorParent = 0;  // 0: no editor is opened
  // The close whose settings this load takes over (a reload), or none.
  std::shared_ptr<TFxCloseJob> StateFrom;
  std::string Helper = DefaultFxHelperPath();
};

// Threads: GUI (start, Done, abandon); the wait itself runs on effect jobs
class TFxLoadJob {
 public:
  // Starts the helper, then waits for it on a thread of its own.
  static std::shared_ptr<TFxLoadJob> Start(TFxLoadRequest request);
  bool Done() const;
  void Abandon();
  // Once done.
  EFxLoadOutcome Outcome() const;
  std::shared_ptr<TFxProxy> Effect() const;  // Loaded only
  int EditorWidth() const { return width_; }
  int EditorHeight() const { return height_; }
  bool EditorOpen() const { return editorOpen_; }  // an editor opened (inside the parent, or its own)
  // An LV2 effect's parameters once loaded, in order (empty when unread).
  const std::vector<double>& Values() const { return values_; }

 private:
  TFxLoadJob() = default;
  void Run();
  EFxLoadOutcome Load();
  TFxLoadRequest request_;
  mutable std::mutex m_;
  std::shared_ptr<TFxProxy> fx_;
  bool done_ = false;
  std::atomic<bool> abandoned_{false};
  EFxLoadOutcome outcome_ = EFxLoadOutcome::Invalid;
  int width_ = 0, height_ = 0;
  bool editorOpen_ = false;
  std::vector<double> values_;
};

}  // namespace qv
