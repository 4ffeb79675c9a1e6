// bench_segment_draws: processor time of the rejection draw of one segment
// alone, on random generators of 4 and 20 states normalised to one event per
// unit of time, over segment lengths from 0.01 to 1 and every pair of end
// states in turn (the mix a history draw meets), from one seed.
//
//   build/bin/bench_segment_draws [segments per case]   (default 200000)

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "MappingProcess.h"
#include "Random.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

// G[y * n + x]: rate from x to y, scaled to a mean rate of one out of each state.
std::vector<double> Generator(int n) {
  std::vector<double> G(static_cast<std::size_t>(n) * n, 0);
  double total = 0;
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) {
      if (y == x) continue;
      G[y * n + x] = -std::log(Random::Uniform());
      total += G[y * n + x];
    }
  }
  for (int x = 0; x < n; x++) {
    double out = 0;
    for (int y = 0; y < n; y++) {
      if (y == x) continue;
      G[y * n + x] *= n / total;
      out += G[y * n + x];
    }
    G[x * n + x] = -out;
  }
  return G;
}

}  // namespace

int main(int argc, char** argv) {
  const long segments = argc > 1 ? std::atol(argv[1]) : 200000;
  for (int n : {4, 20}) {
    class Random seed(7);
    const std::vector<double> G = Generator(n);
    const mapping::JumpLaw law(G.data(), n);
    mapping::DrawWork work;
    mapping::DrawnEvents out;
    const double lengths[] = {0.01, 0.05, 0.1, 0.3, 1.0};
    const std::uint64_t before = Random::sdraws;
    const double start = CpuSeconds();
    double sum = 0;
    for (long i = 0; i < segments; i++) {
      const int a = static_cast<int>(i % n);
      const int b = static_cast<int>((i / n) % n);
      double lp = 0;
      out.clear();
      mapping::DrawSegmentByRejection(law, a, b, lengths[i % 5], 1.0, 0.0, out, lp, work);
      sum += lp;
    }
    const double seconds = CpuSeconds() - start;
    const double uniforms = static_cast<double>(Random::sdraws - before);
    std::printf("%2d states: %.1f ns per segment, %.1f uniforms per segment, %.2f ns per uniform (sum %.6g)\n", n,
                1e9 * seconds / segments, uniforms / segments, 1e9 * seconds / uniforms, sum);
  }
  return 0;
}
