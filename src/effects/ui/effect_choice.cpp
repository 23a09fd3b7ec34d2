#include "effects/ui/effect_choice.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "effects/effect_rules.h"
#include "effects/ui/off_thread.h"

namespace qv {

std::vector<TLv2EffectInfo> InstalledLv2Effects() {
  // Listed once for the LV2_PATH in force: the tests change it, the user does not.
  static std::shared_ptr<TOffThread<std::vector<TLv2EffectInfo>>> listing;
  static std::string listedFor;
  const char* env = std::getenv("LV2_PATH");
  const std::string path = env ? env : "";
  if (!listing || listedFor != path) {
    listing = TOffThread<std::vector<TLv2EffectInfo>>::Start(ListLv2Effects);
    listedFor = path;
  }
  return listing->Await();
}

TListChoice Lv2Choice(const std::vector<TLv2EffectInfo>& effects) {
  TListChoice choice;
  choice.Title = kLv2ChoiceTitle;
  choice.Other = kLv2ChoiceOther;
  choice.Headers = {"Name", "Class", "Maker"};
  choice.Searched = {0, 1};
  for (const TLv2EffectInfo& e : effects) choice.Rows.push_back({e.Name, e.Class, e.Maker});
  return choice;
}

std::string EffectPluginOf(const std::string& chosen) {
  if (IsLv2Bundle(chosen)) return chosen;
  const std::string folder = std::filesystem::path(chosen).parent_path().string();
  if (!folder.empty() && !IsVst3File(chosen) && IsLv2Bundle(folder)) return folder;
  return EffectBundleOf(chosen);
}

std::optional<TEffectChoice> ChooseEffect(IDialogs& dialogs, const std::string& folder) {
  const std::vector<TLv2EffectInfo> effects = InstalledLv2Effects();
  const int row = effects.empty() ? kListOther : dialogs.ChooseFromList(Lv2Choice(effects));
  if (row == kListCancel) return std::nullopt;
  if (row >= 0 && row < static_cast<int>(effects.size())) return TEffectChoice{effects[size_t(row)].Uri, false};
  const std::string file = dialogs.OpenFileOrBundle("Open", kEffectFilter, folder, ".vst3");
  if (file.empty()) return std::nullopt;
  return TEffectChoice{EffectPluginOf(file), true};
}

}  // namespace qv
