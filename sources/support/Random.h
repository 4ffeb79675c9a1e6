#ifndef RANDOM_H
#define RANDOM_H

#include <cstdint>

// The process-wide random generator and its samplers. All state is static:
// constructing a Random only reseeds. The uniform generator is xoshiro256**
// (four 64-bit words, period 2^256 - 1), seeded through SplitMix64 so that
// nearby seeds start unrelated streams; the normal, exponential and gamma
// samplers are the Ahrens-Dieter methods, so a chain is reproducible from its
// seed.
//
// A generator that is never seeded starts from the state seed 1 gives.
//
// Where the InitMode enumerator `Random` (QuorvStream.h) is visible it hides
// this class name: write `class Random seeder(seed);` to seed there.

typedef long longer;

class Random {
 public:
  // The xoshiro256** state; never all zero.
  static constexpr int StateWords = 4;
  static std::uint64_t sseed[StateWords];
  // Uniform draws made since the process started (for the benchmarks).
  static std::uint64_t sdraws;

  // Every int is a seed of its own: a negative one is taken as its 64-bit
  // two's complement, so Random(s) and SetSeed(s) agree.
  explicit Random(int seed);
  // The state is the first four SplitMix64 outputs from seed.
  static void SetSeed(std::uint64_t seed);

  // A multiple of 2^-53 strictly between 0 and 1.
  static double Uniform();
  static int Choose(int scale);
  // n distinct integers of 0..N-1, sorted ascending, uniform over n-subsets.
  static void DrawFromUrn(int* tab, int n, int N);
  static int Poisson(double mean);
  // Poisson conditioned on being at least 1; one uniform draw per call.
  static int truncPoisson(double mean);

  static double sNormal();
  static double sExpo();
  static double sGamma(double a);  // shape a, scale 1
  static double Gamma(double alpha, double beta);  // shape alpha, rate beta
  static void Dirichlet(double* vector, const double* hyperParam, double concentration,
                        int size);

  // Log density (not its negative) of the Dirichlet with parameters
  // concentration * hyperParam[i] at vector.
  static double DirichletDensity(const double* vector, const double* hyperParam,
                                 double concentration, int size);
  static double logGamma(double x);
  static double GammaIncomplete(int k, double x);
  static double GammaIncompleteAprox(double a, double x);

 private:
  static std::uint64_t NextWord();
};

// One step of xoshiro256** on the four state words; returns the output word.
inline std::uint64_t XoshiroStep(std::uint64_t* s) {
  const std::uint64_t x = s[1] * 5;
  const std::uint64_t result = ((x << 7) | (x >> 57)) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = (s[3] << 45) | (s[3] >> 19);
  return result;
}

inline std::uint64_t Random::NextWord() { return XoshiroStep(sseed); }

inline double Random::Uniform() {
  sdraws++;
  // The top 53 bits on the grid k 2^-53; k = 0 (once in 2^53 words) takes the
  // next word, since samplers divide by the draw or take its logarithm. A
  // half-step offset instead would round the top value up to 1.
  for (;;) {
    const std::uint64_t k = NextWord() >> 11;
    if (k != 0) return static_cast<double>(k) * 0x1p-53;
  }
}

// Random::Uniform() for a tight loop: the generator's state is held in a
// local copy while the run lasts, which the compiler may keep in registers,
// and is written back, with the count of draws, when the run ends. The draws
// are Uniform()'s, in the same order; no other draw may be made while a run
// is alive.
class UniformRun {
 public:
  UniformRun() {
    for (int k = 0; k < Random::StateWords; k++) s[k] = Random::sseed[k];
  }
  ~UniformRun() {
    for (int k = 0; k < Random::StateWords; k++) Random::sseed[k] = s[k];
    Random::sdraws += draws;
  }
  UniformRun(const UniformRun&) = delete;
  UniformRun& operator=(const UniformRun&) = delete;

  double Uniform() {
    draws++;
    for (;;) {
      const std::uint64_t k = XoshiroStep(s) >> 11;
      if (k != 0) return static_cast<double>(k) * 0x1p-53;
    }
  }

 private:
  std::uint64_t s[Random::StateWords];
  std::uint64_t draws = 0;
};

// -num when num and sign have opposite signs (sign 0 leaves num).
double fsign(double num, double sign);
// x cut toward zero to two decimals.
double approx(double x);
// ln n, and 0 for n = 0.
double factlog(int n);

#endif
