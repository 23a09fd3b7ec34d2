// libFuzzer target: the properties-file reader must take any bytes without a crash, and what it
// reads must write back as a valid file that reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "project/prop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  qv::TPropLines lines = qv::SplitLines(qv::IsValidUtf8(text) ? text : qv::Windows1252ToUtf8(text));
  // Most inputs are short: complete them from the default image so the value lines get explored.
  if (data[0] & 1) {
    static const qv::TPropLines base = qv::DefaultPropLines();
    for (std::size_t i = lines.size(); i < base.size(); ++i) lines.push_back(base[i]);
    if (data[0] & 2) lines[0] = qv::kPropMagic;
  }
  qv::IsValidPropLines(lines);
  const qv::TPropLines written = qv::BuildPropLines(qv::ReadPropSettings(lines));
  if (!qv::IsValidPropLines(written)) __builtin_trap();
  if (qv::BuildPropLines(qv::ReadPropSettings(written)) != written) __builtin_trap();
  return 0;
}
