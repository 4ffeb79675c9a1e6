// Random initial values with a fixed seed follow their laws: the random
// topology, exponential branch lengths, flat and MultiGamma compositions, and
// the compositions and positions of the initial breakpoints.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include "BreakpointInvariants.h"
#include "StateFixture.h"

namespace {

// within `sigmas` standard errors of the mean of `n` draws of variance `variance`
void ExpectMean(double sum, int n, double mean, double variance, double sigmas = 5) {
  // The tolerance follows from the number of draws: 6000 draws of variance 2/9, for example, have
  // a standard error of about 0.006, so the mean may be off by about 0.03.
  EXPECT_NEAR(sum / n, mean, sigmas * std::sqrt(variance / n));
}

TEST(InitValues, RandomTopologyOnThreeTaxaIsUniform) {
  class Random seeder(101);
  ScratchDir dir;
  std::string file = dir.File("three.nex");
  WriteAll(file, "#NEXUS\nBegin data;\ndimensions ntax=3 nchar=2;\nformat datatype=dna gap=-;\nMatrix\n"
                 "A AC\nB CA\nC GG\n;\nEnd;\n");
  MCParameters param("three");
  param.ReadDataFromFile(file);
  Quorvane q(&param);
  const int draws = 6000;
  std::map<int, int> outgroup;  // the leaf that hangs from the root
  for (int i = 0; i < draws; i++) {
    q.MakeRandomTree();
    ASSERT_EQ(q.root->up, nullptr);
    ASSERT_GE(q.root->label, 3);
    AmphiNode* l = q.root->Left();
    AmphiNode* r = q.root->Right();
    // With three leaves, one child of the root is a leaf and the other joins the remaining two, so
    // the label of the leaf names which of the three rooted topologies was drawn.
    AmphiNode* leaf = l->isLeaf() ? l : r;
    AmphiNode* cherry = l->isLeaf() ? r : l;
    ASSERT_TRUE(leaf->isLeaf());
    ASSERT_FALSE(cherry->isLeaf());
    ASSERT_EQ(cherry->Left()->up, cherry);
    outgroup[leaf->label]++;
  }
  for (int leaf = 0; leaf < 3; leaf++) ExpectMean(outgroup[leaf], draws, 1.0 / 3, 2.0 / 9);
}

// Seeds the generator anew for each test, so a test's draws do not depend on which tests ran
// before it. The state is built on a pointer to the parameters; as the later member it is
// destroyed first.
class InitLawsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    class Random seeder(77);
    param = LoadParameters("dna5.nex");
    q = std::make_unique<Quorvane>(param.get());
  }
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> q;
};

TEST_F(InitLawsTest, RandomTreesAreBinaryWithExponentialLengths) {
  q->MeanLength = 0.5;
  double sum = 0, sumsq = 0;
  int n = 0;
  for (int i = 0; i < 3000; i++) {
    q->MakeRandomTree();
    q->MakeRandomBranchLengths();
    q->SetBranchTree(q->tree.data());
    ASSERT_EQ(q->root->branchLength, 0);
    std::set<int> reached;
    std::vector<const Node*> stack{q->root};
    while (!stack.empty()) {
      const Node* node = stack.back();
      stack.pop_back();
      // A set drops repeated labels, so its size equals Nnode only if the walk from the root meets
      // all nodes.
      reached.insert(node->label);
      ASSERT_EQ(node->left == nullptr, node->label < q->Ntaxa);
      if (node->left) stack.insert(stack.end(), {node->left, node->right});
    }
    ASSERT_EQ(static_cast<int>(reached.size()), q->Nnode);
    // The root is left out because its length is fixed at 0 and would pull the mean down. The
    // other eight nodes give 24000 lengths in 3000 rounds.
    for (const AmphiNode& node : q->tree)
      if (&node != q->root) {
        sum += node.branchLength;
        sumsq += node.branchLength * node.branchLength;
        n++;
      }
  }
  ExpectMean(sum, n, 0.5, 0.25);
  ExpectMean(sumsq, n, 0.5, 20 * 0.0625 - 0.25, 6);  // E[x^2] = 2 m^2, Var[x^2] = 20 m^4 - 4 m^4
}

TEST_F(InitLawsTest, FlatAndMultiGammaCompositions) {
  const int draws = 20000;
  double flat[4] = {0}, flatSq = 0, multi[4] = {0};
  double center[4] = {0.1, 0.2, 0.3, 0.4};
  double stat[4];
  for (int i = 0; i < draws; i++) {
    q->MakeRandomStationaries(stat, Flat, center, 1);
    for (int k = 0; k < 4; k++) flat[k] += stat[k];
    flatSq += stat[0] * stat[0];
    q->MakeRandomStationaries(stat, MultiGamma, center, 10);
    double smallest = 1, largest = 0;
    for (int k = 0; k < 4; k++) {
      multi[k] += stat[k];
      smallest = std::min(smallest, stat[k]);
      largest = std::max(largest, stat[k]);
    }
    ASSERT_GT(smallest, 0);
    // MultiGamma compositions keep to a bound on the ratio of the largest entry to the smallest;
    // the check above rules out a division by zero.
    ASSERT_LE(largest / smallest, param->StatMax);
  }
  // flat Dirichlet on 4 states: mean 1/4, variance 3/80
  for (int k = 0; k < 4; k++) ExpectMean(flat[k], draws, 0.25, 3.0 / 80);
  // The mean of a square is the squared mean plus the variance, 0.0625 + 0.0375 = 0.1, so this
  // tests the spread of the flat draws.
  ExpectMean(flatSq, draws, 0.25 * 0.25 + 3.0 / 80, 0.01);
  // Dirichlet(10 c): mean c, variance c (1 - c) / 11
  for (int k = 0; k < 4; k++) ExpectMean(multi[k], draws, center[k], center[k] * (1 - center[k]) / 11);
}

TEST_F(InitLawsTest, AMultiGammaBoundThatCanNeverAcceptIsRefused) {
  double center[4] = {0.25, 0.25, 0.25, 0.25};
  double stat[4];
  // The largest entry divided by the smallest is at least 1, so no draw can meet a bound of 0.5.
  param->StatMax = 0.5;
  EXPECT_EXIT(q->MakeRandomStationaries(stat, MultiGamma, center, 4), ::testing::ExitedWithCode(1),
              "MultiGamma prior .* can never give a composition");
  // The bound is made attainable again so that the next refusal is due to the zeros in the centre
  // alone.
  param->StatMax = 100;
  double zero[4] = {0.5, 0.5, 0, 0};
  EXPECT_EXIT(q->MakeRandomStationaries(stat, MultiGamma, zero, 4), ::testing::ExitedWithCode(1),
              "can never give a composition");
  EXPECT_EXIT(q->MakeRandomStationaries(stat, GammaInv, center, 4), ::testing::ExitedWithCode(1),
              "error in Quorvane::MakeRandomStationaries");
}

TEST_F(InitLawsTest, InitialBreakpointsFollowTheirLaws) {
  // compositions Dirichlet(concentration x centre), positions uniform, branches by length
  const std::vector<int> up = {6, 6, 7, 8, 8, -1, 5, 5, 7};
  const std::vector<double> lengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};
  double centre[4] = {0.1, 0.2, 0.3, 0.4};
  const int rounds = 400, perRound = 20;
  double comp[4] = {0}, position = 0;
  std::vector<int> onBranch(9, 0);
  int n = 0;
  for (int r = 0; r < rounds; r++) {
    Quorvane s(param.get());
    InstallTree(s, up, lengths);
    s.InitBPstationaries = Random;
    s.BPhyperParamConcentration = 8;
    for (int k = 0; k < 4; k++) s.statBPhyperParam[k] = centre[k];
    s.nbBP = perRound;
    s.SetBP(perRound);
    ASSERT_EQ(CheckBreakpointInvariants(s), "");
    // Starts at 1 because entry 0 is the root breakpoint and not one of the twenty that were
    // drawn.
    for (int k = 1; k <= s.nbBP; k++) {
      const BP* bp = s.allBP[k];
      for (int j = 0; j < 4; j++) comp[j] += bp->stationary[j];
      position += bp->abscisse;
      onBranch[bp->indexBranch]++;
      n++;
    }
  }
  for (int j = 0; j < 4; j++) ExpectMean(comp[j], n, centre[j], centre[j] * (1 - centre[j]) / 9);
  ExpectMean(position, n, 0.5, 1.0 / 12);
  for (int b = 0; b < 9; b++) {
    // The lengths add up to 2.4, so the branch of length 0.6, for example, should get a quarter of
    // the 8000 breakpoints.
    double p = lengths[b] / 2.4;
    // The small term keeps the tolerance of the root branch, where p is 0, above zero; at about
    // 6e-8 it is still far below 1/8000, so a single breakpoint there fails the test.
    ExpectMean(onBranch[b], n, p, p * (1 - p) + 1e-12);
  }
}

TEST_F(InitLawsTest, ModeAffiliationsAndBreakpointCompositionModes) {
  q->Nmode = 1;
  q->SetModeAffiliations();
  for (int i = 0; i < q->Nsite; i++) EXPECT_EQ(q->Mode[i], 0);
  q->Nmode = 3;
  std::vector<int> count(3, 0);
  for (int r = 0; r < 2000; r++) {
    q->SetModeAffiliations();
    for (int i = 0; i < q->Nsite; i++) count[q->Mode[i]]++;
  }
  for (int m = 0; m < 3; m++) ExpectMean(count[m], 2000 * q->Nsite, 1.0 / 3, 2.0 / 9);

  // the GC model builds compositions from one ratio
  BP bp(q.get());
  q->IsInitBPratioGC = Yes;
  q->InitBPratioGC = Empirical;
  q->RefStationary = {0.1, 0.2, 0.4, 0.3};
  q->SetNewBPstationary(&bp);
  EXPECT_DOUBLE_EQ(bp.BPratioGC, 0.3);
  // The ratio is shared by the two middle states and the rest by the outer two: 0.3 / 2 = 0.15 and
  // 0.7 / 2 = 0.35.
  const double gc[4] = {0.35, 0.15, 0.15, 0.35};
  for (int k = 0; k < 4; k++) EXPECT_NEAR(bp.stationary[k], gc[k], 1e-15);
  // With the ratio switched off, the fixed vector decides and is taken over unchanged.
  q->IsInitBPratioGC = No;
  q->InitBPstationaries = Fixed;
  q->BPfixedStationary = {0.4, 0.3, 0.2, 0.1};
  q->SetNewBPstationary(&bp);
  EXPECT_EQ(bp.stationary, q->BPfixedStationary);
}

}  // namespace
