#include "app/ui/sync_host.h"

#include <QLabel>
#include <QMetaObject>

#include "app/ui/form_main.h"
#include "midi/io/midi_devices.h"
#include "midi/ui/midi_devices_part.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/transport_part.h"

namespace qv {
namespace {

// The output the user chose, when it is an external port: the clock never goes to the
// program's own synthesiser.
std::shared_ptr<IMWMIDIOut> ClockDevice(TFormMain& f) {
  if (!f.FMidiOut || f.FMidiOut->GetName() == kEmbeddedSynthName) return nullptr;
  const int index = f.MidiDevices().CBoxMOut()->currentIndex();
  if (index <= 0) return nullptr;
  try {
    return MidiOut(index);
  } catch (const std::exception&) {
    return nullptr;  // the device fails: the clock goes to JACK alone
  }
}

}  // namespace

TSyncHost::TSyncHost(TFormMain& form) : f_(form), hub_(*this) {}

// The parts, and with them the step timer, are gone before it: nothing is told it any more.
TSyncHost::~TSyncHost() = default;

void TSyncHost::Apply(const TSyncSettings& settings) {
  TSyncDevices devices;
  if (settings.ClockOut) {
    devices.ClockDevice = ClockDevice(f_);
    devices.Jack = true;  // `clock_out` waits for nothing: without a server it is not made
  }
  // A MIDI clock leader's news to this thread; its steps to the step timer at once.
  devices.Post = [this](std::function<void()> job) { QMetaObject::invokeMethod(&f_, std::move(job), Qt::QueuedConnection); };
  devices.StepNow = [this](std::int64_t atNs) { f_.Transport().LeaderStep(atNs); };
  devices.Bpm = f_.Transport().Tempo.BPM;
  hub_.Apply(settings, devices);
  f_.Transport().PlayTaker = [this] { return !leaderPlays_ && hub_.TakePlay(); };
  // With nothing to tell, the song tells nobody: the program plays as without sync.
  const bool listen = hub_.Followers() > 0;
  if (listen != listening_) f_.Transport().SequencerClock().SetSongListener(listen ? &hub_ : nullptr);
  listening_ = listen;
}

void TSyncHost::Play() {
  leaderPlays_ = true;
  f_.Transport().SpBtnPlayClick();
  leaderPlays_ = false;
}
void TSyncHost::Pause() { f_.Transport().SpBtnPauseClick(); }
void TSyncHost::Stop() { f_.Transport().SpBtnStopClick(); }
bool TSyncHost::Playing() const { return f_.Transport().PlayDown() && !f_.App.Transport.Paused; }
bool TSyncHost::Paused() const { return f_.App.Transport.Paused; }
void TSyncHost::Locate(std::int64_t songStep) { f_.Transport().Locate(songStep); }
void TSyncHost::FollowTempo(double bpm) { f_.Transport().FollowTempo(bpm); }
void TSyncHost::LeaderSteps(bool on) { f_.Transport().SetLeaderSteps(on); }
void TSyncHost::Step(std::int64_t atNs) { f_.Transport().LeaderStep(atNs); }

void TSyncHost::ShowNews(const std::string& text) {
  if (QLabel* mess = f_.StatusLine()) mess->setText(QString::fromStdString(text));
}

}  // namespace qv
