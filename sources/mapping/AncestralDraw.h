#ifndef ANCESTRALDRAW_H
#define ANCESTRALDRAW_H

// The categorical draw shared by the ancestral samplers and the simulation.
//
// The weights are divided by their sum, one uniform U is taken from the
// process generator, and the first index whose running sum of normalised
// weights is strictly greater than U is chosen.
//
// Weights whose largest entry is below the likelihood's scaling threshold are
// first multiplied by a power of two (exactly, so the normalised weights do
// not change) that brings it into [1, 2): weights built from scaled partial
// likelihoods can be small and still perfectly good.

#include <cmath>

#include "Random.h"
#include "Scaling.h"

namespace ancestral {

enum class DrawOutcome {
  Chosen,    // an index passed U
  Rounding,  // the weights are sound but the running sum stayed at or below U
  NoWeight   // the weights sum to zero, or to something that is not finite
};

struct Draw {
  int index;  // the chosen index; -1 unless outcome is Chosen
  DrawOutcome outcome;
};

// One uniform is consumed in every case, as the rule says.
inline Draw DrawByWeights(const double* w, int count) {
  // The power of two as two factors, each finite (1 and 1 when the weights
  // are in range, which leaves every product as the weight itself).
  double largest = 0;
  for (int i = 0; i < count; i++) largest = w[i] > largest ? w[i] : largest;
  double f1 = 1, f2 = 1;
  if (largest < scaling::kThreshold && largest > 0) {
    int exponent;
    std::frexp(largest, &exponent);
    const int k = 1 - exponent;
    f1 = std::ldexp(1.0, k > 1000 ? 1000 : k);
    f2 = std::ldexp(1.0, k > 1000 ? k - 1000 : 0);
  }
  double total = 0;
  for (int i = 0; i < count; i++) total += w[i] * f1 * f2;
  const double U = Random::Uniform();
  if (!(total > 0) || !std::isfinite(total)) return {-1, DrawOutcome::NoWeight};
  double running = 0;
  for (int i = 0; i < count; i++) {
    running += w[i] * f1 * f2 / total;
    if (running > U) return {i, DrawOutcome::Chosen};
  }
  return {-1, DrawOutcome::Rounding};
}

// The last index of positive weight: what a state draw takes when rounding
// alone left the running sum at or below U.
inline int LastPositive(const double* w, int count) {
  for (int i = count - 1; i >= 0; i--) {
    if (w[i] > 0) return i;
  }
  return -1;
}

// A state drawn from the weights: the chosen index, the last index of positive
// weight when rounding alone left the running sum at or below U, or -1 when
// nothing can be drawn (the weights sum to zero or to something not finite).
inline int DrawStateIndex(const double* w, int count) {
  const Draw d = DrawByWeights(w, count);
  if (d.outcome == DrawOutcome::Chosen) return d.index;
  if (d.outcome == DrawOutcome::Rounding) return LastPositive(w, count);
  return -1;
}

}  // namespace ancestral

#endif
