#pragma once
// An OSC message's arguments as liblo hands them: packed at 4-byte steps, so they are copied out
// instead of read through lo_arg's members (a union of 8-byte alignment).
#include <lo/lo.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace qv {

inline std::string OscString(const lo_arg* arg) { return reinterpret_cast<const char*>(arg); }

inline std::int32_t OscInt(const lo_arg* arg) {
  std::int32_t value;
  std::memcpy(&value, arg, sizeof value);
  return value;
}

}  // namespace qv
