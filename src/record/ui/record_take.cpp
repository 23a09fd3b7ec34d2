// The take: Record, Close recording, its start with Play, its discard, its finish at the
// program's end, and its hold and reopen while the sound is away. The order of the commands is
// in record/record_commands.cpp.
#include <QTimer>
#include <chrono>
#include <utility>

#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "record/ui/record_command_host.h"
#include "record/ui/record_part.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {

TRecorder& TRecordPart::Recorder() { return *recorder_; }

bool TRecordPart::RecordingFileOpen() const { return recorder_ && recorder_->FileOpen(); }

void TRecordPart::SpBtnRecClick() {
  // Right after a Properties OK the new record device is not set yet: Rec waits for it.
  if (HoldRecordForApply(context_.App(), host_.PropApplyRunning())) return;
  Guarded(context_.Dialogs(), [this] {
    TRecordCommandHost host(*this);
    RecordCommand(context_.App(), Rec, host);
    if (RecordingFileOpen()) timerRecMeter_->start();
  });
}

void TRecordPart::SpBtnCloseRecClick() {
  Guarded(context_.Dialogs(), [this] {
    TRecordCommandHost host(*this);
    CloseRecordingCommand(context_.App(), Rec, host);
    if (!RecordingFileOpen()) timerRecMeter_->stop();
  });
  if (!RecordingFileOpen()) RetellAfterClose();
}

void TRecordPart::RetellAfterClose() {
  if (const std::string news = std::exchange(tellAfterClose_, {}); !news.empty()) context_.ShowStatus(news);
}

void TRecordPart::CloseRecordingWhenFinished() { timerRecClose_->start(); }

void TRecordPart::TimerRecCloseTimer() {
  if (RecordingFileOpen() && !recorder_->Finished()) return;
  timerRecClose_->stop();
  const TRecordEnd end = recorder_->Finish();  // the threads have ended: no wait
  TRecordCommandHost host(*this);
  CloseRecordingDone(context_.App(), Rec, host, end);
  if (!RecordingFileOpen()) timerRecMeter_->stop();
  RetellAfterClose();
}

void TRecordPart::StartRecording() {
  if (context_.App().ClosingRec) return;  // the take is being closed: nothing is armed once it is
  Guarded(context_.Dialogs(), [this] {
    TRecordCommandHost host(*this);
    if (qv::StartRecording(context_.App(), Rec, host)) timerRecMeter_->start();
  });
}

void TRecordPart::DiscardRecording() {
  if (!recorder_) return;
  if (recorder_->FileOpen()) {
    // The take's file goes now; its threads end on a thread of the part's (a server that does
    // not answer is waited for there), and the next take has a recorder of its own.
    std::shared_ptr<TRecorder> ending = std::exchange(recorder_, recorder_->Successor());
    ending->BeginDiscard();
    endings_.Run([ending] { ending->Discard(); });
  }
  timerRecMeter_->stop();
  ClearRecMeters();
  // Still armed: the next Play records into a new file of the same name.
  ShowRec(!Rec.DlgFileName.empty(), false);
}

void TRecordPart::FinishRecording() {
  // The way out finishes the file itself (a close under way too): nothing is told after it.
  for (QTimer* t : {timerRecClose_, timerReopen_})
    if (t) t->stop();
  if (!RecordingFileOpen()) return;
  // The file first, within a bound: the program's end does not wait for a server that sleeps
  // (a capture that does not stop is left to the process's end, its file already whole).
  if (recorder_->FinishFileWithin(std::chrono::milliseconds(800))) recorder_->Finish();
  context_.App().Transport.Recording = false;
  if (timerRecMeter_) timerRecMeter_->stop();
}

void TRecordPart::ReopenHeldTake(std::function<void()> then) {
  const TAppState& app = context_.App();
  // A wait begun at an earlier return is over: this return asks again.
  timerReopen_->stop();
  afterReopen_ = nullptr;
  // Nothing held, or its input never went (a play device did): it goes on as it is.
  if (!RecordingFileOpen() || app.ClosingRec || !app.Transport.Recording || !recorder_->InputEnded()) {
    if (then) then();
    return;
  }
  recorder_->BeginReopen();
  afterReopen_ = std::move(then);
  reopened_ = false;
  timerReopen_->start();
}

void TRecordPart::TimerReopenTimer() {
  const TAppState& app = context_.App();
  if (app.ClosingRec) return;  // a close under way: the next look finds the take closed
  // The sound went again: the take stays held for its next return.
  if (host_.SoundServerGone()) {
    timerReopen_->stop();
    afterReopen_ = nullptr;
    return;
  }
  const auto done = [this] {
    timerReopen_->stop();
    if (auto then = std::exchange(afterReopen_, nullptr)) then();
  };
  if (!RecordingFileOpen() || !app.Transport.Recording) return done();  // closed (or closing) meanwhile
  if (!reopened_) {
    TRecordError error;
    if (!recorder_->ReopenDone(error)) return;
    if (error) {
      // Back without the take's input: the take ends with what it holds, naming the input; the
      // song goes on once it has ended (which may end the song too).
      tellAfterClose_ = host_.StatusText();
      SpBtnCloseRecClick();
      return;
    }
    reopened_ = true;
    reopenDeadline_ = std::chrono::steady_clock::now() + kDeliversWithin;
    context_.Dialogs().ShowNotice(TakeGoesOnMessage(recorder_->File()));
  }
  if (recorder_->HeldDelivering() || std::chrono::steady_clock::now() >= reopenDeadline_) done();
}

void TRecordPart::ResumeHeldTake(std::int64_t songGoesOnNs) {
  const TAppState& app = context_.App();
  if (!RecordingFileOpen() || app.ClosingRec || !app.Transport.Recording) return;
  if (const TRecordError error = recorder_->Resume(songGoesOnNs)) {
    context_.Dialogs().ShowMessage(RecordErrorMessage(error));
    SpBtnCloseRecClick();
  }
}

}  // namespace qv
