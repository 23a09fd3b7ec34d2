/*
 * Turns an effect error, a code with its data, into the text shown to the user, and words the
 * refusal of a bundle without an effect. Nothing is stored or looked up: the text depends on the
 * arguments alone, so it can be made long after the failure and outside the process where it
 * happened.
 */
#include "effects/effect_messages.h"

namespace qv {

std::string Lv2BundleWithoutEffect(const std::string& folder) {
  return folder + " holds no LV2 effect plug-in.";
}

std::string FxErrorText(const TFxError& error) {
  using E = EFxError;
  // Which fields count depends on the code: FileRefused with File "a.so" and Reason "not a regular
  // file" gives "a.so: not a regular file", while NotAPlugin ignores both.
  switch (error.Code) {
    case E::None: return {};
    case E::NoSocket: return error.Reason;
    case E::HelperNotStarted: return "cannot start " + error.File + ": " + error.Reason;
    case E::HelperSilent: return "the plug-in helper did not answer";
    case E::NotAPlugin: return "not a plug-in";
    case E::FileRefused: return error.File + ": " + error.Reason;
    case E::NoBinary: return error.File + ": no plug-in binary in the bundle";
    // The loader may give no reason, and an empty text would read as no error.
    case E::NotLoadable: return error.Reason.empty() ? "cannot be loaded" : error.Reason;
    case E::NoVst2Entry: return "no VST 2 entry point";
    case E::NoEffect: return "the entry point returned no effect";
    case E::ChannelCount:
      return "the effect claims " + std::to_string(error.Inputs) + " inputs and " + std::to_string(error.Outputs) +
             " outputs";
    case E::NoVst3Entry: return "no VST 3 module entry";
    case E::NoFactory: return "the module returned no factory";
    case E::NoAudioEffect: return "no audio effect in the module";
    case E::NoProcessing: return "the component processes no audio";
    case E::Lv2NotInstalled:
      return error.File + ": no such LV2 plug-in is installed";
    case E::Lv2NoBinary:
      return error.File + ": the LV2 plug-in's binary is missing";
    case E::Lv2MissingFeature:
      return error.File + " requires the LV2 feature " + error.Reason + ", which the host lacks";
    case E::Lv2NotInstantiated:
      return error.File + ": the LV2 plug-in could not be instantiated";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return error.Reason;
}

}  // namespace qv
