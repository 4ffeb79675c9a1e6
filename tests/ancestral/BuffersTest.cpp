// Handed-out buffers, gap lists, the sorted copy and the chi-square diagnostic.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AncestralFixture.h"

namespace {

// Exercises the raw-pointer helpers of the model state on three-taxon trees small enough to check
// by hand. Each test describes its data as taxa by sites with -1 for a missing cell, builds a
// model from it, and compares what the helpers return with literal values or a local
// recomputation. The setup starts with four states and no breakpoints; a test that needs
// breakpoints adds them before Build. Buffers obtained from the state go back through their
// matching delete call while the model is still alive.
anc::Setup ThreeTaxa(const std::vector<std::vector<int>>& data) {
  anc::Setup s;
  s.data = data;
  s.parent = {3, 3, 4, 4, -1};  // leaves 0, 1 under node 3; node 3 and leaf 2 under the root 4
  s.length = {0.1, 0.2, 0.3, 0.4, 0};
  s.rootStat = {0.25, 0.25, 0.25, 0.25};
  return s;
}

TEST(MappingBuffers, ShapesInitialContentsAndReleases) {
  anc::Setup setup = ThreeTaxa({{0, 1, -1}, {2, 2, 3}, {1, -1, 0}});
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;

  // no breakpoint: no breakpoint buffer, and releasing none is accepted
  EXPECT_EQ(q.newMornavalBPbuffer(), nullptr);
  q.deleteMornavalBPbuffer(nullptr);
  q.deleteMornavalNodeBuffer(nullptr);
  q.deleteMornavalNodeBufferAsInt(nullptr);

  double** node = q.newMornavalNodeBuffer();
  for (int n = 0; n < q.Nnode; n++)
    for (int s = 0; s < q.Nsite; s++) EXPECT_EQ(node[n][s], 0);
  // truncation toward zero, negative values included
  node[0][0] = 2.9;
  // Separates truncation from rounding down: -1.7 must become -1, where a floor would give -2.
  node[1][1] = -1.7;
  node[4][2] = 3.0;
  int** asInt = q.mornavalNodeBufferAsInt(node);
  EXPECT_EQ(asInt[0][0], 2);
  EXPECT_EQ(asInt[1][1], -1);
  EXPECT_EQ(asInt[4][2], 3);
  EXPECT_EQ(asInt[2][0], 0);
  // Clears the table in place; the two cells checked next held 2.9 and 3.0. The integer table is a
  // separate allocation with its own release.
  q.resetMornavalNodeBuffer(node);
  EXPECT_EQ(node[0][0], 0);
  EXPECT_EQ(node[4][2], 0);
  q.deleteMornavalNodeBufferAsInt(asInt);
  q.deleteMornavalNodeBuffer(node);

  // event tables: counts zero, cells absent; a filled cell is released with its table
  int** nbSub = q.newFULLmappingNBsub();
  int*** stateSub = q.newFULLmappingState();
  double*** abscSub = q.newFULLmappingAbsc();
  for (int n = 0; n < q.Nnode; n++) {
    for (int s = 0; s < q.Nsite; s++) {
      EXPECT_EQ(nbSub[n][s], 0);
      EXPECT_EQ(stateSub[n][s], nullptr);
      EXPECT_EQ(abscSub[n][s], nullptr);
    }
  }
  // The count matches the length of both arrays. They are handed over with the tables, so the test
  // does not delete them itself.
  nbSub[2][1] = 2;
  stateSub[2][1] = new int[2]{1, 3};
  abscSub[2][1] = new double[2]{0.01, 0.2};
  stateSub[3][0] = new int[0];  // an empty array, as the compressed sampler leaves
  // The counts go first, so the two releases that follow have to find the filled cells from the
  // pointers alone. Cell [3][0] holds an array although its count is 0.
  q.deleteFULLmappingNBsub(nbSub);
  q.deleteFULLmappingState(stateSub);
  q.deleteFULLmappingAbsc(abscSub);
}

TEST(MappingBuffers, BreakpointBufferAndAreaCountsFollowTheBreakpointCount) {
  anc::Setup setup = ThreeTaxa({{0, 1, -1}, {2, 2, 3}, {1, -1, 0}});
  setup.bps = {{3, 0.5, {0.1, 0.2, 0.3, 0.4}}, {2, 0.3, {0.4, 0.3, 0.2, 0.1}}};
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  // The root breakpoint, which Build puts in slot 0, is not part of this count.
  ASSERT_EQ(q.nbBP, 2);
  double** bp = q.newMornavalBPbuffer();
  ASSERT_NE(bp, nullptr);
  for (int k = 0; k < 2; k++)
    for (int s = 0; s < q.Nsite; s++) EXPECT_EQ(bp[k][s], 0);

  // One entry more than nbBP: index 0 comes on top of the two added breakpoints, so 0 to 2 are
  // filled.
  int*** counts = q.createFULLmappSubCount();
  for (int k = 0; k <= 2; k++) {
    ASSERT_NE(counts[k], nullptr);
    for (int s = 0; s < q.Nsite; s++)
      for (int z = 0; z < model.param->ZipSize[s]; z++) counts[k][s][z] = k + s + z;
  }
  // Null in the unused slots lets a release tell filled entries from empty ones without knowing
  // the breakpoint count.
  for (int k = 3; k < BPslotNumber; k++) EXPECT_EQ(counts[k], nullptr);
  // a backup taken with two breakpoints stays releasable after the count changed
  q.nbBP = 1;
  q.deleteFULLmappSubCount(counts);
  q.deleteMornavalBPbuffer(bp);
  // Restores the count the state was built with before the model is destroyed.
  q.nbBP = 2;
}

TEST(GapLists, ListsMissingCellsInRowOrderAndPutsThemBack) {
  anc::Setup setup = ThreeTaxa({{0, -1, -1}, {2, 2, 3}, {-1, 1, 0}});
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  int** data = q.getDataCopy();
  const int n = q.getGAPnumber(data);
  ASSERT_EQ(n, 3);
  // Row 0 of the list holds taxa and row 1 holds sites, so gap[0][k] and gap[1][k] together name
  // one missing cell. The count passed in must equal the number of gaps in the data.
  int** gap = q.getGAPlist(n, data);
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}, {2, 0}};
  for (int k = 0; k < n; k++) {
    EXPECT_EQ(gap[0][k], expected[k].first);
    EXPECT_EQ(gap[1][k], expected[k].second);
  }
  // A second copy filled with 1 shows exactly which cells are written: the three listed ones turn
  // to -1 and the others keep their 1.
  int** other = q.getDataCopy();
  for (int i = 0; i < q.Ntaxa; i++)
    for (int s = 0; s < q.Nsite; s++) other[i][s] = 1;
  q.putGAPonData(gap, n, other);
  for (int i = 0; i < q.Ntaxa; i++)
    for (int s = 0; s < q.Nsite; s++) EXPECT_EQ(other[i][s], data[i][s] == -1 ? -1 : 1);
  q.putGAPonData(gap, 0, data);  // nothing listed: nothing changes
  q.deleteGAPlist(gap);

  // without missing cells: an empty list
  q.putGAPonData(nullptr, 0, other);
  for (int i = 0; i < q.Ntaxa; i++)
    for (int s = 0; s < q.Nsite; s++) other[i][s] = 0;
  EXPECT_EQ(q.getGAPnumber(other), 0);
  // A list of length zero is still released like any other.
  int** empty = q.getGAPlist(0, other);
  q.deleteGAPlist(empty);
  q.deleteDataCopy(other);
  q.deleteDataCopy(data);
}

TEST(GapListsDeathTest, RefusesAListOfAnotherLengthAndCellsOutsideTheMatrix) {
  anc::Setup setup = ThreeTaxa({{0, -1, -1}, {2, 2, 3}, {-1, 1, 0}});
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  int** data = q.getDataCopy();
  // One too few and one too many. EXPECT_EXIT runs the call in a child process, so the exit does
  // not end the test and data remains usable.
  for (int wrong : {2, 4}) {  // the matrix has 3 missing cells
    EXPECT_EXIT(q.getGAPlist(wrong, data), ::testing::ExitedWithCode(1), "missing cells");
  }
  // Taxon 3 is the first index past the rows 0 to 2, while site 0 is valid, so the taxon alone
  // triggers the refusal.
  int taxa[1] = {3};
  int sites[1] = {0};
  int* gap[2] = {taxa, sites};
  EXPECT_EXIT(q.putGAPonData(gap, 1, data), ::testing::ExitedWithCode(1), "outside");
  q.deleteDataCopy(data);
}

TEST(SortedCopy, SortsTheCopyAndLeavesTheSource) {
  anc::Model model = anc::Build(ThreeTaxa({{0}, {1}, {2}}));
  Quorvane& q = *model.state;
  const std::vector<std::vector<double>> cases = {
      {}, {0.5}, {2, 1}, {1, 2}, {3, 3}, {0.3, 0.1, 0.2, 0.1, 0.9, 0.3, 0.0},
      {5, 4, 3, 2, 1, 0}, {1, 1, 1, 1}};
  for (const auto& source : cases) {
    // The target starts at -7, a value found in none of the cases, so a cell left unwritten would
    // show up.
    std::vector<double> from = source, to(source.size(), -7);
    q.quicksort(from.data(), to.data(), static_cast<int>(from.size()));
    std::vector<double> expected = source;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(to, expected);
    EXPECT_EQ(from, source);
  }
  // a long sorted input, the partition's worst case
  std::vector<double> from(20000), to(20000);
  for (size_t i = 0; i < from.size(); i++) from[i] = static_cast<double>(i);
  q.quicksort(from.data(), to.data(), static_cast<int>(from.size()));
  EXPECT_EQ(to, from);
}

// The diagnostic on a 3-taxon tree, against the statistic computed by hand.
TEST(AncestralChiSquare, LeafCompositionAgainstMeanAncestralFrequencies) {
  // taxa x sites; leaf 2 has a missing cell
  anc::Model model = anc::Build(ThreeTaxa({{0, 1, 1, 0}, {0, 0, 1, 1}, {2, -1, 2, 1}}));
  Quorvane& q = *model.state;
  const int N = 4, S = 4;
  std::vector<std::vector<std::vector<double>>> F(q.Nnode, std::vector<std::vector<double>>(S));
  for (int n = 0; n < q.Nnode; n++)
    for (int s = 0; s < S; s++) F[n][s] = {0.25, 0.25, 0.25, 0.25};
  // Node 3's means over the four sites are 0.375 for state 0 and 0.625 for state 1.
  F[3] = {{0.5, 0.5, 0, 0}, {0.5, 0.5, 0, 0}, {0, 1, 0, 0}, {0.5, 0.5, 0, 0}};
  F[4] = {{0.7, 0.1, 0.2, 0}, {0.1, 0.8, 0.1, 0}, {0, 0.5, 0.5, 0}, {0.2, 0.8, 0, 0}};
  std::vector<std::vector<double*>> rows(q.Nnode);
  std::vector<double**> table(q.Nnode);
  for (int n = 0; n < q.Nnode; n++) {
    for (int s = 0; s < S; s++) rows[n].push_back(F[n][s].data());
    // Taken once the row is complete, since a later push_back could move its storage and leave
    // this pointer dangling.
    table[n] = rows[n].data();
  }
  // chi2 starts at -1 so that the zeros expected for the leaves prove they were written.
  std::vector<double> leafEMP(N, 0.0), chi2(q.Nnode, -1.0);
  int nbLeaf = 0;
  q.ancestralEMPchi2internalBranchPropagator(q.branchRoot, table.data(), leafEMP.data(), &nbLeaf,
                                             chi2.data());
  EXPECT_EQ(nbLeaf, 3);
  // pooled leaf counts: state 0: 2 + 2; 1: 2 + 2 + 1; 2: 2; missing cell 1/4 each
  const std::vector<double> pooled = {4.25, 5.25, 2.25, 0.25};
  for (int j = 0; j < N; j++) EXPECT_DOUBLE_EQ(leafEMP[j], pooled[j]);

  // The squared difference is divided by the observed frequency, so a state with no count has to
  // be skipped. For node 3, both observed frequencies are 4 / (4 * 2) = 0.5, each term is 0.125
  // squared over 0.5 = 0.03125, and the result is 4 * 0.0625 = 0.25.
  auto statistic = [&](const std::vector<double>& counts, int leaves, int node) {
    double sum = 0;
    for (int j = 0; j < N; j++) {
      if (counts[j] == 0) continue;
      double e = 0;
      for (int s = 0; s < S; s++) e += F[node][s][j];
      e /= S;
      const double o = counts[j] / (S * leaves);
      sum += (o - e) * (o - e) / o;
    }
    return S * sum;
  };
  EXPECT_DOUBLE_EQ(chi2[3], statistic({4, 4, 0, 0}, 2, 3));  // state 2 absent below: skipped
  EXPECT_DOUBLE_EQ(chi2[4], statistic(pooled, 3, 4));
  for (int leaf = 0; leaf < 3; leaf++) EXPECT_EQ(chi2[leaf], 0);
}

}  // namespace
