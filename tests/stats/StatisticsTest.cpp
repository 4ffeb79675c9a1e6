// The statistics of the columns, on trace list files whose values have closed
// forms (constant, ramp, alternating), on an AR(1) series against an effective
// size computed here independently, and the refusals of bad trace lists.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Correlation.h"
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

// The lag weights and the effective size from autocovariances c_0..c_(H-1).
double EffectiveSizeFrom(const std::vector<double>& c, long n) {
  if (c.empty() || c[0] == 0) return n;
  double tau = 1;
  for (std::size_t t = 1; t < c.size(); t++)
    tau += 2 * 0.5 * (1 + std::cos(6.28311854 * t / n)) * (c[t] / c[0]);
  return tau < 1 ? n : n / tau;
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
  return {a + b * m, std::fabs(b) * std::sqrt(n * (n + 1) / 12.0), EffectiveSizeFrom(c, n), a + b * lowerIndex,
          a + b * upperIndex};
}

// x_l = (-1)^l, n even: c_t = (-1)^t (n - t).
Expected AlternatingColumn(long n) {
  std::vector<double> c;
  for (long t = 0; t < n / 2; t++) c.push_back((t % 2 ? -1.0 : 1.0) * (n - t));
  return {0, std::sqrt(n / (n - 1.0)), EffectiveSizeFrom(c, n), -1, 1};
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
  // 0 1 2 3: mean 1.5, variance 5/3, lag-1 autocorrelation 1/4, weight
  // 0.5 (1 + cos(6.28311854 / 4)), effective size 4 / (1 + 2 w 0.25) = 3.19999,
  // the 95% interval at sorted positions 0 and 2.
  ScratchDir dir;
  dir.Write("ramp", "1 4\nramp\n0\n1\n2\n3\n");
  Correlation c = TraceListObject();
  LoadTraceList(c, dir, "ramp", 0);
  InDirectory(dir.Path(), [&] { c.outputResult(); });
  EXPECT_EQ(dir.Read("COV_ramp.general"),
            "\nparam\t\t\t\tmean\tSD\tSE \teff size\tt decorrel \t 95%CI\n\n"
            "0 ramp  \t1.5000\t1.2910\t0.7217\t3.2000\t1.2500\t0.0000\t2.0000\n");
}

TEST(StatsEffectiveSize, AgreesWithAnIndependentComputationOnAnAR1Series) {
  const long n = 3000;
  std::mt19937 rng(2024);
  std::normal_distribution<double> z(0, 1);
  std::vector<double> x(n);
  double v = 0;
  for (long l = 0; l < n; l++) x[l] = v = 0.8 * v + z(rng);

  // Independently: the mean by pairs, the lagged products from the far end.
  double mean = 0;
  for (long l = 0; l + 1 < n; l += 2) mean += x[l] + x[l + 1];
  if (n % 2) mean += x[n - 1];
  mean /= n;
  std::vector<double> c(n / 2, 0.0);
  for (long t = 0; t < n / 2; t++)
    for (long l = n - 1; l >= t; l--) c[t] += (x[l] - mean) * (x[l - t] - mean);
  const double expected = EffectiveSizeFrom(c, n);

  ScratchDir dir;
  dir.Write("ar1", TraceListText({"ar1"}, {x}));
  Correlation corr = TraceListObject();
  LoadTraceList(corr, dir, "ar1", 0);
  EXPECT_NEAR(corr.getEffectiveSize(0), expected, 1e-10 * expected);
  EXPECT_NEAR(corr.getVariance(0), c[0] / (n - 1), 1e-10 * c[0] / (n - 1));
  // Far fewer effective samples than samples.
  EXPECT_GT(corr.getEffectiveSize(0), 0.05 * n);
  EXPECT_LT(corr.getEffectiveSize(0), 0.5 * n);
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
