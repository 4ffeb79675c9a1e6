// The statistics, the labelled tree, the taxon groups and the score summaries of
// the posterior-predictive program on alignments small enough to work by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "OStree.h"
#include "OstrelOptions.h"
#include "OstrelRun.h"
#include "PPStatistics.h"
#include "PosteriorTest.h"
#include "TaxonGroups.h"

namespace {

using ostrel::Alignment;

// The run the statistics read their sizes, groups and tree from.
options DefaultOptions() {
  options o;
  initopt(&o);
  return o;
}
options opt = DefaultOptions();
ostrel::Run run(opt, nullptr);

// Rows of DNA letters ("-" missing) as the statistics see an alignment.
Alignment Dna(const std::vector<std::string>& rows) {
  const std::string letters = "ACGT";
  Alignment data;
  run.ngap = 0;
  for (const std::string& row : rows) {
    std::vector<int> cells;
    for (char c : row) {
      cells.push_back(c == '-' ? -1 : static_cast<int>(letters.find(c)));
      if (c == '-') run.ngap++;
    }
    data.push_back(cells);
  }
  run.ntaxa = static_cast<int>(rows.size());
  run.nsite = static_cast<int>(rows[0].size());
  run.nState = 4;
  run.BUFdiffSPcompo.assign(run.ntaxa, 0.0);
  return data;
}

void ReadTree(const std::string& text) {
  std::istringstream is(text);
  std::string first;
  is >> first;
  run.ostree = std::make_unique<OStree>(2 * std::stoi(first) - 1);
  run.ostree->readLabelTree(is);
}

TEST(PosteriorStatistics, StatesPerSite) {
  EXPECT_DOUBLE_EQ(ostrel::GETnStatePerSite(run, Dna({"AC", "AG"})), 1.5);
  // A site missing everywhere counts 0 states.
  EXPECT_DOUBLE_EQ(ostrel::GETnStatePerSite(run, Dna({"A-", "C-"})), 1.0);
}

TEST(PosteriorStatistics, LargestCompositionDistance) {
  EXPECT_DOUBLE_EQ(ostrel::GETmaxDiffToEmpD(run, Dna({"AAAA", "AAAA", "CCCC", "CCCC"})), 0.5);
  for (double d : run.BUFdiffSPcompo) EXPECT_DOUBLE_EQ(d, 0.5);
  // A row with two known cells: its composition is over those two; the overall one over
  // all 10 known cells: p = (0.5, 0.3, 0.2, 0); row 2 has q = (0.5, 0, 0.5, 0).
  ostrel::GETmaxDiffToEmpD(run, Dna({"AACC", "AACG", "A-G-"}));
  EXPECT_NEAR(run.BUFdiffSPcompo[2], 0.0 + 0.09 + 0.09 + 0.0, 1e-12);
  // A row without a known cell has no composition: not a number, never the maximum.
  double largest = ostrel::GETmaxDiffToEmpD(run, Dna({"AC", "AC", "--"}));
  EXPECT_TRUE(std::isnan(run.BUFdiffSPcompo[2]));
  EXPECT_DOUBLE_EQ(largest, 0.0);
}

TEST(PosteriorStatistics, StatesSharedByTheTwoGroupsOnly) {
  opt.homoplasieG1 = {0};
  opt.homoplasieG2 = {1};
  // Site 0: A in both groups only (1); site 1: A also in taxon 2 (0); site 2: group 2 missing (0).
  EXPECT_DOUBLE_EQ(ostrel::GETg1equalG2diffOther(run, Dna({"AAA", "AA-", "CAC"})), 1.0 / 3);
}

TEST(PosteriorStatistics, SmallestCommonDiversityOverTheBranches) {
  ReadTree("4 ((0,1),(2,3));");
  EXPECT_DOUBLE_EQ(ostrel::GETminBiParCommonDiversity(run, Dna({"A", "A", "C", "C"})), 0.5);
  // Every branch sees A on both sides: the smallest value is e / 2 (the cherries).
  EXPECT_DOUBLE_EQ(ostrel::GETminBiParCommonDiversity(run, Dna({"A", "A", "A", "A"})), std::exp(1.0) / 2);
}

TEST(LabelledTree, InnerLabelsInPostOrder) {
  ReadTree("4\n((0,1),(2,3));\n");
  ASSERT_EQ(run.ostree->nBranch, 7);
  EXPECT_EQ(run.ostree->root->blabel, 6);
  EXPECT_EQ(run.ostree->allBranch[4].leftB->blabel, 0);
  EXPECT_EQ(run.ostree->allBranch[4].rightB->blabel, 1);
  EXPECT_EQ(run.ostree->allBranch[5].leftB->blabel, 2);
  EXPECT_EQ(run.ostree->allBranch[0].upB->blabel, 4);
  ReadTree("3 (0,(1,2));");
  EXPECT_EQ(run.ostree->allBranch[3].leftB->blabel, 1);
  EXPECT_EQ(run.ostree->root->blabel, 4);
}

TEST(LabelledTree, TextsThatAreNoTreeOverTheTaxaAreRefused) {
  const std::vector<std::string> refused = {
      "4 ((0,1),(2,3)) ;",  // the ";" after a blank is not part of the tree word
      "4 ((0,1),(2,3))",    "4 ((0,1),(2,4));", "4 ((0,1),(2,2));", "4 ((0,1),2);",
      "3 ((0,1),(2,3));",   "4 ((0,1)(2,3));",  "4 ((0,x),(2,3));", "4 ((0,1),(2,3);",
  };
  for (const std::string& text : refused) {
    EXPECT_EXIT(ReadTree(text), ::testing::ExitedWithCode(1), "bad labeled tree format") << text;
  }
}

TEST(TaxonGroupStrings, SizesAndRows) {
  std::vector<int> g1, g2;
  readGroup("0-1_2-3", sizeG1("0-1_2-3"), sizeG2("0-1_2-3"), g1, g2);
  EXPECT_EQ(g1, (std::vector<int>{0, 1}));
  EXPECT_EQ(g2, (std::vector<int>{2, 3}));
  readGroup("0-1-2_3", sizeG1("0-1-2_3"), sizeG2("0-1-2_3"), g1, g2);
  EXPECT_EQ(g1, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(g2, (std::vector<int>{3}));
  EXPECT_EQ(sizeG1("2_5"), 1);
  EXPECT_EQ(sizeG2("2_5"), 1);
}

TEST(TaxonGroupStrings, MalformedOrOutOfRangeGroupsAreRefused) {
  for (const char* groups : {"0-1", "0-1_", "_2", "0--1_2", "0-1_2_3", "0-1_1", "0-0_2", "a_1", "0-1_2-"}) {
    EXPECT_EXIT(RequireWellFormedGroups(groups), ::testing::ExitedWithCode(1), "taxon groups") << groups;
  }
  RequireWellFormedGroups("0-1_2-3");
  EXPECT_EXIT(RequireGroupsWithin({0, 1}, {4}, 4), ::testing::ExitedWithCode(1), "taxon row 4");
}

TEST(PosteriorScores, RankIntervalAndTail) {
  struct Case {
    std::vector<double> values;
    double observed;
    int below;
    double ci, q;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, 2.5, 2, 0, 0.5},
      {{1, 2, 3, 4}, 0.5, 0, 100, 0},
      {{1, 2, 3, 4}, 5, 4, 100, 1},
      {{1, 2, 2, 3}, 2, 3, 50, 0.75},  // ties count as below
  };
  for (const Case& c : cases) {
    std::vector<double> sorted(c.values.size());
    ostrel::quicksort(c.values.data(), sorted.data(), static_cast<int>(c.values.size()));
    ostrel::Summary s = ostrel::Summarise(c.values, sorted, c.observed);
    EXPECT_EQ(s.below, c.below);
    EXPECT_DOUBLE_EQ(s.ci, c.ci);
    EXPECT_DOUBLE_EQ(s.q, c.q);
  }
  std::vector<double> values = {1, 2, 3, 4}, sorted(4);
  ostrel::quicksort(values.data(), sorted.data(), 4);
  ostrel::Summary s = ostrel::Summarise(values, sorted, 1);
  EXPECT_DOUBLE_EQ(s.mean, 2.5);
  EXPECT_DOUBLE_EQ(s.sd, std::sqrt(1.25));  // divisor n
  EXPECT_DOUBLE_EQ(s.z, 1.5 / std::sqrt(1.25));
}

TEST(PosteriorScores, SortKeepsTheSourceAndPutsNaNLast) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> from = {3, nan, 1, 2, nan, 1}, to(6);
  ostrel::quicksort(from.data(), to.data(), 6);
  EXPECT_EQ(from[0], 3);
  EXPECT_EQ(to[0], 1);
  EXPECT_EQ(to[3], 3);
  EXPECT_TRUE(std::isnan(to[4]) && std::isnan(to[5]));
  // A long run of equal values sorts without deep recursion.
  std::vector<double> equal(2000000, 0.25), out(equal.size());
  ostrel::quicksort(equal.data(), out.data(), static_cast<int>(equal.size()));
  EXPECT_EQ(out.back(), 0.25);
}

TEST(PosteriorScores, HistogramKeepsItsMaximum) {
  EXPECT_EQ(ostrel::HistogramCounts({0, 10}), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(ostrel::HistogramCounts({0, 1, 5, 9.5, 10}), (std::vector<int>{1, 1, 0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(ostrel::HistogramCounts({2, 2, 2}), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
}

}  // namespace
