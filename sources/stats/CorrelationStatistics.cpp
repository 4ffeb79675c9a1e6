// Means, autocovariances, effective sizes and credibility intervals of the
// columns. n is the number of retained samples, H = n / 2 the number of lags.

#include <cmath>
#include <string>

#include "Constants.h"
#include "Correlation.h"
#include "Fatal.h"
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

void Correlation::computeMean() {
  for (int j = 0; j < nbparameter; j++) {
    const std::vector<double>& x = parameters[j];
    isConstant[j] = Yes;
    double sum = 0;
    for (std::int64_t l = 0; l < nbsample; l++) {
      if (x[l] != x[0]) isConstant[j] = No;
      sum += x[l];
    }
    meanparam[j] = isConstant[j] == Yes ? x[0] : sum / nbsample;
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
    const double* x = parameters[j].data();
    const double m = meanparam[j];
    for (std::int64_t t = 0; t < H; t++) {
      double c = 0;
      for (std::int64_t l = 0; l < n - t; l++) c += (x[l + t] - m) * (x[l] - m);
      if (t == 0) variance[j] = c / (n - 1);
      covparam[j][t] = c / n;
    }
    for (std::int64_t t = 0; t < H; t++) covnorm[j][t] = covparam[j][0] == 0 ? 0 : covparam[j][t] / covparam[j][0];
  }
}

void Correlation::computeWeight() {
  RequireSamples(nbsample, chainName, "computeWeight");
  createWeight();
  // The constant is the one the statistics have always used, a little short of 2 pi.
  for (std::size_t t = 0; t < weight.size(); t++)
    weight[t] = 0.5 * (1 + std::cos(6.28311854 * static_cast<double>(t) / static_cast<double>(nbsample)));
}

void Correlation::computeEffectiveSize() {
  RequireSamples(nbsample, chainName, "computeEffectiveSize");
  computeWeight();
  const double n = static_cast<double>(nbsample);
  const std::int64_t H = nbsample / 2;
  for (int j = 0; j < nbparameter; j++) {
    double tau = 1;
    for (std::int64_t t = 1; t < H; t++) tau += 2 * weight[t] * covnorm[j][t];
    effectiveSize[j] = tau < 1 ? n : n / tau;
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
