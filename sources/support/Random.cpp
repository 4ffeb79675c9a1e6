#include "Random.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "Constants.h"
#include "Fatal.h"

namespace {

constexpr std::uint64_t SplitMix64(std::uint64_t& x) {
  x += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = x;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Word k of the state that seed gives. SplitMix64 visits every 64-bit value
// once, so four consecutive outputs are never all zero.
constexpr std::uint64_t SeedWord(std::uint64_t seed, int k) {
  std::uint64_t x = seed;
  std::uint64_t word = 0;
  for (int i = 0; i <= k; i++) word = SplitMix64(x);
  return word;
}

}  // namespace

// A never-seeded generator starts where seed 1 puts it.
std::uint64_t Random::sseed[Random::StateWords] = {SeedWord(1, 0), SeedWord(1, 1), SeedWord(1, 2),
                                                   SeedWord(1, 3)};
std::uint64_t Random::sdraws = 0;

Random::Random(int seed) { SetSeed(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed))); }

void Random::SetSeed(std::uint64_t seed) {
  for (int k = 0; k < StateWords; k++) sseed[k] = SplitMix64(seed);
}

int Random::Choose(int scale) { return static_cast<int>(Uniform() * scale); }

void Random::DrawFromUrn(int* tab, int n, int N) {
  for (int i = 0; i < n; i++) tab[i] = 0;
  for (int i = 0; i < n; i++) {
    // trial counts among the numbers not drawn yet; walking the sorted draws
    // turns it into the number itself.
    int trial = static_cast<int>(Uniform() * (N - i));
    int k = 0;
    while (k < i && trial >= tab[k]) {
      trial++;
      k++;
    }
    for (int m = i; m > k; m--) tab[m] = tab[m - 1];
    tab[k] = trial;
  }
}

namespace {

// The largest count that the running product k! and the powers mean^k were
// ever asked for; up to it the terms are computed exactly as the sampler
// always did, beyond it in log space, where the product would overflow.
const int DirectTermsUpTo = 99;

// Returns the first k > `last` at which the running sum, continued with the
// terms exp(logTerm(k)), exceeds u. Once the terms have vanished beyond the
// mode the remaining mass is below rounding, so the walk stops there instead
// of looping for ever.
template <typename LogTerm>
int FirstExceedingInLogSpace(double u, double sum, int last, double mean, LogTerm logTerm) {
  if (!std::isfinite(sum)) {
    // The direct terms broke down (an infinite power times a vanished
    // exponential): start the sum again in log space.
    sum = 0;
    for (int k = 0; k <= last; k++) sum += std::exp(logTerm(k));
  }
  for (int k = last + 1;; k++) {
    double term = std::exp(logTerm(k));
    sum += term;
    if (sum > u) return k;
    if (term == 0 && k > mean) return k;
  }
}

// A mean with which no k can be picked (not a number, or infinite where the
// terms are undefined): the sampler's own message, on standard output, and
// the run ends.
void NoNumberCouldBePicked(const char* message, double mean) {
  std::printf(message, mean);
  std::fflush(stdout);
  FatalExit();
}

}  // namespace

int Random::Poisson(double mean) {
  double u = Uniform();
  if (std::exp(-mean) > u) return 0;
  if (!std::isfinite(mean)) {
    NoNumberCouldBePicked(
        "ERROR in Random::Poisson, could not pick a random number greater than 100 from a "
        "Poisson of rate %f\n",
        mean);
  }
  // mean^k e^-mean / k!, with k! a running product.
  double sum = std::exp(-mean);
  double factorial = 1;
  for (int k = 1; k <= DirectTermsUpTo; k++) {
    factorial *= k;
    sum += std::pow(mean, k) * std::exp(-mean) / factorial;
    if (sum > u) return k;
  }
  double logMean = std::log(mean);
  return FirstExceedingInLogSpace(u, sum, DirectTermsUpTo, mean, [&](int k) {
    return k * logMean - mean - std::lgamma(k + 1.0);
  });
}

int Random::truncPoisson(double mean) {
  double u = Uniform();
  if (!std::isfinite(mean)) {
    NoNumberCouldBePicked(
        "ERROR in Random::truncPoisson, could not pick a random number greater than 100 from a "
        "truncated Poisson of rate %f\n",
        mean);
  }
  if (!(mean > 0)) return 1;  // the law tends to 1 as the mean vanishes
  // mean^k e^-mean / ((1 - e^-mean) k!), with k! a running product.
  double sum = 0;
  double factorial = 1;
  for (int k = 1; k <= DirectTermsUpTo; k++) {
    factorial *= k;
    sum += std::pow(mean, k) * std::exp(-mean) / ((1 - std::exp(-mean)) * factorial);
    if (sum > u) return k;
  }
  double logMean = std::log(mean);
  double logNorm = std::log(-std::expm1(-mean));  // ln(1 - e^-mean), exact for tiny means
  return FirstExceedingInLogSpace(u, sum, DirectTermsUpTo, mean, [&](int k) {
    return (k == 0) ? -INFINITY : k * logMean - mean - std::lgamma(k + 1.0) - logNorm;
  });
}

double Random::sNormal() {
  const double* a = AhrensDieterNormalA;
  const double* d = AhrensDieterNormalD;
  const double* t = AhrensDieterNormalT;
  const double* h = AhrensDieterNormalH;
  double u = Uniform();
  double s = (u > 0.5) ? 1.0 : 0.0;
  u += u - s;
  u = 32.0 * u;
  int i = static_cast<int>(u);
  if (i == 32) i = 31;
  double aa, w, tt, ustar;
  if (i != 0) {
    // Centre.
    ustar = u - i;
    aa = a[i - 1];
    for (;;) {
      if (ustar > t[i - 1]) {
        w = (ustar - t[i - 1]) * h[i - 1];
        break;
      }
      u = Uniform();
      w = u * (a[i] - aa);
      tt = (0.5 * w + aa) * w;
      bool accepted = false;
      for (;;) {
        if (ustar > tt) {
          accepted = true;
          break;
        }
        u = Uniform();
        if (ustar < u) break;
        tt = u;
        ustar = Uniform();
      }
      if (accepted) break;
      ustar = Uniform();
    }
  } else {
    // Tail.
    i = 6;
    aa = a[31];
    u += u;
    while (u < 1.0) {
      aa += d[i - 1];
      i++;
      u += u;
    }
    u -= 1.0;
    for (;;) {
      w = u * d[i - 1];
      tt = (0.5 * w + aa) * w;
      bool accepted = false;
      for (;;) {
        ustar = Uniform();
        if (ustar > tt) {
          accepted = true;
          break;
        }
        u = Uniform();
        if (ustar < u) break;
        tt = u;
      }
      if (accepted) break;
      u = Uniform();
    }
  }
  double y = aa + w;
  return (s == 1.0) ? -y : y;
}

double Random::sExpo() {
  const double* q = AhrensDieterExpoQ;
  double a = 0.0;
  double u = 2.0 * Uniform();
  while (u <= 1.0) {
    a += q[0];
    u += u;
  }
  u -= 1.0;
  if (u <= q[0]) return a + u;
  double umin = Uniform();
  int k = 1;
  do {
    double ustar = Uniform();
    if (ustar < umin) umin = ustar;
    k++;
  } while (u > q[k - 1]);
  return a + umin * q[0];
}

namespace {

// Constants of the a >= 1 gamma sampler, recomputed only when the shape
// changes; the a < 1 branch never touches them.
struct GammaCache {
  double aa = 0.0;   // shape of the last s2, s, d
  double aaa = 0.0;  // shape of the last q0, b, si, c
  double s2 = 0, s = 0, d = 0;
  double q0 = 0, b = 0, si = 0, c = 0;
};
GammaCache gammaCache;

double GammaQuotient(double t, const GammaCache& g) {
  double v = t / (g.s + g.s);
  if (std::fabs(v) > 0.25) return g.q0 - g.s * t + 0.25 * t * t + (g.s2 + g.s2) * std::log(1.0 + v);
  return g.q0 + 0.5 * t * t *
                    ((((((0.1233795 * v - 0.1367177) * v + 0.1423657) * v - 0.1662921) * v +
                       0.2000062) * v - 0.250003) * v + 0.3333333) * v;
}

double SmallShapeGamma(double a) {
  const double b0 = 1.0 + 0.3678794 * a;
  for (;;) {
    double p = b0 * Random::Uniform();
    if (p < 1.0) {
      double x = std::exp(std::log(p) / a);
      if (Random::sExpo() >= x) return x;
    } else {
      double x = -std::log((b0 - p) / a);
      if (Random::sExpo() >= (1.0 - a) * std::log(x)) return x;
    }
  }
}

}  // namespace

double Random::sGamma(double a) {
  // A negative or undefined shape would make the rejection loops run for ever
  // (a shape of 0 gives 0, the limit of the law).
  if (!(a >= 0)) {
    std::ostringstream message;
    message << "Random::sGamma: the shape must not be negative, got " << a << "\n";
    Fatal(message.str());
  }
  if (a < 1.0) return SmallShapeGamma(a);
  GammaCache& g = gammaCache;
  if (a != g.aa) {
    g.aa = a;
    g.s2 = a - 0.5;
    g.s = std::sqrt(g.s2);
    g.d = 5.656854 - 12.0 * g.s;
  }
  double t = sNormal();
  double x = g.s + 0.5 * t;
  if (t >= 0.0) return x * x;
  double u = Uniform();
  if (g.d * u <= t * t * t) return x * x;
  if (a != g.aaa) {
    g.aaa = a;
    double r = 1.0 / a;
    g.q0 = ((((((0.0002424 * r + 0.00024511) * r - 0.00007388) * r + 0.00144121) * r +
              0.00801191) * r + 0.02083148) * r + 0.04166669) * r;
    if (a <= 3.686) {
      g.b = 0.463 + g.s + 0.178 * g.s2;
      g.si = 1.235;
      g.c = 0.195 / g.s - 0.079 + 0.16 * g.s;
    } else if (a <= 13.022) {
      g.b = 1.654 + 0.0076 * g.s2;
      g.si = 1.68 / g.s + 0.275;
      g.c = 0.062 / g.s + 0.024;
    } else {
      g.b = 1.77;
      g.si = 0.75;
      g.c = 0.1515 / g.s;
    }
  }
  if (x > 0.0 && std::log(1.0 - u) <= GammaQuotient(t, g)) return x * x;
  for (;;) {
    double e = sExpo();
    u = 2.0 * Uniform() - 1.0;
    t = g.b + fsign(g.si * e, u);
    if (t < -0.71874483771719) continue;
    double q = GammaQuotient(t, g);
    if (q <= 0.0) continue;
    double w = (q <= 0.5)
                   ? ((((0.010293 * q + 0.0407753) * q + 0.166829) * q + 0.4999897) * q + 1.0) * q
                   : std::exp(q) - 1.0;
    if (g.c * std::fabs(u) > w * std::exp(e - 0.5 * t * t)) continue;
    x = g.s + 0.5 * t;
    return x * x;
  }
}

double Random::Gamma(double alpha, double beta) { return sGamma(alpha) / beta; }

void Random::Dirichlet(double* vector, const double* hyperParam, double concentration, int size) {
  double total = 0;
  for (int i = 0; i < size; i++) {
    vector[i] = sGamma(concentration * hyperParam[i]);
    total += vector[i];
  }
  for (int i = 0; i < size; i++) vector[i] /= total;
}

double Random::DirichletDensity(const double* vector, const double* hyperParam,
                                double concentration, int size) {
  double total = 0;
  double result = 0;
  for (int i = 0; i < size; i++) {
    double c = concentration * hyperParam[i];
    total += c;
    result += -logGamma(c) + (c - 1) * std::log(vector[i]);
  }
  return result + logGamma(total);
}

double Random::logGamma(double x) {
  static const double c[9] = {0.9999999999995183,  676.5203681218835,     -1259.139216722289,
                              771.3234287757674,   -176.6150291498386,    12.50734324009056,
                              -0.1385710331296526, 9.934937113930748e-6, 1.659470187408462e-7};
  if (x <= 0) x = 1e-10;
  double sum = 0;
  for (int k = 8; k >= 1; k--) sum += c[k] / (x + k - 1);
  double A = c[0] + sum;
  return std::log(A) + 0.9189385332046727 - (x + 6.5) + (x - 0.5) * std::log(x + 6.5);
}

double Random::GammaIncomplete(int k, double x) {
  double factorial = 1;  // (k-1)!, in a double so that large k does not overflow an int
  for (int j = 2; j < k; j++) factorial *= j;
  double term = 1;
  double sum = 0;
  for (int j = 0; j < k; j++) {
    sum += term;
    term *= x / (j + 1);
  }
  return factorial * std::exp(-x) * sum;
}

double Random::GammaIncompleteAprox(double a, double x) {
  if (x >= 50) return -1;
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n < 500; n++) {
    term *= x / (a + n);
    double grown = sum + term;
    if (grown == sum) break;
    sum = grown;
  }
  return std::pow(x, a) * std::exp(-x) * sum;
}

double fsign(double num, double sign) {
  if ((sign > 0 && num < 0) || (sign < 0 && num > 0)) return -num;
  return num;
}

// Adding 0 turns a cut -0 into 0, as a cut through an integer gives.
double approx(double x) { return std::trunc(100.0 * x) / 100.0 + 0.0; }

double factlog(int n) { return n == 0 ? 0.0 : std::log(static_cast<double>(n)); }
