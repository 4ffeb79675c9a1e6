// Copies between two states: the shallow copy of tree moves, the cached
// energies with or without stored partial likelihoods, the partial copies of
// one site or one path, breakpoint matrices, and the refused operations.

#include <gtest/gtest.h>

#include "BreakpointInvariants.h"
#include "StateFixture.h"
#include "SubMatrix.h"

namespace {

// Parent and branch length of each node by index, -1 marking root 5: node 6 holds leaves 0 and 1,
// node 7 holds leaf 2 and node 8.
const std::vector<int> kUp = {6, 6, 7, 8, 8, -1, 5, 5, 7};
const std::vector<double> kLengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};
// another topology on the same labels: root 5 over (6: A, C) and (7: B, 8: D, E)
const std::vector<int> kOtherUp = {6, 7, 6, 8, 8, -1, 5, 5, 7};

// Builds a state with the given number of breakpoints beyond slot 0. The exchangeabilities run
// from 1 to 6, all different, so a copy with entries out of place cannot pass. The state is built
// on a pointer to param, which the caller must keep alive.
std::unique_ptr<Quorvane> StateWithBreakpoints(MCParameters& param, int breakpoints) {
  auto q = std::make_unique<Quorvane>(&param);
  InstallTree(*q, kUp, kLengths);
  q->RefStationary = {0.1, 0.2, 0.3, 0.4};
  for (int i = 0; i < q->Nrr; i++) q->RefRR[i] = 1.0 + i;
  q->nbBP = breakpoints;
  q->SetBP(breakpoints);
  return q;
}

TEST(Copy, ModeZeroCopiesTheTreeAndTheEnergiesOnly) {
  class Random seeder(41);
  auto param = LoadParameters("dna5.nex");
  auto from = StateWithBreakpoints(*param, 2);
  // The source gets the other topology while the target keeps the first one, so agreement after
  // the copy cannot come from the setup.
  InstallTree(*from, kOtherUp, kLengths);
  from->MeanLength = 0.7;
  from->alpha = 3;
  from->mLogPrior = 11;
  from->mLogSampling = 12;
  from->mLogPosterior = 23;
  for (int i = 0; i < from->Nsite; i++) from->mSiteLogSampling[i] = i;
  auto to = StateWithBreakpoints(*param, 0);
  to->alpha = 1;
  to->Clone(*from, 0);
  // Node links must be rebuilt to point into the target's own array. Copied raw, they would lead
  // into the source's tree.
  EXPECT_EQ(to->root, &to->tree[5]);
  EXPECT_EQ(to->tree[1].up, &to->tree[7]);
  EXPECT_EQ(to->tree[2].up, &to->tree[6]);
  EXPECT_EQ(to->MeanLength, 0.7);
  EXPECT_EQ(to->mLogPosterior, 23);
  EXPECT_EQ(to->mSiteLogSampling, from->mSiteLogSampling);
  EXPECT_EQ(to->alpha, 1);  // the model is not copied
  // The source counts two breakpoints and the target still has none: the shallow copy leaves them
  // out along with the model.
  EXPECT_EQ(to->nbBP, 0);
  EXPECT_EQ(to->SameTopology(from.get()), 1);
}

TEST(Copy, StoredPartialsTravelWithTheEnergiesOnlyWhenTheTargetStoresThem) {
  auto param = LoadParameters("dna5.nex");
  Quorvane from(param.get()), to(param.get());
  from.CreatePartialLikelihoods();
  to.CreatePartialLikelihoods();
  // Each value encodes its position, for example 102.3 for row 1, site 2, state 3, so a misplaced
  // entry is recognisable.
  for (int r = 0; r < from.Ntaxa; r++)
    for (int i = 0; i < from.Nsite; i++)
      for (int s = 0; s < from.Nstate; s++) from.PartialLikelihood[r][i][s] = 100 * r + i + s / 10.0;
  from.mLogSampling = 5;
  to.CloneLogProbs(&from);
  EXPECT_EQ(to.mLogSampling, 5);
  EXPECT_EQ(to.PartialLikelihood[1][2][0], 0);  // the target does not store them
  // The flag is set on the target alone; the source never has it, so the target's setting decides.
  to.StorePartialLikelihoods = 1;
  to.CloneLogProbs(&from);
  // fast mode form: the first ZipSize entries of each site, the rest untouched
  for (int r = 0; r < from.Ntaxa; r++)
    for (int i = 0; i < from.Nsite; i++)
      for (int s = 0; s < from.Nstate; s++)
        ASSERT_EQ(to.PartialLikelihood[r][i][s], s < param->ZipSize[i] ? from.PartialLikelihood[r][i][s] : 0)
            << r << " " << i << " " << s;
}

TEST(Copy, PartialsOfOneNodeCopyItsPathToTheRoot) {
  auto param = LoadParameters("protein4.nex", [](MCParameters& p) { p.ModeFastCompute = No; });
  Quorvane from(param.get()), to(param.get());
  // Four taxa take labels 0 to 3, so internal nodes 4, 5 and 6 use rows 0, 1 and 2 of the partial
  // likelihoods.
  InstallTree(from, {4, 4, 5, 5, 6, 6, -1}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0});
  from.CreatePartialLikelihoods();
  to.CreatePartialLikelihoods();
  for (int r = 0; r < from.Ntaxa; r++)
    for (int i = 0; i < from.Nsite; i++)
      for (int s = 0; s < from.Nstate; s++) from.PartialLikelihood[r][i][s] = 1 + r;
  // node 5 and its parent, the root 6; node 4 is off the path
  to.ClonePartials(&from, &from.tree[5], 2);
  EXPECT_EQ(to.PartialLikelihood[1][2][19], 2);  // matrix form: all Nstate entries
  EXPECT_EQ(to.PartialLikelihood[2][2][0], 3);
  EXPECT_EQ(to.PartialLikelihood[0][2][0], 0);
  EXPECT_EQ(to.PartialLikelihood[1][1][0], 0);  // other sites untouched
}

TEST(Copy, BreakpointMatricesAreTheTargetsOwn) {
  class Random seeder(43);
  auto param = LoadParameters("dna5.nex");
  auto from = StateWithBreakpoints(*param, 0);
  // The flag has to be on before the new breakpoints are drawn so that they come with matrices.
  // Slot 0 was made earlier without one, hence the separate GiveBPownMatrix call below.
  from->IsInitMatrixBP = Yes;
  for (int k = 1; k <= 3; k++) {
    from->nbBP = k;
    from->InitNewRandomBP(k);
  }
  from->GiveBPownMatrix(from->allBP[0]);
  Quorvane to(param.get());
  to.Clone(*from, 1);
  EXPECT_EQ(CheckBreakpointInvariants(to), "");
  for (int k = 0; k <= 3; k++) {
    ASSERT_NE(to.allBP[k]->submatrix, nullptr) << k;
    // Each copied matrix must point at the target's RefRR and at its own breakpoint's composition.
    // Pointers left on the source would dangle once it is destroyed and would miss later changes
    // in the target.
    EXPECT_EQ(to.allBP[k]->submatrix->mRelativeRate, to.RefRR.data()) << k;
    EXPECT_EQ(to.allBP[k]->submatrix->mStationary, to.allBP[k]->stationary.data()) << k;
    EXPECT_EQ(to.allBP[k]->stationary, from->allBP[k]->stationary) << k;
  }
  EXPECT_EQ(to.RefRR, from->RefRR);
}

TEST(Copy, RefusedOperations) {
  auto param = LoadParameters("dna5.nex");
  Quorvane from(param.get()), to(param.get());
  // The source has a tree but SetBP was never called, so its slot 0 is null and a full copy has
  // nothing to start from.
  InstallTree(from, kUp, kLengths);
  // a source without a breakpoint structure
  EXPECT_EXIT(to.Clone(from, 1), ::testing::ExitedWithCode(1),
              "ERROR in  Quorvane::Clone, cannot clone NULL breakpoint structure");
  EXPECT_EXIT(to.SwapMatrices(&from), ::testing::ExitedWithCode(1), "error in swap matrices : mode fast compute");
  EXPECT_EXIT(to.SetTree(from.tree.data(), from.root), ::testing::ExitedWithCode(1), "in set tree \\?\\?\\?");

  auto matrix = LoadParameters("dna5.nex", [](MCParameters& p) { p.ModeFastCompute = No; });
  Quorvane a(matrix.get()), b(matrix.get());
  // The address is kept to show that the swap hands over the matrix object itself rather than its
  // contents. This works in the matrix form only; the fast form above has no such array.
  SubMatrix* first = a.mMatrixArray[0].get();
  a.SwapMatrices(&b);
  EXPECT_EQ(b.mMatrixArray[0].get(), first);
}

TEST(Copy, PartialBufferFlagsAndOneSite) {
  class Random seeder(44);
  auto param = LoadParameters("dna5.nex");
  auto from = StateWithBreakpoints(*param, 2);
  auto to = StateWithBreakpoints(*param, 2);
  from->SetWithPartialBUFFER();
  to->SetWithPartialBUFFER();
  from->withPartialBranchBuf[3][4][1] = 7;
  from->withPartialBPbuf[2][4][3] = 8;
  // Site 5 is the control: its marker 9 must stay behind when only site 4 is copied.
  from->withPartialBPbuf[2][5][3] = 9;
  to->CloneWithPartialSITE(from.get(), 4);
  EXPECT_EQ(to->withPartialBranchBuf[3][4][1], 7);
  EXPECT_EQ(to->withPartialBPbuf[2][4][3], 8);
  EXPECT_EQ(to->withPartialBPbuf[2][5][3], 0);

  std::fill(to->withPartialBranchFlag.begin(), to->withPartialBranchFlag.end(), 1);
  std::fill(to->withPartialBPflag.begin(), to->withPartialBPflag.end(), 1);
  // Clearing covers slots 0 up to the breakpoint count, here 2. The flag of slot 3 keeps its 1, so
  // flags beyond the count carry no meaning.
  to->SetPartialFlagToZero();
  EXPECT_EQ(to->withPartialBranchFlag, std::vector<int>(to->Nnode, 0));
  EXPECT_EQ(to->withPartialBPflag[2], 0);
  EXPECT_EQ(to->withPartialBPflag[3], 1);  // beyond the breakpoint count
  // One flag is raised again so that the backup differs from a freshly cleared vector; an omitted
  // copy would otherwise go unnoticed.
  to->withPartialBranchFlag[6] = 1;
  to->BackupWithPartialFlag();
  EXPECT_EQ(to->withPartialBranchFlagBK, to->withPartialBranchFlag);
  EXPECT_EQ(to->withPartialBPflagBK[2], 0);
  EXPECT_EQ(to->withPartialBPflagBK[3], 0);  // not copied beyond the count

  auto far = StateWithBreakpoints(*param, 0);
  far->SetWithPartialBUFFER();
  std::vector<int> flags(to->Nnode, 1);
  // The target has no breakpoint and the source two. The buffer copy adapts to a difference of
  // one, as when a single breakpoint is added or removed, and ends the process for a larger gap.
  EXPECT_EXIT(far->CloneWithPartialBUFFER(to.get(), flags.data(), nullptr), ::testing::ExitedWithCode(1),
              "ERROR: clone partial buffer size, diff size more than one");
}

}  // namespace
