// Track 0's audio file: open, close, the switch of players and the transport's steps on it.
#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <filesystem>
#include <mutex>

#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "window/ui/main_bracket.h"
#include "audio/io/audio_stream.h"
#include "audio/track0_rules.h"
#include "audio/ui/track0_parts.h"
#include "audio/ui/track0_steps.h"
#include "edit/edit_bracket.h"
#include "lyrics/ui/lyrics_part.h"
#include "song/song_lock.h"
#include "soundfile/io/audio_source.h"

namespace qv {
namespace {

constexpr const char* kAudioFilter =
    "Audio File (*.wav *.wave *.wma *.mp3 *.ogg *.WAV *.WAVE *.WMA *.MP3 *.OGG)";

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

void SetLedAudio(TFormMain& f, bool on) {
  if (auto* led = f.Ctl<QLabel>("LedAudio")) {
    led->setProperty("Value", on);
    led->setStyleSheet(on ? "color:lime" : "color:gray");
  }
}

}  // namespace

TAudioEngine& TFormMain::AudioGraph() { return *track0_->Graph; }

bool TFormMain::Track0Open() const { return track0_ && track0_->Player->IsOpen(); }

void TFormMain::SpBtnOpenFile0Click(int tag) {
  OpenPendingStream();
  if (App.Progress || App.AddProgress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (tag >= 5 && tag <= kTracks) {
    Tracks().SpBtnOpenWaveClick(tag);
    return;
  }
  if (tag != 0) return;
  const std::string path = Dialogs().OpenFile("Open audio file", kAudioFilter, Folders.AudioDialogFolder());
  if (path.empty()) {
    App.Progress = false;
    return;
  }
  Folders.RememberAudioFolder(path);
  if (!Exists(path)) {
    Dialogs().ShowMessage(kFileNotExists);
    return;
  }
  const std::string ext = LowerExtension(path);
  if (!IsTrack0Extension(ext)) {
    Dialogs().ShowMessage(kInvalidAudioFormat);
    return;
  }
  // Opened first: a file that cannot be read leaves the open one as it is.
  std::shared_ptr<TAudioStream> opened;
  if (const std::string error = TAudioStream::Open(path, AudioGraph().SampleRate(), opened); !error.empty()) {
    Dialogs().ShowMessage(AudioUnreadableMessage(path, error));
    return;
  }
  track0_->Pending = std::move(opened);
  track0_->sNewAFile = path;
  track0_->sNewExt1 = ext;
  App.WillOpenA = true;
  if (Playing())
    Transport().SpBtnStopClick();  // Stop completes the open
  else
    SpBtnCloseFile0Click(0);
}

void TFormMain::SpBtnCloseFile0Click(int tag) {
  if (tag >= 5 && tag <= kTracks) {
    Tracks().SpBtnCloseWaveClick(tag);
    return;
  }
  if (tag != 0) return;
  App.Undo.WriteUndoProj = false;
  TTrack0Chain& chain = AudioGraph().Track0();
  for (int p : {TTrack0Chain::kDsPlayer, TTrack0Chain::kOggPlayer}) {
    chain.Player(p).Stop();
    chain.SetSwitch(p, false);
    chain.Player(p).SetFile(nullptr);
  }
  chain.Flush();
  Lyrics().LyricsAudioClosed();  // a timing run or timed lyrics go with their audio file
  SetLedAudio(*this, false);
  for (const char* g : {"GaugeVol0_1", "GaugeVol0_2"})
    if (auto* bar = Ctl<QProgressBar>(g)) bar->setValue(0);
  App.Files.sOrigFile.clear();
  {
    std::lock_guard lock(SongLock());
    Song.Track0.OrigFile.clear();
  }
  track0_->sExt1.clear();
  track0_->Counting = false;
  if (auto* panel = Ctl<QLabel>("PanelPlay")) panel->clear();
  if (auto* pos = Ctl<QSlider>("TrackBarPlayPos")) {
    const QSignalBlocker block(pos);
    pos->setValue(0);
  }
  App.Transport.PlayingA = false;
  if (App.WillOpenA) {
    App.WillOpenA = false;
    App.Files.sOrigFile = std::exchange(track0_->sNewAFile, {});
    track0_->sExt1 = std::exchange(track0_->sNewExt1, {});
    App.Progress = false;
    ConvertToOpen();
    return;
  }
  track0_->Pending.reset();
  App.Undo.WriteUndoProj = true;
  if (!App.WillOpenProj && !App.Undo.LoadUndoProj) TEditScope scope(*Bracket);  // re-arms undo
}

void TFormMain::ConvertToOpen() {
  App.Undo.WriteUndoProj = false;
  App.Progress = true;
  const std::string path = App.Files.sOrigFile;
  const std::string ext = track0_->sExt1;
  std::shared_ptr<TAudioStream> audio = std::move(track0_->Pending);
  std::string error;
  if (!audio || audio->Path() != path) error = TAudioStream::Open(path, AudioGraph().SampleRate(), audio);
  // A file whose count is still to come is longer than the first seconds read: not too short.
  if (!error.empty() || (audio->FileFrames() >= 0 && Track0TooShort(ext, audio->FileFrames()))) {
    App.Progress = false;
    Dialogs().ShowMessage(error.empty() ? AudioTooShortMessage(path, audio->FileFrames())
                                        : AudioUnreadableMessage(path, error));
    SpBtnCloseFile0Click(0);
    return;
  }
  TTrack0Chain& chain = AudioGraph().Track0();
  const int player = PlayerForExtension(ext);
  chain.Player(player).SetFile(audio);  // stopped at its start; its switch stays off until Play
  {
    std::lock_guard lock(SongLock());
    Song.Track0.OrigFile = path;
  }
  track0_->Counting = audio->FileFrames() < 0;
  WakeTimerAudio();
  ShowTrack0Name();
  SetLedAudio(*this, true);
  ShowTrack0Position();
  App.Transport.iTimeSec = 0;
  Transport().StopReset();
  Tracks().Stp1_4();
  if (!track0_->Counting) Lyrics().LoadTimingFor(path);  // the file's lyrics timing data, when it has valid data
  App.WillOpenA = false;
  App.Progress = false;
  App.Undo.WriteUndoProj = true;
  if (!App.WillOpenProj && !App.Undo.LoadUndoProj) TEditScope scope(*Bracket);  // re-arms undo
}

void TFormMain::ShowTrack0Name() {
  auto* panel = Ctl<QLabel>("PanelPlay");
  if (!panel) return;
  QString name = QString::fromStdString(std::filesystem::path(App.Files.sOrigFile).filename().string());
  if (track0_->Counting) name += " (counting its length...)";
  panel->setText(name);
}

// The poll timer: the count that an open file waited for, and what went wrong while it played.
void TFormMain::Track0Poll() {
  if (track0_->Counting && track0_->Player->LengthKnown()) {
    track0_->Counting = false;
    ShowTrack0Name();
    ShowTrack0Position();
    if (!App.Files.sOrigFile.empty()) Lyrics().LoadTimingFor(App.Files.sOrigFile);
  }
  if (TAudioStream* stream = track0_->Player->Stream())
    if (const TPlayProblem problem = stream->TakeProblem())
      Dialogs().ShowMessage(AudioPlayProblemMessage(stream->Path(), problem));
}

bool TFormMain::Track0PlayOrResume() {
  TTrack0Chain& chain = AudioGraph().Track0();
  bool started = false;
  for (int p : kTrack0Players) {
    if (!chain.Player(p).HoldsFile()) continue;
    chain.SetSwitch(p, true);
    chain.Player(p).Play();
    started = true;
  }
  if (started) WakeTimerAudio();
  return started;
}

void TFormMain::Track0AfterLoad(bool openAudio) {
  OpenPendingStream();
  ApplyEqualiser();
  ApplyMixerGains();
  TrackBarASyncChange();
  TrackBarDrumBalChange();
  if (!openAudio) return;
  const std::string wanted = Song.Track0.OrigFile;
  if (wanted == App.Files.sOrigFile && (wanted.empty() || Track0Open())) return;  // already open
  if (wanted.empty()) {
    SpBtnCloseFile0Click(0);
    return;
  }
  track0_->sNewAFile = wanted;
  track0_->sNewExt1 = LowerExtension(wanted);
  App.WillOpenA = true;
  SpBtnCloseFile0Click(0);
}

}  // namespace qv
