#ifndef ROUNDING_EQUALITY_H
#define ROUNDING_EQUALITY_H

// Values that a chain computes by different sums (a tree length, an entropy)
// may differ in their last bits while meaning the same number. Two values are
// equal to rounding when they differ by at most 1e-12 of the larger magnitude.

#include <cmath>

constexpr double kRoundingSpread = 1e-12;

inline bool EqualToRounding(double a, double b) {
  return a == b || std::fabs(a - b) <= kRoundingSpread * std::fmax(std::fabs(a), std::fabs(b));
}

#endif
