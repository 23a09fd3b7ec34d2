#pragma once
// The elapsed-time clock's text: hours, minutes and seconds, each at least two digits.
#include <string>

namespace qv {

// "00:01:05" after 65 s; the hours have no upper limit of digits ("100:00:00").
std::string ClockText(int iTimeSec);

}  // namespace qv
