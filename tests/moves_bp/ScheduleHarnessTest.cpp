// The launcher's full "bp" and "catbp" schedules (without the topology moves,
// as for a fixed tree), with the substitution mapping the launcher asks for,
// run through the schedule walk with the invariant harness checking after
// every move, mapping draw and drop.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BpMoveFixture.h"
#include "LauncherChain.h"
#include "MoveHarness.h"

using namespace bpfixture;

// The launcher's parts name the directory of its programs; nothing here starts one.
const char* const kProgramDirectory = "/nonexistent-program-directory/";

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRepeatDivisor = 20;
#else
constexpr int kRepeatDivisor = 1;
#endif

std::unique_ptr<MCParameters> LauncherChain(Dir& dir, const std::string& model) {
  return bpfixture::LauncherChain(
      dir, model, 1, "((T0:0.2,T1:0.3):0.1,((T2:0.4,T5:0.1):0.2,(T3:0.1,T4:0.2):0.3):0.2);", 3, kRepeatDivisor);
}

}  // namespace

TEST(LauncherSchedules, BpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "bp");
  ASSERT_EQ(p->doMappSamp, Yes);
  const moveharness::Report r = moveharness::RunSchedule(*p, 1);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GE(r.moves * kRepeatDivisor, 10000);
  EXPECT_GT(p->nbAcceptedCreateBP + p->nbAcceptedDeleteBP, 0);
}

TEST(LauncherSchedules, CatBpScheduleKeepsEveryInvariant) {
  Dir dir;
  auto p = LauncherChain(dir, "catbp");
  ASSERT_EQ(p->doMappSamp, Yes);
  moveharness::Report r;
  long moves = 0;
  for (int pass = 0; pass < 8 && r.failure.empty(); pass++) {
    r = moveharness::RunSchedule(*p, 1);
    moves += r.moves;
  }
  EXPECT_EQ(r.failure, "") << "after " << moves << " moves";
  EXPECT_GE(moves * kRepeatDivisor, 10000);
  EXPECT_GT(p->nbAcceptedCreateBP + p->nbAcceptedDeleteBP, 0);
}
