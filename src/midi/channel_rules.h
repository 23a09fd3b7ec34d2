#pragma once
// Rules of the channel panel and the master sliders: captions, key-to-channel mapping and the
// conversions between slider positions and the values sent.
#include <string>

#include "midi/midi_out.h"

namespace qv {

// Slider ranges (vertical sliders have their minimum at the top).
constexpr int kMVolMin = -126, kMVolMax = 0;
constexpr int kMPanMin = 0, kMPanMax = 126;
constexpr int kMModMin = -16256, kMModMax = 0;
constexpr int kMPitchMin = -8192, kMPitchMax = 8192;

// "3 Ac.GrandPiano"; channel 10 is always "10 Percussion". A program outside 0..127 (from a
// damaged file) shows the channel number alone rather than reading past the table.
std::string ChannelCaption(TMIDIChannel channel, int program);
// The program's short name; "Percussion" on channel 10; empty for a program outside 0..127.
std::string ChannelHint(TMIDIChannel channel, int program);

// The channel a typed character picks: '1'..'9' -> 1..9, '0' -> 10, q w e r t y -> 11..16;
// 0 for any other character (upper case included).
int ChannelForKey(char32_t character);

// Values sent for a slider position; positions outside the range count as its nearest end.
int VolumeFromPos(int position);  // 0..126, the keyboard velocity too
int PanFromPos(int position);     // 0..126
int ModFromPos(int position);     // 0..16256
int PitchFromPos(int position);   // 8192 - position, 0..16383
int ClampPos(int position, int min, int max);

// Positions an incoming message moves the sliders to; the low data byte is not used.
int PitchPosFromData(int data2);  // 8192 - 128 x data2
int ModPosFromData(int data2);    // -128 x data2

}  // namespace qv
