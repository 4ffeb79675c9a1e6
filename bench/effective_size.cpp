// Times the statistics of one long column as belvance and corvick compute them:
// the autocovariances up to n/2 lags (computeCovariance) and the effective size
// (computeEffectiveSize), on an AR(1) series with coefficient 0.9.
//
//     build/bin/bench_effective_size [samples] [repeats]
//
// Defaults: 1000000 samples, 3 repeats. Prints the seconds of each repeat and
// the effective size against the series' own n (1 - rho) / (1 + rho).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Correlation.h"

int main(int argc, char* argv[]) {
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (n < 1 || repeats < 1) {
    std::fprintf(stderr, "usage: bench_effective_size [samples >= 1] [repeats >= 1]\n");
    return 1;
  }
  const double rho = 0.9;
  std::mt19937 rng(1);
  std::normal_distribution<double> z(0, 1);
  std::vector<double> x(n);
  double v = 0;
  for (long l = 0; l < n; l++) x[l] = v = rho * v + z(rng);

  for (int r = 0; r < repeats; r++) {
    // A one-column trace list layout, filled in place of a file.
    Correlation c(Yes, No, No, No, No, No, No, No, No, No, 95);
    c.init(0, 0, 0, 0);
    c.parameters[0] = x;
    c.nbsample = n;
    const auto start = std::chrono::steady_clock::now();
    c.computeCovariance();
    c.computeEffectiveSize();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld samples: %.3f s, effective size %.1f (series %.1f)\n", n, seconds, c.getEffectiveSize(0),
                n * (1 - rho) / (1 + rho));
  }
  return 0;
}
