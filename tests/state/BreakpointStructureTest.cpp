// The breakpoint structure: sorting, propagation, placement of the initial
// breakpoints, branch queries, and long random sequences of structural changes
// and copies checked against an independent invariant checker.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "BreakpointInvariants.h"
#include "StateFixture.h"

namespace {

// Five taxa; the root is node 5 with children 6 (over A and B) and 7 (over C
// and node 8, which holds D and E).
const std::vector<int> kUp = {6, 6, 7, 8, 8, -1, 5, 5, 7};
// Indexed by node like kUp, with 0 for the root. The total is 2.4, of which 1.4 lies on branch 7
// and the branches below it.
const std::vector<double> kLengths = {0.3, 0.1, 0.5, 0.2, 0.4, 0.0, 0.6, 0.05, 0.25};

// Gives each test a seeded generator and a state on the five-taxon tree that holds the root
// breakpoint and no other.
class BreakpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    class Random seeder(11);
    param = LoadParameters("dna5.nex");
    state = std::make_unique<Quorvane>(param.get());
    Prepare(*state);
  }
  // The tree is installed first because SetBP works on its branches. The argument 0 asks for no
  // breakpoint besides the root's, so tests can count from slot 1.
  void Prepare(Quorvane& q) {
    InstallTree(q, kUp, kLengths);
    q.RefStationary.assign(4, 0.25);
    q.SetBP(0);
  }
  // Declared before the state, so it is destroyed after it; the state was built with a raw pointer
  // to these parameters.
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

// Adds a breakpoint at a chosen place, the way the creation move does.
BP* AddBreakpointAt(Quorvane& q, int branch, double abscisse) {
  // Slot 0 belongs to the root breakpoint, so the raised count is also the number of the first
  // free slot. The caller has to keep the count within MAXBP.
  int k = ++q.nbBP;
  BP* bp = q.allBP.create(k, &q);
  bp->indexBranch = branch;
  bp->indexBPall = k;
  bp->abscisse = abscisse;
  bp->stationary.assign(q.Nstate, 1.0 / q.Nstate);
  // Hung last, once branch and position are set, since its place among the breakpoints of the
  // branch depends on both.
  handbuilt::HangBreakpoint(q, bp);
  return bp;
}

// Re-sets the breakpoint in force on every branch, from the root down.
void Repropagate(Quorvane& q, Branch* b) {
  // Starts by putting the root breakpoint in force, then lets each branch that has breakpoints
  // override it for what lies below. A parent must be handled before its children, or its value
  // would overwrite the one set further down.
  if (b == q.branchRoot) q.propagateBP(b, q.allBP[0]);
  // Only the lowest breakpoint of a branch reaches the branches below, so the others need no
  // propagation.
  if (b->nbBP > 0) q.propagateBP(b, b->branchBPs[b->nbBP]);
  if (b->leftB) Repropagate(q, b->leftB);
  if (b->rightB) Repropagate(q, b->rightB);
}

// Removes breakpoint k the way the deletion move does: empty its branch slot,
// sort, lower the counts, move the last breakpoint into the freed slot.
void DeleteBreakpoint(Quorvane& q, int k) {
  BP* bp = q.allBP[k];
  Branch& b = q.branchTree[bp->indexBranch];
  // Sorting moves empty slots to the end, so it has to run while the branch count still covers the
  // emptied one. With three breakpoints, removing rank 2 turns a, null, c into a, c, null, and the
  // lowered count then drops the null.
  b.branchBPs[bp->rank] = nullptr;
  b.sortBranchBPs();
  b.nbBP--;
  q.allBP.release(k);
  // Keeps slots 1 to nbBP without gaps. Removing slot 2 of 5 moves breakpoint 5 into slot 2 and
  // relabels it; when the last slot itself is removed there is nothing to move.
  if (k != q.nbBP) {
    q.allBP.put(k, q.allBP.take(q.nbBP));
    q.allBP[k]->indexBPall = k;
  }
  q.nbBP--;
  // Branches below may still have the removed breakpoint as the one in force at their top, so the
  // whole tree is set again from the root.
  Repropagate(q, q.branchRoot);
  q.SetLastBranchBP();
}

// Changes the position within the same branch, so no count changes. The order may, and with it the
// breakpoint that the branches below inherit, hence the sort before the propagation.
void MoveBreakpoint(Quorvane& q, int k, double abscisse) {
  BP* bp = q.allBP[k];
  Branch& b = q.branchTree[bp->indexBranch];
  bp->abscisse = abscisse;
  b.sortBranchBPs();
  Repropagate(q, q.branchRoot);
  q.SetLastBranchBP();
}

TEST_F(BreakpointTest, SortsByPositionAndPropagatesTheLowest) {
  // Added out of order on purpose: positions 0.7, 0.2 and 0.5 must end up with ranks 3, 1 and 2.
  BP* a = AddBreakpointAt(*state, 7, 0.7);
  BP* b = AddBreakpointAt(*state, 7, 0.2);
  BP* c = AddBreakpointAt(*state, 7, 0.5);
  Branch& branch = state->branchTree[7];
  EXPECT_EQ(branch.branchBPs[1], b);
  EXPECT_EQ(branch.branchBPs[2], c);
  EXPECT_EQ(branch.branchBPs[3], a);
  EXPECT_EQ(b->rank, 1);
  EXPECT_EQ(c->rank, 2);
  EXPECT_EQ(a->rank, 3);
  // The slot after the last breakpoint repeats the lowest one, as the breakpoint in force at the
  // bottom of the branch.
  EXPECT_EQ(branch.branchBPs[4], a);
  // below branch 7: C (node 2), node 8 and its leaves D, E
  for (int below : {2, 8, 3, 4}) EXPECT_EQ(state->branchTree[below].branchBPs[0], a) << below;
  // elsewhere the root breakpoint is still in force
  for (int other : {0, 1, 6}) EXPECT_EQ(state->branchTree[other].branchBPs[0], state->allBP[0]) << other;
  EXPECT_EQ(CheckBreakpointInvariants(*state), "");
}

TEST_F(BreakpointTest, EqualPositionsPutTheHigherSlotFirstAndNullsLast) {
  Branch& branch = state->branchTree[2];
  BP first, second, third;
  first.abscisse = 0.4;
  second.abscisse = 0.4;
  third.abscisse = 0.1;
  // The count includes the empty slot, so that the sort scans all four slots and has a null to
  // move to the end.
  branch.nbBP = 4;
  branch.branchBPs[1] = &first;
  branch.branchBPs[2] = nullptr;
  branch.branchBPs[3] = &second;
  branch.branchBPs[4] = &third;
  branch.sortBranchBPs();
  EXPECT_EQ(branch.branchBPs[1], &third);
  EXPECT_EQ(branch.branchBPs[2], &second);  // scanned last among the equal ones
  EXPECT_EQ(branch.branchBPs[3], &first);
  EXPECT_EQ(branch.branchBPs[4], nullptr);
  EXPECT_EQ(second.rank, 2);
  EXPECT_EQ(first.rank, 3);
  // The branch must let go of these breakpoints before the function returns, because they are
  // local variables.
  branch.nbBP = 0;
  branch.branchBPs.fill(nullptr);
}

TEST_F(BreakpointTest, PropagatingABreakpointAboveTheLowestChangesNothing) {
  BP* upper = AddBreakpointAt(*state, 8, 0.1);
  BP* lower = AddBreakpointAt(*state, 8, 0.9);
  // The breakpoint at 0.9 lies below this one on the same branch and stays in force for leaves D
  // and E, so propagating the upper one must not reach them.
  state->propagateBP(&state->branchTree[8], upper);
  EXPECT_EQ(state->branchTree[3].branchBPs[0], lower);
  EXPECT_EQ(state->branchTree[4].branchBPs[0], lower);
  EXPECT_EQ(CheckBreakpointInvariants(*state), "");
}

TEST_F(BreakpointTest, PartialFlagsAreMarkedBelowAChangedBreakpointAndUpToTheRoot) {
  AddBreakpointAt(*state, 8, 0.3);
  AddBreakpointAt(*state, 8, 0.6);
  // With all flags raised to 1, each 0 found afterwards is a mark made by the call under test.
  std::fill(state->withPartialBranchFlag.begin(), state->withPartialBranchFlag.end(), 1);
  std::fill(state->withPartialBPflag.begin(), state->withPartialBPflag.end(), 1);
  state->updateWithPartialFlagToRoot(&state->branchTree[8]);
  // branch 8, its parent 7 and the root branch 5; the two breakpoints of 8 and
  // the one in force at its top (the root breakpoint)
  std::vector<int> expectedBranch = {1, 1, 1, 1, 1, 0, 1, 0, 0};
  EXPECT_EQ(state->withPartialBranchFlag, expectedBranch);
  EXPECT_EQ(state->withPartialBPflag[0], 0);
  EXPECT_EQ(state->withPartialBPflag[1], 0);
  EXPECT_EQ(state->withPartialBPflag[2], 0);
  // on a leaf under a path without breakpoints only branches are marked
  std::fill(state->withPartialBPflag.begin(), state->withPartialBPflag.end(), 1);
  state->updateWithPartialFlagToRoot(&state->branchTree[0]);
  EXPECT_EQ(state->withPartialBPflag[0], 1);
  EXPECT_EQ(state->withPartialBranchFlag[0], 0);
  EXPECT_EQ(state->withPartialBranchFlag[6], 0);
}

TEST_F(BreakpointTest, BranchQueries) {
  int path[16];
  // The length goes in and out through a pointer, so it is set back to 0 before each query.
  int length = 0;
  EXPECT_EQ(state->getPathToBranch(&state->branchTree[7], &state->branchTree[7], path, &length), 1);
  ASSERT_EQ(length, 1);
  EXPECT_EQ(path[0], 7);
  length = 0;
  EXPECT_EQ(state->getPathToBranch(state->branchRoot, &state->branchTree[3], path, &length), 1);
  // The path is listed from the lower branch upwards and includes both ends.
  EXPECT_EQ(std::vector<int>(path, path + length), (std::vector<int>{3, 8, 7, 5}));
  length = 0;
  // Branch 6 is not an ancestor of branch 3, so the query returns 0 and leaves the path empty.
  EXPECT_EQ(state->getPathToBranch(&state->branchTree[6], &state->branchTree[3], path, &length), 0);
  EXPECT_EQ(length, 0);

  int list[16];
  int count = 0;
  state->getBranchSpaceFromRoot(&state->branchTree[7], 0, &count, list, 0);
  EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{7}));
  count = 0;
  // With 1 as the last argument the direct children join the branch itself; leaves 3 and 4, one
  // level further down, stay out.
  state->getBranchSpaceFromRoot(&state->branchTree[7], 0, &count, list, 1);
  EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{7, 2, 8}));

  EXPECT_EQ(state->indexBelongToSubTree(&state->branchTree[7], 4), 1);
  EXPECT_EQ(state->indexBelongToSubTree(&state->branchTree[7], 0), 0);
  count = 0;
  state->branchNumberInSubTree(&state->branchTree[7], &count);
  EXPECT_EQ(count, 5);
}

TEST_F(BreakpointTest, ChoicesThatCanNeverSucceedAreRefused) {
  // Entries of -1 are skipped and 5 is the root branch, which cannot be chosen, so nothing is left
  // to draw. The call must then exit with a message, and EXPECT_EXIT runs it in a child process.
  int onlyRoot[3] = {-1, 5, -1};
  EXPECT_EXIT(state->chooseRandomUniformBranchInIndexArray(onlyRoot, 3), ::testing::ExitedWithCode(1),
              "no branch but the root branch");
  int some[3] = {-1, 5, 2};
  for (int i = 0; i < 20; i++) EXPECT_EQ(state->chooseRandomUniformBranchInIndexArray(some, 3), 2);
}

TEST_F(BreakpointTest, BranchChoicesFollowTheirLaws) {
  const int draws = 40000;
  // The extra element for index Nnode gives a result one past the last branch a place to be
  // counted; the end of the test requires it to stay 0.
  std::vector<int> byLength(state->Nnode + 1, 0), uniform(state->Nnode, 0), inSubTree(state->Nnode, 0);
  for (int i = 0; i < draws; i++) {
    byLength[state->chooseRandomBranch()]++;
    uniform[state->chooseRandomUniformBranch()]++;
    inSubTree[state->chooseRandomBranchInSubTree(&state->branchTree[7])]++;
  }
  double total = 0;
  for (double l : kLengths) total += l;
  double sub = kLengths[7] + kLengths[2] + kLengths[8] + kLengths[3] + kLengths[4];
  for (int j = 0; j < state->Nnode; j++) {
    double p = kLengths[j] / total;
    // The margin is five standard deviations of a frequency. Branch 6 has probability 0.6 / 2.4 =
    // 0.25, which gives about 0.011 at 40000 draws. For the root the probability is 0, so only
    // 1e-12 remains and a single draw of it fails.
    EXPECT_NEAR(byLength[j] / double(draws), p, 5 * std::sqrt(p * (1 - p) / draws) + 1e-12) << j;
    double u = j == 5 ? 0.0 : 1.0 / 8;
    EXPECT_NEAR(uniform[j] / double(draws), u, 5 * std::sqrt(u * (1 - u) / draws) + 1e-12) << j;
    bool listed = j == 7 || j == 2 || j == 8 || j == 3 || j == 4;
    // Within the subtree the lengths are rescaled by its own total, so branch 3 has 0.2 / 1.4,
    // about 0.143.
    double s = listed ? kLengths[j] / sub : 0.0;
    EXPECT_NEAR(inSubTree[j] / double(draws), s, 5 * std::sqrt(s * (1 - s) / draws) + 1e-12) << j;
  }
  EXPECT_EQ(byLength[state->Nnode], 0);
}

TEST_F(BreakpointTest, OneBreakpointPerBranchModelsWalkTheBranchesInOrder) {
  param->Dumramodel = Yes;
  Quorvane q(param.get());
  InstallTree(q, kUp, kLengths);
  q.SetBP(0);
  // The argument 0 does not hold in this model: nine branches without the root's give eight
  // breakpoints.
  EXPECT_EQ(q.nbBP, 8);
  std::vector<int> branches;
  for (int k = 1; k <= q.nbBP; k++) {
    branches.push_back(q.allBP[k]->indexBranch);
    EXPECT_EQ(q.allBP[k]->abscisse, 0);
  }
  EXPECT_EQ(branches, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(CheckBreakpointInvariants(q), "");
}

TEST(BreakpointLimits, OneBreakpointPerBranchOnTooManyTaxaIsRefused) {
  ScratchDir dir;
  std::string file = dir.File("many.nex");
  std::ofstream os(file);
  os << "#NEXUS\nBegin data;\ndimensions ntax=80 nchar=2;\nformat datatype=dna gap=-;\nMatrix\n";
  for (int t = 0; t < 80; t++) os << "t" << t << " AC\n";
  os << ";\nEnd;\n";
  // Closed before reading, so that the whole alignment has reached the file.
  os.close();
  MCParameters param("many");
  param.ReadDataFromFile(file);
  param.Dumramodel = Yes;
  Quorvane q(&param);
  std::vector<int> up(q.Nnode);
  std::vector<double> lengths(q.Nnode, 0.1);
  // a caterpillar: leaf t hangs under internal node 80 + t (the last leaf under the last node)
  for (int t = 0; t < 80; t++) up[t] = t < 79 ? 80 + t : 80 + 78;
  // Internal nodes 80 to 158 form a chain below root 80. With 80 leaves that makes 159 nodes, and
  // so the 158 branches without the root named in the message.
  for (int n = 80; n < q.Nnode; n++) up[n] = n == 80 ? -1 : n - 1;
  lengths[80] = 0;
  InstallTree(q, up, lengths);
  EXPECT_EXIT(q.SetBP(0), ::testing::ExitedWithCode(1), "one breakpoint per branch needs 158 breakpoints");
}

TEST(BreakpointNumber, PoissonDrawOfTheCountHasItsLaw) {
  class Random seeder(5);
  auto param = LoadParameters("dna5.nex");
  const int draws = 3000;
  int zeros = 0;
  double mean = 0;
  for (int i = 0; i < draws; i++) {
    Quorvane q(param.get());
    InstallTree(q, kUp, kLengths);
    q.HPmeanNbBP = 1;
    // The argument -1 asks for a random number of breakpoints, with HPmeanNbBP as its mean. A new
    // state for each draw keeps the draws from building on one another.
    q.SetBP(-1);
    if (q.nbBP == 0) zeros++;
    mean += q.nbBP;
    ASSERT_EQ(CheckBreakpointInvariants(q), "");
  }
  double p0 = std::exp(-1.0);
  // A Poisson count of mean 1 is zero with probability exp(-1), about 0.368; five standard
  // deviations at 3000 draws are about 0.044. The check of the mean uses a variance of 1, since a
  // Poisson variance equals its mean.
  EXPECT_NEAR(zeros / double(draws), p0, 5 * std::sqrt(p0 * (1 - p0) / draws));
  EXPECT_NEAR(mean / draws, 1.0, 5 * std::sqrt(1.0 / draws));
}

TEST(BreakpointNumber, ALargeMeanPlacesAtMostTheLimitAndNeverMinusOne) {
  class Random seeder(9);
  auto param = LoadParameters("dna5.nex");
  for (int i = 0; i < 20; i++) {
    Quorvane q(param.get());
    InstallTree(q, kUp, kLengths);
    // Such a count has a standard deviation of 20, so draws stay far above the limit and each must
    // be cut to exactly MAXBP.
    q.HPmeanNbBP = 400;
    // Preset to -1 so that a count left unset by SetBP would show.
    q.nbBP = -1;
    q.SetBP(-1);
    EXPECT_EQ(q.nbBP, MAXBP);
    ASSERT_EQ(CheckBreakpointInvariants(q), "");
  }
}

// Long random sequences of creations, deletions, moves and copies between two
// states, every step checked.
TEST_F(BreakpointTest, RandomSequencesOfChangesAndCopiesKeepTheInvariants) {
  Quorvane other(param.get());
  Prepare(other);
  Quorvane* states[2] = {state.get(), &other};
  class Random seeder(2024);
  for (int step = 0; step < 4000; step++) {
    Quorvane& q = *states[step % 7 == 3 ? 1 : 0];
    // The state that q is not. One step in seven works on the second state, so copies go in both
    // directions.
    Quorvane& r = q.nbBP >= 0 && &q == state.get() ? other : *state;
    // One draw selects the change, and a change that is impossible falls through to a later case:
    // 0.5 with no breakpoints present ends in a copy, 0.3 at the limit in a deletion.
    double u = Random::Uniform();
    if (u < 0.4 && q.nbBP < MAXBP) {
      q.nbBP++;
      q.InitNewRandomBP(q.nbBP);
    } else if (u < 0.65 && q.nbBP > 0) {
      // For a draw below 1 this gives a slot from 1 to nbBP, so the root breakpoint in slot 0 is
      // not picked.
      DeleteBreakpoint(q, 1 + static_cast<int>(Random::Uniform() * q.nbBP));
    } else if (u < 0.8 && q.nbBP > 0) {
      MoveBreakpoint(q, 1 + static_cast<int>(Random::Uniform() * q.nbBP), Random::Uniform());
    } else if (u < 0.9) {
      // both directions of a full copy: the other state may hold more or fewer breakpoints
      r.Clone(q, 1);
      ASSERT_EQ(CheckBreakpointInvariants(r), "") << "after clone at step " << step;
      ASSERT_EQ(r.nbBP, q.nbBP);
      for (int k = 0; k <= q.nbBP; k++) {
        // The copy must own separate breakpoints with equal contents; a shared one would change in
        // both states at once.
        ASSERT_NE(r.allBP[k], q.allBP[k]);
        ASSERT_EQ(r.allBP[k]->abscisse, q.allBP[k]->abscisse);
        ASSERT_EQ(r.allBP[k]->indexBranch, q.allBP[k]->indexBranch);
      }
      for (int j = 0; j < q.Nnode; j++) {
        // The links must lead into the copy's own branch array. One left pointing at the source
        // would look right until the source changed.
        const Branch& b = r.branchTree[j];
        for (const Branch* link : {b.upB, b.leftB, b.rightB})
          ASSERT_TRUE(link == nullptr || (link >= r.branchTree.data() && link < r.branchTree.data() + r.Nnode));
      }
    } else {
      // a few breakpoints added to the other state first, so the next copy shrinks it
      for (int i = 0; i < 3 && r.nbBP < MAXBP; i++) {
        r.nbBP++;
        r.InitNewRandomBP(r.nbBP);
      }
      ASSERT_EQ(CheckBreakpointInvariants(r), "") << "step " << step;
    }
    ASSERT_EQ(CheckBreakpointInvariants(q), "") << "step " << step;
  }
}

TEST_F(BreakpointTest, CloningOntoItselfChangesNothing) {
  AddBreakpointAt(*state, 2, 0.5);
  BP* before = state->allBP[1];
  state->Clone(*state, 1);
  // The same object must still be in the slot, which rules out releasing the breakpoints first and
  // then copying from what was released.
  EXPECT_EQ(state->allBP[1], before);
  EXPECT_EQ(state->nbBP, 1);
  EXPECT_EQ(CheckBreakpointInvariants(*state), "");
}

}  // namespace
