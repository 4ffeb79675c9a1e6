#ifndef PRUNINGKERNELS_H
#define PRUNINGKERNELS_H

#include <cmath>

// The arithmetic of one pruning step, apart from any tree bookkeeping.
//
// Vectors are conditional likelihoods: v[j] is the probability of the data below
// a point given state j at that point. Every function works on contiguous arrays
// of n doubles; nothing here allocates.
//
// Transition matrices are row-major n x n blocks laid out top-state first:
// P[i * n + j] is the probability of state j at the bottom of a segment given
// state i at its top, so the vector at the top is top[i] = sum_j P[i*n+j] bottom[j].
//
// The eigen system is that of a SubMatrix (u, invu row-major n x n, eigenvalues v),
// in which the probability of going from i to j over time t is
// sum_m u[j][m] exp(v[m] t) invu[m][i].
namespace kernels {

// ---- F81 (Poisson) steps: P(j | i) = delta_ij e + pi_j (1 - e) ----

// Vector at the top of a leaf branch: ones for a missing cell (state -1).
inline void F81Leaf(double* top, int state, double e, const double* pi, int n) {
  if (state < 0) {
    for (int j = 0; j < n; j++) top[j] = 1;
    return;
  }
  const double shared = pi[state] * (1 - e);
  for (int j = 0; j < n; j++) top[j] = shared;
  top[state] += e;
}

// Multiplies out by the vector at the top of a leaf branch.
inline void F81LeafMultiply(double* out, int state, double e, const double* pi, int n) {
  if (state < 0) return;
  const double shared = pi[state] * (1 - e);
  for (int j = 0; j < n; j++) out[j] *= (j == state ? e : 0) + shared;
}

// Sum over bottom states of pi_m (1 - e) bottom[m]: the part of the F81 step that
// does not depend on the top state.
inline double F81Shared(const double* bottom, double e, const double* pi, int n) {
  double sum = 0;
  for (int m = 0; m < n; m++) sum += (1 - e) * pi[m] * bottom[m];
  return sum;
}

// top[j] = sum_m (1 - e) pi_m bottom[m] + e bottom[j]. top may equal bottom.
inline void F81Propagate(double* top, const double* bottom, double e, const double* pi, int n) {
  const double shared = F81Shared(bottom, e, pi, n);
  for (int j = 0; j < n; j++) top[j] = shared + e * bottom[j];
}

// out[j] *= sum_m (1 - e) pi_m bottom[m] + e bottom[j].
inline void F81PropagateMultiply(double* out, const double* bottom, double e, const double* pi,
                                 int n) {
  const double shared = F81Shared(bottom, e, pi, n);
  for (int j = 0; j < n; j++) out[j] *= shared + e * bottom[j];
}

// ---- Eigen-system steps ----

// Fills P (layout above) for time t from the eigen system; expScratch holds n doubles.
inline void EigenTransition(double* P, const double* u, const double* invu, const double* v,
                            double t, int n, double* expScratch) {
  for (int m = 0; m < n; m++) expScratch[m] = std::exp(v[m] * t);
  for (int i = 0; i < n; i++) {
    double* row = P + i * n;
    for (int j = 0; j < n; j++) row[j] = 0;
    for (int m = 0; m < n; m++) {
      const double w = expScratch[m] * invu[m * n + i];
      const double* um = u + m;
      for (int j = 0; j < n; j++) row[j] += um[j * n] * w;
    }
  }
}

// Propagation applied to the vector through the eigen system directly (two n x n
// products and n exponentials), for single uses where forming P would cost more.
// x holds n doubles of scratch; top must differ from bottom.
inline void EigenPropagate(double* top, const double* bottom, const double* u,
                           const double* invu, const double* v, double t, int n, double* x) {
  for (int m = 0; m < n; m++) x[m] = 0;
  for (int j = 0; j < n; j++) {
    const double c = bottom[j];
    const double* uj = u + j * n;
    for (int m = 0; m < n; m++) x[m] += c * uj[m];
  }
  for (int m = 0; m < n; m++) x[m] *= std::exp(v[m] * t);
  for (int i = 0; i < n; i++) top[i] = 0;
  for (int m = 0; m < n; m++) {
    const double xm = x[m];
    const double* invum = invu + m * n;
    for (int i = 0; i < n; i++) top[i] += xm * invum[i];
  }
}

// top[i] = sum_j P[i][j] bottom[j]; top must differ from bottom.
inline void ApplyTransition(double* top, const double* P, const double* bottom, int n) {
  for (int i = 0; i < n; i++) {
    const double* row = P + i * n;
    double sum = 0;
    for (int j = 0; j < n; j++) sum += row[j] * bottom[j];
    top[i] = sum;
  }
}

// out[i] *= sum_j P[i][j] bottom[j].
inline void ApplyTransitionMultiply(double* out, const double* P, const double* bottom, int n) {
  for (int i = 0; i < n; i++) {
    const double* row = P + i * n;
    double sum = 0;
    for (int j = 0; j < n; j++) sum += row[j] * bottom[j];
    out[i] *= sum;
  }
}

// Vector at the top of a segment whose bottom is a leaf in `state` (-1: missing).
inline void ApplyTransitionLeaf(double* top, const double* P, int state, int n) {
  if (state < 0) {
    for (int i = 0; i < n; i++) top[i] = 1;
    return;
  }
  for (int i = 0; i < n; i++) top[i] = P[i * n + state];
}

inline void ApplyTransitionLeafMultiply(double* out, const double* P, int state, int n) {
  if (state < 0) return;
  for (int i = 0; i < n; i++) out[i] *= P[i * n + state];
}

// ---- Small vector helpers ----

inline void Copy(double* to, const double* from, int n) {
  for (int j = 0; j < n; j++) to[j] = from[j];
}

inline void Product(double* out, const double* a, const double* b, int n) {
  for (int j = 0; j < n; j++) out[j] = a[j] * b[j];
}

inline void Indicator(double* out, int state, int n) {
  for (int j = 0; j < n; j++) out[j] = (state < 0 || j == state) ? 1 : 0;
}

inline double Dot(const double* a, const double* b, int n) {
  double sum = 0;
  for (int j = 0; j < n; j++) sum += a[j] * b[j];
  return sum;
}

}  // namespace kernels

#endif
