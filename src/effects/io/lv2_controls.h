#pragma once
// The control ports of an LV2 effect as its description gives them, read in the program (the
// helper runs the plug-in; its parameters are these ports, in this order).
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct TLv2Control {
  std::string Symbol, Name, Unit;  // Unit: its symbol ("dB"), empty when none is given
  float Min = 0, Max = 1, Default = 0;
  bool Toggled = false, Integer = false, Logarithmic = false;
  std::vector<std::pair<float, std::string>> Points;  // an enumeration's values and labels, in order
};

// The plug-in an LV2 URI or bundle folder names, as FindLv2Plugin finds it; empty when none.
// Reads the descriptions on LV2_PATH: call it off the window's thread.
std::vector<TLv2Control> Lv2Controls(const std::string& uriOrBundle);
// Its control outputs (meters, gain reduction, the latency it reports), in port order: the
// values the helper tells after blocks.
std::vector<TLv2Control> Lv2OutputControls(const std::string& uriOrBundle);

}  // namespace qv
