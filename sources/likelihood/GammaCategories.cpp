/*
 * Turns a gamma shape into the mean rate of each equal-probability category. DiscreteGammaRates
 * takes category boundaries from PointChi2, gets the mean accumulated below each from
 * IncompleteGamma, then differences neighbours. PointChi2 gets a rough start, in the general case
 * through PointNormal, and refines it with IncompleteGamma, reusing one LnGamma value. No state is
 * kept between calls, and errors come back as sentinel numbers.
 */
#include "GammaCategories.h"

#include <cmath>
#include <cstdio>

namespace gammacat {

namespace {

// Series expansion of P(alpha, x), used when x <= 1 or x < alpha.
double IncompleteGammaSeries(double x, double alpha, double factor) {
  const double accurate = 1e-8;
  double sum = 1;
  double term = 1;
  double denominator = alpha;
  // The caller ensures x <= 1 or x < alpha, so x / denominator stays below 1 and the terms shrink
  // from the first pass.
  do {
    denominator += 1;
    term *= x / denominator;
    sum += term;
  } while (term > accurate);
  return sum * factor / alpha;
}

// Continued fraction for 1 - P(alpha, x), rescaled to keep its terms finite.
double IncompleteGammaFraction(double x, double alpha, double factor) {
  const double accurate = 1e-8;
  const double overflow = 1e30;
  double a = 1 - alpha;
  double b = a + x + 1;
  double term = 0;
  double pn[6] = {1, x, x + 1, x * b, 0, 0};
  double fraction = pn[2] / pn[3];
  for (;;) {
    a += 1;
    b += 2;
    term += 1;
    const double an = a * term;
    pn[4] = b * pn[2] - an * pn[0];
    pn[5] = b * pn[3] - an * pn[1];
    // A zero denominator gives no convergent to compare, so the recurrence just moves on.
    if (pn[5] != 0) {
      const double next = pn[4] / pn[5];
      const double difference = std::fabs(fraction - next);
      // Converged: the earlier convergent is kept, as the published routine does.
      if (difference <= accurate && difference <= accurate * next) break;
      fraction = next;
    }
    for (int i = 0; i < 4; i++) pn[i] = pn[i + 2];
    bool tooLarge = false;
    for (int i = 0; i < 4; i++) tooLarge = tooLarge || std::fabs(pn[i]) >= overflow;
    if (tooLarge) {
      // Numerators and denominators shrink by the same factor, which leaves their ratios
      // unchanged.
      for (int i = 0; i < 4; i++) pn[i] /= overflow;
    }
  }
  return 1 - factor * fraction;
}

}  // namespace

double IncompleteGamma(double x, double alpha, double lnGammaAlpha) {
  if (x == 0) return 0;
  if (x < 0 || alpha <= 0) return -1;
  // Formed in logs so that a large power or gamma value does not overflow; x = 0 has already
  // returned.
  const double factor = std::exp(alpha * std::log(x) - x - lnGammaAlpha);
  if (x <= 1 || x < alpha) return IncompleteGammaSeries(x, alpha, factor);
  return IncompleteGammaFraction(x, alpha, factor);
}

double LnGamma(double alpha) {
  double x = alpha;
  double f = 0;
  // The series below needs a large argument, so Gamma(x + 1) = x Gamma(x) raises it to at least 7.
  // For alpha = 5, product is 5 * 6 = 30 and Gamma(7) / 30 = 720 / 30 = 24.
  if (x < 7) {
    double product = 1;
    double z = x;
    while (z < 7) {
      product *= z;
      z += 1;
    }
    x = z;
    f = -std::log(product);
  }
  const double z = 1 / (x * x);
  return f + (x - 0.5) * std::log(x) - x + 0.918938533204673 +
         (((-0.000595238095238 * z + 0.000793650793651) * z - 0.002777777777778) * z +
          0.083333333333333) / x;
}

double PointNormal(double prob) {
  const double a0 = -0.322232431088, a1 = -1, a2 = -0.342242088547, a3 = -0.0204231210245;
  const double a4 = -0.453642210148e-4, b0 = 0.0993484626060, b1 = 0.588581570495;
  const double b2 = 0.531103462366, b3 = 0.103537752850, b4 = 0.0038560700634;
  // Works on the smaller tail; the sign is restored at the return.
  const double p1 = prob < 0.5 ? prob : 1 - prob;
  if (p1 < 1e-20) return -9999;
  const double y = std::sqrt(std::log(1 / (p1 * p1)));
  const double z = y + ((((y * a4 + a3) * y + a2) * y + a1) * y + a0) /
                           ((((y * b4 + b3) * y + b2) * y + b1) * y + b0);
  return prob < 0.5 ? -z : z;
}

namespace {

// Starting value of the chi-square quantile, by the size of v.
// Returns true when the small-chi-square value is already final.
bool PointChi2Start(double prob, double v, double g, double& ch) {
  const double ln2 = 0.6931471805;
  const double xx = v / 2;
  const double c = xx - 1;
  if (v < -1.24 * std::log(prob)) {
    // Inverts the leading term of the lower-tail series. With prob = 0.1 and v = 2 it gives 0.2,
    // against an exact 0.211.
    ch = std::pow(prob * xx * std::exp(g + xx * ln2), 1 / xx);
    return ch < 0.5e-6;
  }
  if (v <= 0.32) {
    ch = 0.4;
    const double a = std::log(1 - prob);
    double previous;
    // Newton steps stop at a 1% change, since PointChi2 refines the result.
    do {
      previous = ch;
      const double p1 = 1 + ch * (4.67 + ch);
      const double p2 = ch * (6.73 + ch * (6.66 + ch));
      const double t = -0.5 + (4.67 + 2 * ch) / p1 - (6.73 + ch * (13.32 + 3 * ch)) / p2;
      ch -= (1 - std::exp(a + g + 0.5 * ch + c * ln2) * p2 / p1) / t;
    } while (std::fabs(previous / ch - 1) > 0.01);
    return false;
  }
  const double x = PointNormal(prob);
  const double p1 = 0.222222 / v;
  ch = v * std::pow(x * std::sqrt(p1) + 1 - p1, 3.0);
  if (ch > 2.2 * v + 6) ch = -2 * (std::log(1 - prob) - c * std::log(0.5 * ch) + g);
  return false;
}

}  // namespace

double PointChi2(double prob, double v) {
  const double e = 0.5e-6;
  const double ln2 = 0.6931471805;
  if (prob < 0.000002 || prob > 0.999998 || v <= 0) return -1;
  const double g = LnGamma(v / 2);
  const double xx = v / 2;
  const double c = xx - 1;
  double ch = 0;
  if (PointChi2Start(prob, v, g, ch)) return ch;
  double previous;
  do {
    previous = ch;
    const double p1 = 0.5 * ch;
    // Chi-square with v degrees of freedom at ch is the gamma ratio of shape v / 2 at ch / 2.
    double t = IncompleteGamma(p1, xx, g);
    if (t < 0) {
      std::printf("\nerr IncompleteGamma");
      return -1;
    }
    const double p2 = prob - t;
    // The missing probability over the density at ch is the plain Newton step; s1 to s6 add
    // higher-order corrections.
    t = p2 * std::exp(xx * ln2 + g + p1 - c * std::log(ch));
    const double b = t / ch;
    const double a = 0.5 * t - b * c;
    const double s1 = (210 + a * (140 + a * (105 + a * (84 + a * (70 + 60 * a))))) / 420;
    const double s2 = (420 + a * (735 + a * (966 + a * (1141 + 1278 * a)))) / 2520;
    const double s3 = (210 + a * (462 + a * (707 + 932 * a))) / 2520;
    const double s4 = (252 + a * (672 + 1182 * a) + c * (294 + a * (889 + 1740 * a))) / 5040;
    const double s5 = (84 + 264 * a + c * (175 + 606 * a)) / 2520;
    const double s6 = (120 + c * (346 + 127 * c)) / 5040;
    ch += t * (1 + 0.5 * t * s1 -
               b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
  } while (std::fabs(previous / ch - 1) > e);
  return ch;
}

void DiscreteGammaRates(double* rates, int ncat, double shape) {
  const double lnga1 = LnGamma(shape + 1);
  for (int k = 0; k < ncat - 1; k++) {
    rates[k] = PointChi2((k + 1.0) / ncat, 2 * shape) / (2 * shape);
  }
  for (int k = 0; k < ncat - 1; k++) {
    // The mean accumulated below a boundary is the gamma ratio at shape + 1.
    rates[k] = IncompleteGamma(rates[k] * shape, shape + 1, lnga1);
  }
  rates[ncat - 1] = 1;
  // Runs downwards so that rates[j - 1] is still cumulative when read. With shape 1 and two
  // categories, 0.153 and 1 become 0.307 and 1.693.
  for (int j = ncat - 1; j > 0; j--) rates[j] = (rates[j] - rates[j - 1]) * ncat;
  rates[0] *= ncat;
}

}  // namespace gammacat
