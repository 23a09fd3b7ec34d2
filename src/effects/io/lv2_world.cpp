/*
 * Finds LV2 plug-ins by loading bundles into a lilv world and filtering what the world then holds.
 * FindLv2Plugin works in the caller's world, and the plug-in it returns belongs to that world, so
 * the world must outlive its use. The two listings make a world of their own and copy the texts
 * out before it goes. A plug-in is matched to a folder by comparing bundle nodes, which is why
 * LoadBundle builds its node in lilv's own form.
 */
#include "effects/io/lv2_world.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <filesystem>

#include "effects/io/lv2_features.h"

namespace qv {
namespace {

std::string Text(const LilvNode* node) { return node ? lilv_node_as_string(node) : ""; }

// For the getters that hand over a new node, such as the name and the author; the URI and the
// class label stay lilv's and go through Text alone. A plug-in without a name or author gives an
// empty text.
std::string TakeText(LilvNode* node) {
  const std::string text = Text(node);
  lilv_node_free(node);
  return text;
}

TLv2EffectInfo InfoOf(const LilvPlugin* p) {
  return {Text(lilv_plugin_get_uri(p)), TakeText(lilv_plugin_get_name(p)),
          Text(lilv_plugin_class_get_label(lilv_plugin_get_class(p))), TakeText(lilv_plugin_get_author_name(p))};
}

// Loads the bundle into the world with all it builds on: its node, as lilv names bundles (an
// absolute file URI ending in a slash).
LilvNode* LoadBundle(TLv2World& w, const std::string& bundle) {
  // The nodes are compared as text, so two spellings of a folder must come out the same:
  // "x/../gain.lv2" seen from /fx becomes "/fx/gain.lv2/". The callers have checked that the
  // folder exists, so the text is not empty.
  std::string folder = std::filesystem::absolute(bundle).lexically_normal().string();
  if (folder.back() != '/') folder += '/';
  LilvNode* node = lilv_new_file_uri(w.world, nullptr, folder.c_str());
  lilv_world_load_all(w.world);
  lilv_world_load_bundle(w.world, node);
  // The caller owns the node and frees it, here by way of TLv2Node.
  return node;
}

}  // namespace

TLv2World::TLv2World() : world(lilv_world_new()) {}
TLv2World::~TLv2World() { lilv_world_free(world); }

TLv2AudioPorts Lv2AudioPorts(const TLv2World& w, const LilvPlugin* plugin) {
  const TLv2Node audio(w.Uri(LV2_CORE__AudioPort)), in(w.Uri(LV2_CORE__InputPort)),
      out(w.Uri(LV2_CORE__OutputPort));
  // A port counts when it has both classes; the null ends the list of classes.
  return {lilv_plugin_get_num_ports_of_class(plugin, audio.node, in.node, nullptr),
          lilv_plugin_get_num_ports_of_class(plugin, audio.node, out.node, nullptr)};
}

bool Lv2IsInstrument(const TLv2World& w, const LilvPlugin* plugin) {
  const TLv2Node instrument(w.Uri(LV2_CORE__InstrumentPlugin));
  // Compares the plug-in's own class, not the classes above it.
  return lilv_node_equals(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin)), instrument.node);
}

bool Lv2IsEffect(const TLv2World& w, const LilvPlugin* plugin) {
  const TLv2AudioPorts ports = Lv2AudioPorts(w, plugin);
  return ports.Inputs > 0 && ports.Outputs > 0 && !Lv2IsInstrument(w, plugin);
}

std::string Lv2BinaryPath(const LilvPlugin* plugin) {
  const LilvNode* library = lilv_plugin_get_library_uri(plugin);
  // The parsed path is lilv's allocation, so it is copied into the string before lilv_free.
  char* binary = library ? lilv_file_uri_parse(lilv_node_as_uri(library), nullptr) : nullptr;
  const std::string path = binary ? binary : "";
  lilv_free(binary);
  return path;
}

std::string Lv2MissingFeature(const LilvPlugin* plugin) {
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  std::string missing;
  LILV_FOREACH(nodes, i, required) {
    const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
    // Keeps the first unsupported feature as a copy, since the nodes are freed below.
    if (missing.empty() && !TLv2Features::Supports(feature)) missing = feature;
  }
  lilv_nodes_free(required);
  return missing;
}

bool IsLv2Bundle(const std::string& path) {
  std::error_code ec;
  // With the error code, a path that cannot be read counts as no bundle instead of throwing.
  return std::filesystem::is_directory(path, ec) &&
         std::filesystem::is_regular_file(std::filesystem::path(path) / "manifest.ttl", ec);
}

std::string Lv2BundleEffect(const std::string& bundle, const std::string& uri) { return bundle + "#" + uri; }

bool SplitLv2BundleEffect(const std::string& plugin, std::string& bundle, std::string& uri) {
  // Both the folder and the URI may hold a '#', so each one is tried from the left until the part
  // before it is a bundle. In "/fx/a#1.lv2#urn:x#gain" the first leaves "/fx/a", no bundle; the
  // second leaves "/fx/a#1.lv2", and the URI is "urn:x#gain". A '#' at the very end never splits,
  // and on false neither output is touched.
  for (size_t at = plugin.find('#'); at != std::string::npos; at = plugin.find('#', at + 1))
    if (at + 1 < plugin.size() && IsLv2Bundle(plugin.substr(0, at))) {
      bundle = plugin.substr(0, at);
      uri = plugin.substr(at + 1);
      return true;
    }
  return false;
}

const LilvPlugin* FindLv2Plugin(TLv2World& w, const std::string& uriOrBundle, TFxError& error) {
  // A plain URI with a '#' in it is not caught here, as long as the part before the '#' is no
  // bundle folder.
  if (std::string folder, uri; SplitLv2BundleEffect(uriOrBundle, folder, uri)) {
    const TLv2Node bundle(LoadBundle(w, folder));
    const TLv2Node wanted(w.Uri(uri.c_str()));
    const LilvPlugin* p =
        wanted.node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), wanted.node) : nullptr;
    // The same URI may also be installed elsewhere; only the plug-in from the folder asked for
    // will do, or the search ends in the error below.
    if (p && lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundle.node)) return p;
  } else if (IsLv2Bundle(uriOrBundle)) {
    const TLv2Node bundle(LoadBundle(w, uriOrBundle));
    const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
    LILV_FOREACH(plugins, i, all) {
      const LilvPlugin* p = lilv_plugins_get(all, i);
      if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), bundle.node) && Lv2IsEffect(w, p)) return p;
    }
  } else {
    lilv_world_load_all(w.world);
    // Matched by URI alone: whether it is an effect, or can run here, is not asked.
    const TLv2Node uri(w.Uri(uriOrBundle.c_str()));
    if (const LilvPlugin* p =
            uri.node ? lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w.world), uri.node) : nullptr)
      return p;
  }
  error = {EFxError::Lv2NotInstalled, uriOrBundle};
  return nullptr;
}

std::vector<TLv2EffectInfo> ListLv2Effects() {
  TLv2World w;
  lilv_world_load_all(w.world);
  std::vector<TLv2EffectInfo> effects;
  const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
  LILV_FOREACH(plugins, i, all) {
    const LilvPlugin* p = lilv_plugins_get(all, i);
    std::error_code ec;
    // One whose binary is not there is not installed; one that needs what the host lacks cannot run.
    if (!Lv2IsEffect(w, p) || !std::filesystem::is_regular_file(Lv2BinaryPath(p), ec) ||
        !Lv2MissingFeature(p).empty())
      continue;
    effects.push_back(InfoOf(p));
  }
  std::sort(effects.begin(), effects.end(),
            [](const TLv2EffectInfo& a, const TLv2EffectInfo& b) { return a.Uri < b.Uri; });
  return effects;
}

std::vector<TLv2EffectInfo> ListLv2BundleEffects(const std::string& bundle) {
  if (!IsLv2Bundle(bundle)) return {};
  TLv2World w;
  const TLv2Node node(LoadBundle(w, bundle));
  std::vector<TLv2EffectInfo> effects;
  const LilvPlugins* all = lilv_world_get_all_plugins(w.world);
  LILV_FOREACH(plugins, i, all) {
    const LilvPlugin* p = lilv_plugins_get(all, i);
    // This test and order must stay the same as in FindLv2Plugin, or the first entry would no
    // longer be the effect the bare folder name loads.
    if (lilv_node_equals(lilv_plugin_get_bundle_uri(p), node.node) && Lv2IsEffect(w, p)) effects.push_back(InfoOf(p));
  }
  return effects;
}

}  // namespace qv
