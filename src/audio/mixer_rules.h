#pragma once
// What the track-0 and equaliser sliders stand for, and the hints that show it.
#include <array>
#include <string>

#include "audio/equaliser.h"

namespace qv {

// An equaliser slider 0..40 (top 0): coefficient (40 - position) x 0.1, 1.0 flat at 30.
double EqCoefficient(int position);
std::array<double, kEqBands> EqCoefficients(const std::array<int, kEqBands>& positions);
// The band's hint: 6 x (n - 1) dB, n the coefficient to the nearest integer (halves to even).
std::string EqHint(double coefficient);
// The sync slider's hint: position div 500.
int ASyncHint(int position);

}  // namespace qv
