#pragma once
// The Properties dialog's hand-over: what counts as a change at OK, and the staged apply that
// takes one group of settings per tick of TimerProp, so the window stays responsive and the
// audio devices get time to settle between the groups.
#include <array>
#include <string>

#include "window/app_state.h"
#include "project/prop_file.h"

namespace qv {

inline constexpr const char* kNoRecordDeviceMessage =
    "Audio record device could not be found. Please close Quintavel, then open the Control Panel and set "
    "some record device to enabled.";

// What the dialog holds, or the main window's twins, as OK compares them.
struct TPropChoice {
  int MidiOut = -1;
  int Instr = -1;
  int SampleRate = -1;
  int Bits = -1;
  int Buffer = -1;
  int Play = -1;
  int Rec = -1;
  unsigned Latency = 0;  // the output latency's choice: 0 Automatic, else frames
  int Channel = 1;
  std::array<int, 16> Programs{};  // the dialog's copies, or the committed programs
};

// The choice the live settings make.
TPropChoice PropChoiceOf(const TPropSettings& live);
// Unchanged: no MIDI input clicked, every list index and the channel equal, every program equal.
bool PropChoiceUnchanged(bool mInChanged, const TPropChoice& dialog, const TPropChoice& live);
// The song changed: the instrument, the channel or any channel's program differs.
bool PropChoiceChangesSong(const TPropChoice& dialog, const TPropChoice& live);

// The groups of the staged apply, one per tick, in this order; End writes the file.
enum class TPropStage { MidiOut = 1, MidiIn, SampleRate, Bits, Buffer, PlayDevice, RecDevice, End };
inline constexpr int kPropTicks = 8;

class IPropApplyHost {
 public:
  virtual ~IPropApplyHost() = default;
  virtual bool ClockRunning() const = 0;  // TimerMain: the song plays
  virtual bool MidiOutOpen() const = 0;
  virtual void PressStop() = 0;            // SpBtnStop: completes PropOKStop by starting the timer
  virtual void AllChannelsNotesOff() = 0;  // channels 1..16 in order
  virtual void ResetKeys() = 0;
  virtual void StartTimer() = 0;  // TimerProp, 100 ms; starting a running one changes nothing
  virtual void StopTimer() = 0;
  virtual void SetBusyCursor(bool busy) = 0;
  virtual void ApplyStage(TPropStage stage) = 0;  // MidiOut..RecDevice; may throw
  virtual void WritePropFile() = 0;               // presses Play again when PropPlaying; may throw
  virtual bool EffectActive() const = 0;          // LedVst lit
  virtual void ReopenEffect() = 0;                // OpenVstEff with the effect chosen before
  virtual void ArmUndo() = 0;                     // WriteUndoProj, TimerChanging armed
  virtual void ShowError(const std::string& text) = 0;
  virtual void PressRec() = 0;  // SpBtnRec, once the tick that ends the apply is over
};

// OK's hand-over: stops a playing song first (Stop then starts the timer), silences every channel.
void PropertiesOK(TAppState& app, IPropApplyHost& host);

// One tick of TimerProp; tag counts the ticks of one apply, 0 when idle. An error in one group
// ends that group only; the last tick's clean-up always runs.
void PropApplyTick(int& tag, TAppState& app, IPropApplyHost& host);

}  // namespace qv
