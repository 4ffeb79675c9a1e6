// The invariants of the move protocol over the continuous moves: long runs of
// the launcher's schedules under the harness, and forced rejections that must
// leave both states exactly as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MoveFixture.h"
#include "MoveHarness.h"
#include "MoveTypes.h"

namespace {

using movefixture::Line;

// Moves a check runs under the sanitizer build, which is many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 10;
#else
constexpr int kScale = 1;
#endif

// The continuous part of the launcher's "bp" schedule, in its order, each
// repeat count divided by 10 so that a run of 10^4 moves goes through the back
// loop several times.
std::string BpContinuousSchedule() {
  return Line("RefRelativeRate", 1, 0.1, 1) + Line("RefRelativeRate", 1, 0.01, 1) +
         Line("RefRelativeRate", 1, 0.005, 1) + Line("BPbeforeRoot", 5, 1, 2) +
         Line("BPbeforeRoot", 5, 10, 2) + Line("BPbeforeRoot", 5, 100, 2) +
         Line("BPmoveStationary", 10, 1, 2) + Line("BPmoveStationary", 10, 10, 2) +
         Line("BPmoveStationary", 10, 100, 2) + Line("BPmoveHPVector", 50, 10000, 1) +
         Line("BPmoveHPVector", 50, 50000, 1) + Line("BPmoveHPConcentration", 50, 5, 1) +
         Line("BPmoveHPConcentration", 50, 1, 1) + Line("HPmeanNBBP", 50, 1, 1) +
         Line("HPmeanNBBP", 50, 0.1, 1) + Line("back", 5, 15, 1) + Line("AllBranchLength", 1, 0.1, 1) +
         Line("OneBranchLength", 8, 1, 1) + Line("OneBranchLength", 8, 0.5, 1) +
         Line("OneBranchLength", 8, 0.1, 1) + Line("MeanLength", 50, 1, 1) +
         Line("MeanLength", 50, 0.1, 1) + Line("Gamma", 1, 1, 1) + Line("Gamma", 1, 0.5, 1) +
         Line("Gamma", 1, 0.1, 1) + "End\n";
}

// The continuous part of the launcher's "catbp" schedule, repeats divided by 10.
std::string CatBpContinuousSchedule() {
  return Line("BPmoveStationary", 20, 1, 2) + Line("BPmoveStationary", 20, 5, 2) +
         Line("BPmoveStationary", 20, 10, 2) + Line("BPmoveStationary", 20, 100, 2) +
         Line("HPmeanNBBP", 20, 10, 1) + Line("HPmeanNBBP", 20, 1, 1) + Line("BPmoveHPVector", 20, 500, 1) +
         Line("BPmoveHPVector", 20, 500000, 1) + Line("BPmoveHPConcentration", 20, 500, 1) +
         Line("BPmoveHPConcentration", 20, 50, 1) + Line("back", 5, 10, 1) +
         Line("OneBranchLength", 6, 1, 1) + Line("MeanLength", 10, 5, 1) +
         Line("OneBranchLength", 6, 0.1, 1) + Line("MeanLength", 10, 0.1, 1) + Line("Gamma", 1, 0.5, 1) +
         Line("Gamma", 1, 0.05, 1) + "End\n";
}

// Runs passes until at least `moves` moves have been checked.
moveharness::Report RunAtLeast(MCParameters& p, long moves) {
  moveharness::Report total;
  while (total.moves < moves && total.failure.empty()) {
    moveharness::Report r = moveharness::RunSchedule(p, 1);
    total.moves += r.moves;
    total.successes += r.successes;
    total.failure = r.failure;
  }
  return total;
}

TEST(MoveHarness, BpScheduleWithMappingKeepsEveryInvariant) {
  auto p = movefixture::Chain(movefixture::BpSettings(4) + BpContinuousSchedule(),
                              movefixture::BpState(true, 6), movefixture::SmallDna(6, 40));
  const moveharness::Report r = RunAtLeast(*p, 10000 / kScale);
  EXPECT_EQ(r.failure, "");
  EXPECT_GT(r.successes, 0.05 * r.moves);
  EXPECT_LT(r.successes, 0.99 * r.moves);
}

TEST(MoveHarness, BpScheduleWithoutMappingKeepsEveryInvariant) {
  auto p = movefixture::Chain(movefixture::BpSettings(4) + BpContinuousSchedule(),
                              movefixture::BpState(false, 6), movefixture::SmallDna(6, 40));
  EXPECT_EQ(RunAtLeast(*p, 4000 / kScale).failure, "");
}

TEST(MoveHarness, CatBpScheduleWithMappingKeepsEveryInvariant) {
  auto p = movefixture::Chain(movefixture::CatBpSettings(4) + CatBpContinuousSchedule(),
                              movefixture::CatBpState(true, 3, 6), movefixture::SmallDna(6, 40));
  EXPECT_EQ(RunAtLeast(*p, 4000 / kScale).failure, "");
}

TEST(MoveHarness, CatBpScheduleWithoutMappingKeepsEveryInvariant) {
  auto p = movefixture::Chain(movefixture::CatBpSettings(4) + CatBpContinuousSchedule(),
                              movefixture::CatBpState(false, 3, 6), movefixture::SmallDna(6, 40));
  EXPECT_EQ(RunAtLeast(*p, 4000 / kScale).failure, "");
}

// The remaining continuous moves, on continuous rates (no gamma categories).
TEST(MoveHarness, RateAndReferenceMovesKeepEveryInvariant) {
  const std::string schedule = Line("Rate", 1, 1, 1) + Line("DirRate", 1, 20, 5) + Line("Pconst", 3, 0.2, 1) +
                               Line("TreeLength", 3, 0.5, 1) + Line("RefStationary", 3, 50, 1) +
                               Line("RefStatCenter", 3, 20, 1) + Line("RefStatAlpha", 3, 2, 1) +
                               Line("RefRelativeRate", 3, 0.3, 1) + Line("BPmoveBetaModeBP", 3, 0.3, 1) +
                               Line("Gamma", 3, 0.5, 1) + "End\n";
  auto p = movefixture::Chain(movefixture::BpSettings(0) + schedule, movefixture::BpState(false, 4),
                              movefixture::SmallDna(6, 30));
  EXPECT_EQ(moveharness::RunSchedule(*p, 20 / kScale).failure, "");
}

// ---- forced rejection ----

struct Forced {
  MoveType type;
  double delta;
  int count;
};

// Makes every proposal lose: the cached energy that each move reads as its
// old energy (the posterior, or the mapping energy of a mapped move) is set
// far below anything a recomputation gives, on both states alike.
void RigForRejection(MCParameters& p) {
  for (Quorvane* q : {p.nextState.get(), p.currentState.get()}) {
    q->mLogPosterior = -1e12;
    if (q->isInitFULLmapp == Yes) q->lastProbaMapping = -1e12;
  }
}

void ExpectRejectedUnchanged(MCParameters& p, const Forced& f) {
  RigForRejection(p);
  const std::string next = moveharness::RecordBytes(*p.nextState);
  const std::string current = moveharness::RecordBytes(*p.currentState);
  const double mapping = p.nextState->lastProbaMapping;
  const double result = p.nextState->Move(f.type, f.delta, f.count, p.currentState.get());
  EXPECT_EQ(result, 0) << MoveTypeRowOf(f.type).name;
  EXPECT_TRUE(moveharness::RecordBytes(*p.nextState) == next) << MoveTypeRowOf(f.type).name;
  EXPECT_TRUE(moveharness::RecordBytes(*p.currentState) == current) << MoveTypeRowOf(f.type).name;
  EXPECT_EQ(p.nextState->lastProbaMapping, mapping) << MoveTypeRowOf(f.type).name;
}

TEST(MoveHarness, ForcedRejectionLeavesBothStatesBitIdentical) {
  const std::vector<Forced> moves = {
      {TreeLength, 1, 1},      {OneBranchLength, 1, 1},       {AllBranchLength, 1, 1},
      {Gamma, 1, 1},           {Pconst, 0.5, 1},              {MeanLengthHP, 1, 1},
      {RefStationaryM, 10, 1}, {RefRelativeRate, 1, 1},       {BPmoveStationary, 1, 2},
      {beforeRoot, 1, 4},      {BPmoveHPVector, 10, 1},       {BPmoveHPConcentration, 50, 1},
      {HPmeanNBBP, 1, 1},      {DirRate, 2, 10},              {Rate, 2, 1},
  };
  auto p = movefixture::Chain(movefixture::BpSettings(0) + Line("MeanLength", 1, 1, 1) + "End\n", movefixture::BpState(false, 4),
                              movefixture::SmallDna(5, 20));
  for (const Forced& f : moves) ExpectRejectedUnchanged(*p, f);
}

TEST(MoveHarness, ForcedRejectionOfMappedMovesPutsTheBuffersBack) {
  auto p = movefixture::Chain(movefixture::BpSettings(4) + Line("MeanLength", 1, 1, 1) + "End\n", movefixture::BpState(true, 4),
                              movefixture::SmallDna(5, 20));
  p->nextState->computeCurrentFULLmapp();
  p->currentState->CloneFULLmapp(*p->nextState);
  p->currentState->rate = p->nextState->rate;
  for (int k = 0; k <= p->nextState->nbBP; k++) p->currentState->allBP[k]->partialL = p->nextState->allBP[k]->partialL;
  const std::vector<double> site(p->nextState->FULLmappSiteProba, p->nextState->FULLmappSiteProba + p->Nsite);
  for (const Forced& f : std::vector<Forced>{{RefRelativeRate, 1, 1}, {BPmoveStationary, 1, 2}, {beforeRoot, 1, 4}}) {
    ExpectRejectedUnchanged(*p, f);
    for (int s = 0; s < p->Nsite; s++) ASSERT_EQ(p->nextState->FULLmappSiteProba[s], site[s]);
  }
}

}  // namespace

namespace {

// The cached partial vectors of the breakpoint-matrix engine (continuous
// rates, which the cached engine needs): flags and buffers follow every move.
TEST(MoveHarness, CachedPartialVectorsFollowEveryMove) {
  const std::string schedule = Line("AllBranchLength", 2, 0.3, 1) + Line("TreeLength", 2, 0.3, 1) +
                               Line("BPmoveStationary", 10, 5, 2) + Line("BPbeforeRoot", 3, 5, 2) +
                               Line("RefRelativeRate", 3, 0.2, 1) + Line("Rate", 1, 0.5, 1) +
                               Line("DirRate", 1, 10, 4) + Line("Pconst", 2, 0.2, 1) + Line("Gamma", 2, 0.3, 1) +
                               "End\n";
  auto p = movefixture::Chain(movefixture::BpSettings(0) + schedule, movefixture::BpState(false, 5) + "withPartial\n",
                              movefixture::SmallDna(6, 25));
  ASSERT_EQ(p->nextState->IsInitPruningWithPartial, Yes);
  EXPECT_EQ(moveharness::RunSchedule(*p, 30 / kScale).failure, "");
}

}  // namespace
