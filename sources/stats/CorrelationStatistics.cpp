// Means, autocovariances, effective sizes and credibility intervals of the
// columns. n is the number of retained samples, H = n / 2 the number of lags.
// The effective size is Geyer's initial monotone sequence estimate, which
// tracks the true value on autoregressive series and never exceeds n; the
// standard error is sqrt(variance / effective size) and the decorrelation time
// n / effective size.

#include <cmath>
#include <string>

#include "Autocovariance.h"
#include "Constants.h"
#include "Correlation.h"
#include "Fatal.h"
#include "RoundingEquality.h"
#include "SampleSort.h"

namespace {
void RequireSamples(std::int64_t n, const std::string& source, const char* operation) {
  if (n <= 0) Fatal(source + ": ERROR: in Correlation::" + operation + ", chain size is 0, exit\n");
}
}  // namespace

void Correlation::createCovarianceBuffer() {
  RequireSamples(nbsample, chainName, "createCovarianceBuffer");
  const std::size_t H = static_cast<std::size_t>(nbsample / 2);
  for (int j = 0; j < nbparameter; j++) {
    covparam[j].assign(H, 0.0);
    covnorm[j].assign(H, 0.0);
  }
}

namespace {

// True when every value of x equals every other to rounding (no NaN).
bool ConstantToRounding(const std::vector<double>& x, std::int64_t n) {
  if (n <= 0) return false;
  double lo = x[0], hi = x[0];
  for (std::int64_t l = 0; l < n; l++) {
    if (std::isnan(x[l])) return false;
    if (x[l] < lo) lo = x[l];
    if (x[l] > hi) hi = x[l];
  }
  return EqualToRounding(lo, hi);
}

}  // namespace

void Correlation::computeMean() {
  for (int j = 0; j < nbparameter; j++) {
    const std::vector<double>& x = parameters[j];
    bool exact = true;
    double sum = 0;
    for (std::int64_t l = 0; l < nbsample; l++) {
      if (x[l] != x[0]) exact = false;
      sum += x[l];
    }
    // A column that moves only in its last bits is constant: its spread is the
    // rounding of the sums that made it, not a sampled variation.
    isConstant[j] = exact || ConstantToRounding(x, nbsample) ? Yes : No;
    meanparam[j] = exact ? x[0] : sum / nbsample;
  }
}

void Correlation::computeCovariance() {
  RequireSamples(nbsample, chainName, "computeCovariance");
  createCovarianceBuffer();
  computeMean();
  const std::int64_t n = nbsample;
  const std::int64_t H = n / 2;
  for (int j = 0; j < nbparameter; j++) {
    variance[j] = 0;
    if (isConstant[j] == Yes) continue;  // every lag stays 0
    const std::vector<double> c = CentredLagSums(parameters[j].data(), n, meanparam[j], H);
    // With a single sample there is no lag, and the variance stays 0.
    if (H > 0) variance[j] = c[0] / (n - 1);
    for (std::int64_t t = 0; t < H; t++) covparam[j][t] = c[t] / n;
    for (std::int64_t t = 0; t < H; t++) covnorm[j][t] = covparam[j][0] == 0 ? 0 : covparam[j][t] / covparam[j][0];
  }
}

// The effective size n / tau, tau by the initial monotone sequence of the
// autocorrelations. tau is never taken below 1: a negatively correlated
// column does not hold more information than its samples, so the effective
// size never exceeds n. A constant column has tau = 1.
void Correlation::computeEffectiveSize() {
  RequireSamples(nbsample, chainName, "computeEffectiveSize");
  const double n = static_cast<double>(nbsample);
  for (int j = 0; j < nbparameter; j++) {
    const double tau = isConstant[j] == Yes ? 1 : InitialMonotoneTau(covnorm[j]);
    effectiveSize[j] = tau > 1 ? n / tau : n;
  }
}

void Correlation::sortParameters() {
  for (int j = 0; j < nbparameter; j++) {
    sortparameters[j].assign(static_cast<std::size_t>(nbsample), 0.0);
    SortSamples(parameters[j].data(), sortparameters[j].data(), nbsample);
  }
  isSort = Yes;
}

void Correlation::computeCI(double ci) {
  if (ci == -1) ci = defaultCI;
  if (isSort == No) sortParameters();
  for (int j = 0; j < nbparameter; j++) getCI(sortparameters[j].data(), nbsample, ci, CIbuffer[j][0], CIbuffer[j][1]);
}

void Correlation::getCI(const double* distrib, std::int64_t s, double ci, double& inf, double& sup) {
  if (s <= 0) return;
  if (ci == 100) {
    inf = distrib[0];
    sup = distrib[s - 1];
    return;
  }
  const double size = static_cast<double>(s);
  const double x = size * ((1 - ci * 0.01) * 0.5);
  // The positions are kept inside the array: small arrays at high levels put
  // the upper one at -1, and levels outside 0..100 anywhere.
  const auto inside = [s](double position) -> std::int64_t {
    if (!(position > 0)) return 0;
    if (position > static_cast<double>(s - 1)) return s - 1;
    return static_cast<std::int64_t>(position);
  };
  inf = distrib[inside(std::trunc(x))];
  sup = distrib[inside(std::trunc(size - x) - 1)];
}
