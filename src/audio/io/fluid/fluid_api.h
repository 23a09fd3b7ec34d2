#pragma once
// FluidSynth, reached through a module of its own (quintavel-fluidsynth.so, see
// platform/modules.h) that the synthesiser loads on its own thread: the library and the sixty
// it brings (sound servers, SDL, GLib) no longer load before the window can show.
#include <fluidsynth.h>

namespace qv {

inline constexpr const char* kFluidModuleName = "quintavel-fluidsynth.so";
inline constexpr const char* kFluidApiSymbol = "QvFluidApi";

// Threads: synthesiser loader (the load); then any (the table is read only)
// The calls the synthesiser makes, as the library declares them.
struct TFluidApi {
  decltype(&::new_fluid_settings) newSettings;
  decltype(&::delete_fluid_settings) deleteSettings;
  decltype(&::fluid_settings_setint) setInt;
  decltype(&::fluid_settings_setnum) setNum;
  decltype(&::new_fluid_synth) newSynth;
  decltype(&::delete_fluid_synth) deleteSynth;
  decltype(&::fluid_synth_sfload) sfload;
  decltype(&::fluid_synth_write_float) writeFloat;
  decltype(&::fluid_synth_get_active_voice_count) activeVoices;
  decltype(&::fluid_synth_sysex) sysex;
  decltype(&::fluid_synth_system_reset) systemReset;
  decltype(&::fluid_synth_noteon) noteOn;
  decltype(&::fluid_synth_noteoff) noteOff;
  decltype(&::fluid_synth_key_pressure) keyPressure;
  decltype(&::fluid_synth_cc) cc;
  decltype(&::fluid_synth_program_change) programChange;
  decltype(&::fluid_synth_channel_pressure) channelPressure;
  decltype(&::fluid_synth_pitch_bend) pitchBend;
};

// The module's entry point.
using TFluidApiEntry = const TFluidApi* (*)();

}  // namespace qv
