#ifndef STATS_INDEPENDENT_EFFECTIVE_SIZE_H
#define STATS_INDEPENDENT_EFFECTIVE_SIZE_H

// The effective size computed a second way: lagged sums taken one by one from
// the far end of the column, the mean by pairs of rows, and Geyer's initial
// monotone sequence on the autocovariances themselves.

#include <algorithm>
#include <cmath>
#include <vector>

namespace independent {

// c_t = sum_(l >= t) (x_l - m)(x_(l-t) - m).
inline double LagSum(const std::vector<double>& x, double m, long t) {
  double c = 0;
  for (long l = static_cast<long>(x.size()) - 1; l >= t; l--) c += (x[l] - m) * (x[l - t] - m);
  return c;
}

inline double PairwiseMean(const std::vector<double>& x) {
  const long n = static_cast<long>(x.size());
  double mean = 0;
  for (long l = 0; l + 1 < n; l += 2) mean += x[l] + x[l + 1];
  if (n % 2) mean += x[n - 1];
  return mean / n;
}

// From autocovariances c_0..c_(L-1): the asymptotic variance -c_0 + 2 sum of
// the pairs c_(2k) + c_(2k+1), taken while positive and each cut to the
// smallest before it; the effective size n c_0 / variance, at most n.
inline double GeyerEffectiveSize(const std::vector<double>& c, long n) {
  if (c.size() < 2 || c[0] == 0) return n;
  double smallest = INFINITY, sigma2 = -c[0];
  for (std::size_t t = 0; t + 1 < c.size(); t += 2) {
    const double pair = c[t] + c[t + 1];
    if (pair <= 0) break;
    smallest = std::min(smallest, pair);
    sigma2 += 2 * smallest;
  }
  return sigma2 > c[0] ? n * c[0] / sigma2 : n;
}

// The lagged sums of x up to n/2 lags, taken pair by pair only as far as the
// sequence needs them.
inline std::vector<double> NeededLagSums(const std::vector<double>& x, double m) {
  const long H = static_cast<long>(x.size()) / 2;
  std::vector<double> c;
  for (long t = 0; t + 1 < H; t += 2) {
    c.push_back(LagSum(x, m, t));
    c.push_back(LagSum(x, m, t + 1));
    if (c[t] + c[t + 1] <= 0) break;
  }
  if (c.empty() && H > 0) c.push_back(LagSum(x, m, 0));
  return c;
}

}  // namespace independent

#endif
