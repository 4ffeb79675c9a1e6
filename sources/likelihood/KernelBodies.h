// The bodies of the block kernels declared in KernelPaths.h, written once for
// a vector width: included by PlainKernels.cpp (two doubles per vector, the
// instructions every x86-64 has) and by WideKernels.cpp (four doubles, built
// for AVX2 with fused multiply-adds and only called where the processor has
// them). The including file opens its own namespace and defines KERNEL_LANES.
//
// Nothing here may include a header: an inline function of the standard
// library compiled into the wide file could be picked by the linker for the
// whole program and run on a processor without those instructions. Everything
// below has internal linkage or lives in the including file's namespace.
//
// Layouts (see BatchKernels.h): a block holds one vector of n doubles per site;
// a transposed transition matrix T has T[j * n + i] = P(bottom j | top i), and
// for a leaf child row n of T is all ones (the missing cell) and the leaf's
// codes are its states with missing cells mapped to n, so that a leaf's
// contribution is row `code` of T, read with no arithmetic.

namespace {

typedef double Vec __attribute__((vector_size(8 * KERNEL_LANES)));
typedef long long Bits __attribute__((vector_size(8 * KERNEL_LANES)));
constexpr int kLanes = KERNEL_LANES;

inline Vec Load(const double* p) {
  Vec x;
  __builtin_memcpy(&x, p, sizeof x);
  return x;
}

inline void Store(double* p, Vec x) { __builtin_memcpy(p, &x, sizeof x); }

inline Vec Splat(double a) {
#if KERNEL_LANES == 4
  return Vec{a, a, a, a};
#else
  return Vec{a, a};
#endif
}

inline double Lower(double a, double b) { return b < a ? b : a; }

// acc = T^t v: the sums over bottom states j in the order 0..N-1, kept in
// registers for the whole site.
template <int N>
inline void Propagate(Vec (&acc)[N / kLanes], const double* T, const double* v) {
  constexpr int H = N / kLanes;
  const Vec v0 = Splat(v[0]);
#pragma GCC unroll 16
  for (int h = 0; h < H; h++) acc[h] = Load(T + h * kLanes) * v0;
#pragma GCC unroll 24
  for (int j = 1; j < N; j++) {
    const Vec vj = Splat(v[j]);
    const double* row = T + j * N;
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) acc[h] += Load(row + h * kLanes) * vj;
  }
}

// Propagate for two sites through the same matrix: each row is loaded once
// for both, and the two sites' sums (each in Propagate's order, with its
// arithmetic) run side by side, twice as many independent chains.
template <int N>
inline void PropagateTwo(Vec (&a)[N / kLanes], Vec (&b)[N / kLanes], const double* T,
                         const double* v, const double* w) {
  constexpr int H = N / kLanes;
  const Vec v0 = Splat(v[0]);
  const Vec w0 = Splat(w[0]);
#pragma GCC unroll 16
  for (int h = 0; h < H; h++) {
    const Vec t = Load(T + h * kLanes);
    a[h] = t * v0;
    b[h] = t * w0;
  }
#pragma GCC unroll 24
  for (int j = 1; j < N; j++) {
    const Vec vj = Splat(v[j]);
    const Vec wj = Splat(w[j]);
    const double* row = T + j * N;
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) {
      const Vec t = Load(row + h * kLanes);
      a[h] += t * vj;
      b[h] += t * wj;
    }
  }
}

template <int N>
inline void LeafRow(Vec (&acc)[N / kLanes], const double* T, int code) {
  constexpr int H = N / kLanes;
  const double* row = T + code * N;
#pragma GCC unroll 16
  for (int h = 0; h < H; h++) acc[h] = Load(row + h * kLanes);
}

// The rows of a small matrix held in registers for a whole block.
template <int N>
struct Rows {
  static constexpr int H = N / kLanes;
  Vec r[N][H];
  explicit Rows(const double* T) {
#pragma GCC unroll 8
    for (int j = 0; j < N; j++)
#pragma GCC unroll 8
      for (int h = 0; h < H; h++) r[j][h] = Load(T + j * N + h * kLanes);
  }
  // acc = T^t v, as Propagate computes it.
  void Apply(Vec (&acc)[H], const double* v) const {
    const Vec v0 = Splat(v[0]);
#pragma GCC unroll 8
    for (int h = 0; h < H; h++) acc[h] = r[0][h] * v0;
#pragma GCC unroll 8
    for (int j = 1; j < N; j++) {
      const Vec vj = Splat(v[j]);
#pragma GCC unroll 8
      for (int h = 0; h < H; h++) acc[h] += r[j][h] * vj;
    }
  }
};

struct NoRows {
  explicit NoRows(const double*) {}
};
// Rows held for an internal child with four states, none otherwise.
template <int N, bool Leaf>
struct HeldRows {
  typedef NoRows type;
};
template <>
struct HeldRows<4, false> {
  typedef Rows<4> type;
};

// out = a x b, entry by entry; returns its first entry.
template <int N>
inline double StoreProduct(double* o, const Vec (&a)[N / kLanes], const Vec (&b)[N / kLanes]) {
#pragma GCC unroll 16
  for (int h = 0; h < N / kLanes; h++) Store(o + h * kLanes, a[h] * b[h]);
  return o[0];
}

// One node for every site of the block: each child's propagation (a row
// lookup for a leaf) and their product, in one pass. With four states the
// matrices of internal children stay in registers.
template <int N, bool LeafA, bool LeafB>
double NodeFixed(double* __restrict out, const double* __restrict TA,
                 const double* __restrict inA, const int* __restrict codesA,
                 const double* __restrict TB, const double* __restrict inB,
                 const int* __restrict codesB, int count) {
  constexpr int H = N / kLanes;
  constexpr bool kHeld = N == 4;
  const typename HeldRows<N, LeafA>::type heldA(TA);
  const typename HeldRows<N, LeafB>::type heldB(TB);
  double lowest = __builtin_inf();
  int s = 0;
  // Sites two at a time where both sites' sums fit in the registers with a
  // row (wide vectors, up to 20 states) and some child is propagated.
  constexpr bool kPairs = !kHeld && kLanes == 4 && H <= 5 && !(LeafA && LeafB);
  if constexpr (kPairs) {
    for (; s + 1 < count; s += 2) {
      Vec a0[H], a1[H], b0[H], b1[H];
      if constexpr (LeafA) {
        LeafRow<N>(a0, TA, codesA[s]);
        LeafRow<N>(a1, TA, codesA[s + 1]);
      } else {
        PropagateTwo<N>(a0, a1, TA, inA + s * N, inA + (s + 1) * N);
      }
      if constexpr (LeafB) {
        LeafRow<N>(b0, TB, codesB[s]);
        LeafRow<N>(b1, TB, codesB[s + 1]);
      } else {
        PropagateTwo<N>(b0, b1, TB, inB + s * N, inB + (s + 1) * N);
      }
      lowest = Lower(lowest, StoreProduct<N>(out + s * N, a0, b0));
      lowest = Lower(lowest, StoreProduct<N>(out + (s + 1) * N, a1, b1));
    }
  }
  for (; s < count; s++) {
    Vec a[H], b[H];
    if constexpr (LeafA) {
      LeafRow<N>(a, TA, codesA[s]);
    } else if constexpr (kHeld) {
      heldA.Apply(a, inA + s * N);
    } else {
      Propagate<N>(a, TA, inA + s * N);
    }
    if constexpr (LeafB) {
      LeafRow<N>(b, TB, codesB[s]);
    } else if constexpr (kHeld) {
      heldB.Apply(b, inB + s * N);
    } else {
      Propagate<N>(b, TB, inB + s * N);
    }
    lowest = Lower(lowest, StoreProduct<N>(out + s * N, a, b));
  }
  return lowest;
}

template <int N>
double NodeOf(double* out, const double* TA, const double* inA, const int* codesA,
              const double* TB, const double* inB, const int* codesB, int count) {
  if (codesA && codesB) return NodeFixed<N, true, true>(out, TA, inA, codesA, TB, inB, codesB, count);
  if (codesA) return NodeFixed<N, true, false>(out, TA, inA, codesA, TB, inB, codesB, count);
  if (codesB) return NodeFixed<N, false, true>(out, TA, inA, codesA, TB, inB, codesB, count);
  return NodeFixed<N, false, false>(out, TA, inA, codesA, TB, inB, codesB, count);
}

// Any other number of states: the same arithmetic, one entry at a time.
double NodeAny(int n, double* out, const double* TA, const double* inA, const int* codesA,
               const double* TB, const double* inB, const int* codesB, int count) {
  double lowest = __builtin_inf();
  for (int s = 0; s < count; s++) {
    double* o = out + s * n;
    for (int i = 0; i < n; i++) {
      double a, b;
      if (codesA) {
        a = TA[codesA[s] * n + i];
      } else {
        const double* v = inA + s * n;
        a = TA[i] * v[0];
        for (int j = 1; j < n; j++) a += TA[j * n + i] * v[j];
      }
      if (codesB) {
        b = TB[codesB[s] * n + i];
      } else {
        const double* v = inB + s * n;
        b = TB[i] * v[0];
        for (int j = 1; j < n; j++) b += TB[j * n + i] * v[j];
      }
      o[i] = a * b;
    }
    lowest = Lower(lowest, o[0]);
  }
  return lowest;
}

template <int N>
double SegmentFixed(double* out, const double* T, const double* in, int count) {
  constexpr int H = N / kLanes;
  double lowest = __builtin_inf();
  for (int s = 0; s < count; s++) {
    Vec a[H];
    Propagate<N>(a, T, in + s * N);
    double* o = out + s * N;
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) Store(o + h * kLanes, a[h]);
    lowest = Lower(lowest, o[0]);
  }
  return lowest;
}

double SegmentAny(int n, double* out, const double* T, const double* in, int count,
                  double* sums) {
  double lowest = __builtin_inf();
  for (int s = 0; s < count; s++) {
    const double* v = in + s * n;
    for (int i = 0; i < n; i++) {
      double sum = T[i] * v[0];
      for (int j = 1; j < n; j++) sum += T[j * n + i] * v[j];
      sums[i] = sum;
    }
    double* o = out + s * n;
    for (int i = 0; i < n; i++) o[i] = sums[i];
    lowest = Lower(lowest, o[0]);
  }
  return lowest;
}

// T[j][i] = sum_m (u[j][m] e^{v_m t}) invu[m][i]: row j of the transposed
// matrix is a combination of the contiguous rows of invu.
template <int N>
void TransitionFixed(double* T, const double* u, const double* invu, const double* v, double t,
                     double* e) {
  constexpr int H = N / kLanes;
  for (int m = 0; m < N; m++) e[m] = __builtin_exp(v[m] * t);
  for (int j = 0; j < N; j++) {
    const double* uj = u + j * N;
    double c[N];
#pragma GCC unroll 24
    for (int m = 0; m < N; m++) c[m] = uj[m] * e[m];
    Vec acc[H];
    Propagate<N>(acc, invu, c);
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) Store(T + j * N + h * kLanes, acc[h]);
  }
}

void TransitionAny(double* T, const double* u, const double* invu, const double* v, double t,
                   int n, double* e) {
  for (int m = 0; m < n; m++) e[m] = __builtin_exp(v[m] * t);
  for (int j = 0; j < n; j++) {
    double* row = T + j * n;
    const double c0 = u[j * n] * e[0];
    for (int i = 0; i < n; i++) row[i] = c0 * invu[i];
    for (int m = 1; m < n; m++) {
      const double c = u[j * n + m] * e[m];
      const double* im = invu + m * n;
      for (int i = 0; i < n; i++) row[i] += c * im[i];
    }
  }
}

// Natural logarithms of normal positive finite doubles, kLanes at a time: the
// argument is split as 2^k m with m in [sqrt(2)/2, sqrt(2)), f = m - 1 and
// s = f / (2 + f), and ln m = 2 atanh s = f - f^2/2 + s (f^2/2 + R(s^2)) with a
// minimax R; k ln 2 is added in two parts so that it stays exact. Within one
// unit in the last place of the exact logarithm.
inline Vec LogNormal(Vec x) {
  const double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01,
               Lg3 = 2.857142874366239149e-01, Lg4 = 2.222219843214978396e-01,
               Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
               Lg7 = 1.479819860511658591e-01;
  const double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
  Bits bits;
  __builtin_memcpy(&bits, &x, sizeof bits);
  Bits high = bits >> 32;  // sign 0, exponent, top 20 bits of the mantissa
  Bits k = (high >> 20) - 1023;
  high &= 0xfffff;
  const Bits half = (high + 0x95f64) & 0x100000;  // the mantissa is above sqrt(2)
  k += half >> 20;
  const Bits scaled = ((high | (half ^ 0x3ff00000)) << 32) | (bits & 0xffffffffLL);
  Vec m;
  __builtin_memcpy(&m, &scaled, sizeof m);
  const Vec f = m - 1.0;
  const Vec s = f / (2.0 + f);
  const Vec dk = __builtin_convertvector(k, Vec);
  const Vec z = s * s;
  const Vec w = z * z;
  const Vec t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  const Vec t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  const Vec R = t2 + t1;
  const Vec hfsq = 0.5 * f * f;
  const Vec withHalfSquare = dk * ln2Hi - ((hfsq - (s * (hfsq + R) + dk * ln2Lo)) - f);
  const Vec direct = dk * ln2Hi - ((s * (f - R) - dk * ln2Lo) - f);
  // The form that keeps the error below an ulp depends on where m lies.
  const Bits useHalfSquare = ((high - 0x6147a) | (0x6b851 - high)) > 0;
  return useHalfSquare ? withHalfSquare : direct;
}

// One child of a node at every site's own rate, through the eigen system
// (site engine's direct step): x = u^t v (a leaf: row `code` of u; a missing
// cell: all ones), x_m times e[m] = e^{v_m t r}, then acc = invu^t x.
template <int N, bool Leaf>
inline void EigenChild(Vec (&acc)[N / kLanes], const double* u, const double* invu,
                       const double* e, const double* in, int code) {
  constexpr int H = N / kLanes;
  double x[N];
  if constexpr (Leaf) {
    if (code == N) {
#pragma GCC unroll 16
      for (int h = 0; h < H; h++) acc[h] = Splat(1.0);
      return;
    }
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) Store(x + h * kLanes, Load(e + h * kLanes) * Load(u + code * N + h * kLanes));
  } else {
    Vec y[H];
    Propagate<N>(y, u, in);
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) Store(x + h * kLanes, y[h] * Load(e + h * kLanes));
  }
  Propagate<N>(acc, invu, x);
}

template <int N, bool LeafA, bool LeafB>
double EigenNodeFixed(double* __restrict out, const double* u, const double* invu,
                      const double* eA, const double* inA, const int* codesA, const double* eB,
                      const double* inB, const int* codesB, int count) {
  constexpr int H = N / kLanes;
  double lowest = __builtin_inf();
  for (int s = 0; s < count; s++) {
    Vec a[H], b[H];
    EigenChild<N, LeafA>(a, u, invu, eA + s * N, LeafA ? nullptr : inA + s * N,
                         LeafA ? codesA[s] : 0);
    EigenChild<N, LeafB>(b, u, invu, eB + s * N, LeafB ? nullptr : inB + s * N,
                         LeafB ? codesB[s] : 0);
    lowest = Lower(lowest, StoreProduct<N>(out + s * N, a, b));
  }
  return lowest;
}

template <int N>
double EigenNodeOf(double* out, const double* u, const double* invu, const double* eA,
                   const double* inA, const int* codesA, const double* eB, const double* inB,
                   const int* codesB, int count) {
  if (codesA && codesB)
    return EigenNodeFixed<N, true, true>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
  if (codesA)
    return EigenNodeFixed<N, true, false>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
  if (codesB)
    return EigenNodeFixed<N, false, true>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
  return EigenNodeFixed<N, false, false>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
}

// Any other number of states (up to 64): the same arithmetic, one entry at a time.
void EigenChildAny(int n, double* top, const double* u, const double* invu, const double* e,
                   const double* in, const int* codes, int s) {
  double x[64];
  if (codes != nullptr) {
    const int code = codes[s];
    if (code == n) {
      for (int i = 0; i < n; i++) top[i] = 1;
      return;
    }
    for (int m = 0; m < n; m++) x[m] = e[m] * u[code * n + m];
  } else {
    for (int m = 0; m < n; m++) x[m] = u[m] * in[0];
    for (int j = 1; j < n; j++)
      for (int m = 0; m < n; m++) x[m] += u[j * n + m] * in[j];
    for (int m = 0; m < n; m++) x[m] *= e[m];
  }
  for (int i = 0; i < n; i++) {
    double sum = invu[i] * x[0];
    for (int m = 1; m < n; m++) sum += invu[m * n + i] * x[m];
    top[i] = sum;
  }
}

double EigenNodeAny(int n, double* out, const double* u, const double* invu, const double* eA,
                    const double* inA, const int* codesA, const double* eB, const double* inB,
                    const int* codesB, int count) {
  double lowest = __builtin_inf();
  double b[64];
  for (int s = 0; s < count; s++) {
    double* o = out + s * n;
    EigenChildAny(n, o, u, invu, eA + s * n, codesA ? nullptr : inA + s * n, codesA, s);
    EigenChildAny(n, b, u, invu, eB + s * n, codesB ? nullptr : inB + s * n, codesB, s);
    for (int i = 0; i < n; i++) o[i] *= b[i];
    lowest = Lower(lowest, o[0]);
  }
  return lowest;
}

// e^x, kLanes at a time, for x in [-708, 709]: x = k ln 2 + r with |r| <= ln 2 / 2
// (k ln 2 taken off in two parts, the first exact), e^r by its Taylor series to
// r^13 (the first term left out is below 2e-17 relative), scaled by 2^k built
// in the exponent bits. Within two units in the last place.
inline Vec ExpInRange(Vec x) {
  const double log2e = 1.4426950408889634, ln2Hi = 6.93147180369123816490e-01,
               ln2Lo = 1.90821492927058770002e-10, shifter = 6755399441055744.0;  // 1.5 x 2^52
  const Vec shifted = x * log2e + shifter;
  const Vec k = shifted - shifter;  // x / ln 2 rounded to an integer
  const Vec r = (x - k * ln2Hi) - k * ln2Lo;
  Vec p = Splat(1.0 / 6227020800.0);  // 1 / 13!
  const double inverse[] = {1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                            1.0 / 362880.0,    1.0 / 40320.0,    1.0 / 5040.0,
                            1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,
                            1.0 / 6.0,         0.5,              1.0,
                            1.0};
#pragma GCC unroll 13
  for (int i = 0; i < 13; i++) p = p * r + inverse[i];
  // k sits in the low bits of shifted: its bits less the shifter's.
  Bits bits;
  __builtin_memcpy(&bits, &shifted, sizeof bits);
  const Bits scale = (bits - 0x4338000000000000LL + 1023) << 52;
  Vec twoK;
  __builtin_memcpy(&twoK, &scale, sizeof twoK);
  return p * twoK;
}

}  // namespace

void ExpsOf(double* out, const double* x, int count) {
  int i = 0;
  for (; i + 2 * kLanes <= count; i += 2 * kLanes) {  // two chains at once
    const Vec v = Load(x + i), w = Load(x + i + kLanes);
    bool inRange = true;
    for (int j = 0; j < kLanes; j++) {
      inRange = inRange && v[j] >= -708.0 && v[j] <= 709.0 && w[j] >= -708.0 && w[j] <= 709.0;
    }
    if (!inRange) break;
    const Vec ev = ExpInRange(v), ew = ExpInRange(w);
    Store(out + i, ev);
    Store(out + i + kLanes, ew);
  }
  for (; i + kLanes <= count; i += kLanes) {
    const Vec v = Load(x + i);
    bool inRange = true;
    for (int j = 0; j < kLanes; j++) inRange = inRange && v[j] >= -708.0 && v[j] <= 709.0;
    if (inRange) {
      Store(out + i, ExpInRange(v));
    } else {
      for (int j = 0; j < kLanes; j++) out[i + j] = __builtin_exp(x[i + j]);
    }
  }
  for (; i < count; i++) out[i] = __builtin_exp(x[i]);
}

void LogsOfNormal(double* out, const double* x, int count) {
  int i = 0;
  for (; i + kLanes <= count; i += kLanes) Store(out + i, LogNormal(Load(x + i)));
  if (i < count) {
    double tail[kLanes];
    for (int j = 0; j < kLanes; j++) tail[j] = i + j < count ? x[i + j] : 1.0;
    const Vec r = LogNormal(Load(tail));
    for (int j = 0; i + j < count; j++) out[i + j] = r[j];
  }
}

void RootDots(double* out, const double* rows, const double* law, int n, int count) {
  int s = 0;
  if (n == 4) {  // a few sites at a time, their products summed pairwise across lanes
#if KERNEL_LANES == 4
    const Vec pi = Load(law);
    for (; s + 4 <= count; s += 4) {
      const double* r = rows + s * 4;
      const Vec p0 = Load(r) * pi, p1 = Load(r + 4) * pi, p2 = Load(r + 8) * pi,
                p3 = Load(r + 12) * pi;
      const Vec a = __builtin_shuffle(p0, p1, Bits{0, 4, 2, 6}) +
                    __builtin_shuffle(p0, p1, Bits{1, 5, 3, 7});
      const Vec b = __builtin_shuffle(p2, p3, Bits{0, 4, 2, 6}) +
                    __builtin_shuffle(p2, p3, Bits{1, 5, 3, 7});
      Store(out + s, __builtin_shuffle(a, b, Bits{0, 1, 4, 5}) +
                         __builtin_shuffle(a, b, Bits{2, 3, 6, 7}));
    }
#else
    const Vec low = Load(law), high = Load(law + 2);
    for (; s + 2 <= count; s += 2) {
      const double* r = rows + s * 4;
      const Vec q0 = Load(r) * low + Load(r + 2) * high;
      const Vec q1 = Load(r + 4) * low + Load(r + 6) * high;
      Store(out + s, __builtin_shuffle(q0, q1, Bits{0, 2}) + __builtin_shuffle(q0, q1, Bits{1, 3}));
    }
#endif
  }
  for (; s < count; s++) {
    const double* r = rows + s * n;
    double sum = 0;
    for (int i = 0; i < n; i++) sum += r[i] * law[i];
    out[s] = sum;
  }
}

double NodeBlock(int n, double* out, const double* TA, const double* inA, const int* codesA,
                 const double* TB, const double* inB, const int* codesB, int count) {
  if (n == 4) return NodeOf<4>(out, TA, inA, codesA, TB, inB, codesB, count);
  if (n == 20) return NodeOf<20>(out, TA, inA, codesA, TB, inB, codesB, count);
  return NodeAny(n, out, TA, inA, codesA, TB, inB, codesB, count);
}

double EigenNodeBlock(int n, double* out, const double* u, const double* invu, const double* eA,
                      const double* inA, const int* codesA, const double* eB, const double* inB,
                      const int* codesB, int count) {
  if (n == 4) return EigenNodeOf<4>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
  if (n == 20) return EigenNodeOf<20>(out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
  return EigenNodeAny(n, out, u, invu, eA, inA, codesA, eB, inB, codesB, count);
}

double SegmentBlock(int n, double* out, const double* T, const double* in, int count,
                    double* sums) {
  if (n == 4) return SegmentFixed<4>(out, T, in, count);
  if (n == 20) return SegmentFixed<20>(out, T, in, count);
  return SegmentAny(n, out, T, in, count, sums);
}

void TransposedTransition(double* T, const double* u, const double* invu, const double* v,
                          double t, int n, double* scratch) {
  if (n == 4) return TransitionFixed<4>(T, u, invu, v, t, scratch);
  if (n == 20) return TransitionFixed<20>(T, u, invu, v, t, scratch);
  TransitionAny(T, u, invu, v, t, n, scratch);
}
