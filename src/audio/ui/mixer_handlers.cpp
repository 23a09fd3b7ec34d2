// Track 0's mixer, the equaliser, the level meters and the position of the audio file.
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <mutex>

#include "audio/io/audio_engine.h"
#include "audio/io/song_mix.h"
#include "audio/level_meter.h"
#include "audio/mixer_rules.h"
#include "audio/track0_rules.h"
#include "audio/ui/graph_track0_player.h"
#include "audio/ui/track0_part.h"
#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "midi/midi_out.h"
#include "sequencer/solo_mute.h"
#include "song/song_lock.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

void SetQuietly(QSlider* slider, int max, int value) {
  if (!slider) return;
  const QSignalBlocker block(slider);
  slider->setMaximum(std::max(max, 1));
  slider->setValue(value);
}

}  // namespace

void TTrack0Part::ApplyMixerGains() {
  if (!wired_) return;  // the start-up handlers run before the graph is wired
  Tr0Vol = ApplySongGains(*graph_, context_.Song()).Tr0;
}

void TTrack0Part::ApplyEqualiser() {
  if (!wired_) return;
  const std::array<double, kEqBands> c = ApplySongEqualiser(*graph_, context_.Song(), graph_->SampleRate());
  for (int b = 0; b < kEqBands; ++b)
    if (QSlider* s = bands_[b]) s->setToolTip(QString::fromStdString(EqHint(c[b])));
}

void TTrack0Part::TrackBar1Change() {
  TAppState& app = context_.App();
  TProject& song = context_.Song();
  if (app.Progress) {
    eqDeferred_ = true;  // applied by the first tick after the busy phase
    WakeTimerAudio();
    return;
  }
  eqDeferred_ = false;
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    for (int b = 0; b < kEqBands; ++b)
      if (QSlider* s = bands_[b]) song.EqPos[b] = s->value();
  }
  ApplyEqualiser();
}

void TTrack0Part::SpBtnEQResetClick() {
  TAppState& app = context_.App();
  TProject& song = context_.Song();
  for (QSlider* s : bands_)
    if (s) {
      const QSignalBlocker block(s);
      s->setValue(30);
    }
  TrackBar1Change();  // one change for the ten bands
  app.CellUsed = CheckCells(song.Grid);
  app.ProjChange = ProjChangeRule(app.CellUsed, app.Files);
}

void TTrack0Part::TrackBarASyncChange() {
  TProject& song = context_.Song();
  QSlider* slider = aSync_;
  if (!slider) return;
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    song.Track0.ASyncPos = slider->value();
  }
  slider->setToolTip(QString::number(ASyncHint(slider->value())));
}

void TTrack0Part::TrackBarDrumBalChange() {
  TProject& song = context_.Song();
  QSlider* slider = drumBal_;
  if (!slider) return;
  TEditScope scope(context_.Bracket());
  const int pos = slider->value();
  {
    std::lock_guard lock(SongLock());
    song.DrumBalPos = pos;
    song.Channels[9].Pan = pos;  // iCh10Pan
  }
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendPanChange(10, pos);
  slider->setToolTip(QString::number(pos - 63));
}

void TTrack0Part::TrackBarPlayPosChange() {
  TAppState& app = context_.App();
  // A seek needs Shift or Ctrl held, and never runs under timed lyrics or on the Ogg player.
  if (!app.DoPosChange || app.Transport.PlayAKar || app.AddProgress || sExt1 == ".ogg") return;
  TFilePlayer& player = graph_->Track0().Player(TTrack0Chain::kDsPlayer);
  if (!player.HoldsFile() || player.Paused()) return;
  const std::int64_t to = playPos_->value();
  if (std::llabs(to - player.PositionFrames()) <= 1000) return;
  player.Seek(to);
  graph_->Track0().Flush();
}

void TTrack0Part::ShowTrack0Position() {
  TAppState& app = context_.App();
  TTrack0Chain& chain = graph_->Track0();
  QSlider* slider = playPos_;
  if (!slider) return;
  const TFilePlayer& ds = chain.Player(TTrack0Chain::kDsPlayer);
  const TFilePlayer& ogg = chain.Player(TTrack0Chain::kOggPlayer);
  if (ds.HoldsFile()) {
    // The player reports its progress while it plays; stopped (after an open or its end) the
    // slider takes the file's range and stays where Stop put it.
    const bool going = app.Transport.PlayingA || app.Transport.Paused;
    if (slider->isSliderDown()) return;
    SetQuietly(slider, static_cast<int>(ds.LengthFrames()),
               going ? static_cast<int>(ds.PositionFrames()) : slider->value());
  } else if (ogg.HoldsFile()) {
    const bool going = app.Transport.PlayingA || app.Transport.Paused;
    SetQuietly(slider, static_cast<int>(OggUnits(ogg.LengthFrames())),
               going ? static_cast<int>(OggUnits(ogg.PositionFrames())) : 0);
  }
}

void TTrack0Part::WakeTimerAudio() {
  if (timerAudio_ && timerAudio_->interval() != kAudioTickMs)
    timerAudio_->start(kAudioTickMs);
}

void TTrack0Part::TimerAudioTimer() {
  TAppState& app = context_.App();
  graph_->CollectReleased();
  if (eqDeferred_ && !app.Progress) TrackBar1Change();
  TTrack0Chain& chain = graph_->Track0();
  const TLevelMeter& meter = chain.Meter();
  // Read before the meter: the last block of a file publishes its level after the player has
  // stopped, and until the next block clears it (late on a busy machine) it is not sound.
  const bool going =
      chain.Player(TTrack0Chain::kDsPlayer).Playing() || chain.Player(TTrack0Chain::kOggPlayer).Playing();
  bool lit = false;
  for (int c = 0; c < 2; ++c)
    if (QProgressBar* bar = gauges_[c]) {
      const int value = going ? MeterBarValue(meter.Level(c)) : 0;
      if (bar->value() != value) bar->setValue(value);
      lit = lit || value != 0;
    }
  // Nothing plays, waits for its count or waits to be applied: the tick comes seldom until
  // something does (Play, an open and a deferred equaliser move wake it at once).
  const bool busy = going || lit || counting_ || eqDeferred_;
  const int interval = busy ? kAudioTickMs : kAudioRestMs;
  if (timerAudio_->interval() != interval) timerAudio_->setInterval(interval);
  ShowTrack0Position();
  Track0Poll();
  if (chain.Player(TTrack0Chain::kDsPlayer).TakeEnded()) ALDSAudioPlayerStop();
  if (chain.Player(TTrack0Chain::kOggPlayer).TakeEnded()) ALOggPlayerStop();
}

void TTrack0Part::ALDSAudioPlayerStop() {
  TAppState& app = context_.App();
  app.Transport.PlayingA = false;
  if (QSlider* slider = playPos_) SetQuietly(slider, slider->maximum(), 0);
  for (QProgressBar* bar : gauges_)
    if (bar) bar->setValue(0);
  graph_->Track0().Flush();
  host_.LyricsAudioEnded();  // the end of the file ends a timing run
}

void TTrack0Part::ALOggPlayerStop() { ALDSAudioPlayerStop(); }

}  // namespace qv
