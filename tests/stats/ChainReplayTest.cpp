// Columns replayed from chains: every value of every block, sample by sample,
// against the same quantities computed in the test from the states read back;
// burn-ins; the refusals of the replay.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "Correlation.h"
#include "IndependentMeasures.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Scratch.h"
#include "TestChains.h"
#include "mystream.h"

namespace {

using namespace independent;

// Every row a chain's states give, in the full layout (all blocks on).
std::vector<double> ExpectedRow(Quorvane& q, bool fastModes, int layoutModes) {
  const int K = q.Nstate;
  std::vector<double> row;
  std::vector<int> sizes = ModeSizes(q);
  // Mean profile over sites: each mode's profile is weighted by its share of the sites, so a mode
  // holding no site adds nothing.
  std::vector<double> siteMean(K, 0.0);
  for (int m = 0; m < q.Nmode; m++) {
    std::vector<double> pi = Normalised(Profile(q, m));
    for (int k = 0; k < K; k++) siteMean[k] += pi[k] * sizes[m] / q.Nsite;
  }
  // Empty modes are left out, since a zero share has no finite logarithm. The cast keeps the
  // division from truncating: 1 site of 400 would otherwise give 0.
  std::vector<double> shares;
  for (int n : sizes)
    if (n > 0) shares.push_back(double(n) / q.Nsite);
  // The order of these 17 pushes is the column order the replay is held to: logsamp must land at
  // 0, the number of modes at 6 and the rate entropy at 16.
  row.push_back(q.mLogSampling);
  row.push_back(q.mLogPrior);
  row.push_back(fastModes ? VisibleChange(q) : independent::TreeLength(q));
  row.push_back(q.nbBP);
  row.push_back(NormalisedEntropy(TreeProfile(q)));
  row.push_back(NormalisedEntropy(q.BPbeforeRoot));
  row.push_back(q.Nmode);
  row.push_back(NormalisedEntropy(siteMean));
  row.push_back(Entropy(shares));
  row.push_back(NormalisedEntropy(q.statBPhyperParam));
  row.push_back(q.BPhyperParamConcentration);
  row.push_back(q.HPmeanNbBP);
  row.push_back(q.ModeStatAlpha);
  row.push_back(NormalisedEntropy(q.ModeStatCenter));
  row.push_back(q.MeanLength);
  row.push_back(q.gamma);
  std::vector<double> rates(q.rate.begin(), q.rate.end());
  row.push_back(Entropy(Normalised(rates)));
  for (double x : TreeProfile(q)) row.push_back(x);
  // Only pairs with i < j count, 6 of them for 4 letters, and dividing by their total makes the
  // block sum to 1. The first pair, (0, 1), is the column named AtoC.
  double rrTotal = 0;
  for (int i = 0; i < K; i++)
    for (int j = i + 1; j < K; j++) rrTotal += q.RefRR[q.RRindex(i, j)];
  for (int i = 0; i < K; i++)
    for (int j = i + 1; j < K; j++) row.push_back(q.RefRR[q.RRindex(i, j)] / rrTotal);
  for (int j = 0; j < q.Nnode; j++) row.push_back(double(OwnBreakpoints(q, j).size()));
  for (int j = 0; j < q.Nnode; j++)
    for (double x : BranchProfile(q, j)) row.push_back(x);
  // The caller sets the number of modes, so rows keep one width whatever q.Nmode is. Letter varies
  // fastest, then branch, then mode: a value sits at (m * Nnode + j) * K + k within the block.
  for (int m = 0; m < layoutModes; m++)
    for (int j = 0; j < q.Nnode; j++)
      for (double x : CatBP(q, m, j)) row.push_back(x);
  for (int m = 0; m < layoutModes; m++)
    for (double x : Profile(q, m)) row.push_back(x);
  // Sites in the same mode get the same value here. The entropy is divided by the number of
  // letters, not by its logarithm.
  for (int s = 0; s < q.Nsite; s++) row.push_back(Entropy(Profile(q, q.Mode[s])) / K);
  // Total length is summed first because it normalises the branch weights below: a site's Q is the
  // length-weighted mean, over branches, of its mode's branch profiles.
  double W = 0;
  for (int j = 0; j < q.Nnode; j++) W += Length(q, j);
  for (int s = 0; s < q.Nsite; s++) {
    std::vector<double> Q(K, 0.0);
    for (int j = 0; j < q.Nnode; j++) {
      std::vector<double> r = CatBP(q, q.Mode[s], j);
      for (int k = 0; k < K; k++) Q[k] += Length(q, j) * r[k] / W;
    }
    row.push_back(Entropy(Q) / K);
  }
  return row;
}

Correlation EveryBlock() { return Correlation(Yes, Yes, Yes, Yes, Yes, Yes, Yes, Yes, Yes, Yes, -1); }

class StatsChainReplay : public ::testing::TestWithParam<TestChainSpec> {};

// The chain is read twice, once by the replay and once state by state through q, and the two must
// agree in each column of each kept sample.
TEST_P(StatsChainReplay, EveryColumnOfEverySampleIsItsQuantity) {
  const TestChainSpec& spec = GetParam();
  ScratchDir dir;
  MakeTestChain(dir, spec);
  const int burnin = 5;
  Correlation corr = EveryBlock();
  InDirectory(dir.Path(), [&] { corr.getParameters(spec.name, burnin); });

  std::unique_ptr<MCParameters> param = OpenChain(dir.Path(), spec.name);
  // q is built on the raw pointer, so param is declared before it and destroyed after it.
  Quorvane q(param.get());
  icstream is(dir.Path() + spec.name, "chain");
  const bool fastModes = param->ModeFastCompute == Yes;
  const int K = param->Nstate, N = param->Nnode, S = param->Nsite, M = param->currentState->Nmode;
  // With 4 letters, 19 branches, 3 modes and 400 sites this is 17 + 4 + 6 + 19 + 76 + 228 + 12 +
  // 800 = 1162. The CAT+BP block then starts at 122 and the CAT block at 350.
  const int columns = 17 + K + K * (K - 1) / 2 + N + N * K + M * N * K + M * K + 2 * S;
  ASSERT_EQ(corr.getNbParameter(), columns);
  ASSERT_EQ(corr.getNbSample(), spec.samples - burnin);
  EXPECT_EQ(corr.idStartCATBP, 17 + K + K * (K - 1) / 2 + N + N * K);
  EXPECT_EQ(corr.idStartCAT, corr.idStartCATBP + M * N * K);

  for (int i = 0; i < param->HowManySaved; i++) {
    is >> q;
    // The skip comes after the read because the stream is sequential: burn-in states must be
    // consumed to reach the later ones. State 5 is then compared with replayed sample 0.
    if (i < burnin) continue;
    const std::vector<double> want = ExpectedRow(q, fastModes, M);
    ASSERT_EQ(static_cast<int>(want.size()), columns);
    for (int c = 0; c < columns; c++) {
      const double got = corr.parameters[c][i - burnin];
      // The tolerance is absolute near zero and relative for large values, such as log
      // likelihoods.
      ASSERT_NEAR(got, want[c], 1e-11 * (1 + std::fabs(want[c])))
          << "sample " << i << " column " << c << " " << corr.getParameterName(c);
    }
  }
  // Names: letters of the alphabet, padding, numbering.
  EXPECT_EQ(corr.getParameterName(0), "logsamp");
  EXPECT_EQ(corr.getParameterName(16), "rateent");
  // Trailing spaces are part of the names, so the comparison includes them.
  EXPECT_EQ(corr.getParameterName(17), "piA" + std::string(20, ' '));
  EXPECT_EQ(corr.getParameterName(17 + K), "AtoC" + std::string(18, ' '));
  EXPECT_EQ(corr.getParameterName(17 + K + K * (K - 1) / 2 + 3), "nBPbranch3    ");
  // Past the N counts, K + 1 skips the whole of branch 0 and one letter of branch 1.
  EXPECT_EQ(corr.getParameterName(17 + K + K * (K - 1) / 2 + N + K + 1), "branchBP1-piC      ");
  // Last mode, branch 2, last letter: for 3 modes, 19 branches and 4 letters the offset is (2 * 19
  // + 2) * 4 + 3 = 163.
  EXPECT_EQ(corr.getParameterName(corr.idStartCATBP + ((M - 1) * N + 2) * K + K - 1),
            "mode" + std::to_string(M - 1) + "-branch2-pi" + std::string(1, K == 4 ? 'T' : 'Y'));
  EXPECT_EQ(corr.getParameterName(corr.idStartCAT + (M - 1) * K + 1),
            "mode" + std::to_string(M - 1) + "-pi" + std::string(1, 'C'));
  // The last two blocks hold one column per site, so stepping back S columns from the end reaches
  // the last site of the block before.
  EXPECT_EQ(corr.getParameterName(columns - 1), "siteCATBPent" + std::to_string(S - 1));
  EXPECT_EQ(corr.getParameterName(columns - S - 1), "siteCATent" + std::to_string(S - 1));
}

TestChainSpec Spec(const std::string& name, const std::string& model, const std::string& example, int modes) {
  TestChainSpec s;
  s.name = name;
  s.model = model;
  s.example = example;
  s.modes = modes;
  s.samples = 25;
  return s;
}

// The cases cover 4 and 20 letters, and one mode as well as several. The spec's name doubles as
// the test's suffix, so it must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Models, StatsChainReplay,
                         ::testing::Values(Spec("bpdna", "bp", "example-dna.nex", 1),
                                           Spec("catbpprot", "catbp", "example-protein.nex", 4),
                                           Spec("catbpdna", "catbp", "example-dna.nex", 3)),
                         [](const ::testing::TestParamInfo<TestChainSpec>& info) { return info.param.name; });

TEST(StatsChainReplayBlocks, OptionalBlocksStartWhereTheBlocksBeforeThemEnd) {
  TestChainSpec spec = Spec("c", "catbp", "example-dna.nex", 2);
  spec.samples = 4;
  ScratchDir dir;
  MakeTestChain(dir, spec);
  // No default column, breakpoints per branch then the CAT block: the CAT block
  // follows the per-branch counts directly.
  Correlation corr(No, Yes, No, Yes, No, No, No, No, No, Yes, -1);
  InDirectory(dir.Path(), [&] { corr.getParameters("c", 0); });
  const int N = 19, K = 4;
  ASSERT_EQ(corr.getNbParameter(), N + 2 * K);
  EXPECT_EQ(corr.getParameterName(0), "nBPbranch0    ");
  EXPECT_EQ(corr.idStartCAT, N);
  EXPECT_EQ(corr.getParameterName(N), "mode0-piA");
  // A block that is switched off leaves its start index at -1.
  EXPECT_EQ(corr.idStartCATBP, -1);
  for (int c = 0; c < corr.getNbParameter(); c++) EXPECT_EQ(corr.parameters[c].size(), 4u) << c;
}

TEST(StatsChainReplayRefusals, BurnInsAndVaryingModesAreRefused) {
  ScratchDir dir;
  TestChainSpec spec = Spec("short", "catbp", "example-dna.nex", 3);
  spec.samples = 6;
  // The number of modes drops from 3 to 2 within the chain, which the CAT+BP refusal below depends
  // on.
  spec.fewerModesFrom = 4;
  MakeTestChain(dir, spec);
  struct Case {
    int burnin;
    bool catbp;
    const char* message;
  };
  // With 6 samples, a burn-in of 6 leaves none and 9 overshoots. The last case keeps all samples,
  // so that only the varying number of modes can stop it.
  const Case cases[] = {
      {6, false, "ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n"},
      {9, false, "ERROR: in Correlation::getQuorvaneParameters, chain size is 0, exit\n"},
      {-2, false, "ERROR: in Correlation::getQuorvaneParameters, negative burn-in -2, exit\n"},
      {0, true,
       "ERROR in Correlation::getQuorvaneParameters, doCATBPprofile option only works for a fixed number of "
       "categories\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    // A refusal ends the process, so each runs in a child whose status and error output are
    // checked here.
    const Outcome o = RunInChild([&] {
      InDirectory(dir.Path(), [&] {
        Correlation c(Yes, No, No, No, No, No, k.catbp ? Yes : No, No, No, Yes, -1);
        c.getParameters("short", k.burnin);
      });
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(k.message), std::string::npos) << o.err;
  }
  // Without the CAT+BP block a varying number of modes is read, the CAT block
  // taking the profiles of the last state's number of modes.
  Correlation c(Yes, No, No, Yes, No, No, No, No, No, Yes, -1);
  InDirectory(dir.Path(), [&] { c.getParameters("short", 0); });
  // The last state has 2 modes, hence 17 + 8 = 25 columns; the 3 modes of the first state would
  // give 29.
  EXPECT_EQ(c.getNbParameter(), 17 + 2 * 4);
  EXPECT_EQ(c.parameters[6][0], 3);
  EXPECT_EQ(c.parameters[6][5], 2);
}

}  // namespace
