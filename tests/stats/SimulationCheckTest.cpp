// The simulation check of the comparison program, called as a function: its
// ordering and bound rules (never outside the series, whatever its size and
// the level), the check file on a truth chain and an inference chain, the
// mode-affiliation table and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Scratch.h"
#include "SimulationCheck.h"
#include "TestChains.h"
#include "TextLines.h"

namespace {

using namespace simulationcheck;

TEST(StatsSimulationCheck, DistinctValuesThenTheLargestRepeated) {
  EXPECT_EQ(DistinctAscending({3, 1, 1, 2}), (std::vector<double>{1, 2, 3, 3}));
  EXPECT_EQ(DistinctAscending({5, 5, 5}), (std::vector<double>{5, 5, 5}));
  EXPECT_EQ(DistinctAscending({}), std::vector<double>{});
  EXPECT_EQ(DistinctAscending({2, -1, 7, 2, -1}), (std::vector<double>{-1, 2, 7, 7, 7}));
}

TEST(StatsSimulationCheck, SeriesBoundsFollowTheRuleAndStayInside) {
  for (int g = 1; g <= 60; g++) {
    std::vector<double> sorted(g);
    for (int i = 0; i < g; i++) sorted[i] = i;
    for (int level : {10, 30, 50, 70, 90, 99, 100}) {
      double lower = -1, upper = -1;
      SeriesBounds(sorted, level, lower, upper);  // a vector of exactly g values: any read outside is seen under the sanitizer
      ASSERT_GE(lower, 0);
      ASSERT_LE(upper, g - 1);
      const double x = g * ((1 - level * 0.01) * 0.5);
      const double ruleLower = std::trunc(x) - 1, ruleUpper = std::trunc(g - x) - 1;
      EXPECT_EQ(lower, std::max(0.0, ruleLower)) << g << " at " << level;
      EXPECT_EQ(upper, std::max(0.0, ruleUpper)) << g << " at " << level;
    }
  }
  // 100 values at 90%: x is 4.999999999999999 in doubles, positions 3 and 94
  // (the summary's rule gives 4 and 94).
  std::vector<double> hundred(100);
  for (int i = 0; i < 100; i++) hundred[i] = i;
  double lower = 0, upper = 0;
  SeriesBounds(hundred, 90, lower, upper);
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(upper, 94);
}

TEST(StatsSimulationCheck, CountBoundsFromTheCumulativeDistribution) {
  // 10 samples: counts 0 (x2), 1 (x5), 3 (x3). Cumulative 0.2, 0.7, 0.7, 1.
  const std::vector<double> cumulative = CumulativeCounts({1, 0, 3, 1, 1, 0, 3, 1, 3, 1});
  ASSERT_EQ(cumulative.size(), 151u);
  EXPECT_NEAR(cumulative[0], 0.2, 1e-12);
  EXPECT_NEAR(cumulative[2], 0.7, 1e-12);
  EXPECT_NEAR(cumulative[150], 1, 1e-12);
  int lower = -1, upper = -1;
  CountBounds(cumulative, 50, lower, upper);  // 0.25 and 0.75
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 3);
  CountBounds(cumulative, 10, lower, upper);  // 0.45 and 0.55
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 1);
  CountBounds(cumulative, 90, lower, upper);  // 0.05 and 0.95
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 3);
}

TestChainSpec Chain(const std::string& name, const std::string& model, unsigned seed, int samples, bool vary) {
  TestChainSpec s;
  s.name = name;
  s.model = model;
  s.example = "example-dna.nex";
  s.seed = seed;
  s.samples = samples;
  s.vary = vary;
  s.modes = 3;
  return s;
}

TEST(StatsSimulationCheck, CheckFileOfATruthAndAnInference) {
  ScratchDir dir;
  // The truth: the first state throughout. The inference: variations around it
  // (same first state), so every count and the entropies sit at the truth's.
  MakeTestChain(dir, Chain("truth", "bp", 1, 3, false));
  MakeTestChain(dir, Chain("fit", "bp", 2, 80, true));
  int status = -1;
  InDirectory(dir.Path(), [&] { status = RunSimulationCheck("truth", "fit", 10, true, false); });
  EXPECT_EQ(status, 0);
  const std::vector<std::string> lines = Lines(dir.Read("fit.isInCI"));
  // Per level: length, rate, 6 exchangeabilities (matrix breakpoints), bproot,
  // 19 branch counts, the total count, 19 branch entropies.
  ASSERT_EQ(lines.size(), 5u * (2 + 6 + 1 + 19 + 1 + 19));
  const std::regex form(R"(CI(10|30|50|70|90) (length|rate|RR[0-5]|bproot|nbBP[0-9]+-|totalNbBP|branch[0-9]+-) (yes |no  )(\S+) (\S+) (\S+))");
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    const double lower = std::atof(m[4].str().c_str()), truth = std::atof(m[5].str().c_str()),
                 upper = std::atof(m[6].str().c_str());
    EXPECT_LE(lower, upper) << line;
    EXPECT_EQ(m[3].str() == "yes ", lower <= truth && truth <= upper) << line;
    // The counts do not vary: the truth is inside at every level.
    if (m[2].str().compare(0, 4, "nbBP") == 0 || m[2].str() == "totalNbBP") {
      EXPECT_EQ(m[3].str(), "yes ") << line;
    }
  }
  EXPECT_EQ(lines[0].compare(0, 11, "CI10 length"), 0);
  EXPECT_EQ(lines[1].compare(0, 9, "CI10 rate"), 0);
  EXPECT_EQ(lines[2].compare(0, 8, "CI10 RR0"), 0);
  EXPECT_EQ(lines[8].compare(0, 11, "CI10 bproot"), 0);
  EXPECT_EQ(lines[9].compare(0, 11, "CI10 nbBP0-"), 0);
  EXPECT_EQ(lines[28].compare(0, 14, "CI10 totalNbBP"), 0);
  EXPECT_EQ(lines[29].compare(0, 13, "CI10 branch0-"), 0);
  EXPECT_EQ(lines[48].compare(0, 11, "CI30 length"), 0);
  // The tree length of the truth lies within the 90% interval of the variations around it.
  EXPECT_EQ(lines[4 * 48].compare(0, 16, "CI90 length yes "), 0) << lines[4 * 48];
  EXPECT_FALSE(dir.Exists("COMP_truth_fit.modeAffiliation"));
}

TEST(StatsSimulationCheck, ModeAffiliationTable) {
  ScratchDir dir;
  MakeTestChain(dir, Chain("a", "catbp", 1, 12, true));
  MakeTestChain(dir, Chain("b", "catbp", 2, 12, true));
  TestChainSpec four = Chain("four", "catbp", 3, 12, true);
  four.modes = 4;
  MakeTestChain(dir, four);

  Outcome o = RunInChild([&] {
    InDirectory(dir.Path(), [&] { std::exit(RunSimulationCheck("a", "b", 2, false, true)); });
  });
  EXPECT_EQ(o.status, 0) << o.err;
  // "doMode" once per retained record of either chain.
  std::size_t marks = 0;
  for (std::size_t at = o.out.find("doMode\n"); at != std::string::npos; at = o.out.find("doMode\n", at + 1)) marks++;
  EXPECT_EQ(marks, 20u);
  const std::vector<std::string> rows = Lines(dir.Read("COMP_a_b.modeAffiliation"));
  ASSERT_EQ(rows.size(), 400u);
  for (const std::string& row : rows) {
    std::istringstream is(row);
    double f[6];
    for (double& x : f) is >> x;
    ASSERT_TRUE(is) << row;
    EXPECT_NEAR(f[0] + f[2] + f[4], 1, 1e-12) << row;
    EXPECT_NEAR(f[1] + f[3] + f[5], 1, 1e-12) << row;
    for (double x : f) EXPECT_EQ(std::fmod(x * 10, 1), 0) << "tenths of ten retained samples: " << row;
  }
  EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), '\t'), 6);

  // With the truth switch the first chain counts its last state only: 0 or 1.
  o = RunInChild([&] { InDirectory(dir.Path(), [&] { std::exit(RunSimulationCheck("a", "b", 2, true, true)); }); });
  EXPECT_EQ(o.status, 0) << o.err;
  for (const std::string& row : Lines(dir.Read("COMP_a_b.modeAffiliation"))) {
    std::istringstream is(row);
    double f[6];
    for (double& x : f) is >> x;
    for (int m = 0; m < 3; m++) EXPECT_TRUE(f[2 * m] == 0 || f[2 * m] == 1) << row;
  }
  EXPECT_TRUE(dir.Exists("b.isInCI"));

  // Different numbers of modes: a message, no table, status 1.
  o = RunInChild([&] { InDirectory(dir.Path(), [&] { std::exit(RunSimulationCheck("a", "four", 0, false, true)); }); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "ERROR: the two chain to compare have no equal number of modes: 3 4\n");
  EXPECT_FALSE(dir.Exists("COMP_a_four.modeAffiliation"));
}

TEST(StatsSimulationCheck, RefusalsOfBurnInsAndShapes) {
  ScratchDir dir;
  MakeTestChain(dir, Chain("a", "bp", 1, 5, true));
  MakeTestChain(dir, Chain("b", "bp", 2, 5, true));
  TestChainSpec rna = Chain("rna", "bp", 3, 5, true);
  rna.example = "example-rna.nex";
  MakeTestChain(dir, rna);
  struct Case {
    const char* second;
    int burnin;
    bool simu;
    const char* message;
  };
  const Case cases[] = {
      {"b", 5, true, "ERREUR: burnin excess chain 2 size\n"},
      {"b", 5, false, "ERREUR: burnin excess chain 1 size\n"},
      {"b", -1, true, "ERROR: negative burn-in -1\n"},
      {"rna", 0, true, "ERROR: the chains a and rna are not on alignments of the same shape (10 and 8 taxa, 4 and 4 states)\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    const Outcome o = RunInChild([&] {
      InDirectory(dir.Path(), [&] { std::exit(RunSimulationCheck("a", k.second, k.burnin, k.simu, false)); });
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, k.message);
  }
  // The truth ignores the burn-in: a burn-in of 4 leaves one sample of b, the
  // truth is a's last state.
  const Outcome o = RunInChild([&] { InDirectory(dir.Path(), [&] { std::exit(RunSimulationCheck("a", "b", 4, true, false)); }); });
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Lines(dir.Read("b.isInCI")).size(), 5u * 48);
}

}  // namespace
