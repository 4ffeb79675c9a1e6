// The convergence table: its lines for chosen statistics, and corvick end to
// end on chains: a chain against itself, two chains of one model with
// different seeds, chains on different alignments, the table's name, refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChainComparison.h"
#include "Scratch.h"
#include "TestChains.h"
#include "TextLines.h"

namespace {

struct LineCase {
  const char* label;
  ColumnSummary a, b;
  double K;
  const char* line;
};

TEST(StatsComparisonLine, VerdictsDifferencesRatiosAndOverlaps) {
  const LineCase cases[] = {
      // Constant and equal: d = 0, se replaced by 1, r written 0, overlap 100.
      {"constant_equal", {"x", 2, 0, 100, 2, 2}, {"x", 2, 0, 100, 2, 2}, 3, "Yes\tx\t0\t0%\t(0,0*se) (SE/SD 0,0 ) 100\n"},
      // Constant at different values: d > 0 = K se: "No", no overlap.
      {"constant_apart", {"x", 2, 0, 100, 2, 2}, {"x", 3, 0, 100, 3, 3}, 3,
       "No\tx\t1\t33.3333%\t(1,1*se) (SE/SD 0,0 ) 0\n"},
      // [0, 2] and [1, 3]: 100 (2 - 1) / (3 - 0).
      {"overlap_third", {"x", 1, 4, 100, 0, 2}, {"x", 2, 4, 100, 1, 3}, 6,
       "Yes\tx\t1\t50%\t(5,5*se) (SE/SD 0.1,0.1 ) 33.3333\n"},
      // d exactly K se: still "Yes" (strict comparison); d just above: "No".
      {"at_threshold", {"x", 0.5, 1, 100, 0, 1}, {"x", 0.8, 1, 100, 0, 1}, 3,
       "Yes\tx\t0.3\t37.5%\t(3,3*se) (SE/SD 0.1,0.1 ) 100\n"},
      {"past_threshold", {"x", 0.5, 1, 100, 0, 1}, {"x", 0.8, 1, 100, 0, 1}, 2.9,
       "No\tx\t0.3\t37.5%\t(3,3*se) (SE/SD 0.1,0.1 ) 100\n"},
      // A mean of 0: the relative difference is taken on the larger absolute mean.
      {"zero_mean", {"x", 0, 1, 100, -1, 1}, {"x", -0.2, 1, 100, -1, 1}, 3,
       "Yes\tx\t0.2\t100%\t(2,2*se) (SE/SD 0.1,0.1 ) 100\n"},
      // Means of opposite signs: positive percentage on the larger absolute mean.
      {"opposite_signs", {"x", -4, 1, 100, -5, -3}, {"x", 1, 1, 100, 0, 2}, 3,
       "No\tx\t5\t125%\t(50,50*se) (SE/SD 0.1,0.1 ) 0\n"},
      // K = -1: three standard errors.
      {"all_se", {"x", 0, 1, 100, -1, 1}, {"x", 0.31, 1, 100, -1, 1}, -1,
       "No\tx\t0.31\t100%\t(3.1,3.1*se) (SE/SD 0.1,0.1 ) 100\n"},
      // Constant columns (standard errors 0) whose values differ in their last
      // bits agree; the relative spread allowed is 1e-12.
      {"equal_to_rounding", {"x", 4.4773, 0, 500, 4.4773, 4.4773}, {"x", 4.4773 + 2e-14, 0, 500, 4.4773, 4.4773}, 3,
       "Yes\tx\t2.04281e-14\t4.56259e-13%\t(2.04281e-14,2.04281e-14*se) (SE/SD 0,0 ) 100\n"},
      {"past_rounding", {"x", 4.4773, 0, 500, 4.4773, 4.4773}, {"x", 4.4773 + 1e-11, 0, 500, 4.4773, 4.4773}, 3,
       "No\tx\t1e-11\t2.23349e-10%\t(1e-11,1e-11*se) (SE/SD 0,0 ) 100\n"},
      // Only one chain's standard error need be passed.
      {"one_side", {"x", 0, 1, 100, -1, 1}, {"x", 0.5, 100, 100, -1, 1}, 3,
       "No\tx\t0.5\t100%\t(5,0.5*se) (SE/SD 0.1,0.1 ) 100\n"},
  };
  for (const LineCase& k : cases) EXPECT_EQ(ConvergenceLine(k.a, k.b, k.K), k.line) << k.label;
}

TEST(StatsComparisonLine, TableNames) {
  EXPECT_EQ(ConvergenceTableName("a", "b", 3), "COMP_a_b.convergence3SE");
  EXPECT_EQ(ConvergenceTableName("a", "b", 2.5), "COMP_a_b.convergence2.5SE");
  EXPECT_EQ(ConvergenceTableName("a", "b", -1), "COMP_a_b.convergenceAllSE");
}

TestChainSpec Chain(const std::string& name, const std::string& model, const std::string& example, unsigned seed,
                    int samples = 150) {
  TestChainSpec s;
  s.name = name;
  s.model = model;
  s.example = example;
  s.seed = seed;
  s.samples = samples;
  s.modes = 3;
  return s;
}

// Verdicts of a table, with the name of each column.
std::vector<std::pair<std::string, std::string>> Verdicts(const std::string& table) {
  std::vector<std::string> lines = Lines(table);
  EXPECT_EQ(lines[0], "converged\tname\tabsolute_diff\trelative_diff\t(diff*SE)\t(SE/SD)\t 95%CI_overlap");
  std::vector<std::pair<std::string, std::string>> v;
  for (std::size_t i = 1; i < lines.size(); i++) {
    const std::string& l = lines[i];
    const std::size_t tab = l.find('\t');
    v.push_back({l.substr(0, tab), l.substr(tab + 1, l.find('\t', tab + 1) - tab - 1)});
  }
  return v;
}

TEST(StatsComparisonProgram, AChainAgreesWithItselfAndWithASecondRunButNotWithAnotherAlignment) {
  ScratchDir dir;
  MakeTestChain(dir, Chain("one", "catbp", "example-dna.nex", 11));
  MakeTestChain(dir, Chain("two", "catbp", "example-dna.nex", 12));
  MakeTestChain(dir, Chain("rna", "catbp", "example-rna.nex", 13));

  // Against itself, with every block that the chains share.
  Outcome o = RunProgram("corvick", {"-f", "one", "-g", "one", "-b", "10", "-u", "-v", "-w", "-x", "-y", "-z", "-r", "-t"},
                         dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Result output in\t\tCOMP_one_one.convergence3SE\n");
  const std::string self = dir.Read("COMP_one_one.convergence3SE");
  const auto selfVerdicts = Verdicts(self);
  EXPECT_EQ(selfVerdicts.size(), 17u + 19 + 19 * 4 + 3 * 4 + 4 + 6 + 3 * 19 * 4 + 2 * 400);
  for (const auto& v : selfVerdicts) EXPECT_EQ(v.first, "Yes") << v.second;
  const std::vector<std::string> selfLines = Lines(self);
  for (std::size_t i = 1; i < selfLines.size(); i++) {
    const std::string& line = selfLines[i];
    EXPECT_EQ(line.substr(line.size() - 4), " 100") << line;
  }

  // A second run of the same model on the same alignment (other draws). Two
  // honest chains differ by more than 3 standard errors of one of them in
  // about 3% of the columns (the difference of two means has sqrt(2) standard
  // errors); at 4 none of these columns does.
  o = RunProgram("corvick", {"--file1", "one", "--file2", "two", "--burnin", "10", "-c", "4"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  for (const auto& v : Verdicts(dir.Read("COMP_one_two.convergence4SE"))) EXPECT_EQ(v.first, "Yes") << v.second;

  // Another alignment: the likelihood at least differs.
  o = RunProgram("corvick", {"-f", "one", "-g", "rna", "-c", "2.5"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  const auto other = Verdicts(dir.Read("COMP_one_rna.convergence2.5SE"));
  ASSERT_EQ(other.size(), 17u);
  EXPECT_EQ(other[0].first, "No");
  EXPECT_EQ(other[0].second, "logsamp");

  o = RunProgram("corvick", {"-f", "one", "-g", "two", "--conv", "-1", "-n", "-x"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Verdicts(dir.Read("COMP_one_two.convergenceAllSE")).size(), 4u);
}

struct Refusal {
  const char* label;
  std::vector<std::string> args;
  const char* message;
};

TEST(StatsComparisonProgram, RefusalsEndWithTheirMessageAndStatus1) {
  ScratchDir dir;
  MakeTestChain(dir, Chain("dna", "catbp", "example-dna.nex", 1, 8));
  MakeTestChain(dir, Chain("rna", "catbp", "example-rna.nex", 2, 8));
  TestChainSpec protein = Chain("prot", "bp", "example-protein.nex", 3, 8);
  MakeTestChain(dir, protein);
  TestChainSpec five = Chain("five", "catbp", "example-dna.nex", 4, 8);
  five.modes = 5;
  MakeTestChain(dir, five);
  const Refusal cases[] = {
      {"one_name", {"-f", "dna"}, "ERROR: need two input chain name file\n"},
      {"bad_name", {"-f", "dna", "-g", "a/b"}, "ERROR: invalid chain name: a/b\n"},
      // 400 and 300 site columns.
      {"sizes_differ", {"-f", "dna", "-g", "rna", "-r"},
       "ERROR in corvick compareChainsConvergence(), the two chain have not the same dimensionality\n"},
      // 5 modes x 4 letters and 1 mode x 20 letters: equal counts, names differ from mode0-piG / mode0-piD on.
      {"names_differ", {"-f", "five", "-g", "prot", "-w"},
       "ERROR in corvick compareChainsConvergence(), parameter 19are not identical in the two chains\n"},
      {"burnin_all", {"-f", "dna", "-g", "rna", "-b", "8"},
       "dna.chain: ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n"
       "(8 samples saved, a burn-in of 8)\n"},
  };
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.label);
    const Outcome o = RunProgram("corvick", k.args, dir.Path());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, k.message);
  }
  EXPECT_FALSE(dir.Exists("COMP_five_prot.convergence3SE"));
  // Numbers after -b and -c: whole burn-ins an int holds, thresholds above 0 or -1.
  const std::string burnin = "ERROR: corvick, the burn-in must be a whole number from 0 to 2147483647 (option -b or --burnin), got ";
  const std::string threshold = "ERROR: corvick, the threshold must be a number above 0, or -1 (option -c or --conv), got ";
  const std::vector<std::pair<std::vector<std::string>, std::string>> numbers = {
      {{"-b", "abc"}, "abc"},   {{"-b", "1e99"}, "1e99"},   {{"-b", "-1"}, "-1"},       {{"--burnin", "2.5"}, "2.5"},
      {{"-b", "4 "}, "4 "},     {{"-b", "9999999999"}, "9999999999"},                   {{"-c", "nan"}, "nan"},
      {{"-c", "0"}, "0"},       {{"--conv", "-2"}, "-2"},   {{"-c", "-0.5"}, "-0.5"},   {{"-c", "inf"}, "inf"},
      {{"-c", "1e999"}, "1e999"}, {{"-c", "three"}, "three"}, {{"-c", ""}, ""},        {{"-c", "3SE"}, "3SE"},
  };
  for (const auto& [option, word] : numbers) {
    SCOPED_TRACE(option[0] + " '" + option[1] + "'");
    const Outcome o = RunProgram("corvick", {"-f", "dna", "-g", "dna", option[0], option[1]}, dir.Path());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, (option[0] == "-b" || option[0] == "--burnin" ? burnin : threshold) + word + "\n");
    EXPECT_EQ(o.out, "");
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.rfind("COMP_", 0), 0u) << "a refused run wrote " << name;
  }
  // An option the parser refuses ends with the usage and status 1, before anything is read.
  const Outcome unknown = RunProgram("corvick", {"-f", "dna", "-g", "rna", "--bogus"}, dir.Path());
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unrecognized option '--bogus'"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out.find("Purpose: Compare SE and CI overlapping"), 0u);
  const Outcome help = RunProgram("corvick", {"--help"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("Purpose: Compare SE and CI overlapping for two compared Chains\n\n"), 0u);
  EXPECT_NE(help.out.find("-z or --picatbp\t\t: Compare convergence of CAT-BP profiles \n"), std::string::npos);
}

}  // namespace
