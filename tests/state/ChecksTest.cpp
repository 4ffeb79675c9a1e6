// Debugging aids of the state: clone checks after a full copy, self checks of
// the mode counts and branch lengths, and the two small tree utilities.

#include <gtest/gtest.h>

#include <cmath>

#include "BreakpointInvariants.h"
#include "StateFixture.h"

namespace {

// Parent of each node by index, with -1 at root 5. The tests below depend on particular entries:
// 0.5 at node 2 for the clone checks, 0.6 and 0.05 at the root's children 6 and 7 for the
// trichotomy.
const std::vector<int> kUp = {6, 6, 7, 8, 8, -1, 5, 5, 7};
const std::vector<double> kLengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};

class ChecksTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts from a fresh state with two modes and three
  // breakpoints.
  void SetUp() override {
    class Random seeder(4);
    param = LoadParameters("dna5.nex");
    q = std::make_unique<Quorvane>(param.get());
    InstallTree(*q, kUp, kLengths);
    q->Nmode = 2;
    for (int i = 0; i < q->Nsite; i++) q->Mode[i] = i % 2;
    // This must follow the assignment of Mode, since it refreshes the per-mode site counts from
    // it: the twelve sites split six and six.
    q->UpdateModes();
    q->nbBP = 3;
    q->SetBP(3);
  }
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> q;
};

TEST_F(ChecksTest, AFullCopyPassesEveryCloneCheck) {
  Quorvane copy(param.get());
  copy.Clone(*q, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(copy.checkBranchTreeClonality(q.get()), 1);
  EXPECT_EQ(copy.checkRecursivTreeClonality(q.get()), 1);
  EXPECT_EQ(copy.checkAllBPclonality(q.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The return convention is reversed here: CheckClonality gives 0 when the states agree and 1
  // when they differ, whereas the neighbouring checks give 1 for agreement.
  EXPECT_EQ(copy.CheckClonality(q.get()), 0);
  EXPECT_EQ(copy.CheckModeIdentity(*q), 1);
  EXPECT_EQ(copy.CheckLogSampling(q.get()), 1);
  EXPECT_EQ(copy.SameTopology(q.get()), 1);
  // The branch of node 2 goes from 0.5 to 1.5 in the copy alone. Both messages below print the
  // copy's value first and the reference's second.
  copy.tree[2].branchLength += 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy.CheckClonality(q.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "branch length 2\t1.5\t0.5\n");
  // a differing branch: the formatted line on standard output, the verdict on standard error
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy.checkBranchTreeClonality(q.get()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 branchLenght 1.500000 from 0.500000 \n");
  EXPECT_EQ(err, "checkBranchTreeClonality!!!\n");
  copy.allBP[2]->abscisse += 0.01;
  // A breakpoint mismatch ends the process with code 1 instead of returning 0. EXPECT_EXIT runs
  // the call in a child process, so this test survives it and can match the message on standard
  // error.
  EXPECT_EXIT(copy.checkAllBPclonality(q.get()), ::testing::ExitedWithCode(1), "ERROR in checkAllBPclonality");
}

TEST_F(ChecksTest, SelfChecksReportStaleCountsAndBadLengths) {
  EXPECT_EQ(q->CheckModes(), 1);
  // Moving site 0 from mode 0 to mode 1 makes the true counts 5 and 7 while the maintained ones
  // stay at 6 and 6. The search below covers the message up to mode 0 and leaves the rest open.
  q->Mode[0] = 1;  // SiteNumber not refreshed
  testing::internal::CaptureStderr();
  EXPECT_EQ(q->CheckModes(), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("non consistent mode occupancy numbers : \nmode 0\tmaintained value is 6but found 5\n"),
            std::string::npos)
      << err;
  // Zero means success for CheckBranchLengths, the opposite of CheckModes above.
  EXPECT_EQ(q->CheckBranchLengths(), 0);
  q->tree[3].branchLength = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(q->CheckBranchLengths(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error : branch 3 has length -1");
}

TEST_F(ChecksTest, TreeUtilities) {
  EXPECT_EQ(q->FindRoot(), &q->tree[5]);
  // the root's children are 6 (internal) and 7 (internal): its left is not a
  // leaf, so the right child takes both lengths
  q->Trichotomise();
  // Node 7 receives 0.6 + 0.05 = 0.65 and node 6 drops to zero, so the distance between the two
  // root children is unchanged. The sum needs a rounding tolerance, the zero does not.
  EXPECT_DOUBLE_EQ(q->tree[7].branchLength, 0.65);
  EXPECT_EQ(q->tree[6].branchLength, 0);
}

// Reads the energies of the current affiliations, so callers run Update after changing modes or
// profiles.
double SumOfSiteEnergies(Quorvane& q) {
  double total = 0;
  for (int i = 0; i < q.Nsite; i++) total += q.SiteLogSampling(i);
  return total;
}

TEST(CrossValidation, ATrainedModelIsCopiedAndItsModesIntegratedOut) {
  class Random seeder(17);
  // Discrete rate categories are a precondition of CVcloneFrom; the continuous default is refused,
  // as the next test shows.
  auto param = LoadParameters("dna5.nex", [](MCParameters& p) { p.GammaNcat = 4; });
  ScratchDir dir;
  auto trained = StateFromSection(*param, dir, "Nmode 2 BPnumber 2 //");
  trained->Update();
  // These assertions guard the setup: if the section or the defaults led to another model form,
  // the comparisons below would exercise a different path.
  ASSERT_EQ(trained->Nmode, 2);
  ASSERT_EQ(param->ModeFastCompute, Yes);  // the mixture, not the plain sum
  ASSERT_EQ(trained->IsInitMatrixBP, No);

  Quorvane held(param.get());
  held.CVcloneFrom(*trained);
  EXPECT_EQ(CheckBreakpointInvariants(held), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(held.checkAllBPclonality(trained.get()), 1);
  EXPECT_EQ(held.checkBranchTreeClonality(trained.get()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(held.ModeRate, trained->ModeRate);  // category rates recomputed from the copied shape
  // The trained model has two modes, so an affiliation outside 0 and 1 would point at a profile
  // that was never copied.
  for (int i = 0; i < held.Nsite; i++) ASSERT_TRUE(held.Mode[i] == 0 || held.Mode[i] == 1) << i;

  // The array comes from new[] and belongs to the caller. The checks in between are EXPECT rather
  // than ASSERT, so a failure does not return early and skip the delete[].
  double* weight = held.CVgetModeWeight();
  EXPECT_NEAR(weight[0] + weight[1], 1, 1e-12);
  EXPECT_GT(weight[0], 0);
  EXPECT_GT(weight[1], 0);
  delete[] weight;

  // all the weight on mode 0: the energy of every site affiliated to mode 0
  for (int i = 0; i < held.Nsite; i++) held.Mode[i] = 0;
  // The energies must be recomputed after the affiliations change, otherwise the reference sum
  // would still describe the old modes.
  held.Update();
  double allInMode0 = SumOfSiteEnergies(held);
  double onlyMode0[2] = {1, 0};
  EXPECT_NEAR(held.CVsiteLogSampling(onlyMode0), allInMode0, 1e-9);
  // CVsiteLogSampling uses Mode as scratch space while it tries the modes in turn and does not
  // restore it. A caller that needs the affiliations must save them first.
  for (int i = 0; i < held.Nsite; i++) ASSERT_EQ(held.Mode[i], 1) << "left on the last mode tried";
  // two modes with one profile: integrating the mode out changes nothing
  for (int k = 0; k < held.Nstate; k++) held.Stationary[1][k] = held.Stationary[0][k];
  held.Update();
  // With equal profiles each site has the same likelihood L in both modes, so 0.3 L + 0.7 L = L
  // and the total equals the single-mode sum.
  double mixed[2] = {0.3, 0.7};
  EXPECT_NEAR(held.CVsiteLogSampling(mixed), allInMode0, 1e-9);
}

TEST(CrossValidation, ContinuousRatesAreRefused) {
  class Random seeder(18);
  auto param = LoadParameters("dna5.nex");
  ScratchDir dir;
  // GammaNcat is left at its default here, which selects continuous rates.
  auto trained = StateFromSection(*param, dir, "Nmode 2 //");
  Quorvane held(param.get());
  EXPECT_EXIT(held.CVcloneFrom(*trained), ::testing::ExitedWithCode(1),
              "ERROR in Quorvane::CVcloneFromin, cross validation does not work in continuous gamma rate per site");
}

TEST(CrossValidation, AModelThatDoesNotFitTheHeldOutStateIsRefused) {
  class Random seeder(19);
  auto param = LoadParameters("dna5.nex", [](MCParameters& p) { p.GammaNcat = 4; });
  ScratchDir dir;
  auto trained = StateFromSection(*param, dir, "Nmode 2 //");
  // held-out data of two sites: twelve mode slots
  std::string file = dir.File("short.nex");
  WriteAll(file, "#NEXUS\nBegin data;\ndimensions ntax=5 nchar=2;\nformat datatype=dna gap=-;\nMatrix\n"
                 "A AC\nB CA\nC GG\nD TT\nE AG\n;\nEnd;\n");
  MCParameters shortParam("short");
  shortParam.ReadDataFromFile(file);
  shortParam.GammaNcat = 4;
  Quorvane held(&shortParam);
  // The limit is the number of sites plus 10, hence 2 + 10 = 12 for this data.
  ASSERT_EQ(held.NmodeMax, 12);
  // One mode too many for the held-out state, though still within the 22 slots of the twelve-site
  // trained state. The refusal happens in a child process, so both objects can be used again
  // below.
  trained->Nmode = 13;
  EXPECT_EXIT(held.CVcloneFrom(*trained), ::testing::ExitedWithCode(1),
              "ERROR in Quorvane::CVcloneFrom: the trained state \\(9 nodes, 4 states, 13 modes\\) does not fit");
  // Twelve is the exact limit and must be accepted. The section defined two modes, so slots 2 to
  // 11 get a valid flat profile before they are copied.
  trained->Nmode = 12;
  for (int m = 2; m < 12; m++)
    for (int k = 0; k < 4; k++) trained->Stationary[m][k] = 0.25;
  held.CVcloneFrom(*trained);
  EXPECT_EQ(held.Nmode, 12);
  EXPECT_EQ(CheckBreakpointInvariants(held), "");

  auto protein = LoadParameters("protein4.nex", [](MCParameters& p) { p.GammaNcat = 4; });
  Quorvane other(protein.get());
  // The protein state differs in both respects, 7 nodes against 9 and 20 states against 4, so this
  // does not tell which of the two triggers the refusal.
  EXPECT_EXIT(other.CVcloneFrom(*trained), ::testing::ExitedWithCode(1), "does not fit this state");
}

}  // namespace
