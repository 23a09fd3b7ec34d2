// The timing run: the division window, the guide, the presses that time the syllables and the
// run's ends; and what the audio file's close and end do to a run or to timed lyrics.
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <mutex>

#include "lyrics/lyrics_words.h"
#include "lyrics/ui/form_add_to_a.h"
#include "lyrics/ui/form_guide.h"
#include "lyrics/ui/lyrics_part.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

constexpr const char* kNoLyrics = "No lyrics opened";
constexpr const char* kNoAudio = "No audio file opened";
// Timing stores frames of the file: it waits until the file's frames are counted.
constexpr const char* kAudioBeingCounted =
    "The audio file's length is still being counted. Try again in a moment.";
constexpr const char* kNoLyricsAdded = "No lyrics added";
constexpr const char* kAddingCanceled = "Adding canceled";

}  // namespace

void TLyricsPart::RestoreOriginal() {
  MemoATxt->setReadOnly(false);
  SetMemoLines(Run.Original());
  MemoATxt->document()->setModified(Run.OriginalModified());
}

void TLyricsPart::EndRunLists() {
  Run.Clear();
  FormAddToA->ClearLists();
  // However the run ends, the song keeps its own repeat: the run changes nothing that is saved.
  if (songRepeat_) SetRepeat(*songRepeat_);
  songRepeat_.reset();
}

void TLyricsPart::SetRepeat(int count) {
  {
    std::lock_guard lock(SongLock());
    context_.Song().RepeatCount = count;
  }
  host_.ShowRepeat(count);
}

void TLyricsPart::ReopenEffectAfterRun() {
  if (!effectClosed_) return;
  effectClosed_ = false;
  host_.ReopenEffect();
}

void TLyricsPart::SpBtnAddToAClick() {
  Guarded(context_.Dialogs(), [this] {
    TAppState& app = context_.App();
    if (app.AddProgress) {
      RestartRun();
      return;
    }
    if (app.Transport.PlayAKar) return;
    // Lines of blanks and lone punctuation only leave nothing to time.
    if (CleanSongText(MemoLines()).empty()) {
      context_.Dialogs().ShowMessage(kNoLyrics);
      return;
    }
    if (!AudioOpen()) {
      context_.Dialogs().ShowMessage(kNoAudio);
      return;
    }
    if (!host_.AudioLengthKnown()) {
      context_.Dialogs().ShowMessage(kAudioBeingCounted);
      return;
    }
    if (host_.EffectWindowShown()) {
      app.WillOpenVst = false;
      host_.CloseEffectWindow();
      effectClosed_ = true;
    }
    app.Transport.Stoppa = true;
    host_.Stop();
    if (!songRepeat_) songRepeat_ = context_.Song().RepeatCount;
    SetRepeat(0);  // the song repeats for as long as the run takes
    Run.Start(MemoLines(), MemoATxt->document()->isModified());
    SetMemoLines(Run.Cleaned());
    MemoATxt->setReadOnly(true);
    FormAddToA->Divide(Run);
  });
}

void TLyricsPart::RestartRun() {
  context_.App().AddProgress = false;
  Run.WordList = Run.Copy;
  MemoATxt->setReadOnly(false);
  SetMemoLines(Run.Cleaned());
  MemoATxt->setReadOnly(true);
  context_.App().Transport.Stoppa = true;
  host_.Stop();
  MemoATxt->setReadOnly(true);
  FormAddToA->Divide(Run);
}

void TLyricsPart::DivisionContinued(ELyricMode mode) {
  Run.Continue(mode, AudioLength());
  TimerFormTag = 0;
  TimerForm->start();
}

void TLyricsPart::CancelRun() {
  TimerForm->stop();
  context_.App().AddProgress = false;
  RestoreOriginal();
  EndRunLists();
  ReopenEffectAfterRun();
}

void TLyricsPart::TimerFormTimer() {
  Guarded(context_.Dialogs(), [this] {
    ++TimerFormTag;
    if (TimerFormTag != 4) return;
    FormGuide->exec();
    TimerFormTag = 0;
    TimerForm->stop();
    if (context_.App().AddProgress) MemoATxt->setFocus();
  });
}

void TLyricsPart::GuideContinued() {
  MemoATxt->setReadOnly(true);
  ClearSelection();
  host_.ResetAudioSync();
  host_.Play();
  Run.BeginTiming();
  host_.ShowAudioPanel();
  context_.App().AddProgress = true;
  MemoATxt->setFocus();
  context_.App().Mata = true;
}

void TLyricsPart::AddSyllable() {
  // Until the run's Play has started the audio there is no position to time a word at.
  if (!context_.App().Mata || Run.WordList.empty() || !host_.ClockRunning()) return;
  if (!Run.AddSyllable(Position())) return;
  FormAddToA->ShowWords(Run.WordList);
  MemoATxt->setReadOnly(false);
  MemoATxt->setPlainText(QString::fromStdU32String(ForDisplay(Run.Remaining())));
  if (Run.Highlight() > 0) SelectSpan(Run.Remaining(), 0, Run.Highlight());
  MemoATxt->setReadOnly(true);
}

void TLyricsPart::EndLyricRun() {
  context_.App().AddProgress = false;
  TimerAKar->stop();
  const TRunEnd end = FinishRun(Run, TimingFile(), AudioLength());
  if (end.Status == ETimingRead::Loaded) {
    EndRunLists();
    ShowKaraoke(end.Data);
    ReopenEffectAfterRun();
  } else {
    RestoreOriginal();
    EndRunLists();
    ReopenEffectAfterRun();
  }
  context_.Dialogs().ShowMessage(end.Message);
}

void TLyricsPart::SpBtnRemoveATxtClick() {
  Guarded(context_.Dialogs(), [this] {
    TAppState& app = context_.App();
    if (app.Transport.PlayAKar) {
      app.Transport.Stoppa = true;
      host_.Stop();
      if (TimerAKar->isActive() || !host_.StopDown()) return;
      std::string name = app.Files.sOrigFile;
      if (name.empty()) name = host_.AudioFileName();
      name = std::filesystem::path(name).filename().string();
      if (context_.Dialogs().Confirm("Do you want to permanently remove all lyrics from \"" + name + "\"?",
                                 TDlgButtons::YesNoCancel) != TDlgAnswer::Yes)
        return;
      ForgetKaraoke();
      std::error_code ec;
      std::filesystem::remove(TimingFile(), ec);
      return;
    }
    if (app.AddProgress) {
      // The run is dropped; it wrote no file, so none is deleted. The audio plays on.
      app.AddProgress = false;
      RestoreOriginal();
      EndRunLists();
      ReopenEffectAfterRun();
      return;
    }
    if (AudioOpen()) context_.Dialogs().ShowMessage(kNoLyricsAdded);
  });
}

void TLyricsPart::LyricsAudioClosed() {
  Guarded(context_.Dialogs(), [this] {
    TimerAKar->stop();
    TAppState& app = context_.App();
    if (app.AddProgress) {
      TimerForm->stop();
      app.AddProgress = false;
      RestoreOriginal();
      EndRunLists();
      context_.Dialogs().ShowMessage(kAddingCanceled);
      ReopenEffectAfterRun();
    }
    if (app.Transport.PlayAKar) ForgetKaraoke();
  });
}

void TLyricsPart::LyricsAudioEnded() {
  // Queued on this object: a part that is gone by then runs nothing.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!context_.App().AddProgress) return;
        context_.App().Transport.Stoppa = true;
        host_.Stop();
      },
      Qt::QueuedConnection);
}

}  // namespace qv
