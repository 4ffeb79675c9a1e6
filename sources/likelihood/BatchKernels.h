#ifndef BATCHKERNELS_H
#define BATCHKERNELS_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "PruningKernels.h"
#include "Scaling.h"

// Steps of the block forms over the sites of a block. A block holds one vector
// of n doubles per site, one after the other.
namespace batch {

// Transition terms are kept transposed here: T[j * n + i] = P[i][j], the
// probability of bottom state j given top state i, so that the products below
// run over contiguous rows (each sum still adds its terms in the order j = 0..n-1).

// Two doubles handled together; each lane does exactly the scalar arithmetic
// (products and sums in the same order), so results do not change.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
  Pair x;
  __builtin_memcpy(&x, p, sizeof x);
  return x;
}

// The kernels below return the smallest first entry they leave in a vector of
// the block, which tells BlockScales::Finish whether any vector may need
// rescaling without a second pass over the block.

// out[s][i] (=, or *= when multiply) sum_j P[i][j] in[s][j] over the block.
template <int N>
inline double MatrixBlockFixed(double* out, const double* T, const double* in, int count,
                               bool multiply) {
  static_assert(N % 2 == 0, "pairs of states");
  constexpr int H = N / 2;
  double lowest = INFINITY;
  for (int s = 0; s < count; s++) {
    const double* v = in + s * N;
    double* o = out + s * N;
    Pair r[H];
    for (int h = 0; h < H; h++) r[h] = Pair{0, 0};
    for (int j = 0; j < N; j++) {
      const Pair vj = {v[j], v[j]};
      const double* row = T + j * N;
      for (int h = 0; h < H; h++) r[h] += LoadPair(row + 2 * h) * vj;
    }
    for (int h = 0; h < H; h++) {
      if (multiply) {
        const Pair x = LoadPair(o + 2 * h) * r[h];
        __builtin_memcpy(o + 2 * h, &x, sizeof x);
        if (h == 0) lowest = x[0] < lowest ? x[0] : lowest;
      } else {
        __builtin_memcpy(o + 2 * h, &r[h], sizeof r[h]);
        if (h == 0) lowest = r[0][0] < lowest ? r[0][0] : lowest;
      }
    }
  }
  return lowest;
}

// out may equal in (the breakpoint forms run their segments in place).
inline double MatrixBlock(double* out, const double* T, const double* in, int count, int n,
                          bool multiply) {
  if (n == 4) return MatrixBlockFixed<4>(out, T, in, count, multiply);
  if (n == 20) return MatrixBlockFixed<20>(out, T, in, count, multiply);
  double lowest = INFINITY;
  std::vector<double> sums(n);
  for (int s = 0; s < count; s++) {
    const double* v = in + s * n;
    double* o = out + s * n;
    // All sums first: writing o[i] at once would change v for the next i.
    for (int i = 0; i < n; i++) {
      double sum = 0;
      for (int j = 0; j < n; j++) sum += T[j * n + i] * v[j];
      sums[i] = sum;
    }
    for (int i = 0; i < n; i++) o[i] = multiply ? o[i] * sums[i] : sums[i];
    lowest = o[0] < lowest ? o[0] : lowest;
  }
  return lowest;
}

// Leaf: out[s][i] (=/*=) P[i][state of the leaf at site s] (1 for a missing cell).
inline double LeafMatrixBlock(double* out, const double* T, const std::vector<int>& data,
                              int first, int count, int n, bool multiply) {
  double lowest = INFINITY;
  for (int s = 0; s < count; s++) {
    const int state = data[first + s];
    double* o = out + s * n;
    if (state < 0) {
      if (!multiply)
        for (int i = 0; i < n; i++) o[i] = 1;
    } else {
      const double* row = T + state * n;
      if (multiply) {
        for (int i = 0; i < n; i++) o[i] *= row[i];
      } else {
        for (int i = 0; i < n; i++) o[i] = row[i];
      }
    }
    lowest = o[0] < lowest ? o[0] : lowest;
  }
  return lowest;
}

// One F81 node step for one site: the product of the two children's vectors
// at the top of their branches, each from a leaf's state (-1: missing) or,
// for state kInternal, from the child's vector; the arithmetic of
// kernels::F81Leaf / F81Propagate and their Multiply forms. Z entries, a
// compile-time constant for the alphabet sizes up to kFixedF81 so that the
// loops unroll and the vectors stay in registers.
constexpr int kInternal = -2;
constexpr int kFixedF81 = 20;
typedef void (*F81NodeStep)(double* out, int stateA, const double* inA, double eA, int stateB,
                            const double* inB, double eB, const double* pi, int Z);

template <int Z>
inline void F81Top(double* top, int state, const double* in, double e, const double* pi) {
  if (state == kInternal) {
    double shared = 0;
#pragma GCC unroll 20
    for (int m = 0; m < Z; m++) shared += (1 - e) * pi[m] * in[m];
#pragma GCC unroll 20
    for (int j = 0; j < Z; j++) top[j] = shared + e * in[j];
  } else if (state < 0) {
#pragma GCC unroll 20
    for (int j = 0; j < Z; j++) top[j] = 1;
  } else {
    const double shared = pi[state] * (1 - e);
#pragma GCC unroll 20
    for (int j = 0; j < Z; j++) top[j] = (j == state ? e : 0) + shared;
  }
}

template <int Z>
inline void F81NodeFixed(double* out, int stateA, const double* inA, double eA, int stateB,
                  const double* inB, double eB, const double* pi, int) {
  double a[Z], b[Z];
  F81Top<Z>(a, stateA, inA, eA, pi);
  F81Top<Z>(b, stateB, inB, eB, pi);
#pragma GCC unroll 20
  for (int j = 0; j < Z; j++) out[j] = a[j] * b[j];
}

// Any size: the kernels themselves.
inline void F81NodeAny(double* out, int stateA, const double* inA, double eA, int stateB,
                const double* inB, double eB, const double* pi, int Z) {
  if (stateA == kInternal) {
    kernels::F81Propagate(out, inA, eA, pi, Z);
  } else {
    kernels::F81Leaf(out, stateA, eA, pi, Z);
  }
  if (stateB == kInternal) {
    kernels::F81PropagateMultiply(out, inB, eB, pi, Z);
  } else {
    kernels::F81LeafMultiply(out, stateB, eB, pi, Z);
  }
}

inline const F81NodeStep F81NodeSteps[kFixedF81 + 1] = {
    F81NodeAny,           F81NodeFixed<1>,  F81NodeFixed<2>,  F81NodeFixed<3>,  F81NodeFixed<4>,
    F81NodeFixed<5>,      F81NodeFixed<6>,  F81NodeFixed<7>,  F81NodeFixed<8>,  F81NodeFixed<9>,
    F81NodeFixed<10>,     F81NodeFixed<11>, F81NodeFixed<12>, F81NodeFixed<13>, F81NodeFixed<14>,
    F81NodeFixed<15>,     F81NodeFixed<16>, F81NodeFixed<17>, F81NodeFixed<18>, F81NodeFixed<19>,
    F81NodeFixed<20>};

// A segment in place: v[j] = sum_m (1 - e) pi_m v[m] + e v[j] (kernels::F81Propagate).
typedef void (*F81SegmentStep)(double* v, double e, const double* pi, int Z);

template <int Z>
inline void F81SegmentFixed(double* v, double e, const double* pi, int) {
  double shared = 0;
#pragma GCC unroll 20
  for (int m = 0; m < Z; m++) shared += (1 - e) * pi[m] * v[m];
#pragma GCC unroll 20
  for (int j = 0; j < Z; j++) v[j] = shared + e * v[j];
}

inline void F81SegmentAny(double* v, double e, const double* pi, int Z) {
  kernels::F81Propagate(v, v, e, pi, Z);
}

inline const F81SegmentStep F81SegmentSteps[kFixedF81 + 1] = {
    F81SegmentAny,         F81SegmentFixed<1>,  F81SegmentFixed<2>,  F81SegmentFixed<3>,
    F81SegmentFixed<4>,    F81SegmentFixed<5>,  F81SegmentFixed<6>,  F81SegmentFixed<7>,
    F81SegmentFixed<8>,    F81SegmentFixed<9>,  F81SegmentFixed<10>, F81SegmentFixed<11>,
    F81SegmentFixed<12>,   F81SegmentFixed<13>, F81SegmentFixed<14>, F81SegmentFixed<15>,
    F81SegmentFixed<16>,   F81SegmentFixed<17>, F81SegmentFixed<18>, F81SegmentFixed<19>,
    F81SegmentFixed<20>};

// Scale exponents (Scaling.h) of the vectors of one block, per node or branch
// slot. A slot's exponents are kept only once some vector of the block at or
// below it needed rescaling: until then (the usual case) a slot costs one
// comparison per site and no bookkeeping.
class BlockScales {
 public:
  void Reset(int nslots, int blockSize) {
    block = blockSize;
    exponents.assign(static_cast<size_t>(nslots) * block, 0);
    any.assign(nslots, 0);
  }
  // The exponent of a slot's vector at site s of the block (0 for slot -1, a leaf).
  int At(int slot, int s) const {
    return slot >= 0 && any[slot] ? exponents[static_cast<size_t>(slot) * block + s] : 0;
  }
  // Whether any vector of the slot has a nonzero exponent (false for a leaf).
  bool Any(int slot) const { return slot >= 0 && any[slot]; }
  // After the vectors of `slot` are formed from the products of the children
  // a and b (-1 for a leaf): rescales those that fell below the threshold
  // (size(s) entries of site s's, at out + s * stride) and records the sums.
  // lowest, when the caller knows it, is the smallest first entry of those
  // vectors: at or above the threshold, with no child scaled, nothing is done.
  template <class Size>
  void Finish(int slot, int a, int b, double* out, int stride, int count, Size size,
              double lowest = -INFINITY) {
    FinishAt(slot, a, b, count, size,
             [out, stride](int s) { return out + static_cast<size_t>(s) * stride; }, lowest);
  }
  // The same with site s's vector at vectorOf(s).
  template <class Size, class VectorOf>
  void FinishAt(int slot, int a, int b, int count, Size size, VectorOf vectorOf,
                double lowest = -INFINITY) {
    if (!scaling::enabled) {
      any[slot] = 0;
      return;
    }
    bool scaled = (a >= 0 && any[a]) || (b >= 0 && any[b]);
    if (!scaled && lowest >= scaling::kThreshold) {
      any[slot] = 0;
      return;
    }
    int* e = exponents.data() + static_cast<size_t>(slot) * block;
    if (scaled) {
      for (int s = 0; s < count; s++) e[s] = At(a, s) + At(b, s);
    }
    for (int s = 0; s < count; s++) {
      double* v = vectorOf(s);
      if (v[0] >= scaling::kThreshold) continue;
      const int k = scaling::Rescale(v, size(s));
      if (k == 0) continue;
      if (!scaled) {
        for (int t = 0; t < count; t++) e[t] = 0;
        scaled = true;
      }
      e[s] += k;
    }
    any[slot] = scaled ? 1 : 0;
  }

 private:
  int block = 0;
  std::vector<int> exponents;
  std::vector<char> any;
};

}  // namespace batch

#endif
