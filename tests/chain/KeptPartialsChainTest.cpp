// Chains keep their states' partial vectors (ChainPartials.h): what a chain
// samples and writes is the same with and without, and a kept evaluation after
// any sequence of accepted and rejected moves (the states copied into each
// other) is a full evaluation's, bit for bit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Chain.h"
#include "ChainTestSupport.h"
#include "KeptPartials.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "MoveTypes.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// The likelihood energy of q computed afresh, the kept vectors set aside and
// left as they are; q's cached energies are put back.
double FullEnergy(Quorvane& q) {
  batch::KeptBlocks& kept = q.Work().kept;
  const bool keeping = kept.on;
  const double sampling = q.mLogSampling, posterior = q.mLogPosterior;
  const std::vector<double> sites = q.mSiteLogSampling;
  kept.on = false;
  q.mLogSampling = -1;
  const double energy = q.logSampling();
  kept.on = keeping;
  q.mLogSampling = sampling;
  q.mLogPosterior = posterior;
  q.mSiteLogSampling = sites;
  return energy;
}

// The likelihood energy through the state's kept vectors (marked stale first).
double KeptEnergy(Quorvane& q) {
  const double sampling = q.mLogSampling, posterior = q.mLogPosterior;
  q.mLogSampling = -1;
  const double energy = q.logSampling();
  q.mLogSampling = sampling;
  q.mLogPosterior = posterior;
  return energy;
}

// A chain of the launcher's schedule made with seed 11 and reopened as the
// runner does, with keeping as the chain turns it on, or turned off.
std::string SampleFile(const std::string& model, bool keep, bool& vectorsKept) {
  ScratchDir dir;
  InitRecipe recipe = InitRecipe().Moves(kLauncherSchedule).Stop(3);
  recipe.model = model;
  WriteInit(dir, recipe);
  { class Random seed(11); }
  CreateChainHere(dir);
  Chain chain("c", 1, dir.Path(), No);
  MCParameters* p = chain.GetParameters();
  for (Quorvane* q : {p->GetCurrentState(), p->GetNextState()}) {
    EXPECT_TRUE(partials::Kept(*q)) << model << ": a reopened chain keeps its vectors";
    if (!keep) partials::Keep(*q, false);
  }
  chain.Start();
  vectorsKept = !p->GetNextState()->Work().kept.cells.empty();
  delete p;
  return dir.Read("c.chain");
}

// Same seed, same sample file byte for byte, with the vectors kept or not; the
// "bp" chain's likelihood goes through the kept vectors, the CAT forms of
// "catbp" hold none.
TEST(ChainPartials, KeepingChangesNoSample) {
  for (const char* model : {"bp", "catbp"}) {
    bool keptOn = false, keptOff = true;
    const std::string on = SampleFile(model, true, keptOn);
    const std::string off = SampleFile(model, false, keptOff);
    EXPECT_TRUE(on == off) << model << ": the sample files differ";
    EXPECT_EQ(keptOn, std::string(model) == "bp") << model;
    EXPECT_FALSE(keptOff) << model;
  }
}

// The moves that change branches, the tree or what every matrix is made of,
// tried on nextState with currentState as backup (accepted or rejected as the
// chain would), and then forced acceptances and rejections (one state copied
// over the other after a branch of nextState changed): after each, both
// states' cached energies, a kept evaluation and a full one are equal.
TEST(ChainPartials, AcceptedAndRejectedMovesLeaveKeptVectorsValid) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Moves(kLauncherSchedule));
  { class Random seed(5); }
  CreateChainHere(dir);
  Chain chain("c", 1, dir.Path(), No);
  MCParameters* p = chain.GetParameters();
  Quorvane& next = *p->GetNextState();
  Quorvane& current = *p->GetCurrentState();
  const MoveType moves[] = {OneBranchLength, BPnodeSliding, BPspr,     BProot,
                            BProotSliding,   TreeLength,    Gamma,     RefStationaryM};
  // The matrices are remembered per thread, not per state: nextState is
  // evaluated last, as in a chain, where only nextState is.
  auto check = [&](const std::string& after) {
    for (Quorvane* q : {&current, &next}) {
      const std::string which = after + (q == &next ? ", next state" : ", current state");
      const double full = FullEnergy(*q);
      EXPECT_EQ(KeptEnergy(*q), full) << which;
      EXPECT_EQ(q->mLogSampling, full) << which;
    }
    EXPECT_EQ(next.mLogSampling, current.mLogSampling) << after;
  };
  { class Random seed(3); }
  long recomputed = 0, evaluations = 0;
  for (int step = 0; step < 160; step++) {
    if (step % 2 == 0) {
      const MoveType type = moves[(step / 2) % 8];
      next.Move(type, 1, 1, &current);
      check(std::string("after ") + MoveTypeRowOf(type).name + ", step " + std::to_string(step));
    } else {
      // A leaf branch's length changed and evaluated, then kept or undone.
      const int label = static_cast<int>(Random::Uniform() * next.Ntaxa);
      next.tree[label].branchLength *= 0.5 + Random::Uniform();
      next.mLogSampling = next.mLogPrior = next.mLogPosterior = -1;
      next.logPosterior();
      recomputed += partials::NodesRecomputed(next);
      evaluations++;
      const bool accept = Random::Uniform() < 0.5;
      if (accept) {
        current.Clone(next, 1);
      } else {
        next.Clone(current, 1);
      }
      check(std::string(accept ? "after a forced acceptance" : "after a forced rejection") +
            ", step " + std::to_string(step));
    }
  }
  // A leaf branch costs its path to the root, not the whole tree.
  const batch::KeptBlocks& kept = next.Work().kept;
  EXPECT_LT(recomputed, evaluations * static_cast<long>(kept.slots) * kept.blocks * kept.ncat);
  delete p;
}

}  // namespace
