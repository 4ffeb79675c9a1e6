// One transition matrix applied to eight vectors with the processor's four-wide
// arithmetic where it has it: each lane forms its sum as the one-vector kernel
// does (j ascending, the product rounded, then added; no fused multiply-add),
// so the results are that kernel's bit for bit (see AncestralTransitionLanes.h).
//
// The four-wide body is compiled for AVX2 alone, through a function attribute;
// it calls nothing, so no library code built for AVX2 can reach the rest of
// the program.

#include "AncestralTransitionLanes.h"

namespace ancestral {

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define QUORV_TRANSITION_WIDE 1

typedef double Four __attribute__((vector_size(32)));

// top[l][i] = sum_j P[i][j] from[l][j] for l = 0..7, with `interleaved` 8 n
// doubles of scratch: the eight vectors' entries j side by side.
__attribute__((target("avx2,no-fma"))) void EightWide(double* const* top, const double* P,
                                                      const double* const* from, int n,
                                                      double* interleaved) {
  for (int j = 0; j < n; j++) {
    for (int l = 0; l < 8; l++) interleaved[8 * j + l] = from[l][j];
  }
  for (int i = 0; i < n; i++) {
    const double* row = P + static_cast<long>(i) * n;
    Four low = {0, 0, 0, 0};
    Four high = {0, 0, 0, 0};
    for (int j = 0; j < n; j++) {
      const Four p = {row[j], row[j], row[j], row[j]};
      Four a, b;
      __builtin_memcpy(&a, interleaved + 8 * j, sizeof a);
      __builtin_memcpy(&b, interleaved + 8 * j + 4, sizeof b);
      const Four pa = p * a;
      const Four pb = p * b;
      low = low + pa;
      high = high + pb;
    }
    for (int l = 0; l < 4; l++) {
      top[l][i] = low[l];
      top[l + 4][i] = high[l];
    }
  }
}

bool ProcessorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

void ApplyTransitionEightWide(double* const* top, const double* P, const double* const* from, int n,
                              double* interleaved) {
#ifdef QUORV_TRANSITION_WIDE
  static const bool wide = ProcessorHasAvx2();
  if (wide) {
    EightWide(top, P, from, n, interleaved);
    return;
  }
#endif
  (void)interleaved;
  ApplyTransitionEight(top, P, from, n);
}

}  // namespace ancestral
