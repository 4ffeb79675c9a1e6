// Derived caches (compressed compositions, rate factors, CAT x BP rows), the
// partial-likelihood buffers, the second tree and the copies of modes.

#include <gtest/gtest.h>

#include <cmath>

#include "BreakpointInvariants.h"
#include "StateFixture.h"

namespace {

// Entry i is the parent of node i and -1 marks the root, so node 5 joins 6 (leaves 0 and 1) and 7
// (leaf 2 and node 8, which holds leaves 3 and 4). The two vectors share their index; the 0.0 in
// kLengths belongs to root 5, which has no parent.
const std::vector<int> kUp = {6, 6, 7, 8, 8, -1, 5, 5, 7};
const std::vector<double> kLengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};

// Tests call Build themselves rather than relying on SetUp, because the settings have to be
// adjusted before the state is constructed from them. The state is given a raw pointer to param; q
// is declared after it, so q is destroyed first at the end of a test.
class CachesTest : public ::testing::Test {
 protected:
  void Build(const std::function<void(MCParameters&)>& adjust = {}) {
    class Random seeder(8);
    param = LoadParameters("dna5.nex", adjust);
    q = std::make_unique<Quorvane>(param.get());
    InstallTree(*q, kUp, kLengths);
    // The reference composition and mode 1 share the skewed profile 0.1, 0.2, 0.3, 0.4 while mode
    // 0 is flat, so a cache built from the wrong mode gives visibly different numbers.
    q->RefStationary = {0.1, 0.2, 0.3, 0.4};
    q->Nmode = 2;
    for (int k = 0; k < 4; k++) {
      q->Stationary[0][k] = 0.25;
      q->Stationary[1][k] = (k + 1) / 10.0;
    }
    // Even sites go to mode 0 and odd sites to mode 1. Later tests rely on this parity to know
    // which mode's values a site's cache must hold.
    for (int i = 0; i < q->Nsite; i++) q->Mode[i] = i % 2;
    q->SetBP(0);
  }
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> q;
};

TEST_F(CachesTest, CompressedCompositionsPoolTheUnseenStates) {
  Build();
  q->UpdateRefZipForAllSites();
  for (int site = 0; site < q->Nsite; site++) {
    int orbit = param->OrbitSize[site];
    // A site that shows fewer than four states needs one extra entry for the pool of the others;
    // with all four seen there is nothing to pool and the size stays 4.
    ASSERT_EQ(param->ZipSize[site], orbit < 4 ? orbit + 1 : 4);
    double pooled = 0;
    for (int s = 0; s < 4; s++)
      if (!param->Orbit[site][s]) pooled += q->RefStationary[s];
    // Seen states are plain copies, hence the exact comparison. The pool is a sum, which may
    // differ in the last bits with the order of addition, hence the tolerant one below.
    for (int z = 0; z < orbit; z++) EXPECT_EQ(q->RefZipStationary[site][z], q->RefStationary[param->Indices[site][z]]);
    if (orbit < 4) {
      EXPECT_DOUBLE_EQ(q->RefZipStationary[site][orbit], pooled);
    }
  }
  // site 4 of the fixture holds A and T only: A first seen, then T, then the pool of C and G
  EXPECT_EQ(param->ZipSize[4], 3);
  // With the reference composition above, the compressed row is 0.1 for A, 0.4 for T and 0.2 + 0.3
  // = 0.5 for the pool, which still adds up to 1.
  EXPECT_DOUBLE_EQ(q->RefZipStationary[4][2], 0.5);
}

TEST_F(CachesTest, RateFactors) {
  Build();
  q->ComputeRateFactor(0);
  // The factor is 1 / (1 - sum of squared frequencies). Four states at 0.25 give 1 / (1 - 4 *
  // 0.0625) = 4/3.
  EXPECT_NEAR(q->ModeRateFactor[0], 4.0 / 3, 1e-14);
  q->ComputeRefRateFactor();
  EXPECT_NEAR(q->RefRateFactor, 1 / (1 - (0.01 + 0.04 + 0.09 + 0.16)), 1e-14);
  // The setting changes after the state was built, so it must be read at computation time. Mode 1
  // would otherwise give 1 / 0.7, about 1.43, which makes the expected 1 a real test of the
  // switch.
  param->Normalise = No;
  q->ComputeRateFactorForAllModes();
  EXPECT_EQ(q->ModeRateFactor[1], 1);
  auto protein = LoadParameters("protein4.nex");
  Quorvane p(protein.get());
  for (int k = 0; k < 20; k++) p.Stationary[0][k] = 0.05;
  p.ComputeRateFactor(0);
  // The same formula with twenty states at 0.05: 1 / (1 - 20 * 0.0025) = 1 / 0.95 = 20/19.
  EXPECT_NEAR(p.ModeRateFactor[0], 20.0 / 19, 1e-14);
}

TEST_F(CachesTest, TheBreakpointWeightChoosesTheCompressedCaches) {
  Build([](MCParameters& p) { p.BPIModelSwitch = 1; });
  // No frequency can be negative, so -7 surviving the call shows that this entry was not written.
  q->ZipStationary[0][0] = -7;
  q->UpdateZip(0);
  EXPECT_EQ(q->ZipStationary[0][0], -7);  // the model without breakpoints is not computed
  ASSERT_FALSE(q->ZipCATBPstationary.empty());
  double row[4], total = 0;
  // The expected row is the product of breakpoint and mode frequencies, divided by its sum. Site 0
  // belongs to the flat mode 0, so that factor cancels in the division and the breakpoint's own
  // proportions remain.
  for (int s = 0; s < 4; s++) total += row[s] = q->allBP[0]->stationary[s] * q->Stationary[0][s];
  EXPECT_NEAR(q->ZipCATBPstationary[0][0][0], row[param->Indices[0][0]] / total, 1e-15);

  Build([](MCParameters& p) { p.BPIModelSwitch = 0; });
  // The argument is a site. Site 1 happens to belong to mode 1, which is why the same index 1
  // serves for the site in ZipStationary and for the mode in Stationary below.
  q->UpdateZip(1);
  EXPECT_TRUE(q->ZipCATBPstationary.empty());
  EXPECT_TRUE(q->CATBPstationary.empty());
  EXPECT_EQ(q->ZipStationary[1][0], q->Stationary[1][param->Indices[1][0]]);
}

TEST_F(CachesTest, ResizingFollowsTheBreakpointAndModeCounts) {
  Build();
  // The count is raised before the slot is filled. Slot 0 is in use besides the counted ones, so a
  // count of 3 means slots 0 to 3 are live.
  for (int k = 1; k <= 3; k++) {
    q->nbBP = k;
    q->InitNewRandomBP(k);
  }
  q->resizeCATBPstationary();
  q->updateCATBPstationary();
  EXPECT_EQ(q->CATBPstationary[3][1].size(), 4u);
  // Slot 3 is released and both counts are lowered before the resize, which takes its live range
  // from them: slots 0 to 2 and mode 0.
  q->allBP.release(3);
  q->nbBP = 2;
  q->Nmode = 1;
  q->resizeCATBPstationary();
  // Rows outside the counts are emptied but the outer tables can still be indexed there. Slot 3
  // fails on the breakpoint count, slot 2 with mode 1 on the mode count, and slot 2 with mode 0
  // passes both.
  EXPECT_TRUE(q->CATBPstationary[3][0].empty());
  EXPECT_TRUE(q->CATBPstationary[2][1].empty());
  EXPECT_EQ(q->CATBPstationary[2][0].size(), 4u);
}

TEST_F(CachesTest, PartialBuffersAndTheirCopies) {
  Build();
  q->SetWithPartialBUFFER();
  // leaf vectors: one 1 for an observed state, all ones for a missing cell (taxon A, site 11)
  EXPECT_EQ(std::vector<double>(q->withPartialLeafBuf[0][0], q->withPartialLeafBuf[0][0] + 4),
            (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(q->withPartialLeafBuf[0][11], q->withPartialLeafBuf[0][11] + 4),
            (std::vector<double>{1, 1, 1, 1}));
  // The buffers are indexed by slot, then site, then state. With no breakpoint counted, slot 0
  // alone has vectors.
  EXPECT_EQ(q->withPartialBPbuf[0].size(), q->Nsite);
  EXPECT_TRUE(q->withPartialBPbuf[1].empty());

  Quorvane from(param.get());
  InstallTree(from, kUp, kLengths);
  from.SetBP(0);
  from.nbBP = 1;
  from.InitNewRandomBP(1);
  from.SetWithPartialBUFFER();
  // The values 5 and 6 are markers planted in the source: one in a slot that q does not have yet,
  // one on a branch.
  from.withPartialBPbuf[1][3][2] = 5;
  from.withPartialBranchBuf[4][2][1] = 6;
  std::vector<int> branchFlags(q->Nnode, 1);
  // Node 4 alone carries a zero flag and its branch vectors are expected to arrive, so zero
  // selects a branch for copying. The breakpoint vectors are expected too, although the third
  // argument is null.
  branchFlags[4] = 0;
  q->CloneWithPartialBUFFER(&from, branchFlags.data(), nullptr);
  EXPECT_EQ(q->withPartialBPbuf[1][3][2], 5);
  EXPECT_EQ(q->withPartialBranchBuf[4][2][1], 6);
  // and back: the state with one breakpoint more loses that slot's vectors
  q->nbBP = 1;  // the moves set the count after the copy
  Quorvane fewer(param.get());
  InstallTree(fewer, kUp, kLengths);
  fewer.SetBP(0);
  fewer.SetWithPartialBUFFER();
  q->CloneWithPartialBUFFER(&fewer, branchFlags.data(), nullptr);
  EXPECT_TRUE(q->withPartialBPbuf[1].empty());
}

TEST_F(CachesTest, SwappingTreesTwiceRestoresTheState) {
  // The topology setting is made before construction, so the state is built for it.
  Build([](MCParameters& p) { p.MSMode = TOPO; });
  AmphiNode* root = q->root;
  Branch* branchRoot = q->branchRoot;
  BP* rootBP = q->allBP[0];
  double total = q->totalBranchLenght;
  q->totalBranchLength2 = 7;
  q->SwapTree();
  EXPECT_EQ(q->totalBranchLenght, 7);
  // The second tree has had no breakpoint placed on it, so after one swap slot 0 holds null. Code
  // that uses allBP[0] must not run in between.
  EXPECT_EQ(q->allBP[0], nullptr);
  q->SwapTree();
  // Addresses are compared, not contents: the swap exchanges the pointers themselves, so two swaps
  // bring back the very same objects.
  EXPECT_EQ(q->root, root);
  EXPECT_EQ(q->branchRoot, branchRoot);
  EXPECT_EQ(q->allBP[0], rootBP);
  EXPECT_EQ(q->totalBranchLenght, total);
  EXPECT_EQ(CheckBreakpointInvariants(*q), "");
}

TEST_F(CachesTest, ModeCopyInTheFastFormTouchesOnlyThatModesSites) {
  Build();
  Quorvane from(param.get());
  for (int i = 0; i < from.Nsite; i++) from.Mode[i] = i % 2;
  for (int k = 0; k < 4; k++) from.Stationary[1][k] = 0.25;
  from.ModeRateFactor[1] = 9;
  // Each site gets its own marker, 100 + i in the source against -1 in the target, so a copy to
  // the wrong site shows up as well as a missing one.
  for (int i = 0; i < from.Nsite; i++)
    for (int z = 0; z < 4; z++) from.ZipStationary[i][z] = 100 + i;
  for (int i = 0; i < q->Nsite; i++) q->ZipStationary[i][0] = -1;
  q->CloneMode(&from, 1);
  EXPECT_EQ(q->Stationary[1][0], 0.25);
  EXPECT_EQ(q->ModeRateFactor[1], 9);
  // Site 3 belongs to mode 1 and must read 103; site 2 belongs to mode 0 and must keep its -1.
  for (int i = 0; i < q->Nsite; i++) EXPECT_EQ(q->ZipStationary[i][0], i % 2 == 1 ? 100 + i : -1) << i;
}

TEST_F(CachesTest, CacheCloneChecksReportWhatDiffers) {
  // A weight strictly between 0 and 1 replaces the two extremes tested above.
  Build([](MCParameters& p) { p.BPIModelSwitch = 0.5; });
  q->UpdateZipForAllSites();
  Quorvane copy(param.get());
  copy.Clone(*q, 1);
  copy.UpdateZipForAllSites();
  EXPECT_EQ(copy.checkCATBPclonality(q.get()), 1);
  EXPECT_EQ(copy.checkZipCATBPclonality(q.get()), 1);

  // The second index is a mode in the first cache and a site in the second, as 5 exceeds the two
  // modes here. A shift of 1e-12 must be noticed, so the comparison cannot use a looser tolerance.
  copy.CATBPstationary[0][1][2] += 1e-12;
  copy.ZipCATBPstationary[0][5][0] += 1e-12;
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy.checkCATBPclonality(q.get()), 0);
  EXPECT_EQ(copy.checkZipCATBPclonality(q.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR in checkCATBPclonality\nERROR in checkZipCATBPclonality\n");

  // Only the counts change here, not the arrays. The checks go on after the first mismatch and
  // print a line for each, then the general verdict. The compressed cache has rows per site, so
  // its check says nothing about the mode count.
  copy.nbBP = 1;
  copy.Nmode = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy.checkCATBPclonality(q.get()), 0);
  EXPECT_EQ(copy.checkZipCATBPclonality(q.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR in checkCATBPclonality: clone have not same number of breakpoints\n"
            "ERROR in checkCATBPclonality: clone have not same number of modes\n"
            "ERROR in checkCATBPclonality\n"
            "ERROR in checkZipCATBPclonality: clone have not same number of breakpoints\n"
            "ERROR in checkZipCATBPclonality\n");
  // The counts again match what the arrays hold before the copy is destroyed.
  copy.nbBP = 0;
  copy.Nmode = 2;
}

}  // namespace
