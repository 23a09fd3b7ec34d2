// Track 0's mixer, the equaliser, the level meters and the position of the audio file.
#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>
#include <cstdlib>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/message_label.h"
#include "window/ui/widgets.h"
#include "audio/level_meter.h"
#include "audio/mixer_rules.h"
#include "audio/track0_rules.h"
#include "audio/ui/track0_parts.h"
#include "edit/edit_bracket.h"
#include "edit/ui/track_rows_part.h"
#include "window/ui/guarded.h"
#include "grid/cell_marks.h"
#include "lyrics/ui/lyrics_part.h"
#include "sequencer/solo_mute.h"
#include "song/song_lock.h"

namespace qv {
namespace {

QSlider* EqSlider(const TFormMain& f, int band) {
  return f.Ctl<QSlider>(QString("TrackBar%1").arg(band + 1).toLatin1());
}

void SetQuietly(QSlider* slider, int max, int value) {
  if (!slider) return;
  const QSignalBlocker block(slider);
  slider->setMaximum(std::max(max, 1));
  slider->setValue(value);
}

}  // namespace

void TFormMain::InitTrack0() {
  track0_ = std::make_shared<TTrack0Parts>(services_.AudioGraph);
  Track0Player = track0_->Player.get();
  if (auto* audio = Ctl<QFrame>("PanelABtns1"))
    if (auto* grid = qobject_cast<QGridLayout*>(audio->layout())) {
      grid->addWidget(Label(audio, "LedAudio", "o"), 6, 0);
      grid->addWidget(MessageLabel(audio, "PanelPlay"), 6, 1, 1, 2);  // long file names
    }
  auto guard = [this](auto body) { return [this, body] { Guarded(Dialogs(), [&] { (this->*body)(); }); }; };
  connect(Ctl<QToolButton>("SpBtnOpenFile0"), &QToolButton::clicked, this,
          [this] { Guarded(Dialogs(), [&] { SpBtnOpenFile0Click(0); }); });
  connect(Ctl<QToolButton>("SpBtnCloseFile0"), &QToolButton::clicked, this,
          [this] { Guarded(Dialogs(), [&] { SpBtnCloseFile0Click(0); }); });
  if (auto* a = findChild<QAction*>("MenuOpenWFile1"))
    connect(a, &QAction::triggered, this, [this] { Guarded(Dialogs(), [&] { SpBtnOpenFile0Click(0); }); });
  if (auto* a = findChild<QAction*>("MenuCloseAFile"))
    connect(a, &QAction::triggered, this, [this] { Guarded(Dialogs(), [&] { SpBtnCloseFile0Click(0); }); });
  for (int b = 0; b < kEqBands; ++b)
    if (QSlider* s = EqSlider(*this, b)) {
      s->setInvertedControls(true);
      connect(s, &QSlider::valueChanged, this, guard(&TFormMain::TrackBar1Change));
    }
  connect(Ctl<QToolButton>("SpBtnEQReset"), &QToolButton::clicked, this,
          guard(&TFormMain::SpBtnEQResetClick));
  connect(Ctl<QSlider>("TrackBarASync"), &QSlider::valueChanged, this,
          guard(&TFormMain::TrackBarASyncChange));
  connect(Ctl<QSlider>("TrackBarPlayPos"), &QSlider::valueChanged, this,
          guard(&TFormMain::TrackBarPlayPosChange));
  Ctl<QSlider>("TrackBarPlayPos")->setToolTip("Audio position");
  if (auto* beats = Ctl<QFrame>("PanelBeats"))
    if (auto* row = qobject_cast<QBoxLayout*>(beats->layout())) {
      QSlider* bal = TrackBar(beats, "TrackBarDrumBal", Qt::Horizontal, 0, 126, Song.DrumBalPos, "0");
      bal->setFixedWidth(127);
      row->insertWidget(row->count() - 1, bal);
      connect(bal, &QSlider::valueChanged, this, guard(&TFormMain::TrackBarDrumBalChange));
    }
  // Top is loudest: the arrow keys and the wheel follow the picture.
  for (int t = 0; t <= kTracks; ++t)
    if (auto* s = Ctl<QSlider>(QString("TrackBarVol%1").arg(t).toLatin1())) s->setInvertedControls(true);
  if (auto* s = Ctl<QSlider>("TrackBarRecVol")) s->setInvertedControls(true);
  Ctl<QSlider>("TrackBarVol0")->setSingleStep(200);    // Up and Down move it by 200
  Ctl<QSlider>("TrackBarASync")->setSingleStep(1000);  // Right and Left by 1000 samples
  Tracks().ShowVolumeHint(0);
  for (const char* g : {"GaugeVol0_1", "GaugeVol0_2"})
    if (auto* bar = Ctl<QProgressBar>(g)) bar->setRange(0, 100);

  track0_->Gauges[0] = Ctl<QProgressBar>("GaugeVol0_1");
  track0_->Gauges[1] = Ctl<QProgressBar>("GaugeVol0_2");
  track0_->PlayPos = Ctl<QSlider>("TrackBarPlayPos");
  track0_->TimerAudio = new QTimer(this);
  track0_->TimerAudio->setObjectName("TimerAudio");
  track0_->TimerAudio->setInterval(kAudioTickMs);
  connect(track0_->TimerAudio, &QTimer::timeout, this, guard(&TFormMain::TimerAudioTimer));
  track0_->TimerAudio->start();
  ApplyEqualiser();
  ApplyMixerGains();
}

void TFormMain::ApplyMixerGains() {
  if (!track0_) return;  // the start-up handlers run before the graph is wired
  const TTrackVolumes v = ComputeVolumes(Song);
  Tr0Vol = v.Tr0;
  TAudioEngine& graph = AudioGraph();
  graph.Track0().SetGain(0, static_cast<float>(v.Tr0));
  graph.Track0().SetGain(1, static_cast<float>(v.Tr0));
  for (int t = 5; t <= kTracks; ++t) graph.Player(t - 5).SetVolume(v.Coef[t]);
}

void TFormMain::ApplyEqualiser() {
  if (!track0_) return;
  const std::array<double, kEqBands> c = EqCoefficients(Song.EqPos);
  AudioGraph().Track0().Equaliser().SetCoefficients(c, AudioGraph().SampleRate());
  for (int b = 0; b < kEqBands; ++b)
    if (QSlider* s = EqSlider(*this, b)) s->setToolTip(QString::fromStdString(EqHint(c[b])));
}

void TFormMain::TrackBar1Change() {
  if (App.Progress) {
    track0_->EqDeferred = true;  // applied by the first tick after the busy phase
    WakeTimerAudio();
    return;
  }
  track0_->EqDeferred = false;
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    for (int b = 0; b < kEqBands; ++b)
      if (QSlider* s = EqSlider(*this, b)) Song.EqPos[b] = s->value();
  }
  ApplyEqualiser();
}

void TFormMain::SpBtnEQResetClick() {
  for (int b = 0; b < kEqBands; ++b)
    if (QSlider* s = EqSlider(*this, b)) {
      const QSignalBlocker block(s);
      s->setValue(30);
    }
  TrackBar1Change();  // one change for the ten bands
  App.CellUsed = CheckCells(Song.Grid);
  App.ProjChange = ProjChangeRule(App.CellUsed, App.Files);
}

void TFormMain::TrackBarASyncChange() {
  auto* slider = Ctl<QSlider>("TrackBarASync");
  if (!slider) return;
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    Song.Track0.ASyncPos = slider->value();
  }
  slider->setToolTip(QString::number(ASyncHint(slider->value())));
}

void TFormMain::TrackBarDrumBalChange() {
  auto* slider = Ctl<QSlider>("TrackBarDrumBal");
  if (!slider) return;
  TEditScope scope(*Bracket);
  const int pos = slider->value();
  {
    std::lock_guard lock(SongLock());
    Song.DrumBalPos = pos;
    Song.Channels[9].Pan = pos;  // iCh10Pan
  }
  if (FMidiOut) FMidiOut->SendPanChange(10, pos);
  slider->setToolTip(QString::number(pos - 63));
}

void TFormMain::TrackBarPlayPosChange() {
  // A seek needs Shift or Ctrl held, and never runs under timed lyrics or on the Ogg player.
  if (!App.DoPosChange || App.Transport.PlayAKar || App.AddProgress || track0_->sExt1 == ".ogg") return;
  TFilePlayer& player = AudioGraph().Track0().Player(TTrack0Chain::kDsPlayer);
  if (!player.HoldsFile() || player.Paused()) return;
  const std::int64_t to = Ctl<QSlider>("TrackBarPlayPos")->value();
  if (std::llabs(to - player.PositionFrames()) <= 1000) return;
  player.Seek(to);
  AudioGraph().Track0().Flush();
}

void TFormMain::ShowTrack0Position() {
  TTrack0Chain& chain = AudioGraph().Track0();
  QSlider* slider = track0_->PlayPos;
  if (!slider) return;
  const TFilePlayer& ds = chain.Player(TTrack0Chain::kDsPlayer);
  const TFilePlayer& ogg = chain.Player(TTrack0Chain::kOggPlayer);
  if (ds.HoldsFile()) {
    // The player reports its progress while it plays; stopped (after an open or its end) the
    // slider takes the file's range and stays where Stop put it.
    const bool going = App.Transport.PlayingA || App.Transport.Paused;
    if (slider->isSliderDown()) return;
    SetQuietly(slider, static_cast<int>(ds.LengthFrames()),
               going ? static_cast<int>(ds.PositionFrames()) : slider->value());
  } else if (ogg.HoldsFile()) {
    const bool going = App.Transport.PlayingA || App.Transport.Paused;
    SetQuietly(slider, static_cast<int>(OggUnits(ogg.LengthFrames())),
               going ? static_cast<int>(OggUnits(ogg.PositionFrames())) : 0);
  }
}

void TFormMain::WakeTimerAudio() {
  if (track0_ && track0_->TimerAudio && track0_->TimerAudio->interval() != kAudioTickMs)
    track0_->TimerAudio->start(kAudioTickMs);
}

void TFormMain::TimerAudioTimer() {
  AudioGraph().CollectReleased();
  if (track0_->EqDeferred && !App.Progress) TrackBar1Change();
  TTrack0Chain& chain = AudioGraph().Track0();
  const TLevelMeter& meter = chain.Meter();
  // Read before the meter: the last block of a file publishes its level after the player has
  // stopped, and until the next block clears it (late on a busy machine) it is not sound.
  const bool going =
      chain.Player(TTrack0Chain::kDsPlayer).Playing() || chain.Player(TTrack0Chain::kOggPlayer).Playing();
  bool lit = false;
  for (int c = 0; c < 2; ++c)
    if (QProgressBar* bar = track0_->Gauges[c]) {
      const int value = going ? MeterBarValue(meter.Level(c)) : 0;
      if (bar->value() != value) bar->setValue(value);
      lit = lit || value != 0;
    }
  // Nothing plays, waits for its count or waits to be applied: the tick comes seldom until
  // something does (Play, an open and a deferred equaliser move wake it at once).
  const bool busy = going || lit || track0_->Counting || track0_->EqDeferred;
  const int interval = busy ? kAudioTickMs : kAudioRestMs;
  if (track0_->TimerAudio->interval() != interval) track0_->TimerAudio->setInterval(interval);
  ShowTrack0Position();
  Track0Poll();
  if (chain.Player(TTrack0Chain::kDsPlayer).TakeEnded()) ALDSAudioPlayerStop();
  if (chain.Player(TTrack0Chain::kOggPlayer).TakeEnded()) ALOggPlayerStop();
}

void TFormMain::ALDSAudioPlayerStop() {
  App.Transport.PlayingA = false;
  if (QSlider* slider = track0_->PlayPos) SetQuietly(slider, slider->maximum(), 0);
  for (QProgressBar* bar : track0_->Gauges)
    if (bar) bar->setValue(0);
  AudioGraph().Track0().Flush();
  Lyrics().LyricsAudioEnded();  // the end of the file ends a timing run
}

void TFormMain::ALOggPlayerStop() { ALDSAudioPlayerStop(); }

}  // namespace qv
