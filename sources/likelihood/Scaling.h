#ifndef SCALING_H
#define SCALING_H

// Keeping conditional likelihood vectors in range on large trees.
//
// A vector whose largest entry falls below kThreshold is multiplied by a power
// of two that brings that entry into [1, 2); the exponent is remembered beside
// the vector and summed from the leaves up, so that
//     stored vector = true vector x 2^scale.
// Multiplying by a power of two is exact, so ratios between the entries of a
// vector, and every draw made from them, are unchanged. A vector that never
// falls below the threshold is never touched: on data that stay far from the
// limit every vector, energy and draw is the same as without scaling.
//
// The threshold leaves about 2^-890 of room below it before the smallest
// normal double, far more than one pruning step (a product of two children and
// the segments of one branch) can lose.

#include <cmath>

namespace scaling {

constexpr double kThreshold = 0x1p-128;

// On unless a benchmark turns it off to measure what it costs.
extern bool enabled;

// Multiplies v[0..n) by 2^k (k >= 0), in steps that stay finite.
inline void MultiplyByPowerOfTwo(double* v, int n, int k) {
  while (k > 0) {
    const int step = k > 1000 ? 1000 : k;
    const double factor = std::ldexp(1.0, step);
    for (int j = 0; j < n; j++) v[j] *= factor;
    k -= step;
  }
}

// Rescales v[0..n) when its largest entry is positive and below the
// threshold; returns the exponent added (0 when v is left alone).
inline int Rescale(double* v, int n) {
  if (!enabled) return 0;
  // The usual case, decided at the first entry or soon after: in range.
  for (int j = 0; j < n; j++) {
    if (v[j] >= kThreshold) return 0;
  }
  double largest = 0;
  for (int j = 0; j < n; j++) largest = v[j] > largest ? v[j] : largest;
  if (!(largest < kThreshold) || !(largest > 0)) return 0;
  int exponent;
  std::frexp(largest, &exponent);  // largest = f 2^exponent, f in [0.5, 1)
  const int k = 1 - exponent;
  MultiplyByPowerOfTwo(v, n, k);
  return k;
}

// A sum of scaled terms x_i 2^-c_i, kept as value x 2^-scale with the smallest
// scale seen: terms of equal scale add exactly as plain doubles do, so a sum
// of unscaled terms is the plain sum, in the same order.
struct ScaledSum {
  double value = 0;
  int scale = 0;
  bool empty = true;

  void Add(double x, int c) {
    if (empty) {
      value = x;
      scale = c;
      empty = false;
    } else if (c == scale) {
      value += x;
    } else if (c > scale) {
      value += std::ldexp(x, scale - c);
    } else {
      value = std::ldexp(value, c - scale) + x;
      scale = c;
    }
  }
};

// ln(a + b 2^-scale) for a, b >= 0; -infinity when both are 0, NaN when b is
// not a number. With scale 0 it is ln(a + b) computed as a plain double.
inline double LogOfScaled(double a, double b, int scale) {
  if (scale == 0) return std::log(a + b);
  if (std::isnan(b) || std::isinf(b)) return std::log(b);  // NaN, or +infinity
  const double logB = b > 0 ? std::log(b) - scale * 0.69314718055994530942 : -INFINITY;
  if (!(a > 0)) return logB;
  const double logA = std::log(a);
  const double high = logA > logB ? logA : logB;
  const double low = logA > logB ? logB : logA;
  return high + std::log1p(std::exp(low - high));
}

}  // namespace scaling

#endif
