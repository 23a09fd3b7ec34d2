// Track 0's panels and their wiring: the audio file's panel, the equaliser and the drum balance.
#include "audio/ui/track0_part.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "audio/equaliser.h"
#include "audio/io/audio_engine.h"
#include "audio/ui/graph_track0_player.h"
#include "sequencer/solo_mute.h"
#include "window/ui/accessible.h"
#include "window/ui/guarded.h"
#include "window/ui/message_label.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "song/song_types.h"
#include "window/prop_settings.h"

namespace qv {
namespace {

// "Equaliser 31.25 Hz", "Equaliser 1 kHz".
QString EqBandName(int band) {
  // The number is printed without trailing zeros, so a centre of 2000 reads "2 kHz" and not "2.0
  // kHz".
  const double hz = kEqCentres[static_cast<std::size_t>(band)];
  const QString centre = hz >= 1000 ? QString("%1 kHz").arg(hz / 1000) : QString("%1 Hz").arg(hz);
  return "Equaliser " + centre;
}

}  // namespace

// Without a graph from the caller the part builds its own, so graph_ is set in either case and the
// other methods need no check. The synth is made first because the engine is built on a reference
// to it.
TTrack0Part::TTrack0Part(IWindowContext& context, ITrack0Host& host, TAudioEngine* graph)
    : TWindowPart(context, host) {
  if (!graph) {
    ownSynth_ = std::make_unique<TEmbeddedSynth>("");
    ownGraph_ = std::make_unique<TAudioEngine>(*ownSynth_);
    graph = ownGraph_.get();
  }
  graph_ = graph;
  player_ = std::make_unique<TGraphTrack0Player>(*graph_);
}

// Defined here, where TGraphTrack0Player is a complete type, as its unique_ptr needs for the
// deletion.
TTrack0Part::~TTrack0Part() = default;

ITrack0Player& TTrack0Part::Player() { return *player_; }

// Only makes and lays out the controls. Their signals are connected later, in Init, so the
// starting values and ranges set here run no handler.
QFrame* TTrack0Part::BuildAudioPanel(QWidget* parent) {
  QFrame* audio = Panel(parent, "PanelABtns1");
  auto* al = new QGridLayout(audio);
  openFile_ = SpeedButton(audio, "SpBtnOpenFile0", "Open", "OpenAudioFile");
  al->addWidget(openFile_, 0, 0);
  closeFile_ = SpeedButton(audio, "SpBtnCloseFile0", "Close", "CloseAudioFile");
  al->addWidget(closeFile_, 0, 1);
  // Solo, Mute and the volume are the track rows' family with track 0; their handlers are there.
  solo0_ = SpeedButton(audio, "SpBtnSolo0", "S", "Solo", true, 0);
  mute0_ = SpeedButton(audio, "SpBtnMute0", "M", "Mute", true, 0);
  al->addWidget(solo0_, 1, 0);
  al->addWidget(mute0_, 1, 1);
  // The hint is worked out from the same 2000 the slider starts at; change both together.
  vol0_ = TrackBar(audio, "TrackBarVol0", Qt::Vertical, 0, 10000, 2000, QString::number(VolumeHint(0, 2000)), 0);
  al->addWidget(Labelled(audio, "LblVol0", "Volume", vol0_), 0, 2, 3, 1);
  // The range is in samples either way: at 44100 a second, 50000 samples are about 1.13 seconds.
  aSync_ = TrackBar(audio, "TrackBarASync", Qt::Horizontal, -50000, 50000, 0, "0");
  al->addWidget(Labelled(audio, "LblASync", "Sync", aSync_), 2, 0, 1, 2);
  // The 100 is only a start: ShowTrack0Position sets the maximum from the length of the open file.
  playPos_ = TrackBar(audio, "TrackBarPlayPos", Qt::Horizontal, 0, 100, 0);
  al->addWidget(Labelled(audio, "LblPlayPos", "Position", playPos_), 3, 0, 1, 3);
  // The index is the meter's channel, as TimerAudioTimer reads it; the object names count from 1
  // and the bars take grid rows 4 and 5.
  for (int c = 0; c < 2; ++c) {
    gauges_[c] = Gauge(audio, QString("GaugeVol0_%1").arg(c + 1));
    al->addWidget(gauges_[c], 4 + c, 0, 1, 3);
  }
  ledAudio_ = Label(audio, "LedAudio", "o");
  al->addWidget(ledAudio_, 6, 0);
  panelPlay_ = MessageLabel(audio, "PanelPlay");
  al->addWidget(panelPlay_, 6, 1, 1, 2);  // long file names

  playPos_->setToolTip("Audio position");
  vol0_->setInvertedControls(true);  // top is loudest: the arrow keys and the wheel follow the picture
  vol0_->setSingleStep(200);         // Up and Down move it by 200
  aSync_->setSingleStep(1000);       // Right and Left by 1000 samples
  for (QProgressBar* bar : gauges_) bar->setRange(0, 100);
  SetAccessible(openFile_, "Open audio file");
  SetAccessible(closeFile_, "Close audio file");
  for (auto [control, what] :
       {std::pair<QWidget*, const char*>{solo0_, "solo"}, {mute0_, "mute"}, {vol0_, "volume"}})
    SetAccessible(control, TrackControlName(0, what));
  SetAccessible(aSync_, "Audio sync", "Moves the audio file against the song, in samples");
  SetAccessible(playPos_, "Audio position");
  return audio;
}

QFrame* TTrack0Part::BuildEqPanel(QWidget* parent) {
  QFrame* eq = Panel(parent, "PanelEQ");
  auto* el = new QHBoxLayout(eq);
  // The texts must keep the order and number of kEqCentres. EqBandName builds the accessible names
  // from the centres themselves, so a changed centre needs its label changed here too.
  static const char* const kBandLabels[kEqBands] = {"31,25", "62,5", "125",  "250",  "500",
                                                    "1000",  "2000", "4000", "8000", "16000Hz"};
  for (int b = 0; b < kEqBands; ++b) {
    auto* column = new QVBoxLayout;
    // Position 30 is 0 dB, not the middle of 0 to 40, and SpBtnEQResetClick sets the same 30. Band
    // 0 gets the object name TrackBar1, band 9 TrackBar10.
    bands_[b] = TrackBar(eq, QString("TrackBar%1").arg(b + 1), Qt::Vertical, 0, 40, 30, "0 dB", b + 1);
    bands_[b]->setInvertedControls(true);
    SetAccessible(bands_[b], EqBandName(b));
    // Stretch 1 against the label's 0 gives the slider all the spare height.
    column->addWidget(bands_[b], 1, Qt::AlignHCenter);
    column->addWidget(Label(eq, QString("LabelEQ%1").arg(b + 1), kBandLabels[b]), 0, Qt::AlignHCenter);
    el->addLayout(column);
  }
  eqReset_ = SpeedButton(eq, "SpBtnEQReset", "Reset", "ResetEqualizer");
  SetAccessible(eqReset_, "Reset equaliser");
  el->addWidget(eqReset_);
  return eq;
}

QSlider* TTrack0Part::BuildDrumBalance(QWidget* parent) {
  // The centre is 63: TrackBarDrumBalChange shows the position less 63, so 0 reads -63 and 126
  // reads 63.
  drumBal_ = TrackBar(parent, "TrackBarDrumBal", Qt::Horizontal, 0, 126, context_.Song().DrumBalPos, "0");
  drumBal_->setFixedWidth(127);
  SetAccessible(drumBal_, "Drum balance", "Left to right place of the drums, channel 10");
  return drumBal_;
}

// Links a signal to a slot without arguments; what the signal carries, such as a slider's new
// value, is dropped and the slot reads the control itself. A null sender is skipped, so a panel
// that was not built needs no special case. With this part as the context, the link ends when the
// part does.
template <class S, class F>
void TTrack0Part::Connect(S* sender, F signal, void (TTrack0Part::*slot)()) {
  if (!sender) return;
  connect(sender, signal, this, [this, slot] { Guarded(context_.Dialogs(), [&] { (this->*slot)(); }); });
}

// Call it once, after the panels are built: controls made later would stay without handlers, and a
// second call would run each handler twice and start a second timer.
void TTrack0Part::Init() {
  // Binds tag 0, track 0's own, and drops the checked flag that clicked sends, which must not be
  // taken for a tag.
  auto file = [this](void (TTrack0Part::*slot)(int)) {
    return [this, slot] { Guarded(context_.Dialogs(), [&] { (this->*slot)(0); }); };
  };
  if (openFile_) connect(openFile_, &QToolButton::clicked, this, file(&TTrack0Part::SpBtnOpenFile0Click));
  if (closeFile_) connect(closeFile_, &QToolButton::clicked, this, file(&TTrack0Part::SpBtnCloseFile0Click));
  for (QSlider* s : bands_) Connect(s, &QSlider::valueChanged, &TTrack0Part::TrackBar1Change);
  Connect(eqReset_, &QToolButton::clicked, &TTrack0Part::SpBtnEQResetClick);
  Connect(aSync_, &QSlider::valueChanged, &TTrack0Part::TrackBarASyncChange);
  Connect(playPos_, &QSlider::valueChanged, &TTrack0Part::TrackBarPlayPosChange);
  Connect(drumBal_, &QSlider::valueChanged, &TTrack0Part::TrackBarDrumBalChange);
  host_.ShowVolumeHint(0);

  // The window is the timer's parent and deletes it; this part keeps only the pointer.
  timerAudio_ = new QTimer(&context_.Window());
  timerAudio_->setObjectName("TimerAudio");
  timerAudio_->setInterval(kAudioTickMs);
  Connect(timerAudio_, &QTimer::timeout, &TTrack0Part::TimerAudioTimer);
  timerAudio_->start();
  // Must come before the two calls below, which return at once while it is false.
  wired_ = true;
  ApplyEqualiser();
  ApplyMixerGains();
}

// The menu entries run the same handlers as the panel's buttons, also with tag 0; either action
// may be null.
void TTrack0Part::ConnectMenu(QAction* openFile, QAction* closeFile) {
  auto file = [this](void (TTrack0Part::*slot)(int)) {
    return [this, slot] { Guarded(context_.Dialogs(), [&] { (this->*slot)(0); }); };
  };
  if (openFile) connect(openFile, &QAction::triggered, this, file(&TTrack0Part::SpBtnOpenFile0Click));
  if (closeFile) connect(closeFile, &QAction::triggered, this, file(&TTrack0Part::SpBtnCloseFile0Click));
}

std::vector<QWidget*> TTrack0Part::FileButtons() const { return {openFile_, closeFile_}; }

void TTrack0Part::PressCloseFile() {
  // A click and not a direct call: a disabled button ignores it, and an enabled one goes through
  // the guarded handler.
  if (closeFile_) closeFile_->click();
}

int TTrack0Part::AudioSync() const { return aSync_ ? aSync_->value() : 0; }
// Signals stay on, so a slider that was not at 0 also updates the song and its hint through
// TrackBarASyncChange.
void TTrack0Part::ResetAudioSync() { aSync_->setValue(0); }

// Holds only until the next timer tick, which writes the levels again if a player is running.
void TTrack0Part::ClearMeters() {
  for (QProgressBar* g : gauges_)
    if (g) g->setValue(0);
}

void TTrack0Part::ResetPlayPosition() {
  // This one is not blocked, so TrackBarPlayPosChange may run; it seeks only while DoPosChange is
  // set.
  if (playPos_) playPos_->setValue(0);
}

void TTrack0Part::SetLedAudio(bool on) {
  if (!ledAudio_) return;
  ledAudio_->setProperty("Value", on);
  ledAudio_->setStyleSheet(on ? "color:lime" : "color:gray");
}

// Puts saved settings into the controls and the song. A slider set to the value it already has
// sends no signal, so the volume and the bands are also written to the song directly; the sync
// position reaches it through TrackBarASyncChange alone.
void TTrack0Part::ShowSettings(const TPropSettings& s) {
  TProject& song = context_.Song();
  aSync_->setValue(s.ASyncPos);
  vol0_->setValue(s.Vol0Pos);
  song.Track0.VolumePos = s.Vol0Pos;
  for (int b = 0; b < kEqBands; ++b) {
    // Each band that moves runs TrackBar1Change, which copies all the sliders into the song, those
    // not yet set included; the song matches the settings only after the last band.
    bands_[static_cast<std::size_t>(b)]->setValue(s.EqPos[static_cast<std::size_t>(b)]);
    song.EqPos[static_cast<std::size_t>(b)] = s.EqPos[static_cast<std::size_t>(b)];
  }
}

// The counterpart of ShowSettings: it reads the sliders and not the song, so the audio and
// equaliser panels must have been built.
void TTrack0Part::KeepSettings(TPropSettings& s) const {
  s.ASyncPos = aSync_->value();
  s.Vol0Pos = vol0_->value();
  for (int b = 0; b < kEqBands; ++b) s.EqPos[static_cast<std::size_t>(b)] = bands_[static_cast<std::size_t>(b)]->value();
}

}  // namespace qv
