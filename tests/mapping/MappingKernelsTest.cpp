// The two segment samplers on their own: rejection under a jump process, and the
// uniformised count law of the compressed F81 process.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MappingProcess.h"
#include "Random.h"
#include "UniformisedSegment.h"

namespace {

const std::vector<double> kPi = {0.1, 0.2, 0.3, 0.4};

// F81 jump table of kPi (rate pi_y to every other y), written out by hand.
std::vector<double> F81Table(const std::vector<double>& pi) {
  const int n = static_cast<int>(pi.size());
  std::vector<double> G(n * n, 0.0);
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) G[y * n + x] = (x == y) ? pi[x] - 1 : pi[y];
  }
  return G;
}

// F81 transition probability over time mu.
double P(const std::vector<double>& pi, int i, int j, double mu) {
  const double e = std::exp(-mu);
  return (i == j ? e : 0) + pi[j] * (1 - e);
}

// Expected number of jumps over time mu given both ends:
//   sum over x != y of pi_y * integral_0^mu P(a, x; s) P(y, b; mu - s) ds / P(a, b; mu),
// integrated by Simpson's rule.
double ExpectedJumps(const std::vector<double>& pi, int a, int b, double mu) {
  const int n = static_cast<int>(pi.size());
  const int steps = 2000;
  const double h = mu / steps;
  double integral = 0;
  for (int k = 0; k <= steps; k++) {
    const double s = k * h;
    double f = 0;
    for (int x = 0; x < n; x++)
      for (int y = 0; y < n; y++)
        if (x != y) f += pi[y] * P(pi, a, x, s) * P(pi, y, b, mu - s);
    const double w = (k == 0 || k == steps) ? 1 : (k % 2 ? 4 : 2);
    integral += w * f;
  }
  return integral * h / 3 / P(pi, a, b, mu);
}

struct Moments {
  double mean = 0, se = 0;
};
Moments Summarise(const std::vector<double>& v) {
  double sum = 0, sq = 0;
  for (double x : v) {
    sum += x;
    sq += x * x;
  }
  Moments m;
  m.mean = sum / v.size();
  m.se = std::sqrt((sq / v.size() - m.mean * m.mean) / v.size());
  return m;
}

TEST(RejectionSegment, MeanJumpsGivenEndsMatchesF81) {
  class Random seed(12345);
  const std::vector<double> G = F81Table(kPi);
  struct Case {
    int a, b;
    double length, rate;
  };
  for (const Case& c : {Case{0, 2, 0.7, 1.3}, Case{3, 3, 0.9, 1.0}, Case{1, 0, 0.05, 2.0}}) {
    std::vector<double> counts;
    for (int rep = 0; rep < 20000; rep++) {
      mapping::DrawnEvents events;
      double lp = 0;
      ASSERT_EQ(mapping::DrawSegmentByRejection(G.data(), 4, c.a, c.b, c.length, c.rate, 0.25,
                                                events, lp),
                mapping::SegmentDraw::Accepted);
      double previous = 0.25;
      int state = c.a;
      for (size_t e = 0; e < events.position.size(); e++) {
        ASSERT_GT(events.position[e], previous);
        ASSERT_LT(events.position[e], 0.25 + c.length);
        ASSERT_NE(events.state[e], state) << "a jump must change the state";
        previous = events.position[e];
        state = events.state[e];
      }
      ASSERT_EQ(state, c.b);
      if (c.a != c.b) {
        ASSERT_GE(events.position.size(), 1u);
      }
      counts.push_back(static_cast<double>(events.position.size()));
    }
    const Moments m = Summarise(counts);
    const double expected = ExpectedJumps(kPi, c.a, c.b, c.length * c.rate);
    EXPECT_NEAR(m.mean, expected, 5 * m.se + 1e-3) << c.a << "->" << c.b;
  }
}

TEST(RejectionSegment, ImpossibleSegmentsAreRefusedNotLoopedOn) {
  const std::vector<double> G = F81Table(kPi);
  std::vector<double> noEntryTo2 = F81Table({0.3, 0.3, 0.0, 0.4});
  mapping::DrawnEvents events;
  double lp = 0;
  // a zero-length segment and a rate-free site between different states
  EXPECT_EQ(mapping::DrawSegmentByRejection(G.data(), 4, 0, 1, 0.0, 1.0, 0, events, lp),
            mapping::SegmentDraw::Impossible);
  EXPECT_EQ(mapping::DrawSegmentByRejection(G.data(), 4, 0, 1, 0.5, 0.0, 0, events, lp),
            mapping::SegmentDraw::Impossible);
  // an end state no jump can enter
  EXPECT_EQ(mapping::DrawSegmentByRejection(noEntryTo2.data(), 4, 0, 2, 0.5, 1.0, 0, events, lp),
            mapping::SegmentDraw::Impossible);
  EXPECT_TRUE(events.position.empty());
  // equal ends on a zero-length segment: no event, density 0
  EXPECT_EQ(mapping::DrawSegmentByRejection(G.data(), 4, 2, 2, 0.0, 1.0, 0, events, lp),
            mapping::SegmentDraw::Accepted);
  EXPECT_TRUE(events.position.empty());
  EXPECT_EQ(lp, 0.0);
}

TEST(UniformisedCount, LawMatchesWorkedValues) {
  EXPECT_NEAR(mapping::SameStateCountProbability(0, 0.5, 0.2), 0.88516, 5e-5);
  EXPECT_NEAR(mapping::SameStateCountProbability(1, 0.5, 0.2), 0.08852, 5e-5);
  EXPECT_NEAR(mapping::SameStateCountProbability(2, 0.5, 0.2), 0.02213, 5e-5);
  double total = 0;
  for (int n = 0; n < 60; n++) total += mapping::SameStateCountProbability(n, 0.5, 0.2);
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(UniformisedCount, DrawsFollowTheLaw) {
  class Random seed(99);
  const int draws = 40000;
  std::vector<int> freq(8, 0);
  for (int i = 0; i < draws; i++) {
    const int n = mapping::DrawUniformisedCount(1, 1, 0.5, 0.2);
    ASSERT_GE(n, 0);
    if (n < 8) freq[n]++;
  }
  for (int n = 0; n < 3; n++) {
    const double p = mapping::SameStateCountProbability(n, 0.5, 0.2);
    EXPECT_NEAR(freq[n] / double(draws), p, 5 * std::sqrt(p * (1 - p) / draws)) << n;
  }
  // different ends: a Poisson of mean lambda conditioned on at least one event
  std::vector<int> diff(6, 0);
  for (int i = 0; i < draws; i++) {
    const int n = mapping::DrawUniformisedCount(0, 1, 0.5, 0.2);
    ASSERT_GE(n, 1);
    if (n < 6) diff[n]++;
  }
  const double norm = 1 - std::exp(-0.5);
  for (int n = 1; n < 4; n++) {
    const double p = std::exp(-0.5) * std::pow(0.5, n) / std::tgamma(n + 1) / norm;
    EXPECT_NEAR(diff[n] / double(draws), p, 5 * std::sqrt(p * (1 - p) / draws)) << n;
  }
}

TEST(UniformisedCount, LongSegmentsAreNotCapped) {
  class Random seed(5);
  std::vector<double> counts;
  for (int i = 0; i < 2000; i++) {
    const int n = mapping::DrawUniformisedCount(2, 2, 300.0, 0.3);
    ASSERT_GE(n, 0);
    counts.push_back(n);
  }
  const Moments m = Summarise(counts);
  EXPECT_GT(m.mean, 150);  // far beyond 99 events
  EXPECT_NEAR(m.mean, 300.0, 5 * m.se);
}

TEST(UniformisedCount, ProfileDraw) {
  class Random seed(3);
  const double pi[3] = {0.5, 0.0, 0.5};
  for (int i = 0; i < 1000; i++) EXPECT_NE(mapping::DrawFromProfile(pi, 3), 1);
  const double nothing[2] = {0.0, 0.0};
  EXPECT_EQ(mapping::DrawFromProfile(nothing, 2), -1);
}

}  // namespace
