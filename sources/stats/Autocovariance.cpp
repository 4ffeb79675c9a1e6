#include "Autocovariance.h"

#include <cmath>
#include <complex>

#include "FourierTransform.h"

std::vector<double> CentredLagSums(const double* x, std::int64_t n, double m, std::int64_t lags) {
  std::vector<double> c(static_cast<std::size_t>(lags > 0 ? lags : 0), 0.0);
  if (lags <= 0 || n <= 0) return c;
  // Padding to n + lags - 1 points at least keeps the circular products of the
  // transform from wrapping onto the lags that are read.
  const std::size_t size = PowerOfTwoAtLeast(static_cast<std::size_t>(n + lags));
  std::vector<std::complex<double>> a(size, 0.0);
  for (std::int64_t l = 0; l < n; l++) a[l] = x[l] - m;
  FourierTransform(a, false);
  for (std::complex<double>& z : a) z = std::norm(z);
  FourierTransform(a, true);
  const double scale = 1.0 / static_cast<double>(size);
  for (std::int64_t t = 1; t < lags; t++) c[t] = a[t].real() * scale;
  double c0 = 0;
  for (std::int64_t l = 0; l < n; l++) c0 += (x[l] - m) * (x[l] - m);
  c[0] = c0;
  return c;
}

double InitialMonotoneTau(const std::vector<double>& rho) {
  if (rho.size() < 2) return 1;  // no lag beyond 0: nothing says the samples are correlated
  double sum = 0;
  double previous = 0;
  for (std::size_t k = 0; 2 * k + 1 < rho.size(); k++) {
    double pair = rho[2 * k] + rho[2 * k + 1];
    if (std::isnan(pair)) return pair;  // nothing to read
    if (!(pair > 0)) break;
    if (k > 0 && pair > previous) pair = previous;
    sum += pair;
    previous = pair;
  }
  return -1 + 2 * sum;
}
