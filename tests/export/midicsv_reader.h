#pragma once
// A file read back by midicsv, the independent reader of the exported files.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

namespace qvtest {

// One line of midicsv: track (from 1), tick, record type and the rest as it stands.
struct TRecord {
  int Track = 0;
  long long Tick = 0;
  std::string Type;
  std::string Rest;
};

inline std::vector<TRecord> ReadBack(const std::filesystem::path& file) {
  std::vector<TRecord> out;
  std::istringstream in(CommandOutput("midicsv '" + file.string() + "' 2>&1"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    TRecord r;
    std::string field;
    std::getline(l, field, ',');
    r.Track = std::stoi(field);
    std::getline(l, field, ',');
    r.Tick = std::stoll(field);
    std::getline(l, field, ',');
    r.Type = field.substr(1);
    std::getline(l, r.Rest);
    if (!r.Rest.empty() && r.Rest[0] == ' ') r.Rest.erase(0, 1);
    out.push_back(r);
  }
  return out;
}

inline bool HaveMidicsv() { return !CommandOutput("command -v midicsv").empty(); }

// "tick Type rest" of a track's records of these types.
inline std::vector<std::string> Lines(const std::vector<TRecord>& all, int track,
                                      const std::vector<std::string>& types) {
  std::vector<std::string> out;
  for (const TRecord& r : all)
    if (r.Track == track)
      for (const std::string& t : types)
        if (r.Type == t) out.push_back(std::to_string(r.Tick) + " " + r.Type + " " + r.Rest);
  return out;
}

inline std::string Header(const std::vector<TRecord>& all) {
  for (const TRecord& r : all)
    if (r.Type == "Header") return r.Rest;
  return {};
}

// "tick text" of a track's text events, the text's bytes as the file holds them (midicsv writes
// a backslash doubled, other bytes outside printable ASCII as three octal digits).
inline std::vector<std::string> Texts(const std::vector<TRecord>& all, int track) {
  std::vector<std::string> out;
  for (const TRecord& r : all) {
    if (r.Track != track || r.Type != "Text_t") continue;
    const std::string& q = r.Rest;
    std::string text;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
      if (q[i] == '\\' && i + 1 < q.size() - 1 && q[i + 1] == '\\') {
        text += '\\';
        ++i;
      } else if (q[i] == '\\' && i + 3 < q.size()) {
        text += static_cast<char>(std::stoi(q.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else if (q[i] == '"' && q[i + 1] == '"') {
        text += '"';
        ++i;
      } else {
        text += q[i];
      }
    }
    out.push_back(std::to_string(r.Tick) + " " + text);
  }
  return out;
}

}  // namespace qvtest
