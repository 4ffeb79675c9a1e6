// Chains run by the suite's own creator and runner: a chain agrees with
// itself, a run on another alignment does not, two runs of one model are
// compared column by column.
//
// Two runs of one model need not pass every verdict at the lengths a test can
// afford: the tree length and the breakpoint structure mix over thousands of
// cycles. What the table must do is judge the two runs by their own standard
// errors: each verdict and each difference in standard errors is recomputed
// here from the columns, with effective sizes taken independently.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "Correlation.h"
#include "IndependentEffectiveSize.h"
#include "RealChains.h"
#include "RoundingEquality.h"
#include "Scratch.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::vector<std::pair<std::string, std::string>> Verdicts(const std::string& table) {
  std::vector<std::pair<std::string, std::string>> v;
  std::istringstream is(table);
  std::string line;
  std::getline(is, line);
  while (std::getline(is, line)) {
    const std::size_t tab = line.find('\t');
    v.push_back({line.substr(0, tab), line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1)});
  }
  return v;
}

// The mean, variance and standard error of every default column of a chain,
// from its columns as the replay loads them.
struct ColumnFigures {
  std::vector<double> mean, variance, se;
};
ColumnFigures FiguresOf(const ScratchDir& dir, const std::string& chain, int burnin) {
  Correlation c(Yes, No, No, No, No, No, No, No, No, Yes, 95);
  InDirectory(dir.Path(), [&] { c.getParameters(chain, burnin); });
  ColumnFigures f;
  for (int j = 0; j < c.getNbParameter(); j++) {
    const std::vector<double>& x = c.parameters[j];
    const long n = static_cast<long>(x.size());
    const bool constant = std::all_of(x.begin(), x.end(), [&](double v) { return EqualToRounding(v, x[0]); });
    const double m = independent::PairwiseMean(x);
    const std::vector<double> lags = independent::NeededLagSums(x, m);
    const double variance = constant ? 0 : lags[0] / (n - 1);
    const double ess = constant ? n : independent::GeyerEffectiveSize(lags, n);
    f.mean.push_back(constant ? x[0] : m);
    f.variance.push_back(variance);
    f.se.push_back(std::sqrt(variance / ess));
  }
  return f;
}

// Each line's verdict at K standard errors and its differences in standard
// errors, against the figures of both chains.
void ExpectTableFollowsTheStandardErrors(const std::string& table, const ColumnFigures& a, const ColumnFigures& b,
                                         double K) {
  std::istringstream is(table);
  std::string line;
  std::getline(is, line);
  for (std::size_t j = 0; j < a.mean.size(); j++) {
    ASSERT_TRUE(std::getline(is, line));
    SCOPED_TRACE(line);
    const double d = std::fabs(a.mean[j] - b.mean[j]);
    const bool agree = EqualToRounding(a.mean[j], b.mean[j]) || (d <= K * a.se[j] && d <= K * b.se[j]);
    EXPECT_EQ(line.substr(0, line.find('\t')), agree ? "Yes" : "No");
    // "(d / se1,d / se2*se)", a standard error of 0 written as 1.
    const std::size_t open = line.find("\t(");
    ASSERT_NE(open, std::string::npos);
    char* end = nullptr;
    const double inFirst = std::strtod(line.c_str() + open + 2, &end);
    ASSERT_EQ(*end, ',');
    const double inSecond = std::strtod(end + 1, &end);
    const double se1 = a.se[j] == 0 ? 1 : a.se[j], se2 = b.se[j] == 0 ? 1 : b.se[j];
    EXPECT_NEAR(inFirst, d / se1, 1e-5 * (d / se1) + 1e-12);
    EXPECT_NEAR(inSecond, d / se2, 1e-5 * (d / se2) + 1e-12);
  }
  EXPECT_FALSE(std::getline(is, line)) << "more lines than columns";
}

RealChainSpec Spec(const std::string& name, int firstSite, int seed) {
  RealChainSpec s;
  s.name = name;
  s.firstSite = firstSite;
  s.sites = 120;
  s.samples = kSanitized ? 40 : 300;
  s.scheduleDivisor = 20;
  s.seed = seed;
  return s;
}

TEST(StatsRealChains, AChainAgreesWithItselfAndNotWithARunOnAnotherAlignment) {
  ScratchDir dir;
  const std::vector<RealChainSpec> specs = {Spec("runa", 0, 11), Spec("runb", 0, 12), Spec("other", 200, 13)};
  for (const RealChainSpec& s : specs) CreateRealChain(dir, s);
  std::vector<std::future<Outcome>> runs;
  for (const RealChainSpec& s : specs)
    runs.push_back(std::async(std::launch::async, [&dir, s] { return RunRealChain(dir, s); }));
  for (std::future<Outcome>& r : runs) {
    const Outcome o = r.get();
    ASSERT_EQ(o.status, 0) << o.out << o.err;
  }
  const std::string burnin = std::to_string(specs[0].samples / 6);

  // A chain against itself.
  Outcome o = RunProgram("corvick", {"-f", "runa", "-g", "runa", "-b", burnin, "-u", "-x"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  for (const auto& v : Verdicts(dir.Read("COMP_runa_runa.convergence3SE"))) EXPECT_EQ(v.first, "Yes") << v.second;

  // Two runs of one model on one alignment, different seeds: the columns that
  // the bp model keeps fixed agree exactly.
  o = RunProgram("corvick", {"-f", "runa", "-g", "runb", "-b", burnin}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto same = Verdicts(dir.Read("COMP_runa_runb.convergence3SE"));
  ASSERT_EQ(same.size(), 17u);
  for (int fixed : {6, 7, 8, 12, 13}) EXPECT_EQ(same[fixed].first, "Yes") << same[fixed].second;
  const ColumnFigures a = FiguresOf(dir, "runa", std::stoi(burnin));
  const ColumnFigures b = FiguresOf(dir, "runb", std::stoi(burnin));
  ExpectTableFollowsTheStandardErrors(dir.Read("COMP_runa_runb.convergence3SE"), a, b, 3);
  // At a threshold of 1.5 standard errors more columns are told apart, by the same figures.
  o = RunProgram("corvick", {"-f", "runa", "-g", "runb", "-b", burnin, "-c", "1.5"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  ExpectTableFollowsTheStandardErrors(dir.Read("COMP_runa_runb.convergence1.5SE"), a, b, 1.5);

  // Another alignment (other sites of the same taxa): the likelihood tells them apart.
  o = RunProgram("corvick", {"-f", "runa", "-g", "other", "-b", burnin}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto other = Verdicts(dir.Read("COMP_runa_other.convergence3SE"));
  ASSERT_EQ(other.size(), 17u);
  EXPECT_EQ(other[0].second, "logsamp");
  EXPECT_EQ(other[0].first, "No");

  // The one-chain summary of each run.
  for (const RealChainSpec& s : specs) {
    o = RunProgram("belvance", {"-f", s.name, "-b", burnin}, dir.Path());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(dir.Exists("COV_" + s.name + ".general"));
  }
}

}  // namespace
