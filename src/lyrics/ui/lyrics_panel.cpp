/*
 * Ties the lyrics memo to two flags kept in App: PlayAKar while timing data is shown, AddProgress
 * while words are being timed. Opening audio leads through LoadTimingFor to ShowKaraoke; OnPlay
 * then starts TimerAKar, whose ticks turn the audio position into a selection in the memo. A run
 * starts in SpBtnAddToAClick, passes the division and guide windows, collects times in AddSyllable
 * and ends in EndLyricRun, which shows the result as loaded karaoke. Run holds the original text
 * until EndRunLists clears it, so a path that gives the text back must do that first.
 */
#include "lyrics/ui/lyrics_panel.h"

#include <QFontDatabase>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "lyrics/lyrics_words.h"
#include "audio/track0_player.h"
#include "sequencer/play_length.h"
#include "song/song_lock.h"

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

QString LyricsFontFamily() {
  // Worked out on the first call and kept, so a font installed later goes unnoticed until the
  // program restarts.
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* face : {"Z003", "URW Chancery L"})
      if (installed.contains(QString(face))) return QString(face);
    return QString();  // none: an italic serif
  }();
  return family;
}

TLyricsPanel::TLyricsPanel(TFormMain& form) : QObject(&form), f_(form) {
  TimerAKar = new QTimer(this);
  TimerAKar->setObjectName("TimerAKar");
  TimerAKar->setInterval(2);
  TimerAKar->setTimerType(Qt::PreciseTimer);
  connect(TimerAKar, &QTimer::timeout, &f_, &TFormMain::TimerAKarTimer);
  TimerForm = new QTimer(this);
  TimerForm->setObjectName("TimerForm");
  TimerForm->setInterval(100);
  connect(TimerForm, &QTimer::timeout, &f_, &TFormMain::TimerFormTimer);
}

QPlainTextEdit* TLyricsPanel::memo() const { return f_.Ctl<QPlainTextEdit>("MemoATxt"); }

bool TLyricsPanel::Locked() const { return f_.App.Transport.PlayAKar || f_.App.AddProgress; }

std::int64_t TLyricsPanel::Position() const {
  // Without a player the position and the length are both 0, so callers need no null check.
  return f_.Track0Player ? f_.Track0Player->PositionFrames() : 0;
}

std::int64_t TLyricsPanel::AudioLength() const {
  return f_.Track0Player ? f_.Track0Player->LengthFrames() : 0;
}

bool TLyricsPanel::AudioOpen() const { return f_.Track0Player && f_.Track0Player->IsOpen(); }

std::filesystem::path TLyricsPanel::TimingFile() const {
  std::string audio = f_.App.Files.sOrigFile;
  // The name in App wins; the player's own name is the fallback when that is empty.
  if (audio.empty() && f_.Track0Player) audio = f_.Track0Player->FileName();
  return AKarFile(audio);
}

TLines TLyricsPanel::MemoLines() const {
  TLines lines;
  const QString text = memo()->toPlainText();
  // Splitting an empty string gives one empty line, so an empty memo is answered here with no
  // lines. A trailing break does count: "a" and a break give two lines, "a" and "".
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void TLyricsPanel::SetMemoLines(const TLines& lines) {
  QStringList out;
  for (const auto& l : lines) out << QString::fromStdString(l);
  memo()->setPlainText(out.join('\n'));
}

// The one place where the files' units (a line break counts 2) become the memo's positions.
void TLyricsPanel::SelectSpan(const std::u32string& fileText, int start, int length) {
  // Converts the text before the offset for display and measures the result. With "ab", CR LF,
  // "cd", the c is at 4 in the file's units and at 3 in the memo. A character outside the basic
  // plane is one unit here but two in a QString, so the length is taken after conversion. Offsets
  // are clamped to the text.
  auto position = [&fileText](int offset) {
    const std::size_t n =
        std::min<std::size_t>(fileText.size(), static_cast<std::size_t>(std::max(0, offset)));
    return static_cast<int>(QString::fromStdU32String(ForDisplay(fileText.substr(0, n))).size());
  };
  QTextCursor c = memo()->textCursor();
  // The first call drops the old selection and sets the anchor; the second moves just the caret.
  // textCursor() returns a copy, so nothing shows until it is set back.
  c.setPosition(position(start));
  c.setPosition(position(start + length), QTextCursor::KeepAnchor);
  memo()->setTextCursor(c);
}

void TLyricsPanel::ClearSelection() {
  QTextCursor c = memo()->textCursor();
  c.setPosition(0);
  memo()->setTextCursor(c);
}

// ---- Timing data ----

void TLyricsPanel::LoadTimingFor(const std::string& audioPath) {
  const std::filesystem::path file = AKarFile(audioPath);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  auto& files = f_.App.Files;
  // Asked before the new text replaces the memo. Either answer then clears the modified mark.
  if (!MemoLines().empty() && memo()->document()->isModified()) {
    if (files.sTxtFileName.empty()) files.sTxtFileName = kUntitledText;
    const std::string name = std::filesystem::path(files.sTxtFileName).filename().string();
    if (f_.Dialogs().Confirm("Do you want to save the changes to \"" + name + "\" text file?",
                             TDlgButtons::YesNo) == TDlgAnswer::Yes) {
      SaveTextUnderItsName();
    }
    memo()->document()->setModified(false);
  }
  // Cleared after the save above, which needs the name; the timing data's text does not belong to
  // that file.
  files.sTxtFileName.clear();
  const TTimingRead read = ReadTimingFile(file, AudioLength(), true);
  if (read.Status == ETimingRead::Loaded) {
    ShowKaraoke(read.Data);
    f_.App.Undo.TextChanged = false;
  } else if (read.Status == ETimingRead::BadPairs) {
    ForgetKaraoke();  // the text was read before the pairs failed: nothing of it stays
  }
}

void TLyricsPanel::ShowKaraoke(const TTimingData& data) {
  memo()->setReadOnly(false);
  SetMemoLines(data.SongText);
  memo()->document()->setModified(false);
  // Karaoke's spans are offsets into this joined text, so it must come from the same lines as the
  // memo.
  karaokeText_ = JoinedText(data.SongText);
  Karaoke.Load(data.Pairs);
  ClearSelection();
  memo()->setFocus();
  memo()->setReadOnly(true);
  f_.App.Transport.PlayAKar = true;
}

void TLyricsPanel::ForgetKaraoke() {
  // A timer left running would find Karaoke empty at its next tick and report invalid lyrics
  // through DropInvalidKaraoke.
  TimerAKar->stop();
  f_.App.Transport.PlayAKar = false;
  Karaoke.Clear();
  karaokeText_.clear();
  ClearSelection();
  memo()->setReadOnly(false);
  memo()->clear();
  memo()->document()->setModified(false);
}

// Unlike ForgetKaraoke this leaves the text in the memo and makes it editable.
void TLyricsPanel::DropInvalidKaraoke() {
  // Straight to idle: no Stop, so nothing is written on the way.
  TimerAKar->stop();
  f_.App.Transport.PlayAKar = false;
  Karaoke.Clear();
  karaokeText_.clear();
  memo()->setReadOnly(false);
  f_.Dialogs().ShowMessage(kLyricsInvalid);
}

void TLyricsPanel::OnPlay(bool freshStart) {
  // PlayAKar is off during a run, so the run's own playback does not start the highlighter.
  if (!f_.App.Transport.PlayAKar || memo()->document()->isEmpty()) return;
  memo()->setReadOnly(true);
  // Resuming after a pause skips the rewind and goes on from the word reached.
  if (freshStart) {
    Karaoke.Rewind();
    ClearSelection();
  }
  TimerAKar->start();
}

void TLyricsPanel::OnPause() { TimerAKar->stop(); }

void TLyricsPanel::OnStop() {
  TimerAKar->stop();
  // Loaded karaoke text stays read-only after a stop; other text becomes editable again.
  if (!f_.App.Transport.PlayAKar) memo()->setReadOnly(false);
  ClearSelection();
  if (!f_.App.AddProgress) Karaoke.Rewind();
}

void TLyricsPanel::TimerAKarTimer() {
  if (Karaoke.Empty()) {
    DropInvalidKaraoke();
    return;
  }
  const int sync = f_.Ctl<QSlider>("TrackBarASync")->value();
  // Ticks come far more often than words change, so the memo is touched just when Tick returns a
  // span.
  if (const auto span = Karaoke.Tick(Position(), sync)) {
    SelectSpan(karaokeText_, span->Start, span->Length);
    if (f_.Ctl<QWidget>("PanelMainP")->isVisible()) memo()->setFocus();
  }
}

void TLyricsPanel::AudioClosed() {
  TimerAKar->stop();
  if (f_.App.AddProgress) {
    TimerForm->stop();
    f_.App.AddProgress = false;
    // Must precede EndRunLists, whose Run.Clear drops the saved text.
    RestoreOriginal();
    EndRunLists();
    f_.Dialogs().ShowMessage(kAddingCanceled);
    ReopenEffectAfterRun();
  }
  if (f_.App.Transport.PlayAKar) ForgetKaraoke();
}

// ---- The run ----

void TLyricsPanel::RestoreOriginal() {
  memo()->setReadOnly(false);
  SetMemoLines(Run.Original());
  // Set after the text, because replacing the text changes the document's modified state.
  memo()->document()->setModified(Run.OriginalModified());
}

void TLyricsPanel::EndRunLists() {
  Run.Clear();
  // An empty songRepeat_ means the count was already given back, so a second call leaves the song
  // alone.
  f_.FormAddToA->ClearLists();
  // However the run ends, the song keeps its own repeat: the run changes nothing that is saved.
  if (songRepeat_) SetRepeat(*songRepeat_);
  songRepeat_.reset();
}

void TLyricsPanel::SetRepeat(int count) {
  {
    // The lock covers the write alone; the caption and the play length are updated after it is
    // released.
    std::lock_guard lock(SongLock());
    f_.Song.RepeatCount = count;
  }
  f_.Ctl<QToolButton>("SpBtnRpt")->setText(QString::fromStdString(RepeatCaption(count)));
  f_.Transport().SeqMath();
}

void TLyricsPanel::ReopenEffectAfterRun() {
  if (!effectClosed_) return;
  effectClosed_ = false;
  f_.FormVstEff->ReopenEffect();
}

void TLyricsPanel::SpBtnAddToAClick() {
  // During a run the same button starts the timing over.
  if (f_.App.AddProgress) {
    RestartRun();
    return;
  }
  if (f_.App.Transport.PlayAKar) return;
  // Lines of blanks and lone punctuation only leave nothing to time.
  if (CleanSongText(MemoLines()).empty()) {
    f_.Dialogs().ShowMessage(kNoLyrics);
    return;
  }
  if (!AudioOpen()) {
    f_.Dialogs().ShowMessage(kNoAudio);
    return;
  }
  if (!f_.Track0Player->LengthKnown()) {
    f_.Dialogs().ShowMessage(kAudioBeingCounted);
    return;
  }
  if (f_.FormVstEff->isVisible()) {
    f_.App.WillOpenVst = false;
    f_.FormVstEff->CloseEffect();
    f_.FormVstEff->hide();
    effectClosed_ = true;
  }
  f_.App.Transport.Stoppa = true;
  f_.Transport().SpBtnStopClick();
  // Kept from the first start. If the song repeats 3 times, a second start before the run ends
  // would otherwise store the run's own 0 over the 3.
  if (!songRepeat_) songRepeat_ = f_.Song.RepeatCount;
  SetRepeat(0);  // the song repeats for as long as the run takes
  // Takes the text and its modified mark before the next line replaces both with the cleaned
  // lines.
  Run.Start(MemoLines(), memo()->document()->isModified());
  SetMemoLines(Run.Cleaned());
  memo()->setReadOnly(true);
  f_.FormAddToA->Divide(Run);
}

void TLyricsPanel::RestartRun() {
  f_.App.AddProgress = false;
  // Timed words are put back from the copy. Run.Start is not called again, so a later cancel still
  // restores the text from before the first start.
  Run.WordList = Run.Copy;
  memo()->setReadOnly(false);
  SetMemoLines(Run.Cleaned());
  memo()->setReadOnly(true);
  f_.App.Transport.Stoppa = true;
  f_.Transport().SpBtnStopClick();
  // OnStop makes the memo editable while PlayAKar is off, so it is locked again after the stop.
  memo()->setReadOnly(true);
  f_.FormAddToA->Divide(Run);
}

void TLyricsPanel::DivisionContinued(ELyricMode mode) {
  Run.Continue(mode, AudioLength());
  // Counting from 0 at 100 ms a tick, the guide opens about 400 ms from here.
  TimerFormTag = 0;
  TimerForm->start();
}

void TLyricsPanel::CancelRun() {
  TimerForm->stop();
  f_.App.AddProgress = false;
  RestoreOriginal();
  EndRunLists();
  ReopenEffectAfterRun();
}

void TLyricsPanel::TimerFormTimer() {
  ++TimerFormTag;
  // The timer keeps ticking while the guide is open; the tag then reads 5, 6 and so on, so the
  // guide is not opened twice. Both are reset once it closes.
  if (TimerFormTag != 4) return;
  f_.FormGuide->exec();
  TimerFormTag = 0;
  TimerForm->stop();
  if (f_.App.AddProgress) memo()->setFocus();
}

void TLyricsPanel::GuideContinued() {
  memo()->setReadOnly(true);
  ClearSelection();
  f_.Ctl<QSlider>("TrackBarASync")->setValue(0);
  f_.Transport().SpBtnPlayClick();
  Run.BeginTiming();
  if (!f_.Ctl<QWidget>("PanelMainP")->isVisibleTo(&f_)) f_.SpBtnAudioShowClick();
  f_.App.AddProgress = true;
  memo()->setFocus();
  // AddSyllable ignores keys until this is set, so it comes after playback and Run.BeginTiming.
  f_.App.Mata = true;
}

void TLyricsPanel::AddSyllable() {
  // Until the run's Play has started the audio there is no position to time a word at.
  if (!f_.App.Mata || Run.WordList.empty() || !f_.TimerMain->isActive()) return;
  // A refused syllable leaves the list and the memo as they are.
  if (!Run.AddSyllable(Position())) return;
  f_.FormAddToA->ShowWords(Run.WordList);
  memo()->setReadOnly(false);
  memo()->setPlainText(QString::fromStdU32String(ForDisplay(Run.Remaining())));
  // The memo now starts with the next word, so the span runs from 0; a length of 0 selects
  // nothing.
  if (Run.Highlight() > 0) SelectSpan(Run.Remaining(), 0, Run.Highlight());
  memo()->setReadOnly(true);
}

void TLyricsPanel::EndLyricRun() {
  f_.App.AddProgress = false;
  TimerAKar->stop();
  // Reads Run before EndRunLists empties it; the result is held in end, so ShowKaraoke can use it
  // afterwards.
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
  f_.Dialogs().ShowMessage(end.Message);
}

void TLyricsPanel::SpBtnRemoveATxtClick() {
  if (f_.App.Transport.PlayAKar) {
    f_.App.Transport.Stoppa = true;
    f_.Transport().SpBtnStopClick();
    // Goes on just when playback has really stopped: highlighter idle and the Stop button down.
    if (TimerAKar->isActive() || !f_.Ctl<QToolButton>("SpBtnStop")->isChecked()) return;
    std::string name = f_.App.Files.sOrigFile;
    if (name.empty() && f_.Track0Player) name = f_.Track0Player->FileName();
    name = std::filesystem::path(name).filename().string();
    if (f_.Dialogs().Confirm("Do you want to permanently remove all lyrics from \"" + name + "\"?",
                             TDlgButtons::YesNoCancel) != TDlgAnswer::Yes)
      return;
    ForgetKaraoke();
    std::error_code ec;
    // The error code keeps a failed delete, such as a missing file, from throwing.
    std::filesystem::remove(TimingFile(), ec);
    return;
  }
  if (f_.App.AddProgress) {
    // The run is dropped; it wrote no file, so none is deleted. The audio plays on.
    f_.App.AddProgress = false;
    RestoreOriginal();
    EndRunLists();
    ReopenEffectAfterRun();
    return;
  }
  if (AudioOpen()) f_.Dialogs().ShowMessage(kNoLyricsAdded);
}

}  // namespace qv
