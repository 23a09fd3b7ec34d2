/*
 * Carries out OK in the Properties dialog as a staged apply. PropertiesOK stops a playing song and
 * silences the notes; then each timer tick applies one group of settings, and the last tick writes
 * the file and puts the window back to normal. The caller owns the tag that holds the position
 * between ticks.
 */
#include "app/prop_apply.h"

#include "window/contained.h"

namespace qv {
namespace {

template <class F>
void ContainedFor(IPropApplyHost& host, F&& step) {
  Contained(static_cast<F&&>(step), [&host](const char* what) { host.ShowError(what); });
}

bool SameDevices(const TPropChoice& a, const TPropChoice& b) {
  return a.MidiOut == b.MidiOut && a.SampleRate == b.SampleRate && a.Bits == b.Bits && a.Buffer == b.Buffer &&
         a.Play == b.Play && a.Rec == b.Rec && a.Latency == b.Latency;
}

void FinishApply(int& tag, TAppState& app, IPropApplyHost& host) {
  ContainedFor(host, [&] { host.WritePropFile(); });
  // WillOpenVst is cleared before the effect is reopened, so a reopen that throws is not repeated
  // by the next apply.
  if (!app.WillCloseApp && !app.AddProgress) {
    const bool reopen = app.WillOpenVst && !host.EffectActive();
    app.WillOpenVst = false;
    if (reopen) ContainedFor(host, [&] { host.ReopenEffect(); });
  }
  ContainedFor(host, [&] { host.ArmUndo(); });
  app.Progress = false;
  host.SetBusyCursor(false);
  host.StopTimer();
  tag = 0;
  // Record is pressed last, when the timer is stopped and tag is 0 again, and not at all when the
  // program is closing.
  if (app.RecAfterProp) {
    app.RecAfterProp = false;
    if (!app.WillCloseApp) host.PressRec();
  }
}

}  // namespace

TPropChoice PropChoiceOf(const TPropSettings& live) {
  TPropChoice c;
  c.MidiOut = live.MidiOut;
  c.Instr = live.Instr;
  c.SampleRate = live.SampleRateIndex;
  c.Bits = live.BitsIndex;
  c.Buffer = live.BufferIndex;
  c.Play = live.PlayDevice;
  c.Rec = live.RecDevice;
  c.Latency = live.OutputLatency;
  c.Channel = live.KeyboardChannel;
  for (std::size_t n = 0; n < c.Programs.size(); ++n) c.Programs[n] = live.Channels[n].Instr;
  return c;
}

bool PropChoiceUnchanged(bool mInChanged, const TPropChoice& dialog, const TPropChoice& live) {
  return !mInChanged && SameDevices(dialog, live) && !PropChoiceChangesSong(dialog, live);
}

bool PropChoiceChangesSong(const TPropChoice& dialog, const TPropChoice& live) {
  return dialog.Instr != live.Instr || dialog.Channel != live.Channel || dialog.Programs != live.Programs;
}

void PropertiesOK(TAppState& app, IPropApplyHost& host) {
  if (host.ClockRunning()) {
    // The flags must stand before PressStop, because Stop reads PropOKStop to start the timer.
    app.PropPlaying = true;
    app.PropOKStop = true;
    app.Transport.Stoppa = true;
    host.PressStop();
  }
  if (host.MidiOutOpen()) host.AllChannelsNotesOff();
  host.ResetKeys();
  if (!app.PropOKStop) host.StartTimer();
}

void PropApplyTick(int& tag, TAppState& app, IPropApplyHost& host) {
  app.Undo.WriteUndoProj = false;
  app.Progress = true;
  host.SetBusyCursor(true);
  ++tag;
  // Ticks 1 to 7 apply MidiOut to RecDevice; tick 8 is End and goes to FinishApply instead of
  // ApplyStage.
  if (tag >= kPropTicks) {
    FinishApply(tag, app, host);
    return;
  }
  ContainedFor(host, [&] { host.ApplyStage(static_cast<TPropStage>(tag)); });
}

}  // namespace qv
