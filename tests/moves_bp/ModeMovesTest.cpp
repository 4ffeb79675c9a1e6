// The CAT mode moves outside the launcher's mapped catbp schedule: every move
// without a sampled mapping, the exchangeabilities of the mode matrices, the
// allocation concentration and the Dirichlet-process allocation under the
// invariant harness; and the refusals of values no move can use.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "MoveFixture.h"
#include "MoveHarness.h"

namespace {

using movefixture::Line;

// Mode profiles in the compressed form, with breakpoints on. ValuesNoMoveCanUseAreRefused depends
// on ModeFastCompute Yes here, since it makes ModeRelativeRate exit with an error.
const std::string kCatBp = "Normalise No\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                           "LengthPrior Exponential\nModeStatPrior MultiGamma\nnumberBPprior Poisson\n"
                           "BPmodel Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n";
// modes with their own matrices (no compressed profiles, no breakpoints)
const std::string kCatMatrix = "Normalise Yes\nModeFastCompute No\nRefFastCompute Yes\nDiscreteGamma 0\n"
                               "RatePrior GammaInv\nLengthPrior Exponential\nModeStatPrior MultiGamma\n"
                               "BPmodel No\nSUBModelSwitch 1\nBPIModelSwitch 0\n";

// Builds a chain on 5 taxa and 14 sites. The schedule goes between the settings and the closing
// End line, so its entries must come as complete lines, as Line gives them. The fixed default seed
// is shared by all the tests here.
std::unique_ptr<MCParameters> CatChain(const std::string& settings, const std::string& schedule, bool mapped,
                                       int modes, int seed = 2) {
  return movefixture::Chain(settings + schedule + "End\n", movefixture::CatBpState(mapped, modes, 3),
                            movefixture::SmallDna(5, 14), seed);
}

}  // namespace

TEST(ModeMoves, UnmappedCatBpMovesKeepEveryInvariant) {
  // A last argument of 4 resamples a whole DNA profile, while 2 changes only two of its entries.
  // The breakpoint moves share the schedule, so they also run on states the mode moves have
  // altered.
  const std::string schedule = Line("ModeStationary", 3, 5, 4) + Line("ModeStationary", 3, 2, 2) +
                               Line("SwitchMode", 1, 1, 2) + Line("ModeStatCenter", 3, 50, 1) +
                               Line("ModeStatAlpha", 3, 1, 1) + Line("Alpha", 3, 1, 1) +
                               Line("BPcreateDelete", 3, 1, 1) + Line("BPmoveAbscisse", 3, 1, 1);
  auto p = CatChain(kCatBp, schedule, false, 3);
  const moveharness::Report r = moveharness::RunSchedule(*p, 40);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  // Without an accepted move the invariants would hold trivially, so at least one success is
  // required.
  EXPECT_GT(r.successes, 0);
}

TEST(ModeMoves, MatrixModeMovesKeepEveryInvariant) {
  // Exchangeabilities are moved one at a time and three at a time; four nucleotides give 4 x 3 / 2
  // = 6 of them, the upper limit for that count.
  const std::string schedule = Line("ModeRelativeRate", 3, 2, 1) + Line("ModeRelativeRate", 3, 5, 3) +
                               Line("ModeStationary", 3, 5, 4) + Line("SwitchMode", 1, 1, 2) +
                               Line("Alpha", 2, 1, 1);
  auto p = CatChain(kCatMatrix, schedule, false, 3);
  const moveharness::Report r = moveharness::RunSchedule(*p, 40);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GT(r.successes, 0);
}

TEST(ModeMoves, DirichletProcessAllocationKeepsEveryInvariant) {
  // The Alpha entry only fills the schedule: no pass is run, and the sweeps below call the
  // allocation move directly, under both settings.
  for (const std::string* settings : {&kCatBp, &kCatMatrix}) {
    auto p = CatChain(*settings, Line("Alpha", 1, 1, 1), false, 3);
    p->currentState->Mode[0] = 2;  // one mode with a single site
    // Mode was edited by hand, so both updates must come before the first sweep, which takes
    // currentState as its reference.
    p->currentState->UpdateModes();
    p->Update();
    for (int i = 0; i < 30; i++) {
      p->nextState->switchModeMove(2, p->currentState.get());
      const std::string failure = moveharness::CheckStates(*p);
      ASSERT_EQ(failure, "") << "after " << i + 1 << " sweeps";
      ASSERT_GE(p->nextState->Nmode, 1);
      // The number of modes can change from sweep to sweep, so Nmode is read afresh; a mode that
      // lost its last site must not remain among those counted.
      for (int m = 0; m < p->nextState->Nmode; m++) ASSERT_GT(p->nextState->SiteNumber[m], 0);
    }
  }
}

TEST(ModeMoves, ValuesNoMoveCanUseAreRefused) {
  auto zip = CatChain(kCatBp, Line("Alpha", 1, 1, 1), false, 2);
  // EXPECT_EXIT runs the call in a child process, so the exit leaves this chain usable for the
  // next check.
  EXPECT_EXIT(zip->nextState->Move(ModeRelativeRate, 1, 1, zip->currentState.get()), testing::ExitedWithCode(1),
              "error : relratmove called in a context of fast computation\n");
  EXPECT_EXIT(zip->nextState->switchModeMove(11, zip->currentState.get()), testing::ExitedWithCode(1),
              "the number of auxiliary modes must lie between 1 and 10, got 11");
  auto matrix = CatChain(kCatMatrix, Line("Alpha", 1, 1, 1), false, 2);
  // 7 is the first count above the six exchangeabilities. The message is matched as a regular
  // expression, hence the escaped parentheses.
  EXPECT_EXIT(matrix->nextState->Move(ModeRelativeRate, 1, 7, matrix->currentState.get()),
              testing::ExitedWithCode(1),
              "count 7 is refused: it must be between 1 and the number of exchangeabilities \\(6\\)");
  // The count of 2 is valid, so only the tuning value can cause this refusal.
  EXPECT_EXIT(matrix->nextState->Move(ModeRelativeRate, 0, 2, matrix->currentState.get()),
              testing::ExitedWithCode(1), "tuning value 0 is refused: it must be greater than 0");
}

TEST(ModeMoves, ExchangeabilityMoveOfOneEntryProposesTheSameValues) {
  auto p = CatChain(kCatMatrix, Line("Alpha", 1, 1, 1), false, 2);
  p->nextState->Move(ModeRelativeRate, 3, 1, p->currentState.get());  // the initial values are normalised
  // Taken after the first move, because that one may rescale the initial values and would hide
  // whether the second changes anything.
  const std::vector<double> before = p->nextState->ModeRR;
  const double energy = p->nextState->logPosterior();
  EXPECT_EQ(p->nextState->Move(ModeRelativeRate, 3, 1, p->currentState.get()) >= 0, true);
  for (int i = 0; i < p->nextState->Nrr; i++) EXPECT_NEAR(p->nextState->ModeRR[i], before[i], 1e-15);
  // The tolerance is relative: a log posterior of -200 may differ by 2e-7. The absolute value
  // keeps it positive when the log posterior is negative.
  EXPECT_NEAR(p->nextState->logPosterior(), energy, 1e-9 * std::fabs(energy));
}
