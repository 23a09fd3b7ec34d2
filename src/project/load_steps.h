#pragma once
// The order in which the window applies a loaded project to its controls, so that the change
// handlers run as a user's edits would run them. The loader has already validated and clamped
// every value (TLoadedProject); the window walks these steps and, for each, sets the control
// from the loaded song and runs the handler the step names.
#include <vector>

#include "project/project_loader.h"

namespace qv {

enum class ELoadStep {
  InstrumentGroup,  // line 22: CBoxGroup := Device.Group, run CBoxGroupChange
  Instrument,       // line 23: CBoxMInstr := Device.Instr, run CBoxMInstrChange
  ASync,            // line 32: TrackBarASync, its handler only when the value changes
  Tempo,            // lines 33-34: UpDBPM1, UpDBPM2 (changing handlers by change), then UpdateBPM
  Velocity,         // line 51: SpBtnVelocity down/up, then Velocity
  ChSelect,         // line 52: SpBtnChSelect down/up, then EnableBtns
  LyricsColor,      // line 110: ColorBoxATxt, run ColorBoxATxtChange
  LyricsFont,       // line 111: ComboBoxATxt, run ComboBoxATxtChange
  TrackVolume,      // lines 112-124, Track 0..12: TrackBarVolN, run TrackBarVol0Change
  RecVolume,        // line 138: TrackBarRecVol, run TrackBarRecVolChange
  EqBand,           // lines 139-148, Track = band 1..10: TrackBarN, and the band's gain applied at once
  RepeatCount,      // line 149: RepeatCount and the SpBtnRpt caption
  StopDelay,        // line 150: StopDelay and the SpBtnDly caption, then SeqMath
  WaveFile,         // lines 156-163, Track 5..12: press SpBtnCloseN, then open the wave file if any
  DrumBalance,      // line 164: TrackBarDrumBal, run TrackBarDrumBalChange
  AudioFile,        // line 171: a named audio file is opened through WillOpenA + SpBtnCloseFile0
  LyricsText,       // line 172: the memo from the lyrics file, TextChanged := False
  Solo,             // Track 0..12: the solo toggle (MuteTrack, then SoloTrack, when it changed)
  Mute,             // Track 0..12: the mute toggle (SoloTrack, then MuteTrack, when it changed)
  NoteTrack,        // Track 1..4: manual entry off; root, key, up-down lists set only; Spin1Ch := t
                    // and Spin1ChChange; play mode and chord image; strum interval, "Sequence",
                    // "Density", "ScaleWidth" by change; "CastNumber" and SpinCast1Change;
                    // cast mode set only; seventh-chord button
  BeatTrack,        // Track 5..12: CBoxDrumN and CBoxDrum5Change, the list enabled exactly when
                    // the track has no wave file; "Sequence", "Density" by change
  NoteCells,        // Track = box 1..8: the 64 note cells (a 100 ms pause before box 1)
  BeatCells,        // Track = box 1..8: the 128 beat-cell colours
  Slots,            // the 65 slot captions
  SeqMath,          // the arrangement totals
  ModeEnding,       // names and flags of the mode; a beat preset restarts playback if it ran
  ChannelResend,    // the MIDI output stays the user's device (line 21 is never used); channels
                    // 1..16 resent through SpinEditCh and the three keyboard sliders; Spin1Ch..Spin4Ch
  KeyboardChannel,  // SpinEditCh := Device.KeyboardChannel (beat preset: the channel before the load)
  StopReset,        // the stopped strip and position row
};

struct TLoadStep {
  ELoadStep Kind;
  int Track = 0;  // the track, band or box the step acts on; 0 where none
  bool operator==(const TLoadStep&) const = default;
};

// The steps of a load in the given mode, in order.
std::vector<TLoadStep> LoadSteps(ELoadMode mode);

}  // namespace qv
