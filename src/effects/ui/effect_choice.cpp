/*
 * Leads the user from the list of installed effects to the file dialog, and from there to the
 * effects of a chosen bundle, until one plug-in is named. The result is a bare URI, a file or
 * bundle path, or a bundle and URI joined, the LV2 forms being those FindLv2Plugin takes apart.
 * Both LV2 listings run through TOffThread, and the code waits for their result before it goes on.
 */
#include "effects/ui/effect_choice.h"

#include <algorithm>
#include <cctype>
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
  // An unset LV2_PATH and an empty one count as the same. While the path stays the same the first
  // listing is reused, so an effect installed meanwhile does not appear.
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
  // One row for each effect in the same order, so a chosen row is also the index into effects.
  for (const TLv2EffectInfo& e : effects) choice.Rows.push_back({e.Name, e.Class, e.Maker});
  return choice;
}

std::string EffectPluginOf(const std::string& chosen) {
  if (IsLv2Bundle(chosen)) return chosen;
  const std::string folder = std::filesystem::path(chosen).parent_path().string();
  // Looks only at the folder directly around the file: "/fx/gain.lv2/gain.so" gives
  // "/fx/gain.lv2". A VST3 file stays itself even beside a manifest.
  if (!folder.empty() && !IsVst3File(chosen) && IsLv2Bundle(folder)) return folder;
  return EffectBundleOf(chosen);
}

bool IsLv2BundleName(const std::string& path) {
  std::filesystem::path p(path);
  // A path ending in a slash has no file name: "/fx/Gain.LV2/" is first cut to "/fx/Gain.LV2" to
  // find its extension.
  if (!p.has_filename()) p = p.parent_path();
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  std::error_code ec;
  return ext == ".lv2" && std::filesystem::is_directory(p, ec);
}

namespace {

// The chosen row's effect; nothing for Cancel or the other button.
std::optional<TEffectChoice> Pick(IDialogs& dialogs, const std::vector<TLv2EffectInfo>& effects, bool fromFile,
                                  const std::string& picked) {
  const int row = dialogs.ChooseFromList(Lv2Choice(effects));
  if (row < 0 || row >= static_cast<int>(effects.size())) return std::nullopt;
  // The URI alone would be looked up among the installed effects, where this one may not be, so
  // the bundle goes with it.
  return TEffectChoice{Lv2BundleEffect(picked, effects[size_t(row)].Uri), fromFile, picked};
}

}  // namespace

std::optional<TEffectChoice> ChooseEffect(IDialogs& dialogs, const std::string& folder) {
  const std::vector<TLv2EffectInfo> effects = InstalledLv2Effects();
  if (!effects.empty()) {
    const int row = dialogs.ChooseFromList(Lv2Choice(effects));
    if (row == kListCancel) return std::nullopt;
    // A row outside the list, other than Cancel, goes on to the file dialog.
    if (row >= 0 && row < static_cast<int>(effects.size())) return TEffectChoice{effects[size_t(row)].Uri, false, {}};
  }
  const std::string file = dialogs.OpenFileOrBundle("Open", kEffectFilter, folder, {".vst3", ".lv2"});
  if (file.empty()) return std::nullopt;
  const std::string plugin = EffectPluginOf(file);
  // A folder that is LV2 by name but has no manifest also goes on: its listing is empty, so the
  // user gets the message below.
  if (!IsLv2Bundle(plugin) && !IsLv2BundleName(plugin)) return TEffectChoice{plugin, true, plugin};
  // A bundle: its only effect, or one of those it holds.
  const std::vector<TLv2EffectInfo> held =
      TOffThread<std::vector<TLv2EffectInfo>>::Start([plugin] { return ListLv2BundleEffects(plugin); })->Await();
  if (held.empty()) {
    dialogs.ShowMessage(Lv2BundleWithoutEffect(plugin));
    return std::nullopt;
  }
  // The folder's name is enough here, as FindLv2Plugin takes the first effect of a bundle.
  if (held.size() == 1) return TEffectChoice{plugin, true, plugin};
  return Pick(dialogs, held, true, plugin);
}

}  // namespace qv
