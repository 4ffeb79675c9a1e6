// The statistics of the columns, on trace list files whose values have closed
// forms (constant, ramp, alternating), on AR(1) series against their known
// effective sizes and against an effective size computed here independently,
// and the refusals of bad trace lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Correlation.h"
#include "FourierTransform.h"
#include "IndependentEffectiveSize.h"
#include "SampleMeasures.h"
#include "SampleSort.h"
#include "Scratch.h"
#include "TestChains.h"

namespace {

std::string Fixed4(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

// Loads a trace list written into dir and computes every statistic, as the
// summary program does.
void LoadTraceList(Correlation& c, const ScratchDir& dir, const std::string& file, int burnin, double ci = -1) {
  InDirectory(dir.Path(), [&] {
    c.getParameters(file, burnin);
    c.computeCovariance();
    c.computeEffectiveSize();
    c.computeCI(ci);
  });
}

Correlation TraceListObject(double ci = -1) { return Correlation(Yes, No, No, No, No, No, No, No, No, No, ci); }

// Expected statistics computed from the formulas of each fixture.
struct Expected {
  double mean, sd, ess, lower, upper;
};

// x_l = rho x_(l-1) + z_l, started in its stationary law.
std::vector<double> AutoRegressive(double rho, long n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> z(0, 1);
  std::vector<double> x(n);
  double v = z(rng) / std::sqrt(1 - rho * rho);
  for (long l = 0; l < n; l++) x[l] = v = rho * v + z(rng);
  return x;
}

Expected ConstantColumn(double v, long n) { return {v, 0, static_cast<double>(n), v, v}; }

// x_l = a + b l. With m = (n-1)/2 and N = n - t terms:
// c_t = b^2 [sum (l-m)^2 + t sum (l-m)] over l < N, in closed form.
Expected RampColumn(double a, double b, long n, long lowerIndex, long upperIndex) {
  const double m = (n - 1) / 2.0;
  std::vector<double> c;
  for (long t = 0; t < n / 2; t++) {
    const double N = n - t;
    const double squares = (N - 1) * N * (2 * N - 1) / 6 - m * N * (N - 1) + N * m * m;
    c.push_back(b * b * (squares - N * t * t / 2.0));
  }
  return {a + b * m, std::fabs(b) * std::sqrt(n * (n + 1) / 12.0), independent::GeyerEffectiveSize(c, n), a + b * lowerIndex,
          a + b * upperIndex};
}

// x_l = (-1)^l, n even: c_t = (-1)^t (n - t).
Expected AlternatingColumn(long n) {
  std::vector<double> c;
  for (long t = 0; t < n / 2; t++) c.push_back((t % 2 ? -1.0 : 1.0) * (n - t));
  return {0, std::sqrt(n / (n - 1.0)), independent::GeyerEffectiveSize(c, n), -1, 1};
}

void ExpectLine(const std::string& table, int column, const std::string& name, const Expected& e, long n) {
  std::istringstream is(table);
  std::string line;
  const std::string start = std::to_string(column) + " " + name + "  \t";
  while (std::getline(is, line))
    if (line.compare(0, start.size(), start) == 0) break;
  ASSERT_EQ(line.compare(0, start.size(), start), 0) << "no line for " << name << " in\n" << table;
  const std::string want = start + Fixed4(e.mean) + "\t" + Fixed4(e.sd) + "\t" + Fixed4(std::sqrt(e.sd * e.sd / e.ess)) +
                           "\t" + Fixed4(e.ess) + "\t" + Fixed4(n / e.ess) + "\t" + Fixed4(e.lower) + "\t" +
                           Fixed4(e.upper);
  EXPECT_EQ(line, want);
}

TEST(StatsClosedForms, ConstantRampAndAlternatingColumnsGiveTheirFormulas) {
  for (long n : {4L, 10L, 100L, 1000L}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<double> constant(n, 2.5), ramp(n), alternating(n);
    for (long l = 0; l < n; l++) {
      ramp[l] = 3 - 0.5 * l;
      alternating[l] = l % 2 ? -1 : 1;
    }
    ScratchDir dir;
    dir.Write("trace", TraceListText({"flat", "ramp", "alt"}, {constant, ramp, alternating}));
    Correlation c = TraceListObject();
    LoadTraceList(c, dir, "trace", 0);
    InDirectory(dir.Path(), [&] { c.outputResult(); });
    const std::string table = dir.Read("COV_trace.general");
    // Sorted positions at 95%: x = 0.025 n; lower trunc(x), upper trunc(n - x) - 1.
    const double x = n * ((1 - 95 * 0.01) * 0.5);
    const long lo = static_cast<long>(std::trunc(x));
    const long hi = static_cast<long>(std::trunc(n - x)) - 1;
    ExpectLine(table, 0, "flat", ConstantColumn(2.5, n), n);
    // The ramp descends: its sorted position p holds the value of row n - 1 - p.
    ExpectLine(table, 1, "ramp", RampColumn(3, -0.5, n, n - 1 - lo, n - 1 - hi), n);
    ExpectLine(table, 2, "alt", AlternatingColumn(n), n);
    EXPECT_EQ(c.getEffectiveSize(2), n) << "a strongly alternating column has tau below 1";
    EXPECT_EQ(c.getVariance(0), 0);
  }
}

TEST(StatsClosedForms, SmallRampByHand) {
  // 0 1 2 3: mean 1.5, variance 5/3, lag-1 autocorrelation 1/4; one pair
  // 1 + 1/4, tau = -1 + 2 (5/4) = 3/2, effective size 8/3, standard error
  // sqrt(5/3 / (8/3)) = 0.7906, the 95% interval at sorted positions 0 and 2.
  ScratchDir dir;
  dir.Write("ramp", "1 4\nramp\n0\n1\n2\n3\n");
  Correlation c = TraceListObject();
  LoadTraceList(c, dir, "ramp", 0);
  InDirectory(dir.Path(), [&] { c.outputResult(); });
  EXPECT_EQ(dir.Read("COV_ramp.general"),
            "\nparam\t\t\t\tmean\tSD\tSE \teff size\tt decorrel \t 95%CI\n\n"
            "0 ramp  \t1.5000\t1.2910\t0.7906\t2.6667\t1.5000\t0.0000\t2.0000\n");
}

TEST(StatsEffectiveSize, AR1SeriesGiveTheirKnownEffectiveSizeAndNeverMoreThanTheSampleCount) {
  // The effective size of an AR(1) series is n (1 - rho) / (1 + rho); a
  // negatively correlated one would hold more than n, and gets n.
  const long n = 200000;
  const std::vector<double> rhos = {0, 0.5, 0.9, -0.5};
  std::vector<std::vector<double>> columns;
  for (std::size_t k = 0; k < rhos.size(); k++) columns.push_back(AutoRegressive(rhos[k], n, 31 + k));
  ScratchDir dir;
  dir.Write("ar1", TraceListText({"r0", "r5", "r9", "rm5"}, columns));
  Correlation corr = TraceListObject();
  LoadTraceList(corr, dir, "ar1", 0);
  for (std::size_t k = 0; k < rhos.size(); k++) {
    SCOPED_TRACE("rho = " + std::to_string(rhos[k]));
    const double known = std::min<double>(n, n * (1 - rhos[k]) / (1 + rhos[k]));
    const double ess = corr.getEffectiveSize(static_cast<int>(k));
    EXPECT_NEAR(ess, known, 0.1 * known);
    EXPECT_LE(ess, n);
    if (rhos[k] < 0) {
      EXPECT_EQ(ess, n);
    }
    // The same estimator computed here, from lagged sums taken one by one.
    const std::vector<double>& x = columns[k];
    const std::vector<double> c = independent::NeededLagSums(x, independent::PairwiseMean(x));
    EXPECT_NEAR(ess, independent::GeyerEffectiveSize(c, n), 1e-9 * n);
    EXPECT_NEAR(corr.getVariance(static_cast<int>(k)), c[0] / (n - 1), 1e-10 * c[0] / (n - 1));
  }
}

TEST(StatsEffectiveSize, LaggedProductsOfTheFilesAreTheDirectSums) {
  // Odd and even sizes, one just past a power of 2: every lag of the
  // autocorrelation file against its direct sum.
  for (long n : {5L, 64L, 65L, 1001L}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<double> x = AutoRegressive(0.7, n, 5);
    std::vector<double> shifted(x);
    for (double& v : shifted) v += 1e4;  // far from 0: the sums must be taken about the mean
    ScratchDir dir;
    dir.Write("t", TraceListText({"x", "shifted"}, {x, shifted}));
    Correlation corr = TraceListObject();
    LoadTraceList(corr, dir, "t", 0);
    const double m = independent::PairwiseMean(x);
    const double c0 = independent::LagSum(x, m, 0);
    ASSERT_EQ(corr.covparam[0].size(), static_cast<std::size_t>(n / 2));
    for (long t = 0; t < n / 2; t++) {
      EXPECT_NEAR(corr.covparam[0][t], independent::LagSum(x, m, t) / n, 1e-12 * c0 / n) << "lag " << t;
      EXPECT_NEAR(corr.covparam[1][t], independent::LagSum(x, m, t) / n, 1e-9 * c0 / n) << "lag " << t;
    }
  }
}

TEST(StatsEffectiveSize, FourierTransformIsTheDirectSumBothWays) {
  // Against sum_j a_j exp(-+2 pi i jk / N), for the sizes at the edges and a long one.
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1, 1);
  const double pi = std::acos(-1.0);
  for (std::size_t n : {1u, 2u, 4u, 8u, 1024u}) {
    std::vector<std::complex<double>> a(n);
    for (auto& z : a) z = {u(rng), u(rng)};
    for (bool inverse : {false, true}) {
      SCOPED_TRACE("n = " + std::to_string(n) + (inverse ? " inverse" : " forward"));
      std::vector<std::complex<double>> fast = a;
      FourierTransform(fast, inverse);
      for (std::size_t k = 0; k < n; k++) {
        std::complex<double> direct = 0;
        for (std::size_t j = 0; j < n; j++)
          direct += a[j] * std::polar(1.0, (inverse ? 2 : -2) * pi * static_cast<double>((j * k) % n) / n);
        ASSERT_NEAR(std::abs(fast[k] - direct), 0, 1e-12 * std::sqrt(static_cast<double>(n))) << "k = " << k;
      }
    }
  }
  EXPECT_EQ(PowerOfTwoAtLeast(0), 1u);
  EXPECT_EQ(PowerOfTwoAtLeast(1025), 2048u);
}

TEST(StatsEffectiveSize, AColumnConstantToRoundingHasEveryEffectiveSampleAndNoError) {
  // A value recomputed by different sums: 4.4773 give or take its last bits.
  const long n = 500;
  std::vector<double> rounded(n), exact(n, 4.4773), tiny(n);
  for (long l = 0; l < n; l++) {
    rounded[l] = 4.4773 + (l % 3 == 0 ? 1e-14 : l % 3 == 1 ? -1e-14 : 0);
    tiny[l] = l % 2 ? 1e-100 : 2e-100;  // small, but not constant
  }
  ScratchDir dir;
  dir.Write("c", TraceListText({"rounded", "exact", "tiny"}, {rounded, exact, tiny}));
  Correlation corr = TraceListObject();
  LoadTraceList(corr, dir, "c", 0);
  InDirectory(dir.Path(), [&] { corr.outputResult(); });
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> v;
    std::istringstream is(dir.Read("COV_c.general"));
    for (std::string l; std::getline(is, l);) v.push_back(l);
    return v;
  }();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "0 rounded  \t4.4773\t0.0000\t0.0000\t500.0000\t1.0000\t4.4773\t4.4773");
  EXPECT_EQ(lines[4], "1 exact  \t4.4773\t0.0000\t0.0000\t500.0000\t1.0000\t4.4773\t4.4773");
  for (int j : {0, 1}) {
    EXPECT_EQ(corr.getVariance(j), 0);
    EXPECT_EQ(corr.getEffectiveSize(j), n);
    EXPECT_NEAR(corr.getMean(j), 4.4773, 1e-13);
  }
  EXPECT_EQ(corr.getMean(1), 4.4773);
  EXPECT_GT(corr.getVariance(2), 0);
  EXPECT_EQ(corr.isConstant[2], No);
}

TEST(StatsEffectiveSize, TwoOrThreeSamplesHaveNoLagAndOneSampleHasNoVariance) {
  for (int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    ScratchDir dir;
    std::vector<double> x;
    for (int i = 0; i < n; i++) x.push_back(1.5 * i * i);
    dir.Write("t", TraceListText({"x"}, {x}));
    Correlation c = TraceListObject();
    LoadTraceList(c, dir, "t", 0);
    EXPECT_EQ(c.getEffectiveSize(0), n);
    EXPECT_EQ(c.getInfCI(0), 0);
    EXPECT_EQ(c.getSupCI(0), n == 1 ? 0 : 1.5 * (n - 2) * (n - 2)) << "upper at trunc(n - 0.025 n) - 1";
    if (n == 1) {
      EXPECT_EQ(c.getVariance(0), 0);
    }
  }
}

TEST(StatsIntervals, PositionsFollowTheRuleAndStayInsideForEverySizeAndLevel) {
  // The documented positions.
  struct Case {
    long s;
    double ci;
    long lower, upper;
  };
  for (const Case& k : {Case{1000, 95, 24, 974}, Case{1000, 50, 250, 749}, Case{100, 90, 4, 94}, Case{7, 100, 0, 6}}) {
    std::vector<double> d(k.s);
    for (long i = 0; i < k.s; i++) d[i] = i;
    double lo = -1, hi = -1;
    Correlation::getCI(d.data(), k.s, k.ci, lo, hi);
    EXPECT_EQ(lo, k.lower) << k.s << " at " << k.ci;
    EXPECT_EQ(hi, k.upper) << k.s << " at " << k.ci;
  }
  // Every size and level reads inside the array (a vector of exactly s values:
  // the sanitizer build sees any read outside), and the rule is kept wherever
  // it gives a position inside.
  for (long s = 1; s <= 120; s++) {
    std::vector<double> d(s);
    for (long i = 0; i < s; i++) d[i] = i;
    for (double ci : {0.0, 1.0, 10.0, 50.0, 80.0, 95.0, 97.0, 99.0, 99.9, 100.0, 150.0, -20.0}) {
      double lo = -1, hi = -1;
      Correlation::getCI(d.data(), s, ci, lo, hi);
      ASSERT_GE(lo, 0);
      ASSERT_LE(hi, s - 1);
      if (ci == 100) continue;
      const double x = s * ((1 - ci * 0.01) * 0.5);
      const double ruleLo = std::trunc(x), ruleHi = std::trunc(s - x) - 1;
      if (ruleLo >= 0 && ruleLo < s) {
        EXPECT_EQ(lo, ruleLo) << s << " " << ci;
      }
      if (ruleHi >= 0 && ruleHi < s) {
        EXPECT_EQ(hi, ruleHi) << s << " " << ci;
      }
    }
  }
}

TEST(StatsSorting, OrderIsTotalDeterministicAndShallow) {
  const double nan = std::nan(""), negNan = -std::nan("");
  const std::vector<double> values = {3, nan, -0.0, 1, negNan, 0.0, -2, nan, 1};
  std::vector<double> reference;
  for (int rotation = 0; rotation < static_cast<int>(values.size()); rotation++) {
    std::vector<double> in(values.begin() + rotation, values.end());
    in.insert(in.end(), values.begin(), values.begin() + rotation);
    std::vector<double> out(in.size());
    SortSamples(in.data(), out.data(), static_cast<std::int64_t>(in.size()));
    if (reference.empty()) reference = out;
    ASSERT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(double)), 0) << "rotation " << rotation;
  }
  EXPECT_EQ(reference[0], -2);
  EXPECT_TRUE(std::signbit(reference[1]) && reference[1] == 0);
  EXPECT_TRUE(!std::signbit(reference[2]) && reference[2] == 0);
  EXPECT_EQ(reference[5], 3);
  EXPECT_TRUE(std::isnan(reference[6]) && std::signbit(reference[6]));
  EXPECT_TRUE(std::isnan(reference[7]) && std::isnan(reference[8]));
  // Inputs that send a first-element-pivot quicksort n deep: sorted, reversed, all equal.
  const long n = 2000000;
  for (int kind = 0; kind < 3; kind++) {
    std::vector<double> in(n), out(n);
    for (long i = 0; i < n; i++) in[i] = kind == 0 ? i : kind == 1 ? n - i : 4.0;
    SortSamples(in.data(), out.data(), n);
    for (long i = 1; i < n; i++) ASSERT_LE(out[i - 1], out[i]);
  }
}

TEST(StatsEntropy, ZeroFrequenciesCountNothing) {
  const double point[4] = {1, 0, 0, 0};
  const double half[4] = {0.5, 0.5, 0, 0};
  const double flat[4] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_EQ(samplemeasures::NormalisedEntropy(point, 4), 0);
  EXPECT_DOUBLE_EQ(samplemeasures::NormalisedEntropy(half, 4), 0.5);
  EXPECT_DOUBLE_EQ(samplemeasures::NormalisedEntropy(flat, 4), 1);
}

TEST(StatsTraceList, BurnInNanAndNamesOfAFileWithThreeColumns) {
  // 1000 rows, burn-in 100: 900 samples; the first 100 rows are far off and must not count.
  std::vector<double> a(1000), b(1000), c(1000);
  for (int i = 0; i < 1000; i++) {
    a[i] = i < 100 ? 1e6 : 1;
    b[i] = i;
    c[i] = i % 3 == 0 ? std::nan("") : i;
  }
  ScratchDir dir;
  dir.Write("t3", TraceListText({"alpha", "beta", "gamma"}, {a, b, c}));
  Correlation corr = TraceListObject();
  LoadTraceList(corr, dir, "t3", 100);
  EXPECT_EQ(corr.getNbSample(), 900);
  EXPECT_EQ(corr.getNbParameter(), 3);
  EXPECT_EQ(corr.getMean(0), 1);
  EXPECT_EQ(corr.getMean(1), 549.5);
  EXPECT_EQ(corr.getParameterName(2), "gamma");
  EXPECT_EQ(corr.getParameterName(3), "NULL");
  // NaN rows (every third) sort last: of the 900 values the lower bound is at
  // position 22, among the numbers 100 101 103 104 106 ... that is 100 + 3 x 11.
  EXPECT_EQ(corr.getInfCI(2), 133);
  EXPECT_TRUE(std::isnan(corr.getSupCI(2)));
}

struct BadTraceList {
  const char* label;
  const char* text;
  int burnin;
  const char* message;
};

TEST(StatsTraceList, BadFilesAndBurnInsAreRefusedWithAMessage) {
  const BadTraceList cases[] = {
      {"negative_burnin", "1 3\nx\n1\n2\n3\n", -1, "ERROR: in Correlation::getListParameters, negative burn-in -1, exit\n"},
      {"burnin_equal", "1 3\nx\n1\n2\n3\n", 3, "t: ERROR: in Correlation::createParameterBuffer, chain size is 0, exit\n"},
      {"burnin_past", "1 3\nx\n1\n2\n3\n", 5,
       "t: ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\nERROR while reading t\n"},
      {"negative_rows", "1 -3\nx\n", 0, "ERROR while reading t: the row count -3 is negative\n"},
      {"negative_columns", "-2 3\n", 0, "ERROR while reading t: the column count -2 is negative\n"},
      {"no_column", "0 3\n", 0, "ERROR while reading t: the column count 0 is out of range (1 to 2147483647)\n"},
      {"short_rows", "2 3\nx y\n1 2\n3 4\n5\n", 0, "ERROR while reading t\n"},
      {"bad_number", "1 2\nx\n1\n1.5abc\n", 0, "ERROR while reading t\n"},
      {"bad_count", "two 2\n", 0, "ERROR while reading t\n"},
      {"few_names", "3 1\nx\n", 0, "ERROR while reading t\n"},
      {"huge_promise", "2 2000000000\nx y\n1 2\n", 0, "ERROR while reading t\n"},
  };
  for (const BadTraceList& k : cases) {
    SCOPED_TRACE(k.label);
    ScratchDir dir;
    dir.Write("t", k.text);
    const Outcome o = RunInChild([&] {
      InDirectory(dir.Path(), [&] {
        Correlation c = TraceListObject();
        c.getParameters("t", k.burnin);
      });
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, k.message);
  }
  // A file that is not there.
  ScratchDir dir;
  const Outcome o = RunInChild([&] {
    InDirectory(dir.Path(), [&] {
      Correlation c = TraceListObject();
      c.getParameters("missing", 0);
    });
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ERROR while reading missing\n");
}

}  // namespace
