// Construction of a state: the model forms chosen by the settings, the sizes
// of its arrays, the fresh breakpoint slots, and the small getters.

#include <gtest/gtest.h>

#include <cmath>

#include "StateFixture.h"
#include "SubMatrix.h"

namespace {

TEST(Construction, TheSettingsChooseTheModelForms) {
  auto fast = LoadParameters("dna5.nex");
  Quorvane f(fast.get());
  // In the fast form no substitution matrices are built; the compressed compositions and rate
  // factors take their place. The matrix form below is the exact mirror.
  EXPECT_EQ(f.mSubMatrix, nullptr);
  EXPECT_TRUE(f.mMatrixArray.empty());
  EXPECT_EQ(f.ZipStationary.size(), f.Nsite);
  EXPECT_EQ(static_cast<int>(f.ModeRateFactor.size()), f.NmodeMax);
  EXPECT_EQ(f.RefZipStationary.size(), f.Nsite);

  auto matrix = LoadParameters("protein4.nex", [](MCParameters& p) {
    p.RefFastCompute = No;
    p.ModeFastCompute = No;
    p.GammaNcat = 4;
    p.doMappSamp = Yes;
  });
  Quorvane m(matrix.get());
  ASSERT_NE(m.mSubMatrix, nullptr);
  // The matrices hold pointers into the state's own arrays, not copies. New values written there
  // are visible to them, but reallocating such an array would leave the pointers dangling.
  EXPECT_EQ(m.mSubMatrix->mRelativeRate, m.RefRR.data());
  EXPECT_EQ(m.mSubMatrix->mStationary, m.RefStationary.data());
  ASSERT_EQ(static_cast<int>(m.mMatrixArray.size()), m.NmodeMax);
  EXPECT_EQ(m.mMatrixArray[3]->mStationary, m.Stationary[3]);
  EXPECT_EQ(m.mMatrixArray[3]->mRelativeRate, m.ModeRR.data());
  EXPECT_TRUE(m.ZipStationary.empty());
  EXPECT_TRUE(m.ModeRateFactor.empty());
  EXPECT_TRUE(m.RefZipStationary.empty());
  // The category count comes from GammaNcat; with the default settings of f it is 0 and ModeRate
  // stays empty.
  EXPECT_EQ(m.NRateMode, 4);
  EXPECT_EQ(m.ModeRate.size(), 4u);
  ASSERT_NE(m.MAPPnodeState, nullptr);
  for (int n = 0; n < m.Nnode; n++)
    for (int s = 0; s < m.Nsite; s++) EXPECT_EQ(m.MAPPnodeState[n][s], 0);
  EXPECT_TRUE(f.ModeRate.empty());
  EXPECT_EQ(f.NRateMode, 0);
  EXPECT_EQ(f.MAPPnodeState, nullptr);
}

TEST(Construction, AFreshStateHasEmptyBreakpointSlotsAndItsSizes) {
  auto param = LoadParameters("dna5.nex");
  Quorvane q(param.get());
  EXPECT_EQ(q.nbBP, 0);
  for (int k = 0; k < BPslotNumber; k++) EXPECT_EQ(q.allBP[k], nullptr);
  // Five taxa give a rooted binary tree of 2 * 5 - 1 = 9 nodes, and four states give 4 * 3 / 2 = 6
  // exchangeabilities.
  EXPECT_EQ(q.Nnode, 9);
  EXPECT_EQ(q.Nrr, 6);
  EXPECT_EQ(q.NmodeMax, q.Nsite + 10);
  EXPECT_EQ(q.tbl.size(), q.Ntaxa + 1);
  // taux and taux2 are aliases for the last two rows of tbl, not separate buffers.
  EXPECT_EQ(q.taux, q.tbl[q.Ntaxa - 1]);
  EXPECT_EQ(q.taux2, q.tbl[q.Ntaxa]);
  EXPECT_EQ(q.mLogPrior, -1);
  EXPECT_EQ(q.mLogPosterior, -1);
  for (int i = 0; i < q.Nnode; i++) EXPECT_EQ(q.tree[i].label, i);
  EXPECT_EQ(q.statBPhyperParam, std::vector<double>(4, 0.25));
  EXPECT_EQ(q.BPhyperParamConcentration, 4);
  // Data refers to the settings object's own member, so param has to outlive the state.
  EXPECT_EQ(&q.Data, &param->Data);
  EXPECT_EXIT(q.SetData(0), ::testing::ExitedWithCode(1), "error : cannot set data in Quorvane::SetData");
}

TEST(Construction, PairsOfStatesReachOneExchangeability) {
  auto param = LoadParameters("dna5.nex");
  Quorvane q(param.get());
  // Pairs are numbered row by row over the upper triangle: for i < j and n states, i * (2n - i -
  // 1) / 2 + j - i - 1. The protein pair (14, 8) is first ordered to (8, 14), giving 8 * 31 / 2 +
  // 5 = 129.
  EXPECT_EQ(q.RRindex(0, 1), 0);
  EXPECT_EQ(q.RRindex(2, 3), 5);
  EXPECT_EQ(&q.GetRefRR(1, 3), &q.GetRefRR(3, 1));
  auto protein = LoadParameters("protein4.nex");
  Quorvane p(protein.get());
  // D-E, R-K and W-Y in the alphabetical amino-acid order
  EXPECT_EQ(p.RRindex(2, 3), 37);
  EXPECT_EQ(p.RRindex(14, 8), 129);
  EXPECT_EQ(p.RRindex(18, 19), 189);
}

TEST(Construction, SummaryStatistics) {
  auto param = LoadParameters("dna5.nex");
  Quorvane q(param.get());
  for (int i = 0; i < q.Nsite; i++) q.rate[i] = i < 6 ? 1 : 3;
  // Six sites at 1 and six at 3 add up to 24, and 24 / 12 = 2. The same total turns the rates into
  // the fractions used for the entropy.
  EXPECT_DOUBLE_EQ(q.GetMeanRate(), 2);
  // f = 1/24 on six sites, 3/24 on six
  double f1 = 1.0 / 24, f3 = 3.0 / 24;
  EXPECT_NEAR(q.GetRateEntropy(), -6 * f1 * std::log(f1) - 6 * f3 * std::log(f3), 1e-12);
  q.Nmode = 1;
  // The entropy of a profile is weighted by its number of sites, so SiteNumber must be set by hand
  // here: one flat mode on all sites gives Nsite * log 4.
  q.SiteNumber[0] = q.Nsite;
  for (int k = 0; k < 4; k++) q.Stationary[0][k] = 0.25;
  EXPECT_NEAR(q.GetStationaryEntropy(), q.Nsite * std::log(4.0), 1e-12);
  for (int i = 0; i < 6; i++) q.ModeRR[i] = 2;
  // The values are normalised before the entropy is taken: six equal entries of 2 become 1/6 each,
  // which gives log 6.
  EXPECT_NEAR(q.GetRREntropy(), std::log(6.0), 1e-12);
}

}  // namespace
