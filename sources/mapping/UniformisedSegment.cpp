// The count and state draws of a uniformised F81 segment.

#include "UniformisedSegment.h"

#include <cmath>

#include "Random.h"

namespace mapping {

namespace {

// Counts up to here use the running products e lambda^i pi / i! / D; beyond, or when e
// underflows, the same term is taken through logarithms, so that long segments and high
// rates keep an exact law instead of a cap.
constexpr int kDirectTerms = 98;

}  // namespace

double SameStateCountProbability(int n, double lambda, double pix) {
  const double e = std::exp(-lambda);
  const double D = e + (1 - e) * pix;
  if (n == 0) return e / D;
  if (pix == 0 || lambda == 0) return 0;
  return std::exp(-lambda + n * std::log(lambda) + std::log(pix) - std::lgamma(n + 1.0) -
                  std::log(D));
}

int DrawUniformisedCount(int x, int y, double lambda, double pix) {
  if (x != y) return Random::truncPoisson(lambda);
  const double u = Random::Uniform();
  const double e = std::exp(-lambda);
  const double D = e + (1 - e) * pix;
  double sum = e / D;
  if (sum > u) return 0;
  double power = 1;
  double factorial = 1;
  bool direct = e > 0;
  for (int i = 1;; i++) {
    double term = 0;
    if (direct && i <= kDirectTerms) {
      power *= lambda;
      factorial *= i;
      term = e * power * pix / factorial / D;
    } else {
      direct = false;
      term = SameStateCountProbability(i, lambda, pix);
    }
    const double before = sum;
    sum += term;
    if (sum > u) return i;
    if (!std::isfinite(sum)) return -1;
    // past the mode the terms only shrink: once they no longer move the sum, it never
    // reaches u
    if (i > lambda && sum == before) return -1;
  }
}

int DrawFromProfile(const double* pi, int z) {
  const double u = Random::Uniform();
  double running = 0;
  for (int k = 0; k < z; k++) {
    running += pi[k];
    if (running > u) return k;
  }
  return -1;
}

}  // namespace mapping
