#ifndef RANDOM_H
#define RANDOM_H

// The process-wide random generator and its samplers. All state is static:
// constructing a Random only reseeds. The uniform generator is the purely
// multiplicative congruential x <- 1664525 x mod 2^32 over odd states, and the
// normal, exponential and gamma samplers are the Ahrens-Dieter methods, so a
// chain is reproducible from its seed.
//
// A generator that is never seeded starts from the state seed 1 gives.
//
// Where the InitMode enumerator `Random` (QuorvStream.h) is visible it hides
// this class name: write `class Random seeder(seed);` to seed there.

typedef long longer;

class Random {
 public:
  // The state: base-64 digits of the 32-bit value x, least significant first.
  static longer sseed[6];

  // seed < 0 takes 2 * pid + 1; an even seed is made odd by adding 1.
  explicit Random(int seed);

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
};

// -num when num and sign have opposite signs (sign 0 leaves num).
double fsign(double num, double sign);
// x cut toward zero to two decimals.
double approx(double x);
// ln n, and 0 for n = 0.
double factlog(int n);

#endif
