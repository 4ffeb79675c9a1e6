// Prior terms against values computed by hand here, and the two subtree
// queries of the branch tree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StateBuilder.h"

namespace {

// The tests build a small four-taxon state with Make, write settings and model values straight
// into its fields, and compare what the state returns with closed formulas or known nodes. The
// priors are returned as minus log densities, so DirichletLog enters them negated;
// logPriorBPstatMarkov1 is the exception and returns the log density itself. A change made through
// p is seen by later calls on q, so the order of assignments within a test matters. Values outside
// their bounds cost InfProb and raise a counter. The final two tests query the same tree by leaf
// sets and by substitution counts.
const std::vector<std::vector<int>> kDna = {{0, 1, 2}, {0, 1, 0}, {1, 2, 0}, {3, 1, 3}};
// Nodes 0 to 3 are the leaves, 4 joins 0 and 1, 5 joins 2 and 3, and 6 is the root. A branch
// carries the number of the node below it.
const std::vector<int> kParent = {4, 4, 5, 5, 6, 6, -1};
const std::vector<double> kLength = {0.1, 0.25, 0.3, 0.05, 0.2, 0.15, 0};
// Sum of kLength, 0.1 + 0.25 + 0.3 + 0.05 + 0.2 + 0.15; it must follow any change there.
const double kTotal = 1.05;

// The state works on the parameters through a raw pointer, so param is declared first and
// therefore destroyed last.
struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

// Settings are applied before the state is constructed on them. The tree comes before the root
// breakpoint, because SetRootBP reads the root branch from it.
Built Make(const std::function<void(MCParameters&)>& settings = [](MCParameters&) {}) {
  Built b;
  b.param = build::Parameters(4, kDna, settings);
  b.state = std::make_unique<Quorvane>(b.param.get());
  build::SetTree(*b.state, kParent, kLength);
  build::SetRootBP(*b.state, {0.1, 0.2, 0.3, 0.4});
  return b;
}

// Log density of a Dirichlet with parameters a at x, written out here.
double DirichletLog(const std::vector<double>& x, const std::vector<double>& a) {
  double sum = 0, value = 0;
  for (size_t i = 0; i < x.size(); i++) {
    sum += a[i];
    value += -std::lgamma(a[i]) + (a[i] - 1) * std::log(x[i]);
  }
  // The normalising constant needs the sum of all parameters, so it can be added only after the
  // loop. Entries of x must be above zero for a finite result.
  return value + std::lgamma(sum);
}

// Turns a centre and a concentration into Dirichlet parameters: {0.1, 0.2, 0.3, 0.4} with 3 gives
// {0.3, 0.6, 0.9, 1.2}, which sum to the concentration.
std::vector<double> Scaled(const std::vector<double>& v, double c) {
  std::vector<double> out(v);
  for (double& x : out) x *= c;
  return out;
}

TEST(Priors, BranchLengths) {
  Built b = Make();
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  p.LengthPrior = Flat;
  p.LengthMin = 0;
  p.LengthMax = 2;
  EXPECT_EQ(q.logLengthPrior(), 0);
  // No single branch is longer than 0.3, so only the total of 1.05 can break this bound: the limit
  // applies to the sum.
  p.LengthMax = 1;
  const int before = p.LengthInfCount;
  EXPECT_EQ(q.logLengthPrior(), p.InfProb);
  EXPECT_EQ(p.LengthInfCount, before + 1);
  p.LengthPrior = Exponential;
  q.MeanLength = 0.5;
  // Each of the six branches below the root adds length / mean + ln(mean), here 2.1 - 4.159 =
  // -2.059 in all. The root's zero length is not counted as a seventh.
  EXPECT_NEAR(q.logLengthPrior(), kTotal / 0.5 + 6 * std::log(0.5), 1e-12);
  EXPECT_EQ(q.logMeanLengthPrior(), 0.5);
  p.LengthPrior = PowerLaw;
  // The call ends the process, so it runs in a child process and the test itself goes on.
  EXPECT_EXIT(q.logLengthPrior(), testing::ExitedWithCode(1), "power law deprecated");
}

TEST(Priors, SiteRates) {
  Built b = Make();
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  q.rate = {0.5, 1.2, 1.3};
  q.gamma = 2;
  p.RatePrior = GammaInv;
  double expected = 0;
  // Minus log of a gamma density with shape and rate both equal to gamma, so its mean is 1. The
  // factor of ln r is gamma - 1, which is 1 here; the rate 1.2 gives 1.0137 - 0.1823 = 0.8314.
  for (double r : q.rate) expected += std::lgamma(2.0) + 2 * (r - std::log(2.0)) - std::log(r);
  EXPECT_NEAR(q.logRatePrior(), expected, 1e-10);
  EXPECT_NEAR(q.logRatePrior(1), std::lgamma(2.0) + 2 * (1.2 - std::log(2.0)) - std::log(1.2), 1e-10);

  p.RatePrior = Dirichlet;
  p.RateMin = 0.1;
  p.RateMax = 10;
  const double T = -(std::log(0.5) + std::log(1.2) + std::log(1.3));
  // The three rates sum to 3. The factor 5 is 3 * gamma - 1: dividing the rates by 3 inside the
  // density gives 3 ln 3, and the change of scale for two free rates gives 2 ln 3.
  expected = T + 3 * std::lgamma(2.0) - std::lgamma(6.0) + 5 * std::log(3.0);
  EXPECT_NEAR(q.logRatePrior(), expected, 1e-10);
  // For one site only its own factor is returned, without the joint constants.
  EXPECT_NEAR(q.logRatePrior(0), std::lgamma(2.0) - std::log(0.5), 1e-10);
  p.RateMax = 1.25;  // site 2 out of range
  int before = p.RateInfCount;
  // Over all sites the penalty is added once to the ordinary value, whereas the single-site call
  // below returns the penalty alone.
  EXPECT_NEAR(q.logRatePrior(), expected + p.InfProb, 1e-6);
  EXPECT_EQ(p.RateInfCount, before + 1);
  EXPECT_EQ(q.logRatePrior(2), p.InfProb);
  // A flat Dirichlet: 0 for all sites even out of range, but not for one site.
  q.gamma = 1;
  before = p.RateInfCount;
  // The general formula would leave 2 ln 3 - ln 2 = 1.504 here, so an exact 0 shows that gamma = 1
  // is handled apart, before the range check.
  EXPECT_EQ(q.logRatePrior(), 0);
  EXPECT_EQ(p.RateInfCount, before);
  EXPECT_EQ(q.logRatePrior(2), p.InfProb);
  EXPECT_EQ(q.logRatePrior(0), 0);
}

TEST(Priors, Compositions) {
  Built b = Make();
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  const std::vector<double> center = {0.1, 0.2, 0.3, 0.4};
  const std::vector<double> profile = {0.25, 0.25, 0.2, 0.3};
  // The call without an argument sums over the first Nmode profiles, so both must be filled.
  q.Nmode = 2;
  for (int s = 0; s < 4; s++) {
    q.Stationary[0][s] = profile[s];
    q.Stationary[1][s] = 0.25;
    q.ModeStatCenter[s] = center[s];
  }
  q.ModeStatAlpha = 3;
  p.ModeStatPrior = MultiGamma;
  const double expected0 = -DirichletLog(profile, Scaled(center, 3));
  EXPECT_NEAR(q.logModeStatPrior(0), expected0, 1e-10);
  const double expected1 = -DirichletLog({0.25, 0.25, 0.25, 0.25}, Scaled(center, 3));
  EXPECT_NEAR(q.logModeStatPrior(), expected0 + expected1, 1e-10);
  // Out of range even with a flat profile prior: a zero, or a spread above 20000.
  p.ModeStatPrior = Flat;
  EXPECT_EQ(q.logModeStatPrior(0), 0);
  q.Stationary[0][0] = 0;
  int before = p.StatInfCount;
  EXPECT_EQ(q.logModeStatPrior(0), p.InfProb);
  EXPECT_EQ(p.StatInfCount, before + 1);
  // The spread is the largest entry over the smallest: 0.3 / 1e-5 = 30000.
  q.Stationary[0][0] = 1e-5;
  q.Stationary[0][1] = 0.3;
  EXPECT_EQ(q.logModeStatPrior(0), p.InfProb);
  // The reference composition uses the setting StatMax as its bound.
  q.RefStationary = center;
  q.RefStatCenter = profile;
  q.RefStatAlpha = 2;
  p.RefStatPrior = MultiGamma;
  p.StatMax = 10;
  const double ref = -DirichletLog(center, Scaled(profile, 2));
  EXPECT_NEAR(q.logRefStatPrior(), ref, 1e-10);
  // The spread of center is 0.4 / 0.1 = 4, inside the bound of 10 but outside 3. The penalty is
  // added to the density term and does not replace it.
  p.StatMax = 3;
  EXPECT_NEAR(q.logRefStatPrior(), ref + p.InfProb, 1e-6);
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 0.5 * (i + 1);
  // Four states have six exchange rates, and the term is their plain sum: 0.5 * (1 + ... + 6) =
  // 10.5.
  EXPECT_NEAR(q.logRefRRPrior(), 0.5 * 21, 1e-12);
  q.gamma = 0.7;
  EXPECT_EQ(q.logGammaPrior(), 0.7);
  EXPECT_EQ(q.logAlphaPrior(), 0);
}

TEST(Priors, Breakpoints) {
  Built b = Make();
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  const std::vector<double> root = {0.1, 0.2, 0.3, 0.4};
  // Scaled by 4 this gives four parameters of 1, a density of 6 for any composition, so every
  // order 0 term is ln 6.
  const std::vector<double> flat(4, 0.25);
  // No breakpoint, uniform count prior, order 0: ln 150 minus the root's density.
  p.nbBPprior = Uniform;
  p.MarkovOrder = 0;
  EXPECT_NEAR(q.logPriorBPY(), std::log(150.0) - DirichletLog(root, Scaled(flat, 4)), 1e-12);

  const std::vector<double> s1 = {0.4, 0.3, 0.2, 0.1}, s2 = {0.2, 0.2, 0.5, 0.1};
  build::AddBP(q, 1, 1, 0.3, s1);
  build::AddBP(q, 2, 4, 0.6, s2);
  q.HPmeanNbBP = 2;
  // Poisson term for two breakpoints with mean 2, where the last ln 2 is ln 2!. It comes out this
  // way even though nbBPprior is still Uniform.
  EXPECT_NEAR(q.logPriorNbBP(), 2 - 2 * std::log(2.0) + std::log(2.0), 1e-12);
  p.nbBPprior = Poisson;
  const double markov0 = DirichletLog(root, Scaled(flat, 4)) + DirichletLog(s1, Scaled(flat, 4)) +
                         DirichletLog(s2, Scaled(flat, 4));
  const double bpy = q.logPriorNbBP() - std::log(2.0) - markov0;
  EXPECT_NEAR(q.logPriorBPY(), bpy, 1e-12);
  // A breakpoint falls on a branch in proportion to its length, so the two add ln(1.05 / 0.25) +
  // ln(1.05 / 0.2) = 3.093. Their positions along the branches do not enter.
  EXPECT_NEAR(q.logPriorBPX(), bpy + 2 * std::log(kTotal) - std::log(0.25) - std::log(0.2), 1e-12);
  EXPECT_NEAR(q.totalBranchLenght, kTotal, 1e-15);

  // Order 1: each breakpoint centred on the one in force above it (breakpoint
  // 1 lies on branch 1, below breakpoint 2 on its parent branch 4).
  q.IsInitBPbeforeRoot = Yes;
  q.BPbeforeRoot = {0.3, 0.3, 0.2, 0.2};
  q.BPhyperParamConcentration = 5;
  const double markov1 = DirichletLog(root, Scaled(q.BPbeforeRoot, 5)) +
                         DirichletLog(s1, Scaled(s2, 5)) + DirichletLog(s2, Scaled(root, 5));
  EXPECT_NEAR(q.logPriorBPstatMarkov1(), markov1, 1e-12);
  EXPECT_NEAR(q.logPriorBPbeforeRoot(), -DirichletLog(q.BPbeforeRoot, Scaled(flat, 5)), 1e-12);
  q.IsInitBPbeforeRoot = No;
  EXPECT_EQ(q.logPriorBPbeforeRoot(), 0);
  testing::internal::CaptureStderr();
  // Without an initialised composition above the root, the root has no centre, so its term is
  // dropped and a warning is written. Capture has to start before this call.
  const double withoutRoot = q.logPriorBPstatMarkov1();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING in logPriorBPstatMarkov1, non initialzed BPbeforeRoot\n");
  EXPECT_NEAR(withoutRoot, markov1 - DirichletLog(root, Scaled(q.BPbeforeRoot, 5)), 1e-12);

  p.HPnbBPprior = Exponential;
  EXPECT_EQ(q.logHPmeanNbBPPrior(), 2);
  p.HPnbBPprior = Flat;
  EXPECT_EQ(q.logHPmeanNbBPPrior(), 0);
}

TEST(Priors, TotalAddsTheSwitchedTermsAndIsCached) {
  // These two settings must be in place before the state is constructed, hence the callback.
  Built b = Make([](MCParameters& p) {
    p.RefFastCompute = No;
    p.ModeFastCompute = Yes;
  });
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  p.LengthPrior = Exponential;
  p.RatePrior = GammaInv;
  p.ModeStatPrior = Flat;
  p.nbBPprior = Uniform;
  p.MarkovOrder = 0;
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 1;
  q.Nmode = 1;
  for (int s = 0; s < 4; s++) q.Stationary[0][s] = 0.25;
  q.gamma = 1.5;
  q.rate = {0.9, 1.1, 1.0};
  // Built from the state's own terms, so this test checks which terms are added, not their values.
  // The prior on the mean breakpoint count belongs here even when the breakpoint switch is 0.
  const double base = q.logLengthPrior() + q.logMeanLengthPrior() + q.logRatePrior() +
                      q.logGammaPrior() + q.logRefRRPrior() + q.logHPmeanNbBPPrior() +
                      q.logModeStatPrior();
  p.BPIModelSwitch = 0;
  // A value of -1 marks the cached total as stale; it has to be set again after each change that
  // should be seen.
  q.mLogPrior = -1;
  EXPECT_NEAR(q.logPrior(), base, 1e-12);
  q.gamma = 3;  // not seen until the cache is marked stale
  EXPECT_NEAR(q.logPrior(), base, 1e-12);
  q.gamma = 1.5;
  p.BPIModelSwitch = 1;
  q.mLogPrior = -1;
  EXPECT_NEAR(q.logPrior(), base + q.logPriorBPX() + q.logPriorBPbeforeRoot(), 1e-12);
  // Discrete gamma categories take the place of the per-site rate prior.
  p.GammaNcat = 4;
  q.mLogPrior = -1;
  EXPECT_NEAR(q.logPrior(), base - q.logRatePrior() + q.logPriorBPX(), 1e-12);
}

TEST(BranchQueries, SmallestCladeOfLeaves) {
  Built b = Make();
  Quorvane& q = *b.state;
  struct Case {
    std::vector<int> leaves;
    int expected;
  };
  // Leaf order does not matter, and the clade may hold more leaves than asked for: {0, 2} meet
  // only at the root. Inner nodes and repeated leaves give -1.
  const Case cases[] = {{{0}, 0},     {{3}, 3},       {{0, 1}, 4},    {{3, 2}, 5},
                        {{0, 2}, 6},  {{0, 1, 2, 3}, 6}, {{4}, -1},   {{0, 0}, -1},
                        {{1, 4}, -1}};
  for (const Case& c : cases) {
    std::vector<int> leaves = c.leaves;
    EXPECT_EQ(q.branchIndexOfSubTree(static_cast<int>(leaves.size()), leaves.data()), c.expected)
        << leaves.size();
  }
}

TEST(BranchQueries, StateAfterTheLastSubstitutionAbove) {
  Built b = Make();
  Quorvane& q = *b.state;
  // One site; branch 4 carries two substitutions (to states 1 then 3), the
  // root branch its one event with the root state 2.
  std::vector<int> counts(q.Nnode, 0);
  std::vector<std::vector<int>> states(q.Nnode);
  counts[4] = 2;
  states[4] = {1, 3};
  counts[6] = 1;
  states[6] = {2};
  counts[2] = 1;
  states[2] = {0};
  std::vector<int*> countRows(q.Nnode);
  std::vector<int*> stateCells(q.Nnode);
  std::vector<int**> stateRows(q.Nnode);
  for (int n = 0; n < q.Nnode; n++) {
    countRows[n] = &counts[n];
    // Resizing can move the storage, so it comes before the pointer is taken. It also pads branch
    // 4 to {1, 3, 0}; the count of 2 keeps the padding from being read as the last state.
    states[n].resize(3);
    stateCells[n] = states[n].data();
    stateRows[n] = &stateCells[n];
  }
  // Branch 0 has no substitution, so the search climbs to branch 4 and takes its last state. Leaf
  // 3 passes the empty branch 5 and reaches the root's event.
  EXPECT_EQ(q.OstrelFULLmappHomoplasyGetLastSub(0, 0, countRows.data(), stateRows.data()), 3);
  EXPECT_EQ(q.OstrelFULLmappHomoplasyGetLastSub(2, 0, countRows.data(), stateRows.data()), 0);
  EXPECT_EQ(q.OstrelFULLmappHomoplasyGetLastSub(3, 0, countRows.data(), stateRows.data()), 2);
  // countRows points into counts, so the search sees this change without rebuilding the tables.
  counts[6] = 0;
  EXPECT_EXIT(q.OstrelFULLmappHomoplasyGetLastSub(3, 0, countRows.data(), stateRows.data()),
              testing::ExitedWithCode(1), "root branch should have one substitution");
}

}  // namespace
