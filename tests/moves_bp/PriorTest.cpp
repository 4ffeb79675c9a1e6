// Runs at tempering power 0 must sample the prior. Breakpoints: their number
// (Poisson for a fixed mean, geometric with parameter 1/2 under the
// exponential hyperprior on the mean), their branches (in proportion to the
// branch lengths) and their positions (uniform along the branch). Modes: the
// profiles Dirichlet(concentration x centre), and the probability that two
// sites share a mode, under the fixed-number allocation and under the
// Dirichlet process.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "SamplerStatistics.h"

namespace {

using movefixture::Line;
using samplerstats::Agrees;
using samplerstats::BatchMeans;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPasses = 3000;
#else
constexpr int kPasses = 40000;
#endif

const char kTree[] = "Tree ((T0:0.3,T1:0.1):0.2,(T2:0.6,T3:0.2):0.05);\n";

std::unique_ptr<MCParameters> PriorChain(const std::string& settings, const std::string& schedule,
                                         const std::string& state, const std::vector<std::string>& rows,
                                         int seed = 1) {
  return movefixture::PriorOnlyChain(settings + schedule + "End\n", state, rows, seed);
}

std::string BpStateWithMean(double mean, int breakpoints) {
  std::string s = movefixture::BpState(false, breakpoints);
  const std::string from = "HPmeanNbBP       1\n";
  s.replace(s.find(from), from.size(), "HPmeanNbBP       " + std::to_string(mean) + "\n");
  return s + kTree;
}

double PoissonProbability(double mean, int k) {
  return std::exp(-mean + k * std::log(mean) - std::lgamma(k + 1.0));
}

// Series of the number of breakpoints, the indicators of 0..4 breakpoints,
// the count per branch, and the position moments of every breakpoint.
struct BreakpointSeries {
  std::vector<double> number;
  std::vector<std::vector<double>> exactly;   // [k][pass]
  std::vector<std::vector<double>> onBranch;  // [branch][pass]
  std::vector<double> position, positionSquared, firstQuarter;
};

BreakpointSeries RunBreakpoints(MCParameters& p, int passes) {
  Quorvane& q = *p.nextState;
  BreakpointSeries s;
  s.exactly.assign(5, {});
  s.onBranch.assign(q.Nnode, {});
  for (int i = 0; i < 200; i++) p.Move();
  for (int i = 0; i < passes; i++) {
    p.Move();
    s.number.push_back(q.nbBP);
    for (int k = 0; k < 5; k++) s.exactly[k].push_back(q.nbBP == k ? 1 : 0);
    for (int j = 0; j < q.Nnode; j++) s.onBranch[j].push_back(q.branchTree[j].nbBP);
    for (int k = 1; k <= q.nbBP; k++) {
      const double a = q.allBP[k]->abscisse;
      s.position.push_back(a);
      s.positionSquared.push_back(a * a);
      s.firstQuarter.push_back(a < 0.25 ? 1 : 0);
    }
  }
  return s;
}

const std::string kBirthDeath = Line("BPcreateDelete", 2, 1, 1) + Line("BPmoveAbscisse", 1, 1, 1);

}  // namespace

TEST(BreakpointPrior, NumberIsPoissonForAFixedMeanWithBranchesByLengthAndUniformPositions) {
  const double mean = 2;
  auto p = PriorChain(movefixture::BpSettings(0), kBirthDeath, BpStateWithMean(mean, 2), movefixture::SmallDna(4, 6));
  BreakpointSeries s = RunBreakpoints(*p, kPasses);
  EXPECT_EQ(Agrees(BatchMeans(s.number), mean), "") << "number";
  for (int k = 0; k < 5; k++) EXPECT_EQ(Agrees(BatchMeans(s.exactly[k]), PoissonProbability(mean, k)), "") << "P(" << k << ")";

  Quorvane& q = *p->nextState;
  const double L = q.GetLength();
  for (int j = 0; j < q.Nnode; j++) {
    const double expected = mean * q.tree[j].branchLength / L;
    EXPECT_EQ(Agrees(BatchMeans(s.onBranch[j]), expected), "") << "breakpoints on branch " << j;
  }
  EXPECT_EQ(Agrees(BatchMeans(s.position), 0.5), "") << "position";
  EXPECT_EQ(Agrees(BatchMeans(s.positionSquared), 1.0 / 3), "") << "position squared";
  EXPECT_EQ(Agrees(BatchMeans(s.firstQuarter), 0.25), "") << "first quarter";
}

TEST(BreakpointPrior, NumberIsPoissonWhenCompositionsFollowTheBreakpointAbove) {
  // Markov order 1: a new composition is drawn around the one in force above it.
  // (With a low concentration the chain of compositions reaches entries below
  // the smallest double, which no draw can give.)
  const double mean = 1.5;
  auto p = PriorChain(movefixture::BpSettings(0) + "BPmarkovOrder 1\n",
                      Line("BPcreateDelete", 2, 10, 1) + Line("BPmoveAbscisse", 1, 1, 1),
                      BpStateWithMean(mean, 1) + "BPhyperParamConcentration 40\n", movefixture::SmallDna(4, 6));
  BreakpointSeries s = RunBreakpoints(*p, kPasses);
  EXPECT_EQ(Agrees(BatchMeans(s.number), mean), "") << "number";
  for (int k = 0; k < 5; k++) EXPECT_EQ(Agrees(BatchMeans(s.exactly[k]), PoissonProbability(mean, k)), "") << "P(" << k << ")";
}

TEST(BreakpointPrior, NumberIsGeometricUnderTheExponentialHyperprior) {
  auto p = PriorChain(movefixture::BpSettings(0), kBirthDeath + Line("HPmeanNBBP", 1, 1, 1),
                      BpStateWithMean(1, 1), movefixture::SmallDna(4, 6));
  BreakpointSeries s = RunBreakpoints(*p, kPasses);
  EXPECT_EQ(Agrees(BatchMeans(s.number), 1), "") << "number";
  for (int k = 0; k < 5; k++) EXPECT_EQ(Agrees(BatchMeans(s.exactly[k]), std::pow(0.5, k + 1)), "") << "P(" << k << ")";
}

TEST(ModePrior, ProfilesAreDirichletAroundTheirCentre) {
  const std::string settings = "Normalise No\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nModeStatPrior MultiGamma\nBPmodel Yes\n"
                               "SUBModelSwitch 1\nBPIModelSwitch 1\n";
  // the whole profile resampled, and two-entry slides
  const std::string schedule = Line("ModeStationary", 1, 8, 4) + Line("ModeStationary", 1, 2, 2);
  auto p = PriorChain(settings, schedule, movefixture::CatBpState(false, 2, 2) + kTree, movefixture::SmallDna(4, 6));
  p->currentState->ModeStatCenter = {0.1, 0.2, 0.3, 0.4};
  p->Update();
  Quorvane& q = *p->nextState;
  const std::vector<double> centre = q.ModeStatCenter;
  const double alpha = q.ModeStatAlpha;
  auto s = samplerstats::Run(*p, 200, kPasses, {"m0[0]", "m0[0]^2", "m1[2]", "m1[2]^2", "m1[3]"}, [&] {
    return std::vector<double>{q.Stationary[0][0], q.Stationary[0][0] * q.Stationary[0][0], q.Stationary[1][2],
                               q.Stationary[1][2] * q.Stationary[1][2], q.Stationary[1][3]};
  });
  auto second = [&](int i) { return centre[i] * (1 - centre[i]) / (alpha + 1) + centre[i] * centre[i]; };
  const std::vector<double> exact = {centre[0], second(0), centre[2], second(2), centre[3]};
  for (std::size_t k = 0; k < exact.size(); k++) EXPECT_EQ(Agrees(BatchMeans(s.values[k]), exact[k]), "") << s.names[k];
}

namespace {

const std::string kTwoSiteSettings = "Normalise No\nModeFastCompute Yes\nDiscreteGamma 0\nRatePrior GammaInv\n"
                                     "LengthPrior Exponential\nModeStatPrior MultiGamma\nBPmodel Yes\n"
                                     "SUBModelSwitch 1\nBPIModelSwitch 1\n";
const std::vector<std::string> kTwoSites = {"AC", "AG", "CG", "TT"};

}  // namespace

TEST(ModePrior, TwoSitesShareOneOfTwoModesWithTheFixedNumberProbability) {
  // a Gibbs draw in proportion to (sites of the mode + 1): the second site joins
  // the first one's mode with probability 2/3
  auto p = PriorChain(kTwoSiteSettings, Line("SwitchMode", 1, 1, 2), movefixture::CatBpState(false, 2, 1) + kTree,
                      kTwoSites);
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 100, kPasses, {"share"}, [&] {
    return std::vector<double>{q.Mode[0] == q.Mode[1] ? 1.0 : 0.0};
  });
  EXPECT_EQ(Agrees(BatchMeans(s.values[0]), 2.0 / 3), "");
  EXPECT_EQ(q.Nmode, 2);
}

TEST(ModePrior, TwoSitesShareAModeWithTheDirichletProcessProbability) {
  for (double alpha : {0.5, 2.0}) {
    for (int auxiliary : {1, 3}) {
      auto p = PriorChain(kTwoSiteSettings, Line("SwitchMode", 1, 1, 2),
                          movefixture::CatBpState(false, 2, 1) + kTree, kTwoSites);
      p->currentState->alpha = alpha;
      p->Update();
      Quorvane& q = *p->nextState;
      std::vector<double> share;
      for (int i = 0; i < kPasses; i++) {
        q.switchModeMove(auxiliary, p->currentState.get());
        share.push_back(q.Mode[0] == q.Mode[1] ? 1.0 : 0.0);
        ASSERT_EQ(q.Nmode, q.Mode[0] == q.Mode[1] ? 1 : 2);
      }
      EXPECT_EQ(Agrees(BatchMeans(share), 1 / (1 + alpha)), "") << "alpha " << alpha << ", " << auxiliary
                                                                << " auxiliary modes";
    }
  }
}
