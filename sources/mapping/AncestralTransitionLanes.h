#ifndef ANCESTRALTRANSITIONLANES_H
#define ANCESTRALTRANSITIONLANES_H

// One transition matrix applied to several vectors at once: top[l][i] = sum_j
// P[i][j] from[l][j], each sum formed in the order of the one-vector kernel
// (j ascending, one product added at a time), so the results are its own bit
// for bit. The independent sums keep the adder busy where one sum's chain of
// additions would wait on each previous one; they are named variables so that
// they stay in registers.

namespace ancestral {

inline void ApplyTransitionEight(double* const* top, const double* P, const double* const* from, int n) {
  const double *f0 = from[0], *f1 = from[1], *f2 = from[2], *f3 = from[3];
  const double *f4 = from[4], *f5 = from[5], *f6 = from[6], *f7 = from[7];
  for (int i = 0; i < n; i++) {
    const double* row = P + static_cast<long>(i) * n;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    for (int j = 0; j < n; j++) {
      const double p = row[j];
      s0 += p * f0[j];
      s1 += p * f1[j];
      s2 += p * f2[j];
      s3 += p * f3[j];
      s4 += p * f4[j];
      s5 += p * f5[j];
      s6 += p * f6[j];
      s7 += p * f7[j];
    }
    top[0][i] = s0;
    top[1][i] = s1;
    top[2][i] = s2;
    top[3][i] = s3;
    top[4][i] = s4;
    top[5][i] = s5;
    top[6][i] = s6;
    top[7][i] = s7;
  }
}

inline void ApplyTransitionFour(double* const* top, const double* P, const double* const* from, int n) {
  const double *f0 = from[0], *f1 = from[1], *f2 = from[2], *f3 = from[3];
  for (int i = 0; i < n; i++) {
    const double* row = P + static_cast<long>(i) * n;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int j = 0; j < n; j++) {
      const double p = row[j];
      s0 += p * f0[j];
      s1 += p * f1[j];
      s2 += p * f2[j];
      s3 += p * f3[j];
    }
    top[0][i] = s0;
    top[1][i] = s1;
    top[2][i] = s2;
    top[3][i] = s3;
  }
}

// ApplyTransitionEight, four lanes at a time where the processor can: the same
// results bit for bit. `interleaved` is scratch space of 8 n doubles.
void ApplyTransitionEightWide(double* const* top, const double* P, const double* const* from, int n,
                              double* interleaved);

}  // namespace ancestral

#endif
