// The normal, exponential and gamma samplers against a step-by-step reference
// of the published Ahrens-Dieter routines, written here with their original
// jumps. Both read the same generator, so equal values and an equal generator
// state after every call show that each sampler takes exactly the same
// uniforms in the same order: a fixed seed then reproduces a chain.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Constants.h"
#include "Random.h"

namespace {

double U() { return Random::Uniform(); }

double ReferenceNormal() {
  const double* a = AhrensDieterNormalA;
  const double* d = AhrensDieterNormalD;
  const double* t = AhrensDieterNormalT;
  const double* h = AhrensDieterNormalH;
  double u = U(), s = 0, ustar, aa, w, tt;
  int i;
  if (u > 0.5) s = 1.0;
  u += u - s;
  u = 32.0 * u;
  i = static_cast<int>(u);
  if (i == 32) i = 31;
  if (i == 0) goto tail;
  ustar = u - i;
  aa = a[i - 1];
centre:
  if (ustar <= t[i - 1]) goto centreMore;
  w = (ustar - t[i - 1]) * h[i - 1];
done:
  return s == 1.0 ? -(aa + w) : aa + w;
centreMore:
  u = U();
  w = u * (a[i] - aa);
  tt = (0.5 * w + aa) * w;
  goto centreTest;
centreSwap:
  tt = u;
  ustar = U();
centreTest:
  if (ustar > tt) goto done;
  u = U();
  if (ustar >= u) goto centreSwap;
  ustar = U();
  goto centre;
tail:
  i = 6;
  aa = a[31];
  goto tailDouble;
tailStep:
  aa += d[i - 1];
  i += 1;
tailDouble:
  u += u;
  if (u < 1.0) goto tailStep;
  u -= 1.0;
tailTry:
  w = u * d[i - 1];
  tt = (0.5 * w + aa) * w;
  goto tailTest;
tailSwap:
  tt = u;
tailTest:
  ustar = U();
  if (ustar > tt) goto done;
  u = U();
  if (ustar >= u) goto tailSwap;
  u = U();
  goto tailTry;
}

double ReferenceExpo() {
  const double* q = AhrensDieterExpoQ;
  double a = 0.0, u = U(), umin, ustar;
  int i;
  goto twice;
add:
  a += q[0];
twice:
  u += u;
  if (u <= 1.0) goto add;
  u -= 1.0;
  if (u > q[0]) goto many;
  return a + u;
many:
  i = 1;
  ustar = U();
  umin = ustar;
again:
  ustar = U();
  if (ustar < umin) umin = ustar;
  i += 1;
  if (u > q[i - 1]) goto again;
  return a + umin * q[0];
}

double Quotient(double t, double s, double s2, double q0) {
  double v = t / (s + s);
  if (std::fabs(v) > 0.25) return q0 - s * t + 0.25 * t * t + (s2 + s2) * std::log(1.0 + v);
  return q0 + 0.5 * t * t *
                  ((((((0.1233795 * v - 0.1367177) * v + 0.1423657) * v - 0.1662921) * v +
                     0.2000062) * v - 0.250003) * v + 0.3333333) * v;
}

// Shape a >= 1 recomputes every constant on each call, which gives the same
// values as a cache that keeps them.
double ReferenceGamma(double a) {
  if (a < 1.0) {
    double b0 = 1.0 + 0.3678794 * a;
    for (;;) {
      double p = b0 * U();
      if (p < 1.0) {
        double x = std::exp(std::log(p) / a);
        if (ReferenceExpo() >= x) return x;
      } else {
        double x = -std::log((b0 - p) / a);
        if (ReferenceExpo() >= (1.0 - a) * std::log(x)) return x;
      }
    }
  }
  double s2 = a - 0.5, s = std::sqrt(s2), d = 5.656854 - 12.0 * s;
  double t = ReferenceNormal();
  double x = s + 0.5 * t;
  if (t >= 0.0) return x * x;
  double u = U();
  if (d * u <= t * t * t) return x * x;
  double r = 1.0 / a;
  double q0 = ((((((0.0002424 * r + 0.00024511) * r - 0.00007388) * r + 0.00144121) * r +
                 0.00801191) * r + 0.02083148) * r + 0.04166669) * r;
  double b, si, c;
  if (a <= 3.686) {
    b = 0.463 + s + 0.178 * s2;
    si = 1.235;
    c = 0.195 / s - 0.079 + 0.16 * s;
  } else if (a <= 13.022) {
    b = 1.654 + 0.0076 * s2;
    si = 1.68 / s + 0.275;
    c = 0.062 / s + 0.024;
  } else {
    b = 1.77;
    si = 0.75;
    c = 0.1515 / s;
  }
  if (x > 0.0 && std::log(1.0 - u) <= Quotient(t, s, s2, q0)) return x * x;
  for (;;) {
    double e = ReferenceExpo();
    u = 2.0 * U() - 1.0;
    t = b + (u < 0 ? -si * e : si * e);
    if (t < -0.71874483771719) continue;
    double q = Quotient(t, s, s2, q0);
    if (q <= 0.0) continue;
    double w = q <= 0.5
                   ? ((((0.010293 * q + 0.0407753) * q + 0.166829) * q + 0.4999897) * q + 1.0) * q
                   : std::exp(q) - 1.0;
    if (c * std::fabs(u) > w * std::exp(e - 0.5 * t * t)) continue;
    x = s + 0.5 * t;
    return x * x;
  }
}

// Runs the sampler and the reference from the same generator state, many
// times, and requires the same value and the same state after each call.
template <typename Sampler, typename Reference>
void ExpectSameDraws(int seed, int calls, Sampler sampler, Reference reference) {
  class Random seeder(seed);
  const int words = Random::StateWords;
  std::uint64_t start[words], afterSampler[words];
  for (int k = 0; k < calls; k++) {
    std::copy(Random::sseed, Random::sseed + words, start);
    double drawn = sampler(k);
    std::copy(Random::sseed, Random::sseed + words, afterSampler);
    std::copy(start, start + words, Random::sseed);
    double expected = reference(k);
    ASSERT_EQ(drawn, expected) << "call " << k;
    ASSERT_TRUE(std::equal(afterSampler, afterSampler + words, Random::sseed)) << "call " << k;
  }
}

TEST(RandomDrawOrder, NormalAndExponentialTakeTheirUniformsInOrder) {
  // 200000 normal draws reach the tail branch (u below 1/64 or just above
  // 1/2) a few thousand times and every rejection loop.
  ExpectSameDraws(101, 200000, [](int) { return Random::sNormal(); },
                  [](int) { return ReferenceNormal(); });
  ExpectSameDraws(103, 200000, [](int) { return Random::sExpo(); },
                  [](int) { return ReferenceExpo(); });
}

TEST(RandomDrawOrder, GammaTakesItsUniformsInOrderOnEveryBranch) {
  // Shapes cycle through both methods and the three ranges of constants, so
  // the cached constants are recomputed and reused along the way.
  const double shapes[] = {0.2, 0.9, 1.0, 1.7, 3.686, 6.0, 13.022, 30.0, 1.7, 1.7, 0.5, 6.0};
  const int n = sizeof(shapes) / sizeof(shapes[0]);
  ExpectSameDraws(107, 120000, [&](int k) { return Random::sGamma(shapes[k % n]); },
                  [&](int k) { return ReferenceGamma(shapes[k % n]); });
}

}  // namespace
