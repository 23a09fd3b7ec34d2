#pragma once
// The installed LV2 plug-ins as lilv sees them on LV2_PATH (or its default folders): the
// effects among them, and the one a URI or a bundle folder names.
#include <lilv/lilv.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/effect_messages.h"

namespace qv {

// Threads: any; each caller its own world (a lilv world is not shared between threads)
struct TLv2World {
  TLv2World();
  ~TLv2World();
  TLv2World(const TLv2World&) = delete;
  TLv2World& operator=(const TLv2World&) = delete;
  LilvNode* Uri(const char* uri) const { return lilv_new_uri(world, uri); }
  LilvWorld* world;
};

// A node of ours, freed when it goes.
struct TLv2Node {
  LilvNode* node;
  explicit TLv2Node(LilvNode* n) : node(n) {}
  ~TLv2Node() { lilv_node_free(node); }
  TLv2Node(const TLv2Node&) = delete;
  TLv2Node& operator=(const TLv2Node&) = delete;
};

struct TLv2AudioPorts {
  unsigned Inputs = 0, Outputs = 0;
};
TLv2AudioPorts Lv2AudioPorts(const TLv2World& w, const LilvPlugin* plugin);
bool Lv2IsInstrument(const TLv2World& w, const LilvPlugin* plugin);
// Audio in and out, and no instrument.
bool Lv2IsEffect(const TLv2World& w, const LilvPlugin* plugin);

// The shared object the plug-in's manifest names (empty: it names none).
std::string Lv2BinaryPath(const LilvPlugin* plugin);

// The first feature the plug-in requires that the host lacks (empty: none).
std::string Lv2MissingFeature(const LilvPlugin* plugin);

// A folder holding a manifest.ttl: an LV2 bundle.
bool IsLv2Bundle(const std::string& path);

// One effect of a bundle folder that need not be installed: "<bundle>#<URI>".
std::string Lv2BundleEffect(const std::string& bundle, const std::string& uri);
// The two halves of such a name; false for any other.
bool SplitLv2BundleEffect(const std::string& plugin, std::string& bundle, std::string& uri);

// The plug-in a URI names among the installed ones, the first effect of a bundle folder, or the
// one a bundle's effect names; null with error set when there is none.
const LilvPlugin* FindLv2Plugin(TLv2World& w, const std::string& uriOrBundle, TFxError& error);

struct TLv2EffectInfo {
  std::string Uri, Name, Class, Maker;
};
// The installed effects (audio in and out, their binary there, every feature they require the
// host's), in the order of their URIs.
std::vector<TLv2EffectInfo> ListLv2Effects();
// The effects of one bundle folder, in lilv's order (the first is the one the folder loads),
// whether they can run or not: their load tells why not.
std::vector<TLv2EffectInfo> ListLv2BundleEffects(const std::string& bundle);

}  // namespace qv
