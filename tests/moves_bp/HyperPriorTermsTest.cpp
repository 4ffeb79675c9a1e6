// The prior energy from cached terms against the full computation, bit for
// bit, on bp and catbp states (DNA and protein, few and many breakpoints)
// with random hyperparameters and compositions changed between calls; and the
// hyperparameter moves that use it leave exactly the energies the full
// computation gives.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CachedPriorTerms.h"
#include "MoveFixture.h"
#include "RandomNexus.h"

namespace {

using movefixture::Line;

struct Case {
  bool catbp;
  bool protein;
  int breakpoints;
};

std::string CaseName(const Case& c) {
  return std::string(c.catbp ? "catbp" : "bp") + (c.protein ? " protein " : " DNA ") + std::to_string(c.breakpoints);
}

std::unique_ptr<MCParameters> CaseChain(const Case& c, const std::string& schedule) {
  movefixture::Scratch scratch;
  const std::string data = scratch.Write("data.nex", bpfixture::RandomNexus(c.protein, 6, 30, 11));
  const std::string head = (c.catbp ? movefixture::CatBpSettings(4) : movefixture::BpSettings(4)) + schedule + "End\n";
  const std::string state =
      c.catbp ? movefixture::CatBpState(false, 5, c.breakpoints) : movefixture::BpState(false, c.breakpoints);
  const std::string init = scratch.Write("init", "DataFile " + data + "\n" + head + "\nInitState\n" + state + "\n//\n");
  class Random seeder(3);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");
  p->InitFromFile(init);
  p->Update();
  return p;
}

const std::vector<Case> kCases = {{false, false, 0}, {false, false, 4},  {false, false, 40}, {false, true, 3},
                                  {false, true, 40}, {true, false, 0},   {true, false, 30},  {true, true, 2},
                                  {true, true, 40}};

void RandomProbabilities(std::vector<double>& v) {
  double total = 0;
  for (double& x : v) total += (x = 0.05 + Random::Uniform());
  for (double& x : v) x /= total;
}

// The full computation of the prior energy, with the counter it bumps.
struct Full {
  double prior, modes, branchTotal;
  int statInf;
};

Full FullPrior(Quorvane& q) {
  const int before = q.mParam->StatInfCount;
  const double kept = q.mLogPrior;
  q.mLogPrior = -1;
  Full f{q.logPrior(), 0, q.totalBranchLenght, 0};
  // the profiles one by one, through the one-profile prior the kept terms
  // must reproduce
  if (q.mParam->ModeFastCompute == Yes)
    for (int mode = 0; mode < q.Nmode; mode++) f.modes += q.logModeStatPrior(mode);
  f.statInf = q.mParam->StatInfCount - before;
  q.mLogPrior = kept;
  return f;
}

// The breakpoint compositions' densities one by one, as the sampler's own
// Dirichlet density gives them.
double CompositionDensitiesOneByOne(const Quorvane& q) {
  double total = 0;
  for (int i = 0; i <= q.nbBP; i++)
    total += Random::DirichletDensity(q.allBP[i]->stationary.data(), q.statBPhyperParam.data(),
                                      q.BPhyperParamConcentration, q.Nstate);
  return total;
}

Full CachedPrior(Quorvane& q) {
  const int before = q.mParam->StatInfCount;
  Full f{priorterms::LogPrior(q), 0, q.totalBranchLenght, 0};
  f.modes = q.mParam->ModeFastCompute == Yes ? priorterms::LogModeStatPrior(q) : 0;
  f.statInf = q.mParam->StatInfCount - before;
  return f;
}

}  // namespace

TEST(HyperPriorTerms, CachedPriorIsTheFullPriorBitForBit) {
  for (const Case& c : kCases) {
    auto p = CaseChain(c, Line("MeanLength", 1, 1, 1));
    Quorvane& q = *p->nextState;
    for (int round = 0; round < 40; round++) {
      RandomProbabilities(q.statBPhyperParam);
      q.BPhyperParamConcentration = 0.5 + 50 * Random::Uniform();
      q.MeanLength = 0.01 + Random::Uniform();
      q.HPmeanNbBP = 0.1 + 30 * Random::Uniform();
      if (c.catbp) {
        RandomProbabilities(q.ModeStatCenter);
        q.ModeStatAlpha = 0.5 + 40 * Random::Uniform();
      }
      // compositions change now and then, as other moves change them between
      // the hyperparameter moves: what the cache kept must not be used then
      if (round % 3 == 1) {
        std::vector<double> v(q.Nstate);
        RandomProbabilities(v);
        q.allBP[round % (q.nbBP + 1)]->stationary = v;
        if (c.catbp) {
          double* profile = q.Stationary[round % q.Nmode];
          RandomProbabilities(v);
          // a profile out of range now and then: its penalty and its count
          if (round % 9 == 1) v[0] = 0;
          std::copy(v.begin(), v.end(), profile);
        }
      }
      const Full cached = CachedPrior(q);
      const Full full = FullPrior(q);
      SCOPED_TRACE(CaseName(c) + ", round " + std::to_string(round));
      ASSERT_EQ(cached.prior, full.prior);
      ASSERT_EQ(cached.modes, full.modes);
      ASSERT_EQ(cached.branchTotal, full.branchTotal);
      ASSERT_EQ(cached.statInf, full.statInf);
      ASSERT_EQ(priorterms::BreakpointCompositionsDensity(q), CompositionDensitiesOneByOne(q));
    }
  }
}

TEST(HyperPriorTerms, HyperparameterMovesStoreTheFullEnergies) {
  struct Step {
    MoveType type;
    double delta;
    bool catbpOnly;
  };
  const std::vector<Step> steps = {{BPmoveHPVector, 30, false}, {BPmoveHPConcentration, 2, false},
                                   {HPmeanNBBP, 1, false},      {MeanLengthHP, 1, false},
                                   {ModeStatCenterM, 50, true}, {ModeStatAlphaM, 5, true}};
  for (const Case& c : kCases) {
    auto p = CaseChain(c, Line("MeanLength", 1, 1, 1));
    Quorvane& working = *p->nextState;
    Quorvane& backup = *p->currentState;
    int accepted = 0;
    // the profile moves add the change of the profiles' prior to the stored
    // energy rather than store it afresh: from their first call on, the
    // stored energy may differ from the full one by rounding
    double tolerance = 0;
    for (int call = 0; call < 400; call++) {
      const Step& s = steps[call % steps.size()];
      if (s.catbpOnly && (!c.catbp || call < 200)) continue;
      if (s.catbpOnly) tolerance = 1e-9;
      accepted += working.Move(s.type, s.delta, 1, &backup) > 0;
      SCOPED_TRACE(CaseName(c) + ", call " + std::to_string(call));
      for (Quorvane* q : {&working, &backup}) {
        const double prior = q->mLogPrior;
        const double posterior = q->mLogPosterior;
        ASSERT_NE(prior, -1);
        const Full full = FullPrior(*q);
        ASSERT_NEAR(prior, full.prior, tolerance * std::fabs(full.prior));
        q->mLogPosterior = -1;
        q->mLogPrior = -1;
        ASSERT_NEAR(posterior, q->logPosterior(), tolerance * std::fabs(posterior));
        q->mLogPrior = prior;
      }
      ASSERT_EQ(working.statBPhyperParam, backup.statBPhyperParam);
      ASSERT_EQ(working.BPhyperParamConcentration, backup.BPhyperParamConcentration);
      ASSERT_EQ(working.HPmeanNbBP, backup.HPmeanNbBP);
      ASSERT_EQ(working.MeanLength, backup.MeanLength);
      ASSERT_EQ(working.ModeStatCenter, backup.ModeStatCenter);
      ASSERT_EQ(working.ModeStatAlpha, backup.ModeStatAlpha);
    }
    EXPECT_GT(accepted, 20) << CaseName(c);
  }
}

namespace {

// The breakpoint prior terms written out directly (a logarithm per count and
// per branch, one Dirichlet density per composition), in the order of the
// sampler's formulas: the kept logarithms and shared terms must give the
// same bits.
double DirectPriorBPX(Quorvane& q) {
  const MCParameters& p = *q.mParam;
  double total = 0;
  if (p.nbBPprior == Uniform) total += std::log(150.0);
  if (p.nbBPprior == Poisson) {
    double nb = q.HPmeanNbBP - q.nbBP * std::log(q.HPmeanNbBP);
    for (int i = 2; i <= q.nbBP; i++) nb += std::log(static_cast<double>(i));
    total += nb;
  }
  for (int i = 2; i <= q.nbBP; i++) total -= std::log(static_cast<double>(i));
  total -= CompositionDensitiesOneByOne(q);
  double length = 0;
  for (int i = 0; i < q.Nnode; i++) length += *q.branchTree[i].branchLenght;
  total += q.nbBP * std::log(length);
  for (int i = 0; i < q.Nnode; i++) {
    const double L = *q.branchTree[i].branchLenght;
    if (L > 0) total -= q.branchTree[i].nbBP * std::log(L);
  }
  return total;
}

double DirectBeforeRoot(const Quorvane& q) {
  return -Random::DirichletDensity(q.BPbeforeRoot.data(), q.statBPhyperParam.data(), q.BPhyperParamConcentration,
                                   q.Nstate);
}

}  // namespace

TEST(HyperPriorTerms, BreakpointTermsAreTheDirectFormulasBitForBit) {
  std::vector<Case> cases = kCases;
  cases.push_back({false, false, 60});
  for (const Case& c : cases) {
    if (c.catbp) continue;
    auto p = CaseChain(c, Line("MeanLength", 1, 1, 1));
    Quorvane& q = *p->nextState;
    ASSERT_EQ(p->MarkovOrder, 0);
    for (int round = 0; round < 60; round++) {
      SCOPED_TRACE(CaseName(c) + ", round " + std::to_string(round));
      // now and then a hyperparameter, a composition, the composition above
      // the root or a branch length moves, as the moves between two prior
      // evaluations do; rounds 2 mod 5 change nothing, so kept terms are reused
      switch (round % 5) {
        case 0:
          RandomProbabilities(q.statBPhyperParam);
          q.BPhyperParamConcentration = 0.5 + 50 * Random::Uniform();
          break;
        case 1: {
          std::vector<double> v(q.Nstate);
          RandomProbabilities(v);
          q.allBP[round % (q.nbBP + 1)]->stationary = v;
          break;
        }
        case 3:
          RandomProbabilities(q.BPbeforeRoot);
          q.HPmeanNbBP = 0.1 + 30 * Random::Uniform();
          break;
        case 4:
          for (int i = 0; i < q.Nnode; i++)
            if (Random::Uniform() < 0.5) *q.branchTree[i].branchLenght *= 0.5 + Random::Uniform();
          break;
      }
      ASSERT_EQ(q.logPriorBPX(), DirectPriorBPX(q));
      ASSERT_EQ(q.logPriorBPbeforeRoot(), DirectBeforeRoot(q));
    }
  }
}
