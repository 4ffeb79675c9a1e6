// The mode moves of a held compressed CAT+BP history score it from its counts:
// per mode (the profile move) and per site under every mode (the allocation
// sweep). Both are checked against the per-site walk over the history's events
// on random states, DNA and protein, with several modes and breakpoint counts,
// with and without normalised modes; and the moves that use them keep every
// invariant of the harness and leave every cache as a rebuild makes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BreakpointAreaRewrites.h"
#include "HistoryTimeScale.h"
#include "MappingCatBPModeRewrite.h"
#include "MappingCatBPStatistics.h"
#include "MoveFixture.h"
#include "MoveHarness.h"
#include "MoveTypes.h"
#include "Random.h"

namespace {

using movefixture::Line;

struct Case {
  bool protein;
  int modes;
  int breakpoints;
  bool normalise;
  bool beforeRoot;  // a composition above the root (a random one), or the root breakpoint's
};

std::string Name(const Case& c) {
  return std::string(c.protein ? "protein" : "dna") + "_" + std::to_string(c.modes) + "modes_" +
         std::to_string(c.breakpoints) + "bp" + (c.normalise ? "_normalised" : "") +
         (c.beforeRoot ? "_beforeroot" : "");
}

// Taxa made from one ancestor by a few changes each; protein rows leave part of
// the alphabet unseen at every site, so that the pooled state is used.
std::string Alignment(bool protein, int taxa, int sites) {
  const std::string letters = protein ? "ACDEFGHIKLMNPQRSTVWY" : "ACGT";
  unsigned x = 11;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (x >> 16) & 0x7fff;
  };
  std::string ancestor(sites, 'A');
  for (char& a : ancestor) a = letters[next() % letters.size()];
  std::string text = "#NEXUS\n\nBegin data;\n    dimensions ntax=" + std::to_string(taxa) +
                     " nchar=" + std::to_string(sites) + ";\n    format datatype=" +
                     (protein ? "protein" : "dna") + " gap= - ;\n    Matrix\n";
  for (int t = 0; t < taxa; t++) {
    std::string row = ancestor;
    for (char& a : row)
      if (static_cast<int>(next() % 100) < 15 + 5 * t) a = letters[next() % letters.size()];
    text += "T" + std::to_string(t) + "\t" + row + "\n";
  }
  return text + ";\nend;\n\n";
}

std::unique_ptr<MCParameters> MappedChain(const Case& c, const std::string& schedule, int seed) {
  std::string settings = movefixture::CatBpSettings(0);
  if (c.normalise) settings.replace(settings.find("Normalise       No"), 18, "Normalise       Yes");
  std::string state = movefixture::CatBpState(true, c.modes, c.breakpoints);
  if (!c.beforeRoot) state.erase(state.find("BPbeforeRoot"), state.find('\n', state.find("BPbeforeRoot")) + 1 - state.find("BPbeforeRoot"));
  movefixture::Scratch scratch;
  const std::string data = scratch.Write("data.nex", Alignment(c.protein, 7, 40));
  const std::string init = scratch.Write("init", "DataFile " + data + "\n" + settings + schedule + "End\n" +
                                                     "\nInitState\n" + state + "\n//\n");
  class Random seeder(seed);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");
  p->InitFromFile(init);
  p->Update();
  EXPECT_EQ(p->nextState->IsInitBPbeforeRoot == Yes, c.beforeRoot);
  return p;
}

// A composition above the root that is not uniform: a uniform one would leave
// its normalising terms out of every profile change.
void UnevenRootComposition(Quorvane& q) {
  if (q.IsInitBPbeforeRoot != Yes) return;
  double sum = 0;
  for (int x = 0; x < q.Nstate; x++) sum += (q.BPbeforeRoot[x] = 0.2 + x % 3);
  for (int x = 0; x < q.Nstate; x++) q.BPbeforeRoot[x] /= sum;
  q.updateCATBPbeforeRoot();
  q.updateZipCATBPbeforeRootForAllSite();
}

// A mapped chain on a state with a history drawn (and an uneven composition
// above the root, where there is one).
std::unique_ptr<MCParameters> ChainWithHistory(const Case& c, int seed) {
  auto p = MappedChain(c, Line("MeanLength", 1, 1, 1), seed);
  UnevenRootComposition(*p->nextState);
  p->nextState->computeCurrentFULLmapp();
  return p;
}

// A random composition with no entry near 0, in place.
void RandomComposition(double* x, int n) {
  double sum = 0;
  for (int i = 0; i < n; i++) sum += (x[i] = 0.05 + Random::Uniform());
  for (int i = 0; i < n; i++) x[i] /= sum;
}

bool Close(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(a) + std::fabs(b)); }

// New random profiles for every mode, with every cache that follows them.
void NewProfiles(Quorvane& q) {
  for (int m = 0; m < q.Nmode; m++) {
    RandomComposition(q.Stationary[m], q.Nstate);
    q.ComputeRateFactor(m);
    q.updateCATBPstationaryForMode(m);
    if (q.IsInitBPbeforeRoot == Yes) q.updateCATBPbeforeRootForMode(m);
  }
  q.UpdateZipForAllSites();
}

class CatBpCounts : public ::testing::TestWithParam<Case> {};

// A mode's profile terms and time-scale energy from the counts, gathered once,
// against the per-site walks of its sites, as every profile changes: the
// profile terms differ from the walk by the same constant (the terms of the
// breakpoint compositions, which no profile changes) before and after.
TEST_P(CatBpCounts, ModeTermsAsTheSiteWalks) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 3 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  ASSERT_EQ(q.nbBP, c.breakpoints);
  mapping::CatBPModeStatistics statistics;
  statistics.Gather(q);
  double length = 0;
  for (int i = 0; i < q.Nnode; i++) {
    if (&q.tree[i] != q.root) length += q.tree[i].branchLength;
  }
  std::vector<double> offset(q.Nmode);
  for (int round = 0; round < 4; round++) {
    if (round > 0) NewProfiles(q);
    for (int m = 0; m < q.Nmode; m++) {
      double walked = 0, time = 0;
      const double f = q.ModeRateFactor[m] * (1 + 0.3 * round);
      for (int s = 0; s < q.Nsite; s++) {
        if (q.Mode[s] != m) continue;
        walked -= q.FULLzipCATBPsiteProbaMapping(s);
        time += moves::RateFactorEnergy(q, s, moves::SiteHistoryTime(q, s), f);
      }
      const double counted = statistics.ProfileLogDensity(q, m, q.Stationary[m]);
      if (round == 0) offset[m] = walked - counted;
      EXPECT_NEAR(counted + offset[m], walked, 1e-9 * (1 + std::fabs(walked) + std::fabs(counted)))
          << "round " << round << ", mode " << m;
      const double timeCounted = -statistics.Events(m) * std::log(f) + statistics.RateSum(m) * f * length;
      EXPECT_TRUE(Close(timeCounted, time)) << "round " << round << ", mode " << m;
    }
  }
}

// The counts kept with a state follow what they depend on without being told:
// a new history, a site's mode, a site's rate, a breakpoint's position.
TEST_P(CatBpCounts, KeptCountsFollowEveryChangeTheyDependOn) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 9 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  auto expectAsGathered = [&](const char* after) {
    const mapping::CatBPModeStatistics& kept = mapping::CatBPStatisticsOf(q);
    mapping::CatBPModeStatistics fresh;
    fresh.Gather(q);
    for (int m = 0; m < q.Nmode; m++) {
      EXPECT_EQ(kept.ProfileLogDensity(q, m, q.Stationary[m]), fresh.ProfileLogDensity(q, m, q.Stationary[m]))
          << after << ", mode " << m;
      EXPECT_EQ(kept.Events(m), fresh.Events(m)) << after << ", mode " << m;
      EXPECT_EQ(kept.RateSum(m), fresh.RateSum(m)) << after << ", mode " << m;
    }
  };
  expectAsGathered("the first use");
  q.deleteFULLmapp();
  q.computeCurrentFULLmapp();
  expectAsGathered("a new history");
  if (q.Nmode > 1) {
    q.Mode[0] = (q.Mode[0] + 1) % q.Nmode;
    q.UpdateModes();
    expectAsGathered("a site's mode");
  }
  q.rate[1] *= 1.5;
  expectAsGathered("a site's rate");
  if (q.nbBP > 0) {
    BP* moved = q.allBP[q.nbBP];
    moved->abscisse *= 0.5;
    q.branchTree[moved->indexBranch].sortBranchBPs();
    q.FULLzipCATBPprobaMappingUpdateBuffers();
    expectAsGathered("a breakpoint's position");
  }
}

// A site's root and area terms under each mode equal, bit for bit, the entries
// that the per-site scorer writes once the site's compressed products follow
// that mode; and they add up to the walk over the site's events.
TEST_P(CatBpCounts, SiteTermsUnderEveryModeAsThePerSiteScorer) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 5 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  const mapping::CatBPSiteTerms terms(q);
  int pooledSites = 0;
  for (int s = 0; s < q.Nsite; s++) {
    const int own = q.Mode[s];
    pooledSites += q.mParam->OrbitSize[s] < q.mParam->ZipSize[s];
    for (int m = 0; m < q.Nmode; m++) {
      q.Mode[s] = m;
      q.UpdateZip(s);
      const double scored = q.FULLzipCATBPprobaMappingWithBuffForSite(s);
      ASSERT_EQ(terms.RootTerm(s, m), q.FULLmappBPbeforeRootProba[s]) << "site " << s << ", mode " << m;
      double sum = terms.RootTerm(s, m);
      for (int a = 0; a <= q.nbBP; a++) {
        ASSERT_EQ(terms.AreaTerm(s, m, a), q.FULLmappSiteAndBPProba[a][s]) << "site " << s << ", mode " << m;
        sum += terms.AreaTerm(s, m, a);
      }
      EXPECT_EQ(sum, scored);
      EXPECT_TRUE(Close(sum, -q.FULLzipCATBPsiteProbaMapping(s)));
    }
    q.Mode[s] = own;
    q.UpdateZip(s);
    q.FULLzipCATBPprobaMappingWithBuffForSite(s);
  }
  if (c.protein) {
    EXPECT_GT(pooledSites, 0);
  }
}

// A breakpoint's new composition rewrites its area's entries, with the
// logarithms taken once per mode and state, as the site's own compressed
// entries give them, bit for bit; the total is the density of the history.
TEST_P(CatBpCounts, AreaRewriteAsTheSiteEntries) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 13 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  for (int k = 0; k <= q.nbBP; k++) {
    RandomComposition(q.allBP[k]->stationary.data(), q.Nstate);
    q.updateCATBPstationaryForBP(k);
    q.updateZipCATBPstationaryForBP(k);
    const double total = q.FULLzipCATBPprobaMappingWithBuffForBP(k);
    for (int s = 0; s < q.Nsite; s++) {
      double t = 0;
      for (int z = 0; z < q.mParam->ZipSize[s]; z++) {
        const int n = q.FULLmappSubCount[k][s][z];
        if (n > 0) t += n * std::log(q.ZipCATBPstationary[k][s][z]);
      }
      ASSERT_EQ(q.FULLmappSiteAndBPProba[k][s], t) << "area " << k << ", site " << s;
    }
    EXPECT_TRUE(Close(total, -q.FULLmappProba())) << "area " << k;
  }
}

// The profile, allocation and breakpoint moves with a history held, drawn
// afresh by the schedule walk: every cached energy equals a recomputation and
// rejected steps leave the two states equal.
TEST_P(CatBpCounts, MappedModeMovesKeepEveryInvariant) {
  const Case c = GetParam();
  const std::string schedule = Line("ModeStationary", 2, 5, 4) + Line("ModeStationary", 2, 50, 2) +
                               Line("SwitchMode", 1, 1, 1) + Line("BPcreateDelete", 3, 1, 1) +
                               Line("BPmoveStationary", 3, 10, 2) + Line("BPmoveAbscisse", 2, 1, 1);
  auto p = MappedChain(c, schedule, 7 + c.modes);
  const moveharness::Report r = moveharness::RunSchedule(*p, 6);
  EXPECT_EQ(r.failure, "") << "after " << r.moves << " moves";
  EXPECT_GT(r.successes, 0);
}

// Minus the density of the held history, walked site by site over its events.
double WalkedDensity(Quorvane& q) {
  double walked = 0;
  for (int s = 0; s < q.Nsite; s++) walked -= q.FULLzipCATBPsiteProbaMapping(s);
  return walked;
}

// The terms of one slot from the counts, against the walk over the history
// when that slot's composition changes: the breakpoint composition of each
// area in turn (area 0's products are the root law too without a composition
// above the root), then the composition above the root.
TEST_P(CatBpCounts, SlotTermsAsTheSiteWalks) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 17 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  mapping::CatBPModeStatistics statistics;
  statistics.Gather(q);
  const int root = statistics.RootSlot();
  auto terms = [&](int k) {
    double t = statistics.SlotLogDensity(k, q.CATBPstationary[k]);
    if (k == 0 && q.IsInitBPbeforeRoot != Yes) t += statistics.SlotLogDensity(root, q.CATBPstationary[0]);
    return t;
  };
  for (int k = 0; k <= q.nbBP; k++) {
    for (int round = 0; round < 2; round++) {
      const double walkedBefore = WalkedDensity(q), before = terms(k);
      RandomComposition(q.allBP[k]->stationary.data(), q.Nstate);
      q.updateCATBPstationaryForBP(k);
      q.updateZipCATBPstationaryForBP(k);
      const double walked = WalkedDensity(q) - walkedBefore, counted = terms(k) - before;
      EXPECT_NEAR(counted, walked, 1e-9 * (1 + std::fabs(walkedBefore))) << "area " << k << ", round " << round;
    }
  }
  if (q.IsInitBPbeforeRoot != Yes) return;
  for (int round = 0; round < 2; round++) {
    const double walkedBefore = WalkedDensity(q), before = statistics.SlotLogDensity(root, q.CATBPbeforeRoot);
    RandomComposition(q.BPbeforeRoot.data(), q.Nstate);
    q.updateCATBPbeforeRoot();
    q.updateZipCATBPbeforeRootForAllSite();
    const double walked = WalkedDensity(q) - walkedBefore;
    const double counted = statistics.SlotLogDensity(root, q.CATBPbeforeRoot) - before;
    EXPECT_NEAR(counted, walked, 1e-9 * (1 + std::fabs(walkedBefore))) << "root, round " << round;
  }
}

// "" when the products and compressed products of a state holding a history
// are what a rebuild from its compositions and profiles gives, bit for bit,
// and its density buffers what a rebuild from the history gives (to rounding:
// a draw sums them event by event); else the first difference.
std::string AsARebuild(Quorvane& q) {
  const MCParameters& p = *q.mParam;
  std::vector<double> law(q.Nstate), zip(q.Nstate + 1);
  auto product = [&](const double* w, const double* profile) {
    double sum = 0;
    for (int x = 0; x < q.Nstate; x++) sum += (law[x] = w[x] * profile[x]);
    for (int x = 0; x < q.Nstate; x++) law[x] /= sum;
  };
  auto sameZip = [&](const double* row, int s) {
    q.ZipComposition(law.data(), s, zip.data());
    return std::equal(zip.begin(), zip.begin() + p.ZipSize[s], row);
  };
  for (int k = 0; k <= q.nbBP; k++) {
    for (int m = 0; m < q.Nmode; m++) {
      product(q.allBP[k]->stationary.data(), q.Stationary[m]);
      if (law != q.CATBPstationary[k][m]) return "products of area " + std::to_string(k);
    }
    for (int s = 0; s < q.Nsite; s++) {
      product(q.allBP[k]->stationary.data(), q.Stationary[q.Mode[s]]);
      if (!sameZip(q.ZipCATBPstationary[k][s], s)) return "compressed products of area " + std::to_string(k);
      double t = 0;
      for (int z = 0; z < p.ZipSize[s]; z++) {
        const int n = q.FULLmappSubCount[k][s][z];
        if (n > 0) t += n * std::log(q.ZipCATBPstationary[k][s][z]);
      }
      if (!Close(t, q.FULLmappSiteAndBPProba[k][s])) return "density buffer of area " + std::to_string(k);
    }
  }
  for (int s = 0; s < q.Nsite; s++) {
    const double* rootLaw = q.ZipCATBPstationary[0][s];
    if (q.IsInitBPbeforeRoot == Yes) {
      product(q.BPbeforeRoot.data(), q.Stationary[q.Mode[s]]);
      if (law != q.CATBPbeforeRoot[q.Mode[s]]) return "product above the root";
      if (!sameZip(q.ZipCATBPbeforeRoot[s], s)) return "compressed product above the root";
      rootLaw = q.ZipCATBPbeforeRoot[s];
    }
    if (!Close(std::log(rootLaw[q.MAPPstateSub[q.branchRoot->indexTipNode][s][0]]), q.FULLmappBPbeforeRootProba[s]))
      return "root density buffer of site " + std::to_string(s);
  }
  return "";
}

// Runs the schedule for eight passes with a held history (an uneven
// composition above the root, where there is one): after every step, accepted
// or refused, the harness's invariants hold and every product and buffer that
// a later reader takes (the likelihood, a history draw, another mapped move)
// is as a rebuild makes it.
void ExpectEveryReaderAsARebuild(const Case& c, const std::string& schedule, int seed) {
  auto p = MappedChain(c, schedule, seed);
  UnevenRootComposition(*p->nextState);
  UnevenRootComposition(*p->currentState);
  MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
  int checked = 0;
  double accepted = 0;
  std::string failure;
  ops.runMove = [&](MoveType type, double delta, int n) {
    const double result = p->nextState->Move(type, delta, n, p->currentState.get());
    if (!failure.empty()) return result;
    failure = moveharness::CheckStates(*p);
    if (failure.empty() && p->nextState->isInitFULLmapp == Yes) {
      failure = AsARebuild(*p->nextState);
      checked++;
      accepted += result;
    }
    if (!failure.empty()) failure = "after " + std::string(MoveTypeRowOf(type).name) + ": " + failure;
    return result;
  };
  for (int pass = 0; pass < 8; pass++) p->MoveWith(ops);
  EXPECT_EQ(failure, "");
  EXPECT_GT(checked, 20);
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, checked);
}

// The composition moves, scored from the counts.
TEST_P(CatBpCounts, CompositionMovesLeaveEveryReaderAsARebuild) {
  const Case c = GetParam();
  ExpectEveryReaderAsARebuild(
      c, Line("BPmoveStationary", 3, 1, 2) + Line("BPbeforeRoot", 3, 1, 2) + Line("BPmoveStationary", 3, 30, 3),
      21 + c.modes);
}

// The profile moves, scored from the counts, their sites rewritten after each
// sweep; the allocation sweep between them moves sites across modes.
TEST_P(CatBpCounts, ProfileMovesLeaveEveryReaderAsARebuild) {
  const Case c = GetParam();
  ExpectEveryReaderAsARebuild(c,
                              Line("ModeStationary", 3, 1, 2) + Line("ModeStationary", 2, 20, 2) +
                                  Line("SwitchMode", 1, 1, 1) + Line("ModeStationary", 3, 200, 2),
                              25 + c.modes);
}

// After new profiles for some modes, the rewrite of their sites gives each
// site's compressed products (in the state and its backup) and density rows
// bit for bit as ZipComposition and the per-site scorer give them, leaves the
// other sites' rows as they were, and keeps the area totals the sums of their
// sites.
TEST_P(CatBpCounts, ProfileRewriteAsThePerSiteScorer) {
  const Case c = GetParam();
  auto p = ChainWithHistory(c, 29 + c.modes + c.breakpoints);
  Quorvane& q = *p->nextState;
  Quorvane& backup = *p->currentState;
  const MCParameters& mp = *q.mParam;
  const int areas = q.nbBP + 1;
  const bool beforeRoot = q.IsInitBPbeforeRoot == Yes;
  for (int round = 0; round < 3; round++) {
    std::vector<char> changed(q.Nmode, 0);
    for (int m = 0; m < q.Nmode; m++) {
      changed[m] = (m + round) % 2 == 0;
      if (!changed[m]) continue;
      RandomComposition(q.Stationary[m], q.Nstate);
      q.updateCATBPstationaryForMode(m);
      if (beforeRoot) q.updateCATBPbeforeRootForMode(m);
    }
    // every row before the rewrite, to tell which ones it wrote
    std::vector<double> siteBefore(q.FULLmappSiteProba, q.FULLmappSiteProba + q.Nsite);
    std::vector<std::vector<double>> areaBefore;
    for (int a = 0; a < areas; a++) areaBefore.emplace_back(q.FULLmappSiteAndBPProba[a], q.FULLmappSiteAndBPProba[a] + q.Nsite);
    mapping::RewriteModeSites(q, backup, mapping::CatBPStatisticsOf(q), changed);

    std::vector<double> zip(q.Nstate + 1);
    for (int s = 0; s < q.Nsite; s++) {
      const int m = q.Mode[s];
      const int width = mp.ZipSize[s];
      auto expectRow = [&](const double* law, const double* row, const double* copy, const std::string& where) {
        q.ZipComposition(law, s, zip.data());
        EXPECT_TRUE(std::equal(zip.begin(), zip.begin() + width, row)) << where << ", site " << s;
        if (changed[m]) {
          EXPECT_TRUE(std::equal(row, row + width, copy)) << where << " of the backup, site " << s;
        }
      };
      for (int a = 0; a < areas; a++)
        expectRow(q.CATBPstationary[a][m].data(), q.ZipCATBPstationary[a][s], backup.ZipCATBPstationary[a][s],
                  "area " + std::to_string(a));
      if (beforeRoot) expectRow(q.CATBPbeforeRoot[m].data(), q.ZipCATBPbeforeRoot[s], backup.ZipCATBPbeforeRoot[s], "above the root");
      if (!changed[m]) {
        EXPECT_EQ(q.FULLmappSiteProba[s], siteBefore[s]) << "site " << s;
        for (int a = 0; a < areas; a++) EXPECT_EQ(q.FULLmappSiteAndBPProba[a][s], areaBefore[a][s]) << "site " << s;
        continue;
      }
      const double root = q.FULLmappBPbeforeRootProba[s], site = q.FULLmappSiteProba[s];
      std::vector<double> terms(areas);
      for (int a = 0; a < areas; a++) terms[a] = q.FULLmappSiteAndBPProba[a][s];
      q.FULLzipCATBPprobaMappingWithBuffForSite(s);
      ASSERT_EQ(root, q.FULLmappBPbeforeRootProba[s]) << "round " << round << ", site " << s;
      ASSERT_EQ(site, q.FULLmappSiteProba[s]) << "round " << round << ", site " << s;
      for (int a = 0; a < areas; a++)
        ASSERT_EQ(terms[a], q.FULLmappSiteAndBPProba[a][s]) << "round " << round << ", site " << s << ", area " << a;
    }
    for (int a = 0; a < areas; a++) {
      double sum = 0;
      for (int s = 0; s < q.Nsite; s++) sum += q.FULLmappSiteAndBPProba[a][s];
      EXPECT_TRUE(Close(q.FULLmappBPProba[a], sum)) << "round " << round << ", area " << a;
    }
  }
}

// "" when the two states of `a` and of `b` hold the same profiles, compressed
// products, density rows and energies, bit for bit (the area totals to
// rounding: they take the sites' changes in another grouping); else the first
// difference. With `exactSums` false, each site's sum over the areas and the
// held density are compared to rounding too: composition steps that rewrite
// at once take each accepted area's change into them in turn.
std::string SameChainStates(MCParameters& a, MCParameters& b, bool exactSums = true) {
  auto same = [exactSums](double u, double v) { return exactSums ? u == v : Close(u, v); };
  for (Quorvane* x : {a.nextState.get(), a.currentState.get()}) {
    const Quorvane& y = x == a.nextState.get() ? *b.nextState : *b.currentState;
    const MCParameters& p = *x->mParam;
    for (int m = 0; m < x->Nmode; m++)
      if (!std::equal(x->Stationary[m], x->Stationary[m] + x->Nstate, y.Stationary[m])) return "profile " + std::to_string(m);
    for (int k = 0; k <= x->nbBP; k++)
      if (x->allBP[k]->stationary != y.allBP[k]->stationary) return "composition of area " + std::to_string(k);
    for (int s = 0; s < x->Nsite; s++) {
      for (int k = 0; k <= x->nbBP; k++)
        if (!std::equal(x->ZipCATBPstationary[k][s], x->ZipCATBPstationary[k][s] + p.ZipSize[s], y.ZipCATBPstationary[k][s]))
          return "compressed products of area " + std::to_string(k) + ", site " + std::to_string(s);
      if (x->IsInitBPbeforeRoot == Yes &&
          !std::equal(x->ZipCATBPbeforeRoot[s], x->ZipCATBPbeforeRoot[s] + p.ZipSize[s], y.ZipCATBPbeforeRoot[s]))
        return "compressed product above the root, site " + std::to_string(s);
    }
    if (!same(x->lastProbaMapping, y.lastProbaMapping)) return "mapping energy";
    if (x->mLogPrior != y.mLogPrior) return "prior energy";
  }
  const Quorvane& x = *a.nextState;
  const Quorvane& y = *b.nextState;
  for (int s = 0; s < x.Nsite; s++) {
    if (!same(x.FULLmappSiteProba[s], y.FULLmappSiteProba[s]) || x.FULLmappBPbeforeRootProba[s] != y.FULLmappBPbeforeRootProba[s])
      return "density rows of site " + std::to_string(s);
    for (int k = 0; k <= x.nbBP; k++)
      if (x.FULLmappSiteAndBPProba[k][s] != y.FULLmappSiteAndBPProba[k][s]) return "density row of area " + std::to_string(k);
  }
  for (int k = 0; k <= x.nbBP; k++)
    if (!Close(x.FULLmappBPProba[k], y.FULLmappBPProba[k])) return "density total of area " + std::to_string(k);
  return "";
}

// Two chains alike, each holding the same drawn history: one to leave its
// rewrites waiting, one to rewrite at once.
std::pair<std::unique_ptr<MCParameters>, std::unique_ptr<MCParameters>> TwinChains(const Case& c, int seed) {
  auto deferred = MappedChain(c, Line("MeanLength", 1, 1, 1), seed);
  auto immediate = MappedChain(c, Line("MeanLength", 1, 1, 1), seed);
  class Random seeder(41);
  deferred->StateScheduleOperations().drawMapping();
  class Random again(41);
  immediate->StateScheduleOperations().drawMapping();
  return {std::move(deferred), std::move(immediate)};
}

// Profile sweeps that leave their rewrite waiting touch no per-site row until
// it is settled, and the settled states are those of sweeps that rewrite at
// once, from the same seed.
TEST_P(CatBpCounts, WaitingProfileRewriteSettlesAsTheImmediateOne) {
  const Case c = GetParam();
  auto [deferred, immediate] = TwinChains(c, 31 + c.modes);
  ASSERT_EQ(SameChainStates(*deferred, *immediate), "");

  Quorvane& q = *deferred->nextState;
  const std::vector<double> rowsBefore(q.ZipCATBPstationary[0][0], q.ZipCATBPstationary[0][0] + q.mParam->ZipSize[0]);
  const double siteBefore = q.FULLmappSiteProba[0];
  q.deferModeRewrite = true;
  class Random first(43);
  for (int r = 0; r < 3; r++) q.Move(ModeStationary, 2, 2, deferred->currentState.get());
  class Random second(43);
  for (int r = 0; r < 3; r++) immediate->nextState->Move(ModeStationary, 2, 2, immediate->currentState.get());
  ASSERT_TRUE(std::count(q.modeRewritePending.begin(), q.modeRewritePending.end(), 1) > 0);
  EXPECT_TRUE(std::equal(rowsBefore.begin(), rowsBefore.end(), q.ZipCATBPstationary[0][0]));
  EXPECT_EQ(q.FULLmappSiteProba[0], siteBefore);
  EXPECT_NE(SameChainStates(*deferred, *immediate), "");

  mapping::SettleModeRewrites(q, *deferred->currentState);
  EXPECT_TRUE(q.modeRewritePending.empty());
  EXPECT_EQ(SameChainStates(*deferred, *immediate), "");
  EXPECT_EQ(AsARebuild(q), "");
  EXPECT_EQ(moveharness::CheckStates(*deferred), "");
}

// Composition steps that leave their area's rewrite waiting touch no per-site
// row until it is settled; settled, the states are those of steps that
// rewrite at once, from the same seed.
TEST_P(CatBpCounts, WaitingCompositionRewriteSettlesAsTheImmediateOne) {
  const Case c = GetParam();
  auto [deferred, immediate] = TwinChains(c, 33 + c.modes);
  ASSERT_EQ(SameChainStates(*deferred, *immediate), "");

  Quorvane& q = *deferred->nextState;
  const int areas = q.nbBP + 1;
  auto rows = [&] {
    std::vector<double> all(q.FULLmappSiteProba, q.FULLmappSiteProba + q.Nsite);
    for (int k = 0; k < areas; k++) {
      all.insert(all.end(), q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite);
      for (int s = 0; s < q.Nsite; s++)
        all.insert(all.end(), q.ZipCATBPstationary[k][s], q.ZipCATBPstationary[k][s] + q.mParam->ZipSize[s]);
    }
    return all;
  };
  const std::vector<double> before = rows();
  q.deferAreaRewrite = true;
  class Random first(47);
  double accepted = 0;
  for (int r = 0; r < 12 * areas; r++) accepted += q.Move(BPmoveStationary, 2, 2, deferred->currentState.get());
  class Random second(47);
  for (int r = 0; r < 12 * areas; r++) immediate->nextState->Move(BPmoveStationary, 2, 2, immediate->currentState.get());
  ASSERT_GT(accepted, 1);
  ASSERT_TRUE(std::count(q.areaRewritePending.begin(), q.areaRewritePending.end(), 1) > 0);
  EXPECT_TRUE(rows() == before);
  EXPECT_NE(SameChainStates(*deferred, *immediate, false), "");

  moves::SettleAreaRewrites(q, *deferred->currentState);
  EXPECT_TRUE(q.areaRewritePending.empty());
  EXPECT_EQ(SameChainStates(*deferred, *immediate, false), "");
  EXPECT_EQ(AsARebuild(q), "");
  EXPECT_EQ(moveharness::CheckStates(*deferred), "");
}

// Passes of the chain, whose walk lets the repeats of a move leave their
// rewrites waiting, against passes of the walk whose moves rewrite at once,
// from the same seeds: after each, nothing waits and the states are the same
// (the site sums to rounding: composition steps that rewrite at once take each
// accepted area's change into them in turn) and as a rebuild makes them.
void ExpectPassesAsTheImmediateWalk(const Case& c, const std::string& schedule, int seed, int passes) {
  auto chain = MappedChain(c, schedule, seed);
  auto plain = MappedChain(c, schedule, seed);
  for (MCParameters* p : {chain.get(), plain.get()}) {
    UnevenRootComposition(*p->nextState);
    UnevenRootComposition(*p->currentState);
  }
  MCParameters::ScheduleOperations ops = plain->StateScheduleOperations();
  ops.runMove = [&](MoveType type, double delta, int n) {
    return plain->nextState->Move(type, delta, n, plain->currentState.get());
  };
  for (int pass = 0; pass < passes; pass++) {
    class Random one(seed + 14 + pass);
    chain->Move();
    class Random other(seed + 14 + pass);
    plain->MoveWith(ops);
    const Quorvane& q = *chain->nextState;
    ASSERT_EQ(q.isInitFULLmapp, Yes);
    EXPECT_FALSE(q.deferModeRewrite || q.deferAreaRewrite);
    EXPECT_TRUE(q.modeRewritePending.empty() && q.areaRewritePending.empty());
    ASSERT_EQ(SameChainStates(*chain, *plain, false), "") << "pass " << pass;
    ASSERT_EQ(AsARebuild(*chain->nextState), "") << "pass " << pass;
    ASSERT_EQ(moveharness::CheckStates(*chain), "") << "pass " << pass;
  }
}

// The repeats of the profile move share one rewrite, settled before every
// other step.
TEST_P(CatBpCounts, ChainPassSettlesEveryWaitingRewrite) {
  const Case c = GetParam();
  ExpectPassesAsTheImmediateWalk(c,
                                 Line("ModeStationary", 5, 1, 2) + Line("BPmoveStationary", 3, 1, 2) +
                                     Line("ModeStationary", 4, 20, 2) + Line("SwitchMode", 1, 1, 1) +
                                     Line("BPmoveAbscisse", 2, 1, 1) + Line("ModeStationary", 3, 100, 2),
                                 37 + c.modes, 6);
}

// The repeats of a composition step share one rewrite per area, or one of
// the root terms above the root, the last entry's too.
TEST_P(CatBpCounts, ChainPassSettlesEveryWaitingCompositionRewrite) {
  const Case c = GetParam();
  ExpectPassesAsTheImmediateWalk(c,
                                 Line("BPmoveStationary", 20, 2, 2) + Line("ModeStationary", 3, 20, 2) +
                                     Line("BPmoveAbscisse", 2, 1, 1) + Line("BPbeforeRoot", 2, 1, 2) +
                                     Line("BPmoveStationary", 30, 1, 2),
                                 39 + c.modes, 5);
  ExpectPassesAsTheImmediateWalk(c,
                                 Line("BPbeforeRoot", 20, 1, 2) + Line("ModeStationary", 2, 20, 2) +
                                     Line("BPmoveStationary", 10, 2, 2) + Line("BPbeforeRoot", 25, 0.5, 2),
                                 43 + c.modes, 5);
}

INSTANTIATE_TEST_SUITE_P(Forms, CatBpCounts,
                         ::testing::Values(Case{false, 1, 0, false, true}, Case{false, 3, 2, true, false},
                                           Case{false, 4, 6, false, true}, Case{true, 2, 0, true, true},
                                           Case{true, 3, 3, false, false}, Case{true, 5, 5, true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

}  // namespace
