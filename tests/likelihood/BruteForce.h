#ifndef LIKELIHOOD_TEST_BRUTEFORCE_H
#define LIKELIHOOD_TEST_BRUTEFORCE_H

// An independent likelihood for small trees: the probability of one site is the
// sum, over every assignment of states to the internal nodes and to the
// breakpoints, of the root law times the product of the transition
// probabilities of every segment. Transition probabilities come from closed
// forms (F81) or from a Taylor series with scaling and squaring of the rate
// matrix built here (never from the eigen system that the engines use).

#include <cmath>
#include <functional>
#include <vector>

namespace brute {

using Matrix = std::vector<std::vector<double>>;  // M[from][to]

inline Matrix Identity(int n) {
  Matrix m(n, std::vector<double>(n, 0));
  for (int i = 0; i < n; i++) m[i][i] = 1;
  return m;
}

inline Matrix Multiply(const Matrix& a, const Matrix& b) {
  const int n = static_cast<int>(a.size());
  Matrix c(n, std::vector<double>(n, 0));
  for (int i = 0; i < n; i++)
    for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++) c[i][j] += a[i][k] * b[k][j];
  return c;
}

// Rate matrix Q[from][to] of a reversible process: pi_to * rho(from, to), scaled
// to one expected substitution per unit time when normalise is set.
inline Matrix GtrRates(const std::vector<double>& pi, const std::function<double(int, int)>& rho,
                       bool normalise) {
  const int n = static_cast<int>(pi.size());
  Matrix q(n, std::vector<double>(n, 0));
  double norm = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      if (i != j) {
        q[i][j] = pi[j] * rho(i, j);
        q[i][i] -= q[i][j];
        norm += pi[i] * q[i][j];
      }
  if (normalise)
    for (auto& row : q)
      for (double& x : row) x /= norm;
  return q;
}

// exp(Q t) by scaling and squaring of a Taylor series.
inline Matrix Expm(const Matrix& q, double t) {
  const int n = static_cast<int>(q.size());
  double maxNorm = 0;
  for (const auto& row : q) {
    double s = 0;
    for (double x : row) s += std::fabs(x * t);
    maxNorm = std::max(maxNorm, s);
  }
  int squarings = 0;
  while (maxNorm > 0.05) {
    maxNorm /= 2;
    squarings++;
  }
  const double scale = t / std::pow(2.0, squarings);
  Matrix a(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) a[i][j] = q[i][j] * scale;
  Matrix result = Identity(n);
  Matrix term = Identity(n);
  for (int k = 1; k <= 20; k++) {
    term = Multiply(term, a);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) term[i][j] /= k;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) result[i][j] += term[i][j];
  }
  for (int s = 0; s < squarings; s++) result = Multiply(result, result);
  return result;
}

inline Matrix F81(const std::vector<double>& pi, double length) {
  const int n = static_cast<int>(pi.size());
  const double e = std::exp(-length);
  Matrix m(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) m[i][j] = (i == j ? e : 0) + pi[j] * (1 - e);
  return m;
}

// A tree of variables joined by segments. Leaves carry an observed state (-1
// missing); internal nodes and breakpoints are summed over.
struct Network {
  int nstate = 4;
  std::vector<int> observed;          // per variable: state, -1 missing leaf, -2 summed
  struct Segment {
    int top, bottom;
    Matrix P;
  };
  std::vector<Segment> segments;
  int root = 0;
  std::vector<double> rootLaw;

  int AddVariable(int observedState) {
    observed.push_back(observedState);
    return static_cast<int>(observed.size()) - 1;
  }

  double Probability() const {
    const int nv = static_cast<int>(observed.size());
    std::vector<int> state(nv, 0);
    std::vector<int> summed;
    for (int v = 0; v < nv; v++)
      if (observed[v] == -2) summed.push_back(v);
    double total = 0;
    std::function<void(size_t)> assign = [&](size_t index) {
      if (index == summed.size()) {
        total += Weight(state);
        return;
      }
      for (int s = 0; s < nstate; s++) {
        state[summed[index]] = s;
        assign(index + 1);
      }
    };
    // Missing leaves are summed too (their column of P sums to one only for the
    // whole subtree, so summing is the honest way).
    for (int v = 0; v < nv; v++)
      if (observed[v] == -1) summed.push_back(v);
    for (int v = 0; v < nv; v++)
      if (observed[v] >= 0) state[v] = observed[v];
    assign(0);
    return total;
  }

 private:
  double Weight(const std::vector<int>& state) const {
    double w = rootLaw[state[root]];
    for (const Segment& s : segments) w *= s.P[state[s.top]][state[s.bottom]];
    return w;
  }
};

}  // namespace brute

#endif
