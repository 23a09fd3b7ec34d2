#pragma once
// The sinks that the clients' streams play to, by the sinks' names (the server's own loopback
// left out), as pactl tells on the server the process reaches.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

namespace qvtest {

inline std::vector<std::string> SinksPlayedTo() {
  std::map<std::string, std::string> names;  // index -> name
  std::istringstream sinks(CommandOutput("pactl list short sinks 2>/dev/null"));
  for (std::string index, name, rest; sinks >> index >> name && std::getline(sinks, rest);) names[index] = name;
  std::vector<std::string> played;
  std::istringstream inputs(CommandOutput("pactl list short sink-inputs 2>/dev/null"));
  for (std::string index, sink, rest; inputs >> index >> sink && std::getline(inputs, rest);)
    if (rest.find("protocol-native") != std::string::npos) played.push_back(names.count(sink) ? names[sink] : sink);
  return played;
}

}  // namespace qvtest
