// Track 0's audio file: open, close, the switch of players and the transport's steps on it.
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <filesystem>
#include <mutex>

#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "audio/audio_messages.h"
#include "audio/ui/graph_track0_player.h"
#include "audio/ui/track0_part.h"
#include "audio/ui/track0_steps.h"
#include "edit/edit_bracket.h"
#include "midi/io/midi_log.h"
#include "platform/dialogs.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "soundfile/io/audio_source.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

// Each pattern is listed in lower and upper case because a file dialog may match by case. The
// filter is only a help: the extension of the chosen file is checked again after the dialog.
constexpr const char* kAudioFilter =
    "Audio File (*.wav *.wave *.wma *.mp3 *.ogg *.WAV *.WAVE *.WMA *.MP3 *.OGG)";

// The error_code overload keeps a failing query (a folder that may not be read, say) from
// throwing; it then counts as not there.
bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

bool TTrack0Part::Track0Open() const { return player_->IsOpen(); }

// Tag 0 is track 0, tags from 5 to kTracks go to the host's wave tracks, and 1 to 4 do nothing.
// For track 0 this does the first half of an open: it checks the file and parks it, then
// SpBtnCloseFile0Click empties the players and hands over to ConvertToOpen.
void TTrack0Part::SpBtnOpenFile0Click(int tag) {
  TAppState& app = context_.App();
  host_.OpenPendingStream();
  if (app.Progress || app.AddProgress) {
    context_.Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (tag >= 5 && tag <= kTracks) {
    host_.OpenWave(tag);
    return;
  }
  if (tag != 0) return;
  const std::string path = context_.Dialogs().OpenFile("Open audio file", kAudioFilter, host_.AudioDialogFolder());
  if (path.empty()) {
    app.Progress = false;
    return;
  }
  host_.RememberAudioFolder(path);
  if (!Exists(path)) {
    context_.Dialogs().ShowMessage(kFileNotExists);
    return;
  }
  const std::string ext = LowerExtension(path);
  if (!IsTrack0Extension(ext)) {
    context_.Dialogs().ShowMessage(kInvalidAudioFormat);
    return;
  }
  // Opened first: a file that cannot be read leaves the open one as it is.
  std::shared_ptr<TAudioStream> opened;
  if (const TAudioFileError error = TAudioStream::Open(path, graph_->SampleRate(), opened)) {
    context_.Dialogs().ShowMessage(AudioUnreadableMessage(error));
    return;
  }
  // Parked so that ConvertToOpen need not open the file a second time; it takes this stream only
  // when the path still matches.
  pending_ = std::move(opened);
  sNewAFile = path;
  sNewExt1 = ext;
  // Set before the stop or the close, which reads it to tell a change of file from a plain close.
  app.WillOpenA = true;
  if (context_.Playing())
    host_.StopSong();  // Stop completes the open
  else
    SpBtnCloseFile0Click(0);
}

// Serves both as the user's close and as the middle step of each open. Everything of the old file
// is cleared first; then, with WillOpenA set, the new names move in and ConvertToOpen runs.
void TTrack0Part::SpBtnCloseFile0Click(int tag) {
  TAppState& app = context_.App();
  TProject& song = context_.Song();
  if (tag >= 5 && tag <= kTracks) {
    host_.CloseWave(tag);
    return;
  }
  if (tag != 0) return;
  app.Undo.WriteUndoProj = false;
  TTrack0Chain& chain = graph_->Track0();
  // Both players are emptied, whichever held the file, and each is stopped and switched off before
  // its file is taken away.
  for (int p : {TTrack0Chain::kDsPlayer, TTrack0Chain::kOggPlayer}) {
    chain.Player(p).Stop();
    chain.SetSwitch(p, false);
    chain.Player(p).SetFile(nullptr);
  }
  chain.Flush();
  host_.LyricsAudioClosed();  // a timing run or timed lyrics go with their audio file
  SetLedAudio(false);
  for (QProgressBar* bar : gauges_)
    if (bar) bar->setValue(0);
  app.Files.sOrigFile.clear();
  {
    std::lock_guard lock(SongLock());
    song.Track0.OrigFile.clear();
  }
  sExt1.clear();
  counting_ = false;
  if (panelPlay_) panelPlay_->clear();
  if (playPos_) {
    // Without the block the reset would run TrackBarPlayPosChange, the handler that seeks.
    const QSignalBlocker block(playPos_);
    playPos_->setValue(0);
  }
  app.Transport.PlayingA = false;
  if (app.WillOpenA) {
    // Cleared before ConvertToOpen, which calls this method again when the file fails: that second
    // close must take the plain way below and not start another open.
    app.WillOpenA = false;
    app.Files.sOrigFile = std::exchange(sNewAFile, {});
    sExt1 = std::exchange(sNewExt1, {});
    app.Progress = false;
    ConvertToOpen();
    return;
  }
  pending_.reset();
  // Set before the scope below, which begins and ends within its own statement and so encloses no
  // change of the song.
  app.Undo.WriteUndoProj = true;
  if (!app.WillOpenProj && !app.Undo.LoadUndoProj) TEditScope scope(context_.Bracket());  // re-arms undo
}

// The second half of an open: Files.sOrigFile and sExt1 already name the file, and the players are
// empty. A file that fails ends in a plain close, so no name stays behind without its stream.
// Progress is set meanwhile, which makes TrackBar1Change put off equaliser moves.
void TTrack0Part::ConvertToOpen() {
  TAppState& app = context_.App();
  TProject& song = context_.Song();
  app.Undo.WriteUndoProj = false;
  app.Progress = true;
  const std::string path = app.Files.sOrigFile;
  const std::string ext = sExt1;
  std::shared_ptr<TAudioStream> audio = std::move(pending_);
  TAudioFileError error;
  // After a project load nothing fitting is parked, so the file is opened here; a stream parked
  // for another path is replaced as well.
  if (!audio || audio->Path() != path) error = TAudioStream::Open(path, graph_->SampleRate(), audio);
  // A file whose count is still to come is longer than the first seconds read: not too short.
  if (error || (audio->FileFrames() >= 0 && Track0TooShort(ext, audio->FileFrames()))) {
    app.Progress = false;
    context_.Dialogs().ShowMessage(error ? AudioUnreadableMessage(error)
                                         : AudioTooShortMessage(path, audio->FileFrames()));
    SpBtnCloseFile0Click(0);
    return;
  }
  TTrack0Chain& chain = graph_->Track0();
  const int player = PlayerForExtension(ext);
  chain.Player(player).SetFile(audio);  // stopped at its start; its switch stays off until Play
  {
    std::lock_guard lock(SongLock());
    song.Track0.OrigFile = path;
  }
  // A negative frame count means that the length is still being counted. The timing data then
  // waits for Track0Poll, which loads it once the length is known.
  counting_ = audio->FileFrames() < 0;
  WakeTimerAudio();
  ShowTrack0Name();
  SetLedAudio(true);
  ShowTrack0Position();
  app.Transport.iTimeSec = 0;
  host_.StopReset();
  host_.ShowNoteTracks();
  if (!counting_) host_.LoadTimingFor(path);  // the file's lyrics timing data, when it has valid data
  app.WillOpenA = false;
  app.Progress = false;
  app.Undo.WriteUndoProj = true;
  if (!app.WillOpenProj && !app.Undo.LoadUndoProj) TEditScope scope(context_.Bracket());  // re-arms undo
}

// Shows the name without its folder; while the count runs, "a.mp3" reads "a.mp3 (counting its
// length...)".
void TTrack0Part::ShowTrack0Name() {
  TAppState& app = context_.App();
  if (!panelPlay_) return;
  QString name = QString::fromStdString(std::filesystem::path(app.Files.sOrigFile).filename().string());
  if (counting_) name += " (counting its length...)";
  panelPlay_->setText(name);
}

// The poll timer: the count that an open file waited for, and what went wrong while it played.
void TTrack0Part::Track0Poll() {
  TAppState& app = context_.App();
  // LengthKnown is also true with no file open, so counting_ decides here. It is cleared at once,
  // so the name, the range and the timing data are brought up to date once per count.
  if (counting_ && player_->LengthKnown()) {
    counting_ = false;
    ShowTrack0Name();
    ShowTrack0Position();
    if (!app.Files.sOrigFile.empty()) host_.LoadTimingFor(app.Files.sOrigFile);
  }
  if (TAudioStream* stream = player_->Stream())
    if (const TPlayProblem problem = stream->TakeProblem())
      context_.Dialogs().ShowMessage(AudioPlayProblemMessage(stream->Path(), problem));
}

bool TTrack0Part::Track0PlayOrResume() {
  TTrack0Chain& chain = graph_->Track0();
  bool started = false;
  // One moment is read before the loop, so each player is given the same start and playedAtNs_
  // keeps exactly that one.
  const std::int64_t at = MonotonicNanos();
  for (int p : kTrack0Players) {
    if (!chain.Player(p).HoldsFile()) continue;
    chain.SetSwitch(p, true);
    chain.Player(p).PlayAt(at);
    started = true;
  }
  if (started) playedAtNs_ = at;
  if (started) WakeTimerAudio();
  return started;
}

void TTrack0Part::Track0AfterLoad(bool openAudio) {
  TAppState& app = context_.App();
  TProject& song = context_.Song();
  host_.OpenPendingStream();
  ApplyEqualiser();
  ApplyMixerGains();
  // This call and the next copy their slider into the song, not the other way round: the sliders
  // must show the loaded song's values by now.
  TrackBarASyncChange();
  TrackBarDrumBalChange();
  if (!openAudio) return;
  // A copy, because SpBtnCloseFile0Click clears the song's own name before ConvertToOpen writes it
  // back.
  const std::string wanted = song.Track0.OrigFile;
  // The same name is not enough: when no player holds the file, it is opened again. Two empty
  // names mean there is nothing to close.
  if (wanted == app.Files.sOrigFile && (wanted.empty() || Track0Open())) return;  // already open
  if (wanted.empty()) {
    SpBtnCloseFile0Click(0);
    return;
  }
  sNewAFile = wanted;
  sNewExt1 = LowerExtension(wanted);
  app.WillOpenA = true;
  SpBtnCloseFile0Click(0);
}

}  // namespace qv
