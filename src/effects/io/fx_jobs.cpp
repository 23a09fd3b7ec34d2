#include "effects/io/fx_jobs.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qv {

std::shared_ptr<TFxCloseJob> TFxCloseJob::Start(std::shared_ptr<TFxProxy> fx, bool keepState,
                                                std::shared_ptr<TFxParamSender> moves) {
  std::shared_ptr<TFxCloseJob> job(new TFxCloseJob);
  job->fx_ = std::move(fx);
  job->moves_ = std::move(moves);
  TFxProxy::RunOnThread([job, keepState] { job->Run(keepState); });
  return job;
}

void TFxCloseJob::Run(bool keepState) {
  std::shared_ptr<TFxProxy> fx;
  {
    std::lock_guard lock(m_);
    fx = fx_;
  }
  if (moves_) moves_->Drain();  // the last move of the panel is in the settings kept
  moves_.reset();
  // The editor first: the window waits a moment for it before it hides its panel.
  fx->CloseEditor();
  editorClosed_ = true;
  std::optional<std::string> state;
  if (keepState) state = fx->GetState();
  const bool hung = keepState && !state;
  std::lock_guard lock(m_);
  state_ = std::move(state);
  hung_ = hung;
  done_ = true;
  fx_.reset();  // the helper asked to quit, or killed when it failed
}

bool TFxCloseJob::Done() const {
  std::lock_guard lock(m_);
  return done_;
}

std::optional<std::string> TFxCloseJob::State() const {
  std::lock_guard lock(m_);
  return state_;
}

bool TFxCloseJob::Hung() const {
  std::lock_guard lock(m_);
  return hung_;
}

void TFxCloseJob::Abandon() {
  std::lock_guard lock(m_);
  if (fx_) fx_->Abandon();
}

std::shared_ptr<TFxLoadJob> TFxLoadJob::Start(TFxLoadRequest request) {
  std::shared_ptr<TFxLoadJob> job(new TFxLoadJob);
  job->request_ = std::move(request);
  TFxError error;
  job->fx_ = TFxProxy::Spawn(job->request_.File, job->request_.Kind, error, job->request_.Helper);
  if (!job->fx_) {
    job->done_ = true;
    return job;
  }
  TFxProxy::RunOnThread([job] { job->Run(); });
  return job;
}

void TFxLoadJob::Run() {
  const EFxLoadOutcome outcome = Load();
  std::lock_guard lock(m_);
  outcome_ = outcome;
  if (outcome != EFxLoadOutcome::Loaded) fx_.reset();
  done_ = true;
}

EFxLoadOutcome TFxLoadJob::Load() {
  // Only this thread uses the proxy until the job is done; Abandon touches its flag alone.
  TFxProxy& fx = *fx_;
  TFxError error;
  if (!fx.AwaitLoaded(error)) return EFxLoadOutcome::Invalid;
  const TFxInfo& info = fx.Info();
  // A VST plug-in without an editor is none we take; LV2 effects show their controls instead.
  if ((!info.HasEditor && request_.Kind != EFxKind::Lv2) || !info.HasAudioOutput || info.IsInstrument ||
      !fx.Prepare(request_.SampleRate, request_.BlockFrames))
    return EFxLoadOutcome::Invalid;
  if (const auto& from = request_.StateFrom) {
    // The effect's settings from its last run, once its old helper has given them.
    while (!from->Done() && !abandoned_) std::this_thread::sleep_for(std::chrono::milliseconds(TFxProxy::kWaitStepMs));
    if (abandoned_) return EFxLoadOutcome::Invalid;
    if (from->Hung()) return EFxLoadOutcome::Stopped;
    if (const auto state = from->State(); state && !state->empty()) fx.SetState(*state);
  }
  // An LV2 effect whose editor does not open shows its controls instead.
  const bool lv2 = request_.Kind == EFxKind::Lv2;
  if (request_.EditorParent && (info.HasEditor || !lv2)) {
    editorOpen_ = fx.OpenEditor(request_.EditorParent, width_, height_);
    if (!editorOpen_ && !lv2) return EFxLoadOutcome::Invalid;
  }
  // The values the window's controls start from, read here so that it never asks.
  if (lv2) values_ = fx.GetParams().value_or(std::vector<double>{});
  // A plug-in that hung on its settings is no usable effect.
  return fx.Failed() || abandoned_ ? EFxLoadOutcome::Invalid : EFxLoadOutcome::Loaded;
}

bool TFxLoadJob::Done() const {
  std::lock_guard lock(m_);
  return done_;
}

void TFxLoadJob::Abandon() {
  abandoned_ = true;
  std::lock_guard lock(m_);
  if (fx_) fx_->Abandon();
}

EFxLoadOutcome TFxLoadJob::Outcome() const {
  std::lock_guard lock(m_);
  return outcome_;
}

std::shared_ptr<TFxProxy> TFxLoadJob::Effect() const {
  std::lock_guard lock(m_);
  return outcome_ == EFxLoadOutcome::Loaded ? fx_ : nullptr;
}

}  // namespace qv
