// Chains keep their states' partial vectors (ChainPartials.h): what a chain
// samples and writes is the same with and without, and a kept evaluation after
// any sequence of accepted and rejected moves (the states copied into each
// other) is a full evaluation's, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BPmodel.h"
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

// Whether a state holds kept vectors of either walk.
bool HoldsVectors(Quorvane& q) {
  const batch::KeptBlocks& kept = q.Work().kept;
  return !kept.cells.empty() || !kept.catbp.cells.empty();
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
  vectorsKept = HoldsVectors(*p->GetNextState());
  delete p;
  return dir.Read("c.chain");
}

// A leaf branch's length changed in next and evaluated, then kept (current
// copied from next) or undone (next copied from current), at random; returns
// the vectors the evaluation recomputed and says which in `what`.
long ForcedBranchChange(Quorvane& next, Quorvane& current, std::string& what) {
  const int label = static_cast<int>(Random::Uniform() * next.Ntaxa);
  next.tree[label].branchLength *= 0.5 + Random::Uniform();
  next.mLogSampling = next.mLogPrior = next.mLogPosterior = -1;
  next.logPosterior();
  const long recomputed = partials::NodesRecomputed(next);
  const bool accept = Random::Uniform() < 0.5;
  if (accept) {
    current.Clone(next, 1);
  } else {
    next.Clone(current, 1);
  }
  what = accept ? "after a forced acceptance" : "after a forced rejection";
  return recomputed;
}

// Same seed, same sample file byte for byte, with the vectors kept or not; the
// likelihood of both the "bp" and the "catbp" chains goes through the kept
// vectors.
TEST(ChainPartials, KeepingChangesNoSample) {
  for (const char* model : {"bp", "catbp"}) {
    bool keptOn = false, keptOff = true;
    const std::string on = SampleFile(model, true, keptOn);
    const std::string off = SampleFile(model, false, keptOff);
    EXPECT_TRUE(on == off) << model << ": the sample files differ";
    EXPECT_TRUE(keptOn) << model;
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
      std::string what;
      recomputed += ForcedBranchChange(next, current, what);
      evaluations++;
      check(what + ", step " + std::to_string(step));
    }
  }
  // A leaf branch costs its path to the root, not the whole tree.
  const batch::KeptBlocks& kept = next.Work().kept;
  EXPECT_LT(recomputed, evaluations * static_cast<long>(kept.slots) * kept.blocks * kept.ncat);
  delete p;
}

// A launcher "catbp" chain (5 modes) on an example alignment, with the
// launcher's substitution mapping or without, its states keeping their
// vectors; the alignments give more than one block of units.
struct CatBpChain {
  ScratchDir dir;
  std::unique_ptr<Chain> chain;
  MCParameters* p = nullptr;
  explicit CatBpChain(const std::string& data, bool mapped = true) {
    InitRecipe recipe = InitRecipe().Moves(kLauncherSchedule);
    recipe.model = "catbp";
    recipe.data = data;
    WriteInit(dir, recipe);
    if (!mapped) {
      std::string init = dir.Read("init_c");
      const std::size_t at = init.find("MappSamp\n");
      if (at != std::string::npos) init.erase(at, 9);
      dir.Write("init_c", init);
    }
    { class Random seed(5); }
    CreateChainHere(dir);
    chain = std::make_unique<Chain>("c", 1, dir.Path(), No);
    p = chain->GetParameters();
  }
  ~CatBpChain() { delete p; }
};

// Every move of the launcher's catbp schedule, drawn at random with its own
// tuning values and tried on nextState with currentState as backup, then
// forced acceptances and rejections of a changed branch: after each, a kept
// evaluation of either state gives the full one's energy, bit for bit, and a
// branch's length costs less than the whole walk. With the launcher's mapping
// and without it (every move then scored by the likelihood).
TEST(ChainPartials, CatBpKeptVectorsFollowEveryMoveOfTheSchedule) {
  const std::pair<const char*, bool> cases[] = {
      {"example-protein.nex", true}, {"example-dna.nex", true}, {"example-protein.nex", false}};
  for (const auto& [file, mapped] : cases) {
    const std::string data = std::string(file) + (mapped ? ", mapped" : ", unmapped");
    CatBpChain c(file, mapped);
    ASSERT_EQ(c.p->doMappSamp == Yes, mapped) << data;
    Quorvane& next = *c.p->GetNextState();
    Quorvane& current = *c.p->GetCurrentState();
    struct Entry {
      MoveType type;
      double delta;
      int N;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < c.p->MoveTypeNumber; i++) {
      const MoveType type = c.p->MoveTypeArray[i];
      if (std::string(MoveTypeRowOf(type).name) == "back") continue;
      entries.push_back({type, c.p->deltaArray[i], c.p->NArray[i]});
    }
    ASSERT_GT(entries.size(), 10u) << data;
    auto check = [&](const std::string& after) {
      for (Quorvane* q : {&next, &current}) {
        const std::string which = data + ", " + after +
                                  (q == &next ? ", next state" : ", current state");
        const double full = FullEnergy(*q);
        ASSERT_TRUE(std::isfinite(full)) << which;
        EXPECT_EQ(KeptEnergy(*q), full) << which;
      }
    };
    { class Random seed(3); }
    long recomputed = 0, evaluations = 0;
    for (int step = 0; step < 400; step++) {
      if (step % 4 != 3) {
        const Entry& e = entries[static_cast<size_t>(Random::Uniform() * entries.size())];
        next.Move(e.type, e.delta, e.N, &current);
        check(std::string("after ") + MoveTypeRowOf(e.type).name + ", step " +
              std::to_string(step));
        if (HasFailure()) return;
        continue;
      }
      std::string what;
      recomputed += ForcedBranchChange(next, current, what);
      evaluations++;
      check(what + ", step " + std::to_string(step));
    }
    const batch::KeptCatBP& kept = next.Work().kept.catbp;
    ASSERT_GT(kept.blocks, 1) << data;
    EXPECT_LT(recomputed, evaluations * static_cast<long>(next.Nnode) * kept.blocks * kept.ncat)
        << data;
  }
}

// Each kind of change the CAT x BP walk reads, made by hand on a kept state:
// the branches it makes stale, and those alone, are walked again, and the
// energy is the full evaluation's.
TEST(ChainPartials, CatBpStaleBranchesAreRecomputedAfterEachKindOfChange) {
  CatBpChain c("example-protein.nex");
  Quorvane& q = *c.p->GetNextState();
  const int n = q.Nstate;
  auto evaluate = [&](const std::string& what) {
    const double kept = KeptEnergy(q);
    EXPECT_EQ(kept, FullEnergy(q)) << what;
    return partials::NodesRecomputed(q);
  };
  evaluate("first");
  const batch::KeptCatBP& kept = q.Work().kept.catbp;
  ASSERT_GT(kept.blocks, 1);
  const long all = static_cast<long>(q.Nnode) * kept.blocks * kept.ncat;
  EXPECT_EQ(evaluate("nothing changed"), 0);

  // A leaf branch: its path to the root, in every block and category.
  const int leaf = 3;
  q.tree[leaf].branchLength *= 1.7;
  long path = 0;
  for (const Branch* b = &q.branchTree[leaf]; b != nullptr; b = b->upB) path++;
  EXPECT_EQ(evaluate("a leaf branch"), path * kept.blocks * kept.ncat);

  // A breakpoint's composition: the branches below it that follow it.
  ASSERT_GE(q.nbBP, 0);
  const int slot = q.nbBP;
  std::vector<double>& stat = q.allBP[slot]->stationary;
  std::rotate(stat.begin(), stat.begin() + 1, stat.end());
  q.updateCATBPstationaryForBP(slot);
  q.updateZipCATBPstationaryForBP(slot);
  const long composition = evaluate("a breakpoint's composition");
  EXPECT_GT(composition, 0);

  // A mode's profile: the blocks of its sites' units.
  const int mode = q.Mode[0];
  for (int j = 0; j < n; j++) q.Stationary[mode][j] = j == 0 ? 0.5 : 0.5 / (n - 1);
  q.ComputeRateFactor(mode);
  q.updateCATBPstationaryForMode(mode);
  q.updateZipCATBPstationaryForMode(mode);
  q.updateCATBPbeforeRootForMode(mode);
  q.updateZipCATBPbeforeRootForMode(mode);
  for (int site = 0; site < q.Nsite; site++)
    if (q.Mode[site] == mode) q.UpdateZip(site);
  EXPECT_GT(evaluate("a mode's profile"), 0);

  // A site's mode: its unit's laws (and, when the units change, every branch).
  const int other = (q.Mode[1] + 1) % q.Nmode;
  q.SiteNumber[q.Mode[1]]--;
  q.SiteNumber[other]++;
  q.Mode[1] = other;
  q.UpdateZip(1);
  q.updateZipCATBPstationaryForMode(other);
  q.updateZipCATBPbeforeRootAtSite(1);
  EXPECT_GT(evaluate("a site's mode"), 0);

  // The gamma shape: every category's rate, every branch.
  q.gamma *= 1.5;
  q.DiscCateRate();
  EXPECT_EQ(evaluate("the gamma shape"), all);

  // Marked stale from outside: the path above the mark.
  partials::MarkBranchStale(q, leaf);
  EXPECT_EQ(evaluate("a marked branch"), path * kept.blocks * kept.ncat);
  EXPECT_EQ(evaluate("nothing changed, at the end"), 0);
}

}  // namespace
