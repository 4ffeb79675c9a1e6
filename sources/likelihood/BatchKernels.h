#ifndef BATCHKERNELS_H
#define BATCHKERNELS_H

#include <vector>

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

// out[s][i] (=, or *= when multiply) sum_j P[i][j] in[s][j] over the block.
template <int N>
inline void MatrixBlockFixed(double* out, const double* T, const double* in, int count,
                             bool multiply) {
  static_assert(N % 2 == 0, "pairs of states");
  constexpr int H = N / 2;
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
      } else {
        __builtin_memcpy(o + 2 * h, &r[h], sizeof r[h]);
      }
    }
  }
}

// out may equal in (the breakpoint forms run their segments in place).
inline void MatrixBlock(double* out, const double* T, const double* in, int count, int n, bool multiply) {
  if (n == 4) return MatrixBlockFixed<4>(out, T, in, count, multiply);
  if (n == 20) return MatrixBlockFixed<20>(out, T, in, count, multiply);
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
  }
}

// Leaf: out[s][i] (=/*=) P[i][state of the leaf at site s] (1 for a missing cell).
inline void LeafMatrixBlock(double* out, const double* T, const std::vector<int>& data, int first,
                     int count, int n, bool multiply) {
  for (int s = 0; s < count; s++) {
    const int state = data[first + s];
    double* o = out + s * n;
    if (state < 0) {
      if (!multiply)
        for (int i = 0; i < n; i++) o[i] = 1;
      continue;
    }
    const double* row = T + state * n;
    if (multiply) {
      for (int i = 0; i < n; i++) o[i] *= row[i];
    } else {
      for (int i = 0; i < n; i++) o[i] = row[i];
    }
  }
}

}  // namespace batch

#endif
