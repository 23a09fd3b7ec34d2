#pragma once
// The choice of an effect plug-in: the installed LV2 effects in a list, from which the user may
// go on to the file dialog of a VST plug-in (or an LV2 bundle). GUI thread only.
#include <optional>
#include <string>
#include <vector>

#include "effects/io/lv2_world.h"
#include "platform/dialogs.h"

namespace qv {

inline constexpr const char* kLv2ChoiceTitle = "Effect plug-in";
inline constexpr const char* kLv2ChoiceOther = "VST file...";

// The installed effects (ListLv2Effects), listed off the window's thread: the window's events
// go on (but the user's input) while it waits for the first listing.
std::vector<TLv2EffectInfo> InstalledLv2Effects();

// The list's rows: name, class and maker; the search looks at name and class.
TListChoice Lv2Choice(const std::vector<TLv2EffectInfo>& effects);

// A file chosen in the dialog stands for the bundle it is in: a ".vst3" bundle, or an LV2 bundle
// whose binary or description it is.
std::string EffectPluginOf(const std::string& chosen);

// A folder whose name ends in ".lv2" (in any case), whatever it holds.
bool IsLv2BundleName(const std::string& path);

struct TEffectChoice {
  std::string Plugin;  // an LV2 effect's URI, or a VST file or bundle, or an LV2 bundle
  bool FromFile = false;
  std::string Picked;  // what the file dialog chose (its folder is the next one's), or empty
};
// Nothing when the user cancels. Without installed LV2 effects the file dialog comes at once.
// There a ".lv2" bundle folder is one item: it loads its only effect, or shows its effects in
// the list when it holds several; one that holds none is refused with a message.
std::optional<TEffectChoice> ChooseEffect(IDialogs& dialogs, const std::string& folder);

}  // namespace qv
