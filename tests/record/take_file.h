#pragma once
// What a finished take's WAV file says of itself.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace qvtest {

// The size the WAV header gives its data, and the bytes the file really holds after it.
inline std::pair<std::uint32_t, std::uint64_t> DataChunk(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (bytes.compare(at, 4, "data") == 0) return {size, bytes.size() - at - 8};
    at += 8 + size + (size & 1);
  }
  return {0, 0};
}

}  // namespace qvtest
