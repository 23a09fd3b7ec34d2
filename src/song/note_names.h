#pragma once
#include <array>
#include <string>

namespace qv {

// Note name of MIDI note 12..128 ("C0", "C4" for 60, "C0# / D0b", 128 "G9# / A9b");
// empty for notes outside that range.
std::string NoteName(int note);

// 128 short General MIDI program names for the channel buttons.
const std::array<std::string, 128>& InstrArray();

// The 128 General MIDI program names of the instrument list ("1 Acoustic Grand Piano" ...).
const std::array<std::string, 128>& InstrumentList();

// 16 instrument groups, "1-8 Piano" .. "121-128 Sound Effects"; group = program div 8.
const std::array<std::string, 16>& InstrumentGroups();
inline const char* kCh10Percussion = "Channel 10 Percussion";

}  // namespace qv
