// The augmented model that the mapped moves score (a substitution history given
// the parameters) must be the process whose likelihood the other moves use:
// the same chain with and without sampled histories gives one posterior, a
// held history is scored at the rates it was drawn with, and compressed CAT x BP
// histories run at the mode's rate factor as the pruning does.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "MoveHarness.h"
#include "OnePosterior.h"

namespace {

using movefixture::Line;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPasses = 1500;
#else
constexpr int kPasses = 15000;
#endif

TEST(MappedModel, HeldHistoryKeepsItsRatesAcrossALikelihoodEvaluation) {
  auto p = movefixture::Chain(movefixture::BpSettings(4) + Line("MeanLength", 1, 1, 1) + "End\n",
                              movefixture::BpState(true, 3), movefixture::SmallDna(6, 30));
  Quorvane& q = *p->nextState;
  q.computeCurrentFULLmapp();
  const std::vector<double> drawn = q.rate;
  const double energy = q.lastProbaMapping;
  // the draw gives the sites several categories, not all the last one
  int notLast = 0;
  for (double r : drawn) notLast += r != q.ModeRate[p->GammaNcat - 1];
  ASSERT_GT(notLast, 0);
  q.UpdateLogProbs();
  EXPECT_EQ(q.rate, drawn);
  EXPECT_NEAR(q.lastProbaMapping, energy, 1e-9 * std::fabs(energy));
}

// A history drawn with every mode's rate factor f and the site rates r is the
// history drawn with factor 1 and rates f r, draw for draw.
TEST(MappedModel, CatBpHistoriesRunAtTheModeRateFactor) {
  const std::string settings = "Normalise Yes\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "BPmodel Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n" +
                               Line("MeanLength", 1, 1, 1) + "End\n";
  const double f = 2.5;
  std::vector<int> counts[2];
  for (int variant = 0; variant < 2; variant++) {
    auto p = movefixture::Chain(settings, movefixture::CatBpState(true, 2, 3), movefixture::SmallDna(5, 25));
    Quorvane& q = *p->nextState;
    for (int m = 0; m < q.Nmode; m++) q.ModeRateFactor[m] = variant == 0 ? f : 1;
    if (variant == 1)
      for (double& r : q.rate) r *= f;
    class Random seeder(77);
    q.computeCurrentFULLmapp();
    for (int i = 0; i < q.Nnode; i++)
      for (int s = 0; s < q.Nsite; s++) counts[variant].push_back(q.MAPPnbSub[i][s]);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

using movefixture::Watched;

// Runs the chain with and without sampled histories and compares the
// posterior means of the watched values.
void ExpectOnePosterior(const std::string& settings, const std::string& schedule,
                        const std::function<std::string(bool)>& state, const std::vector<Watched>& watched) {
  movefixture::ExpectOnePosterior(settings + schedule, state, movefixture::SmallDna(5, 12), 500, kPasses, watched);
}

TEST(MappedModel, MatrixBreakpointChainGivesOnePosteriorWithAndWithoutHistories) {
  // the unmapped mean length move drops the history at every pass, so that
  // the next mapped move works on a fresh one
  const std::string schedule = Line("RefRelativeRate", 2, 0.5, 1) + Line("BPmoveStationary", 3, 5, 2) +
                               Line("BPmoveStationary", 2, 20, 4) + Line("BPbeforeRoot", 2, 5, 2) +
                               Line("MeanLength", 1, 0.5, 1);
  ExpectOnePosterior(movefixture::BpSettings(4), schedule, [](bool mapped) { return movefixture::BpState(mapped, 2); },
                     {{"RefRR[0]", [](Quorvane& q) { return q.RefRR[0]; }},
                      {"RefRR[4]", [](Quorvane& q) { return q.RefRR[4]; }},
                      {"bp 1 [0]", [](Quorvane& q) { return q.allBP[1]->stationary[0]; }},
                      {"bp 0 [2]", [](Quorvane& q) { return q.allBP[0]->stationary[2]; }},
                      {"before root [3]", [](Quorvane& q) { return q.BPbeforeRoot[3]; }}});
}

TEST(MappedModel, CatBreakpointChainGivesOnePosteriorWithAndWithoutHistories) {
  // normalised modes: their rate factors differ from 1, which the histories must follow
  const std::string settings = "Normalise Yes\nModeFastCompute Yes\nDiscreteGamma 2\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nModeStatPrior MultiGamma\nBPmodel Yes\n"
                               "SUBModelSwitch 1\nBPIModelSwitch 1\n";
  const std::string schedule = Line("BPmoveStationary", 3, 5, 2) + Line("BPmoveStationary", 2, 20, 4) +
                               Line("BPbeforeRoot", 2, 5, 2) + Line("MeanLength", 1, 0.5, 1);
  ExpectOnePosterior(settings, schedule, [](bool mapped) { return movefixture::CatBpState(mapped, 2, 2); },
                     {{"bp 1 [0]", [](Quorvane& q) { return q.allBP[1]->stationary[0]; }},
                      {"bp 2 [3]", [](Quorvane& q) { return q.allBP[2]->stationary[3]; }},
                      {"bp 0 [1]", [](Quorvane& q) { return q.allBP[0]->stationary[1]; }},
                      {"before root [2]", [](Quorvane& q) { return q.BPbeforeRoot[2]; }}});
}

}  // namespace
