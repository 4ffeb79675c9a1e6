// The rejection draw of one segment takes shortcuts (attempts decided without
// every waiting time's logarithm); from one seed it must give, bit for bit,
// the path, its log-density and the count of uniforms of the plain forward
// simulation written out here, over generators, lengths and rates that reach
// every branch of the draw: quiet segments, forced first jumps, many-jump
// paths, absorbing states and zero-length segments.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "LogEstimate.h"
#include "MappingProcess.h"
#include "Random.h"

namespace {

// G[y * n + x]: rate from x to y; the diagonal holds minus the row's total.
std::vector<double> RandomGenerator(int n, double absorbingShare) {
  std::vector<double> G(static_cast<std::size_t>(n) * n, 0);
  for (int x = 0; x < n; x++) {
    const bool absorbing = Random::Uniform() < absorbingShare;
    double out = 0;
    for (int y = 0; y < n; y++) {
      if (y == x || absorbing) continue;
      const double q = Random::Uniform() < 0.15 ? 0 : -std::log(Random::Uniform());
      G[y * n + x] = q;
      out += q;
    }
    G[x * n + x] = -out;
  }
  return G;
}

struct Path {
  std::vector<double> position;
  std::vector<int> state;
  double lp = 0;
  bool accepted = false;
  std::uint64_t uniforms = 0;
};

// Forward simulation from a until a path ends in b: every waiting time through
// its logarithm, the first one truncated to the segment when a differs from b,
// the entered state the first whose running sum of normalised jump
// probabilities passes a uniform.
Path Reference(const std::vector<double>& G, int n, int a, int b, double length, double r,
               double offset) {
  const std::uint64_t before = Random::sdraws;
  Path p;
  auto leaving = [&](int x) { return G[x * n + x]; };
  if (a != b && !(-leaving(a) * r * length > 0)) return p;
  const double firstReach = -std::expm1(leaving(a) * r * length);
  for (long attempt = 0; attempt < 100000; attempt++) {
    std::vector<double> pos;
    std::vector<int> st;
    int last = a;
    double elapsed = 0, lp = 0;
    bool first = true;
    for (;;) {
      const double u = Random::Uniform();
      const double dr = leaving(last) * r;
      double t;
      if (first && a != b) {
        t = -std::log1p(-u * firstReach) / -dr;
      } else {
        t = dr < 0 ? std::log1p(-u) / dr : std::numeric_limits<double>::infinity();
      }
      first = false;
      if (elapsed + t >= length) {
        lp += (length - elapsed) * dr;
        break;
      }
      const double v = Random::Uniform();
      const double out = -leaving(last);
      std::vector<double> w(n);
      double sum = 0;
      for (int i = 0; i < n; i++) {
        w[i] = i == last ? 0 : G[i * n + last] / out;
        sum += w[i];
      }
      int next = last, lastPositive = last;
      double run = 0;
      bool found = false;
      for (int i = 0; i < n; i++) {
        if (w[i] > 0) lastPositive = i;
        run += w[i] / sum;
        if (!found && run > v) {
          next = i;
          found = true;
        }
      }
      if (!found) next = lastPositive;
      lp += dr * t + std::log(G[next * n + last]);
      elapsed += t;
      pos.push_back(offset + elapsed);
      st.push_back(next);
      last = next;
    }
    if (last == b) {
      p.position = pos;
      p.state = st;
      p.lp = lp;
      p.accepted = true;
      break;
    }
  }
  p.uniforms = Random::sdraws - before;
  return p;
}

Path Library(const mapping::JumpLaw& law, int a, int b, double length, double r, double offset,
             mapping::DrawWork& work) {
  const std::uint64_t before = Random::sdraws;
  Path p;
  mapping::DrawnEvents out;
  out.position.push_back(-1);  // a draw appends after what is there
  out.state.push_back(-1);
  p.accepted = mapping::DrawSegmentByRejection(law, a, b, length, r, offset, out, p.lp, work) ==
               mapping::SegmentDraw::Accepted;
  p.position.assign(out.position.begin() + 1, out.position.end());
  p.state.assign(out.state.begin() + 1, out.state.end());
  if (!p.accepted) p.lp = 0;
  p.uniforms = Random::sdraws - before;
  return p;
}

struct Case {
  int states;
  double absorbingShare;
  double length;  // scale of the segment lengths drawn
  double rate;
};

TEST(RejectionSegmentDraw, SameBitsAsThePlainForwardSimulation) {
  const Case cases[] = {
      {4, 0.0, 0.05, 1.0},   // mostly quiet segments
      {4, 0.0, 1.0, 0.7},    // a few jumps
      {4, 0.0, 6.0, 2.0},    // many jumps per attempt
      {20, 0.0, 0.3, 1.0},   // protein-sized, many failed attempts between states
      {20, 0.1, 2.0, 1.3},   // absorbing states among them
      {3, 0.0, 0.0, 1.0},    // zero-length segments
      {2, 0.0, 1e-7, 1e-3},  // first-jump probabilities near the smallest uniform
  };
  for (const Case& c : cases) {
    class Random seed(907 + c.states);
    const std::vector<double> G = RandomGenerator(c.states, c.absorbingShare);
    const mapping::JumpLaw law(G.data(), c.states);
    mapping::DrawWork work;
    long compared = 0;
    for (int trial = 0; trial < 3000; trial++) {
      const int a = static_cast<int>(Random::Uniform() * c.states);
      // one end state in three is the start, as on most segments of a tree
      const int b = Random::Uniform() < 0.34 ? a : static_cast<int>(Random::Uniform() * c.states);
      const double length = c.length * Random::Uniform() * 2;
      const double offset = Random::Uniform();
      // the reference cannot tell an unreachable end from a slow one: keep to reachable ones
      if (a != b && (G[a * c.states + a] == 0 || length == 0)) continue;
      const std::uint64_t* s = Random::sseed;
      const std::uint64_t saved[4] = {s[0], s[1], s[2], s[3]};
      const Path want = Reference(G, c.states, a, b, length, c.rate, offset);
      if (!want.accepted) continue;  // gave up: an end reachable only in principle
      for (int w = 0; w < 4; w++) Random::sseed[w] = saved[w];
      const Path got = Library(law, a, b, length, c.rate, offset, work);
      ASSERT_TRUE(got.accepted) << "states " << c.states << " trial " << trial;
      ASSERT_EQ(got.uniforms, want.uniforms) << "states " << c.states << " trial " << trial;
      ASSERT_EQ(got.state, want.state) << "states " << c.states << " trial " << trial;
      ASSERT_EQ(got.position, want.position) << "states " << c.states << " trial " << trial;
      ASSERT_EQ(got.lp, want.lp) << "states " << c.states << " trial " << trial;
      compared++;
    }
    EXPECT_GT(compared, 500) << "states " << c.states;
  }
}

// The entered state, from any uniform: the first state whose running sum passes
// it, as a scan from state 0 finds it. Uniforms at the start table's slot
// edges, at each running sum and either side of it reach the cases a random
// uniform almost never does; a law with jumps far smaller than the others
// leaves its sums short of 1 and sends the top uniforms to the last positive
// state.
TEST(RejectionSegmentDraw, JumpStateIsTheFirstRunningSumAboveTheUniform) {
  for (int n : {1, 2, 3, 4, 7, 20, 33}) {
    class Random seed(311 + n);
    for (double tiny : {1.0, 1e-17}) {
      std::vector<double> G = RandomGenerator(n, 0.0);
      for (int x = 0; x < n; x++) {  // the last jump out of each state made tiny
        const int y = x == n - 1 ? n - 2 : n - 1;
        if (y < 0 || G[y * n + x] == 0) continue;
        G[x * n + x] += G[y * n + x] * (1 - tiny);
        G[y * n + x] *= tiny;
      }
      const mapping::JumpLaw law(G.data(), n);
      for (int x = 0; x < n; x++) {
        const double* run = law.runningOf(x);
        auto scan = [&](double v) {
          for (int i = 0; i < n; i++) {
            if (run[i] > v) return i;
          }
          return law.lastPositive[x];
        };
        std::vector<double> uniforms = {0x1p-53, 0.5, 1 - 0x1p-53};
        for (int k = 0; k < 4 * n + 8; k++) uniforms.push_back(k / (4.0 * n + 8));
        for (int k = 1; k < 128; k++) uniforms.push_back(k / 128.0);
        for (int i = 0; i < n; i++) {
          uniforms.push_back(run[i]);
          uniforms.push_back(std::nextafter(run[i], 0.0));
          uniforms.push_back(std::nextafter(run[i], 1.0));
        }
        for (int k = 0; k < 200; k++) uniforms.push_back(Random::Uniform());
        for (double v : uniforms) {
          if (!(v > 0 && v < 1)) continue;
          ASSERT_EQ(mapping::JumpState(law, x, v), scan(v)) << "n " << n << " from " << x << " v " << v;
        }
      }
    }
  }
}

// The logarithm the attempts decide on must stay within its stated error
// everywhere the draw calls it (1 - v for a uniform v, from 2^-53 up to just
// under 1) and at every edge of its table's cells, where the reduced argument
// is largest.
TEST(RejectionSegmentDraw, LogEstimateWithinItsErrorOverTheWholeRange) {
  const mapping::LogTable& table = mapping::TheLogTable();
  std::vector<double> xs = {0x1p-53, 0x1p-52 * 3, 1e-10, 0.25, 0.5, 1 - 0x1p-6, 1 - 0x1p-53, 1.0, 1.5};
  for (int e = -53; e <= 1; e++) {
    for (int i = 0; i <= 256; i++) {
      const double edge = std::ldexp(1 + i / 256.0, e);
      xs.push_back(edge);
      xs.push_back(std::nextafter(edge, 0.0));
      xs.push_back(std::ldexp(1 + (i + 0.5) / 256.0, e));
    }
  }
  class Random seed(17);
  for (int i = 0; i < 200000; i++) xs.push_back(1 - Random::Uniform());
  double worst = 0;
  for (double x : xs) worst = std::max(worst, std::fabs(mapping::LogEstimate(x, table) - std::log(x)));
  EXPECT_LT(worst, 1e-11);
}

}  // namespace
