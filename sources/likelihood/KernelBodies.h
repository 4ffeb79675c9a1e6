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
  for (int s = 0; s < count; s++) {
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
    double* o = out + s * N;
#pragma GCC unroll 16
    for (int h = 0; h < H; h++) Store(o + h * kLanes, a[h] * b[h]);
    lowest = Lower(lowest, o[0]);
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

}  // namespace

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
