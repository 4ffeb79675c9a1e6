// The shared pieces of the move protocol: the dispatcher's refusals, the
// checks of schedule values, the composition proposal, the reflections, and a
// few behaviours of single moves that a long run would not show.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "MoveHarness.h"
#include "MoveProtocol.h"
#include "Random.h"
#include "MoveTypes.h"

namespace {

using movefixture::Line;

// Puts the state text of BpState(mapped, 3) on 5 sequences of 20 sites. With 4 categories the Rate
// and DirRate moves are cancelled with a warning; a test that needs them to run passes 0.
std::unique_ptr<MCParameters> SmallBpChain(int categories = 4, bool mapped = false) {
  return movefixture::Chain(movefixture::BpSettings(categories) + Line("MeanLength", 1, 1, 1) + "End\n",
                            movefixture::BpState(mapped, 3), movefixture::SmallDna(5, 20));
}

TEST(MoveDispatcher, RefusesTheBackEntryAndUnknownTypes) {
  auto p = SmallBpChain();
  for (int type : {33, 34, 57}) {
    // EXPECT_EXIT runs the call in a child process, so the exit there ends neither this loop nor
    // p, and the next number meets the same chain.
    EXPECT_EXIT(p->nextState->Move(static_cast<MoveType>(type), 1, 1, p->currentState.get()),
                testing::ExitedWithCode(1), "^error  : move deprecated\n$");
  }
}

// One refused call and the start of what it must print. The message is a regular expression, so
// its parentheses are escaped, and it may stop partway through the line.
struct Refusal {
  MoveType type;
  double delta;
  int count;
  const char* message;
};

TEST(MoveDispatcher, RefusesScheduleValuesThatCannotMakeAMove) {
  auto p = SmallBpChain(0);
  // The counts sit at the edges: 21 is one more than the 20 sites, 5 one more than the 4 states.
  // NAN needs its own row because ordered comparisons with it are false, so a plain test for delta
  // <= 0 would let it pass; INFINITY would pass that test as well.
  const std::vector<Refusal> table = {
      {DirRate, 1, 0, "move DirRate: count 0 is refused: it must be between 1 and the number of sites \\(20\\)"},
      {DirRate, 1, 21, "move DirRate: count 21 is refused"},
      {DirRate, 0, 2, "move DirRate: tuning value 0 is refused: it must be greater than 0"},
      {BPmoveStationary, 1, 1, "move BPmoveStationary: count 1 is refused: it must be between 2 and the number of states \\(4\\)"},
      {beforeRoot, 1, 5, "move BPbeforeRoot: count 5 is refused"},
      {BPmoveStationary, 0, 2, "move BPmoveStationary: tuning value 0 is refused"},
      {RefStationaryM, -3, 1, "move RefStationary: tuning value -3 is refused"},
      {BPmoveHPVector, 0, 1, "move BPmoveHPVector: tuning value 0 is refused"},
      {MeanLengthHP, NAN, 1, "move MeanLength: tuning value nan is refused: it must be a finite number"},
      {OneBranchLength, INFINITY, 1, "move OneBranchLength: tuning value inf is refused"},
  };
  for (const Refusal& r : table) {
    EXPECT_EXIT(p->nextState->Move(r.type, r.delta, r.count, p->currentState.get()),
                testing::ExitedWithCode(1), std::string("^error in move schedule: ") + r.message)
        << MoveTypeRowOf(r.type).name;
  }
}

TEST(MoveDispatcher, RunsTheScheduleThroughMCParametersMove) {
  auto p = movefixture::Chain(movefixture::BpSettings(4) + Line("MeanLength", 3, 1, 1) + Line("Gamma", 2, 0.5, 1) +
                                  Line("back", 2, 2, 1) + "End\n",
                              movefixture::BpState(false, 3), movefixture::SmallDna(5, 20));
  p->Move();
  // The back entry sends the pass through the two entries above it twice more, three times in all:
  // 3 x 3 = 9 calls of MeanLength and 2 x 3 = 6 of Gamma.
  EXPECT_EQ(p->NCallArray[0], 9);
  EXPECT_EQ(p->NCallArray[1], 6);
  EXPECT_GE(p->SuccessArray[0], 0);
  EXPECT_LE(p->SuccessArray[0], 9);
  EXPECT_EQ(moveharness::CheckStates(*p), "");
}

// ---- the composition proposal ----

std::vector<double> Composition() { return {0.1, 0.2, 0.3, 0.4}; }

TEST(ProposeStatMove, TwoEntriesKeepTheirSumAndStayInside) {
  auto p = SmallBpChain();
  // The word class finds the type even where something else named Random hides it. Nothing uses
  // the object afterwards, so its whole effect lies in the constructor.
  class Random seeder(11);
  for (double epsilon : {0.05, 1.0, 10.0}) {
    for (int trial = 0; trial < 200; trial++) {
      std::vector<double> before = Composition();
      std::vector<double> after = before;
      // The return value is the log density ratio of the proposal. Shifting an amount between two
      // entries is as likely as shifting it back, which gives 0.
      EXPECT_EQ(p->nextState->ProposeStatMove(after.data(), epsilon, 2), 0);
      std::vector<int> changed;
      for (int i = 0; i < 4; i++)
        if (after[i] != before[i]) changed.push_back(i);
      ASSERT_LE(changed.size(), 2u);
      // A step can be too small to alter a double, and then the pair that was picked cannot be
      // told from the result.
      if (changed.size() < 2) continue;
      const double T = before[changed[0]] + before[changed[1]];
      EXPECT_NEAR(after[changed[0]] + after[changed[1]], T, 1e-15);
      for (int i : changed) {
        EXPECT_GE(after[i], 0);
        EXPECT_LE(after[i], T);
      }
    }
  }
}

TEST(ProposeStatMove, ResampledVectorsSumToOneAndReturnTheDirichletTerm) {
  auto p = SmallBpChain();
  class Random seeder(12);
  for (int trial = 0; trial < 50; trial++) {
    std::vector<double> x = Composition();
    std::vector<double> y = x;
    const double eps = 30;
    // With eps 30 the forward draw has Dirichlet parameters 30 x = (3, 6, 9, 12). The reverse draw
    // has 30 y, so H is in general not 0.
    const double H = p->nextState->ProposeStatMove(y.data(), eps, 4);
    EXPECT_NEAR(std::accumulate(y.begin(), y.end(), 0.0), 1, 1e-12);
    // H = log q(y | x) - log q(x | y), the proposal being Dirichlet(eps x)
    const double expected = Random::DirichletDensity(y.data(), x.data(), eps, 4) -
                            Random::DirichletDensity(x.data(), y.data(), eps, 4);
    // The tolerance is absolute up to a size of 1 and relative beyond it: for an expected value of
    // -50 it is 5e-8.
    EXPECT_NEAR(H, expected, 1e-9 * std::max(1.0, std::fabs(expected)));
  }
}

// With three of four entries drawn only one is left over, so keeping the ratios means that its
// value stays put. The sum check then says that the other three still share the rest, 0.9 if the
// one left out is 0.1.
TEST(ProposeStatMove, SubsetKeepsTheRatiosOfTheOtherEntries) {
  auto p = SmallBpChain();
  class Random seeder(13);
  for (int trial = 0; trial < 50; trial++) {
    std::vector<double> x = Composition();
    std::vector<double> y = x;
    p->nextState->ProposeStatMove(y.data(), 20, 3);
    EXPECT_NEAR(std::accumulate(y.begin(), y.end(), 0.0), 1, 1e-12);
    std::vector<int> same;
    for (int i = 0; i < 4; i++)
      if (std::fabs(y[i] - x[i]) < 1e-15) same.push_back(i);
    // three entries are resampled and keep their total, so the fourth keeps its value
    EXPECT_GE(same.size(), 1u);
  }
}

TEST(ProposeStatMove, RefusesCountsBelowTwoAndAboveTheStates) {
  auto p = SmallBpChain();
  std::vector<double> x = Composition();
  EXPECT_EXIT(p->nextState->ProposeStatMove(x.data(), 1, 1), testing::ExitedWithCode(1),
              "^error in propose stat move : N = 1\n$");
  EXPECT_EXIT(p->nextState->ProposeStatMove(x.data(), 1, 5), testing::ExitedWithCode(1),
              "^error in propose stat move : N = 5> Nstate\n$");
}

TEST(MoveProtocol, ReflectionsFoldBackIntoTheInterval) {
  struct Case {
    double x, low, high, expected;
  };
  // Reflection repeats with period 2 (high - low), so whole periods can be dropped. In [0, 1], 2.5
  // goes to -0.5 at the upper end and to 0.5 at the lower one; 1e12 and -3e9 are multiples of 2,
  // which leaves 0.25 and -0.5, and -0.5 folds to 0.5.
  for (const Case& c : std::vector<Case>{{1.2, 0, 1, 0.8},       // invariable sites from 0.9, step 0.3
                                         {-0.25, 0, 1, 0.25},
                                         {1002, 0, 1000, 998},   // concentration from 999, step 3
                                         {2.5, 0, 1, 0.5},       // twice folded
                                         {0.5, 0, 1, 0.5},
                                         {1e12 + 0.25, 0, 1, 0.25},  // folded, not reflected 1e12 times
                                         {-3e9 - 0.5, 0, 1, 0.5}}) {
    EXPECT_DOUBLE_EQ(moves::ReflectInto(c.x, c.low, c.high), c.expected);
  }
}

// ---- single moves ----

TEST(RateMove, NeverLeavesARateBelowTheFloor) {
  auto p = movefixture::Chain(movefixture::BpSettings(0) + Line("Rate", 1, 1, 1) + "End\n",
                              movefixture::BpState(false, 2), movefixture::SmallDna(4, 12));
  p->RateMin = 0.6;
  // Both states get the same rates, so the moves start from a matching pair above the floor.
  // Writing the vectors directly refreshes nothing computed from them, so Update() has to follow.
  for (Quorvane* q : {p->nextState.get(), p->currentState.get()}) q->rate.assign(p->Nsite, 1.0);
  p->Update();
  for (int i = 0; i < 300; i++) {
    p->nextState->Move(Rate, 3, 1, p->currentState.get());
    for (double r : p->nextState->rate) ASSERT_GE(r, 0.6);
  }
  EXPECT_EQ(moveharness::CheckStates(*p), "");
}

TEST(RateMove, DoesNothingUnderDiscreteGamma) {
  auto p = SmallBpChain(4);
  const std::string before = moveharness::RecordBytes(*p->nextState);
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->nextState->Move(Rate, 1, 1, p->currentState.get()), 0);
  EXPECT_EQ(p->nextState->Move(DirRate, 1, 2, p->currentState.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("WARNING: cannot do continus RAS with discret rate, move canceled\n") +
                "WARNING: cannot do continus RAS with discret rate, move canceled\n");
  // A plain bool is tested so that a failure does not print two whole records.
  EXPECT_TRUE(moveharness::RecordBytes(*p->nextState) == before);
}

TEST(RefRelRateMove, DoesNothingOnAPoissonReference) {
  auto p = movefixture::Chain("RefFastCompute Yes\nDiscreteGamma 0\nBPmodel Yes\nBPIModelSwitch 1\n" +
                                  Line("MeanLength", 1, 1, 1) + "End\n",
                              movefixture::BpState(false, 2), movefixture::SmallDna(4, 12));
  const std::string before = moveharness::RecordBytes(*p->nextState);
  testing::internal::CaptureStderr();
  EXPECT_EQ(p->nextState->Move(RefRelativeRate, 1, 1, p->currentState.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: should not perform refRelRateMove in non matrix mode\n");
  EXPECT_TRUE(moveharness::RecordBytes(*p->nextState) == before);
}

TEST(BPstationaryMove, AppendsOneTimingLinePerCall) {
  // Declared before p, so it is destroyed after the chain that writes into its directory.
  movefixture::Scratch dir;
  auto p = SmallBpChain();
  p->ChainName = dir.path + "/chain";
  p->doChrono = 1;
  p->openChronoFiles();
  for (int i = 0; i < 3; i++) p->nextState->Move(BPmoveStationary, 10, 2, p->currentState.get());
  // Closing flushes lines still buffered; reading earlier could find fewer than three.
  p->closeChronoFiles();
  std::ifstream in(p->ChainName + ".BPstationaryMoveChrono");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    count++;
    std::istringstream words(line);
    int n;
    double seconds, perCall;
    ASSERT_TRUE(static_cast<bool>(words >> n >> seconds >> perCall)) << line;
    EXPECT_EQ(n, count);
  }
  EXPECT_EQ(count, 3);
  for (const char* ext : {".BPstationaryMoveChrono", ".BPcreateChrono", ".BPdeleteChrono", ".BPAbscisseMoveChrono",
                          ".pruningChrono"})
    std::remove((p->ChainName + ext).c_str());
}

}  // namespace

namespace {

// Under the topology switch the moves that change one tree's lengths or
// breakpoints run on the second tree, then on the first: both trees change,
// both come back to their slots, and the switch weight is as before.
TEST(MoveDispatcher, TopologySwitchRunsTreeMovesOnBothTrees) {
  // The two trees have the same shape and lengths, but T1 and T2 trade places, so at the start
  // they differ in their leaves and not in their lengths.
  const std::string trees = "Tree ((T0:0.1,T1:0.2):0.1,((T2:0.1,T3:0.3):0.2,T4:0.1):0.1);\n"
                            "Tree2 ((T0:0.1,T2:0.2):0.1,((T1:0.1,T3:0.3):0.2,T4:0.1):0.1);\n";
  auto p = movefixture::Chain("MSMode TOPO\n" + movefixture::BpSettings(0) + Line("MeanLength", 1, 1, 1) + "End\n",
                              movefixture::BpState(false, 3) + trees, movefixture::SmallDna(5, 20));
  p->TOPOModelSwitch = 0.4;
  p->Update();
  Quorvane& q = *p->nextState;
  // Reads the second tree by swapping it into the working slot and back. The two swaps must stay
  // paired, or q would go on with the trees exchanged. The breakpoint loop includes nbBP because
  // slot 0 is read along with slots 1 to nbBP.
  auto secondTree = [&q] {
    q.SwapTree();
    std::vector<double> values;
    for (int i = 0; i < q.Nnode; i++) values.push_back(q.tree[i].branchLength);
    for (int k = 0; k <= q.nbBP; k++) values.insert(values.end(), q.allBP[k]->stationary.begin(), q.allBP[k]->stationary.end());
    q.SwapTree();
    return values;
  };
  const std::vector<double> before = secondTree();
  const AmphiNode* firstRoot = q.root;
  for (int i = 0; i < 40; i++) {
    for (MoveType type : {OneBranchLength, AllBranchLength, BPmoveStationary, beforeRoot}) {
      // The count of 2 suits the composition move, which refuses 1. Although the call works on two
      // trees, it has to report 0 or 1, not the number of trees changed.
      const double result = q.Move(type, 1, 2, p->currentState.get());
      ASSERT_TRUE(result == 0 || result == 1);
      ASSERT_EQ(moveharness::CheckStates(*p), "") << MoveTypeRowOf(type).name;
      ASSERT_EQ(p->TOPOModelSwitch, 0.4);
      ASSERT_EQ(q.root, firstRoot);
    }
  }
  EXPECT_NE(secondTree(), before);
}

}  // namespace

namespace {

TEST(BranchLengthMoves, KeepTheTotalLengthWithoutBreakpointModel) {
  const std::string settings = "RefFastCompute Yes\nDiscreteGamma 0\nBPmodel No\nSUBModelSwitch 0\nBPIModelSwitch 0\n";
  auto p = movefixture::Chain(settings + Line("MeanLength", 1, 1, 1) + "End\n", "MeanLength 0.2\n",
                              movefixture::SmallDna(5, 20));
  for (int i = 0; i < 30; i++) {
    p->nextState->Move(i % 2 ? OneBranchLength : AllBranchLength, 1, 1, p->currentState.get());
    // Both states are summed, so a refused move that restored the lengths but not the stored total
    // would be caught too.
    for (Quorvane* q : {p->nextState.get(), p->currentState.get()}) {
      double total = 0;
      for (int j = 0; j < q->Nnode; j++) total += q->tree[j].branchLength;
      ASSERT_NEAR(q->totalBranchLenght, total, 1e-12 * total);
    }
  }
}

}  // namespace
