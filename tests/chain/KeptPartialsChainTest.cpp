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

// A mode's profile set by hand, with everything the state derives from it.
void SetModeProfile(Quorvane& q, int mode, const std::vector<double>& profile) {
  std::copy(profile.begin(), profile.end(), q.Stationary[mode]);
  q.ComputeRateFactor(mode);
  q.updateCATBPstationaryForMode(mode);
  q.updateZipCATBPstationaryForMode(mode);
  q.updateCATBPbeforeRootForMode(mode);
  q.updateZipCATBPbeforeRootForMode(mode);
  for (int site = 0; site < q.Nsite; site++)
    if (q.Mode[site] == mode) q.UpdateZip(site);
}

// A site given mode `to` by hand, with its counts and laws.
void SetSiteMode(Quorvane& q, int site, int to) {
  q.SiteNumber[q.Mode[site]]--;
  q.SiteNumber[to]++;
  q.Mode[site] = to;
  q.UpdateZip(site);
  q.updateZipCATBPstationaryForMode(to);
  q.updateZipCATBPbeforeRootAtSite(site);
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
  std::vector<double> flat(n, 0.5 / (n - 1));
  flat[0] = 0.5;
  SetModeProfile(q, q.Mode[0], flat);
  EXPECT_GT(evaluate("a mode's profile"), 0);

  // A site's mode: its unit's laws (and, when the units change, every branch).
  SetSiteMode(q, 1, (q.Mode[1] + 1) % q.Nmode);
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

// The moves that change branch lengths, the branch tree or the categories'
// rates, each tried on nextState with currentState as backup: once the move is
// settled, accepted or refused, a kept evaluation walks nothing (a refusal's
// backup values take back the vectors they were formed with) and gives the
// full energy. Each move's proposals are refused often enough here to be seen;
// BProot's shift the compositions along its path, and back when refused.
TEST(ChainPartials, CatBpSettledMovesLeaveNothingToWalk) {
  CatBpChain c("example-protein.nex");
  Quorvane& next = *c.p->GetNextState();
  Quorvane& current = *c.p->GetCurrentState();
  KeptEnergy(next);
  { class Random seed(7); }
  for (const MoveType type : {OneBranchLength, BPnodeSliding, BPspr, BProot, Gamma}) {
    const std::string name = MoveTypeRowOf(type).name;
    int refused = 0;
    for (int step = 0; step < 40; step++) {
      const bool accepted = next.Move(type, 1, 1, &current) > 0;
      refused += !accepted;
      const double kept = KeptEnergy(next);
      EXPECT_EQ(partials::NodesRecomputed(next), 0)
          << name << (accepted ? ", accepted" : ", refused") << ", step " << step;
      EXPECT_EQ(kept, FullEnergy(next)) << name << ", step " << step;
      if (HasFailure()) return;
    }
    EXPECT_GT(refused, 0) << name;
  }
}

// Changes made by hand and undone, one after the other on a kept state, so
// that the vectors left in the versions not in use were formed from other
// inputs than the ones now read: every evaluation gives the full energy, and
// the per-site energies are those of the site-by-site form, which groups no
// units (a site given another mode splits its unit).
TEST(ChainPartials, CatBpVersionsNotInUseAreTakenOnlyWhenTheyFit) {
  CatBpChain c("example-protein.nex");
  Quorvane& q = *c.p->GetNextState();
  const int n = q.Nstate;
  auto check = [&](const std::string& what) {
    const double kept = KeptEnergy(q);
    const long walked = partials::NodesRecomputed(q);
    EXPECT_EQ(kept, FullEnergy(q)) << what;
    const std::vector<double> sites = q.mSiteLogSampling;  // the kept evaluation's
    int wrong = 0;
    for (int site = 0; site < q.Nsite; site++) {
      const double single = q.SiteLogSamplingModeBPzip(site);
      if (std::fabs(sites[site] - single) > 1e-9 * std::fabs(single) && wrong++ < 3)
        ADD_FAILURE() << what << ", site " << site << ": " << sites[site] << " against " << single;
    }
    return walked;
  };
  check("first");
  const batch::KeptCatBP& kept = q.Work().kept.catbp;
  long path3 = 0;
  for (const Branch* b = &q.branchTree[3]; b != nullptr; b = b->upB) path3++;
  const long perBranch = static_cast<long>(kept.blocks) * kept.ncat;

  // One leaf's length changed and put back: the old path is taken back.
  const double length3 = q.tree[3].branchLength;
  q.tree[3].branchLength *= 1.7;
  EXPECT_EQ(check("leaf 3 longer"), path3 * perBranch);
  q.tree[3].branchLength = length3;
  EXPECT_EQ(check("leaf 3 put back"), 0);
  // Another leaf: the versions not in use above leaf 3 hold leaf 3's longer
  // length and must not be taken on the shared part of the paths.
  q.tree[4].branchLength *= 0.6;
  EXPECT_GT(check("leaf 4 shorter"), 0);
  q.tree[3].branchLength *= 1.7;
  EXPECT_GT(check("leaf 3 longer again, leaf 4 kept"), 0);

  // A breakpoint's composition changed and put back: the laws are compared,
  // never assumed; the versions formed before the change are taken back.
  ASSERT_GE(q.nbBP, 0);
  const int slot = q.nbBP;
  std::vector<double>& stat = q.allBP[slot]->stationary;
  auto setComposition = [&](int by) {
    std::rotate(stat.begin(), stat.begin() + by, stat.end());
    q.updateCATBPstationaryForBP(slot);
    q.updateZipCATBPstationaryForBP(slot);
  };
  // Changed, put back, changed again and put back: each time the versions
  // formed from those laws are taken back. Then another change, put back, and
  // the first change again, whose versions are no longer held.
  setComposition(1);
  EXPECT_GT(check("a breakpoint's composition"), 0);
  for (int round = 0; round < 2; round++) {
    setComposition(n - 1);
    EXPECT_EQ(check("the composition put back"), 0);
    if (round == 0) {
      setComposition(1);
      EXPECT_EQ(check("the composition changed again"), 0);
    }
  }
  setComposition(2);
  EXPECT_GT(check("another composition"), 0);
  setComposition(n - 2);
  EXPECT_EQ(check("the composition put back again"), 0);
  setComposition(1);
  EXPECT_GT(check("the first change once more"), 0);
  setComposition(n - 1);

  // A mode's profile, and so its rate factor, changed and put back.
  const int mode = q.Mode[0];
  const std::vector<double> profile(q.Stationary[mode], q.Stationary[mode] + n);
  std::vector<double> flat(n, 0.5 / (n - 1));
  flat[0] = 0.5;
  SetModeProfile(q, mode, flat);
  check("a mode's profile");
  SetModeProfile(q, mode, profile);
  check("the profile put back");

  // The same mode's rate factor alone, and back.
  const double factor = q.ModeRateFactor[mode];
  q.ModeRateFactor[mode] *= 1.25;
  check("a mode's rate factor");
  q.ModeRateFactor[mode] = factor;
  check("the rate factor put back");

  // Two sites of one column joined in one mode (one unit), then split by
  // another mode for the second, and joined again.
  auto sameColumn = [&](int a, int b) {
    for (int taxon = 0; taxon < q.Ntaxa; taxon++)
      if (q.Data[taxon][a] != q.Data[taxon][b]) return false;
    return true;
  };
  int a = -1, b = -1;
  for (int i = 0; i + 1 < q.Nsite - 1 && b < 0; i++)
    for (int j = i + 1; j < q.Nsite - 1 && b < 0; j++)
      if (sameColumn(i, j)) a = i, b = j;
  ASSERT_GE(b, 0) << "two sites of one column";
  SetSiteMode(q, b, q.Mode[a]);
  check("two sites of one column in one mode");
  SetSiteMode(q, b, (q.Mode[a] + 1) % q.Nmode);
  check("the second site in another mode");
  SetSiteMode(q, b, q.Mode[a]);
  check("the two sites in one mode again");

  // The categories' rates, and back: the vectors of the old rates are taken back.
  const double gamma = q.gamma;
  q.gamma *= 1.5;
  q.DiscCateRate();
  check("the gamma shape");
  q.gamma = gamma;
  q.DiscCateRate();
  EXPECT_EQ(check("the gamma shape put back"), 0);
}

}  // namespace
