#ifndef AUTOCOVARIANCE_H
#define AUTOCOVARIANCE_H

// Lagged products of a column about its mean, and the effective size that
// Geyer's initial monotone sequence estimator reads from them.

#include <cstdint>
#include <vector>

// c_t = sum_(l = 0 .. n-t-1) (x_(l+t) - m)(x_l - m) for t = 0 .. lags-1 (lags <= n),
// through a zero-padded fast Fourier transform: O(n log n) instead of O(n lags).
// Lag 0 is summed directly in row order.
std::vector<double> CentredLagSums(const double* x, std::int64_t n, double m, std::int64_t lags);

// The integrated autocorrelation time tau = -1 + 2 sum_k Gamma_k, where
// Gamma_k = rho_(2k) + rho_(2k+1) are taken while they stay positive and each
// is cut to at most the one before it (Geyer 1992). rho holds the
// autocorrelations from lag 0 (rho_0 = 1); only complete pairs count. The
// result may fall below 1 (a negatively correlated series); NaN when rho is.
double InitialMonotoneTau(const std::vector<double>& rho);

#endif
