// The module quintavel-fluidsynth.so: FluidSynth's calls, handed over as one table.
#include <type_traits>

#include "audio/io/fluid/fluid_api.h"

// Hands the loader one constant table of FluidSynth calls, built on the first call and shared by
// later ones. The entries are matched by position, so their order must follow the members of
// TFluidApi.
extern "C" __attribute__((visibility("default"))) const qv::TFluidApi* QvFluidApi() {
  static const qv::TFluidApi api{
      &new_fluid_settings,         &delete_fluid_settings,   &fluid_settings_setint,
      &fluid_settings_setnum,      &new_fluid_synth,         &delete_fluid_synth,
      &fluid_synth_sfload,         &fluid_synth_write_float, &fluid_synth_get_active_voice_count,
      &fluid_synth_sysex,          &fluid_synth_system_reset, &fluid_synth_noteon,
      &fluid_synth_noteoff,        &fluid_synth_key_pressure, &fluid_synth_cc,
      &fluid_synth_program_change, &fluid_synth_channel_pressure, &fluid_synth_pitch_bend};
  return &api;
}

// Stops the build when the entry point's signature drifts from the type callers use.
static_assert(std::is_same_v<decltype(&QvFluidApi), qv::TFluidApiEntry>);
