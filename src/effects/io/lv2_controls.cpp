/*
 * Turns an LV2 plug-in's description into a list of its control ports, inputs or outputs, without
 * making an instance. Both public functions share one reader, which opens a world for the call,
 * finds the plug-in and walks its ports by index. Texts and numbers are copied out of the lilv
 * nodes, so the result stays valid once that world is gone.
 */
#include "effects/io/lv2_controls.h"

#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/units/units.h>

#include <algorithm>

#include "effects/io/lv2_world.h"

namespace qv {
namespace {

// A unit's symbol from the units vocabulary, else the end of its URI ("...#db").
std::string UnitOf(const TLv2World& w, const LilvPlugin* plugin, const LilvPort* port) {
  const TLv2Node unitKey(w.Uri(LV2_UNITS__unit)), symbolKey(w.Uri(LV2_UNITS__symbol));
  LilvNodes* units = lilv_port_get_value(plugin, port, unitKey.node);
  std::string unit;
  if (units && lilv_nodes_size(units) > 0) {
    const LilvNode* u = lilv_nodes_get_first(units);
    if (lilv_node_is_uri(u)) {
      if (LilvNode* symbol = lilv_world_get(w.world, u, symbolKey.node, nullptr)) {
        unit = lilv_node_as_string(symbol);
        lilv_node_free(symbol);
      } else {
        const std::string uri = lilv_node_as_uri(u);
        // With neither mark in the URI, npos + 1 wraps to 0 and the whole URI is kept.
        unit = uri.substr(uri.find_last_of("#/") + 1);
      }
    } else {
      unit = lilv_node_as_string(u);
    }
  }
  lilv_nodes_free(units);
  return unit;
}

std::vector<TLv2Control> ReadControls(const std::string& uriOrBundle, bool outputs) {
  TLv2World w;
  TFxError error;
  const LilvPlugin* plugin = FindLv2Plugin(w, uriOrBundle, error);
  if (!plugin) return {};
  const TLv2Node control(w.Uri(LV2_CORE__ControlPort)),
      input(w.Uri(outputs ? LV2_CORE__OutputPort : LV2_CORE__InputPort)), toggled(w.Uri(LV2_CORE__toggled)),
      integer(w.Uri(LV2_CORE__integer)), enumeration(w.Uri(LV2_CORE__enumeration)),
      logarithmic(w.Uri(LV2_PORT_PROPS__logarithmic));
  std::vector<TLv2Control> controls;
  for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    // Other ports are skipped, so a place in the list is not a port index: for audio, control in,
    // control out, control in, the inputs are entries 0 and 1 but ports 1 and 3.
    if (!lilv_port_is_a(plugin, port, control.node) || !lilv_port_is_a(plugin, port, input.node)) continue;
    TLv2Control c;
    // The symbol belongs to the plug-in and is not freed; the name below is the caller's to free.
    c.Symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    LilvNode* name = lilv_port_get_name(plugin, port);
    c.Name = name ? lilv_node_as_string(name) : c.Symbol;
    lilv_node_free(name);
    // A bound the port does not give stays null and keeps the struct's value: with only a maximum
    // of 10, Min is 0, Max 10 and Default follows Min.
    LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    if (min) c.Min = lilv_node_as_float(min);
    if (max) c.Max = lilv_node_as_float(max);
    c.Default = def ? lilv_node_as_float(def) : c.Min;
    for (LilvNode* n : {def, min, max}) lilv_node_free(n);
    c.Toggled = lilv_port_has_property(plugin, port, toggled.node);
    c.Integer = lilv_port_has_property(plugin, port, integer.node);
    // A logarithmic scale needs a positive, rising range: 20 to 20000 keeps the flag, 0 to 1 loses
    // it.
    c.Logarithmic = lilv_port_has_property(plugin, port, logarithmic.node) && c.Min > 0 && c.Max > c.Min;
    if (lilv_port_has_property(plugin, port, enumeration.node)) {
      LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
      LILV_FOREACH(scale_points, p, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, p);
        c.Points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                              lilv_node_as_string(lilv_scale_point_get_label(point)));
      }
      lilv_scale_points_free(points);
      // lilv promises no order for scale points; pairs sort by value, then by label.
      std::sort(c.Points.begin(), c.Points.end());
    }
    c.Unit = UnitOf(w, plugin, port);
    controls.push_back(std::move(c));
  }
  return controls;
}

}  // namespace

std::vector<TLv2Control> Lv2Controls(const std::string& uriOrBundle) {
  return ReadControls(uriOrBundle, false);
}

std::vector<TLv2Control> Lv2OutputControls(const std::string& uriOrBundle) {
  return ReadControls(uriOrBundle, true);
}

}  // namespace qv
