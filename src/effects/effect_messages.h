#pragma once
// Every sentence of the effects the user sees, in one place, and the words of why a plug-in
// could not be loaded: the hosts, the helper and its proxy say it as a code with its data (the
// file, the system's or the loader's reason), and the words are made here from it.
#include <string>
#include <utility>

namespace qv {

// Why an effect could not be started or loaded.
enum class EFxError {
  None,
  NoSocket,          // Reason: the system's
  HelperNotStarted,  // File: the helper; Reason: the system's
  HelperSilent,      // the helper gave no answer to the load
  NotAPlugin,        // the helper refused the file without a reason
  FileRefused,       // File; Reason: why it is no file to load (not regular, missing)
  NoBinary,          // File: a ".vst3" bundle without a binary
  NotLoadable,       // Reason: the dynamic loader's (empty: it gave none)
  NoVst2Entry,
  NoEffect,          // the VST 2 entry point returned no effect
  ChannelCount,      // Inputs and Outputs: what the effect claims
  NoVst3Entry,
  NoFactory,
  NoAudioEffect,
  NoProcessing,
  Lv2NotInstalled,     // File: the URI or bundle folder no installed LV2 plug-in answers to
  Lv2NoBinary,         // File: the binary the bundle's manifest names and that is not there
  Lv2MissingFeature,   // File: the URI; Reason: the URI of the feature it requires
  Lv2NotInstantiated,  // File: the URI: lilv made no instance of it
};
inline constexpr EFxError kLastFxError = EFxError::Lv2NotInstantiated;

struct TFxError {
  TFxError() = default;
  TFxError(EFxError code, std::string file = {}, std::string reason = {}, int inputs = 0, int outputs = 0)
      : Code(code), File(std::move(file)), Reason(std::move(reason)), Inputs(inputs), Outputs(outputs) {}
  EFxError Code = EFxError::None;
  std::string File;
  std::string Reason;
  int Inputs = 0, Outputs = 0;
  explicit operator bool() const { return Code != EFxError::None; }
  bool operator==(const TFxError&) const = default;
};

// The effect window's own sentences.
inline constexpr const char* kVstFileNotExists = "VST plugin file not exists!";
inline constexpr const char* kInvalidVst2 = "Invalid VST2 effect plugin!";
inline constexpr const char* kInvalidVst3 = "Invalid VST3 effect plugin!";
inline constexpr const char* kInvalidLv2 = "Invalid LV2 effect plugin!";
inline constexpr const char* kEffectStopped = "The effect plug-in stopped working and was removed.";
inline constexpr const char* kEffectLoading =
    "The effect plug-in is loading: the audio file plays without it until it answers.";
inline constexpr const char* kEditorNeedsX11 =
    "The effect plug-in runs, but its editor cannot be shown here: plug-in editors need an X11 display.";
inline constexpr const char* kEffectHelp =
    "VST audio effect plugins are used to change how the opened audio file sounds. For example: filter, "
    "equalizer, compressor, limiter, delay, echo, reverb, chorus, phaser, flanger, vocoder etc. Note! For "
    "example a VST synth plugin is not an audio effect plugin!";

// "<folder> holds no LV2 effect plug-in.": a bundle chosen in the file dialog.
std::string Lv2BundleWithoutEffect(const std::string& folder);

// Why, in words: "<file>: not a regular file", "no VST 2 entry point", ... (empty for none).
std::string FxErrorText(const TFxError& error);

}  // namespace qv
