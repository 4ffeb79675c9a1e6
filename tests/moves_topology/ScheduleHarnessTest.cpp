// The launcher's complete "bp" and "catbp" schedules, topology moves included
// (the tree is sampled), with the substitution mapping the launcher asks for,
// run through the schedule walk with the invariant harness checking after
// every move, mapping draw and drop; and the node-tree moves under the
// harness on a chain whose likelihood runs on the node tree.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BpMoveFixture.h"
#include "LauncherChain.h"
#include "MoveHarness.h"
#include "TopologyChains.h"

using namespace bpfixture;

// The launcher's parts name the directory of its programs; nothing here starts one.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRepeatDivisor = 20;
#else
constexpr int kRepeatDivisor = 1;
#endif

// The launcher's chain for a model with a sampled topology.
std::unique_ptr<MCParameters> LauncherChain(Dir& dir, const std::string& model) {
  return bpfixture::LauncherChain(dir, model, 0, "", 5, kRepeatDivisor);
}

bool SchedulesTopology(const MCParameters& p) {
  int found = 0;
  for (int i = 0; i < p.MoveTypeNumber; i++)
    if (p.MoveTypeArray[i] == BPspr || p.MoveTypeArray[i] == BProot ||
        p.MoveTypeArray[i] == BPnodeSliding)
      found++;
  return found >= 3;
}

// Runs passes until at least `moves` moves have been checked.
moveharness::Report RunAtLeast(MCParameters& p, long moves, int maxPasses) {
  moveharness::Report total;
  for (int pass = 0; pass < maxPasses && total.failure.empty() && total.moves < moves; pass++) {
    const moveharness::Report r = moveharness::RunSchedule(p, 1);
    total.moves += r.moves;
    total.successes += r.successes;
    total.failure = r.failure;
  }
  return total;
}

}  // namespace

TEST(TopologySchedules, LauncherBpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "bp");
  ASSERT_EQ(p->doMappSamp, Yes);
  ASSERT_TRUE(SchedulesTopology(*p));
  const std::string before = topotest::RootedTopology(*p->currentState);
  const moveharness::Report r = RunAtLeast(*p, 10000 / kRepeatDivisor, 10);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GE(r.moves * kRepeatDivisor, 10000);
  EXPECT_NE(topotest::RootedTopology(*p->currentState), before);
}

TEST(TopologySchedules, LauncherCatBpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "catbp");
  ASSERT_EQ(p->doMappSamp, Yes);
  ASSERT_TRUE(SchedulesTopology(*p));
  const std::string before = topotest::RootedTopology(*p->currentState);
  const moveharness::Report r = RunAtLeast(*p, 10000 / kRepeatDivisor, 20);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GE(r.moves * kRepeatDivisor, 10000);
  EXPECT_NE(topotest::RootedTopology(*p->currentState), before);
}

// The node-tree moves through the dispatcher, on likelihoods computed on the
// node tree (the CAT form and the reference matrix form), with the data
// (tempering power 1).
TEST(TopologySchedules, NodeTreeMovesKeepEveryInvariant) {
  topotest::QuietErrors quiet;
  const char* forms[] = {"BPmodel No\nBPIModelSwitch 0\nRefFastCompute Yes\n",
                         "BPmodel No\nBPIModelSwitch 0\nSUBModelSwitch 0\nRefFastCompute No\n"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    auto chain = topotest::MakeChain(6, 12, form, "Tree Random\nMeanLength 0.1\n", 41);
    MCParameters& p = *chain->param;
    EXPECT_EQ(moveharness::MoveAndCheck(p, Global, 0.1, 1), "");
    const std::string before = topotest::UnrootedTopology(chain->next());
    long moves = 0;
    for (int i = 0; i < 1500 / kRepeatDivisor; i++) {
      for (MoveType type : {Global, Local, NodeSliding}) {
        const std::string failure = moveharness::MoveAndCheck(p, type, type == Global ? 0.1 : 0.5, 1);
        ASSERT_EQ(failure, "") << "after " << moves << " moves";
        moves++;
      }
    }
    EXPECT_NE(topotest::UnrootedTopology(chain->next()), before);
  }
}

// The breakpoint-tree moves on the cached partial vectors of the breakpoint
// matrix pruning: every buffer is marked stale, recomputed, and copied whole.
TEST(TopologySchedules, BreakpointTreeMovesWithCachedPartialVectors) {
  auto chain = topotest::MakeChain(6, 12,
                                   "BPIModelSwitch 1\nSUBModelSwitch 0\nRefFastCompute No\nDiscreteGamma 0\n"
                                   "numberBPprior Poisson\nBPmarkovOrder 0\n",
                                   "Tree Random\nMeanLength 0.1\nBPnumber 6\nBPstationaries Random\nwithPartial\n",
                                   43);
  MCParameters& p = *chain->param;
  ASSERT_EQ(chain->next().IsInitPruningWithPartial, Yes);
  const std::string before = topotest::RootedTopology(chain->next());
  const double firstVector = chain->next().withPartialBranchBuf[7][3][0];
  for (int i = 0; i < 400 / kRepeatDivisor; i++) {
    for (MoveType type : {BPspr, BProot, BPnodeSliding, BProotSliding}) {
      const std::string failure = moveharness::MoveAndCheck(p, type, 0.2, 1);
      ASSERT_EQ(failure, "") << "at step " << i;
    }
  }
  EXPECT_NE(topotest::RootedTopology(chain->next()), before);
  EXPECT_NE(chain->next().withPartialBranchBuf[7][3][0], firstVector);  // the cached engine ran
}
