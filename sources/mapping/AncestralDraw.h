#ifndef ANCESTRALDRAW_H
#define ANCESTRALDRAW_H

// The categorical draw shared by the ancestral samplers and the simulation.
//
// The weights are divided by their sum, one uniform U is taken from the
// process generator, and the first index whose running sum of normalised
// weights is strictly greater than U is chosen.

#include <cmath>

#include "Random.h"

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
  double total = 0;
  for (int i = 0; i < count; i++) total += w[i];
  const double U = Random::Uniform();
  if (!(total > 0) || !std::isfinite(total)) return {-1, DrawOutcome::NoWeight};
  double running = 0;
  for (int i = 0; i < count; i++) {
    running += w[i] / total;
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
