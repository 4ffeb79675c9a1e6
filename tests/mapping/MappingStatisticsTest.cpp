// Scores of the held history from its per-area statistics against the per-site walks of
// the area buffers, on random trees, breakpoints and histories, DNA and protein; the
// statistics noticing every change they depend on without being told; and statistics kept
// through births, deaths and position moves equal to a fresh gathering, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BreakpointMoveSteps.h"
#include "HandBuiltState.h"
#include "MCParameters.h"
#include "MappingStatistics.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

namespace {

bool Close(double a, double b) { return std::fabs(a - b) <= 1e-9 * (1 + std::fabs(a) + std::fabs(b)); }

std::vector<double> RandomComposition(int n) {
  std::vector<double> v(n);
  double sum = 0;
  for (double& x : v) sum += (x = 0.1 + Random::Uniform());
  for (double& x : v) x /= sum;
  return v;
}

struct Case {
  int nstate;
  int breakpoints;
  bool beforeRoot;
};

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

// A random rooted tree on `taxa` leaves (nodes 0..taxa-1, then the joins, the root last),
// random data, rates, exchangeabilities and breakpoints each with its own matrix.
Built RandomState(const Case& c, int seed) {
  class Random seeder(seed);
  const int taxa = 7, sites = 30;
  std::vector<std::vector<int>> data(taxa, std::vector<int>(sites));
  for (auto& row : data)
    for (int& x : row) x = static_cast<int>(Random::Uniform() * c.nstate);
  Built b;
  b.param = handbuilt::Parameters(c.nstate, data);
  b.param->ModeFastCompute = No;
  b.param->RefFastCompute = No;
  b.param->doMappSamp = Yes;
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  q.IsInitMatrixBP = Yes;
  q.IsInitBPbeforeRoot = c.beforeRoot ? Yes : No;
  q.BPbeforeRoot = RandomComposition(c.nstate);
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 0.3 + Random::Uniform();

  std::vector<int> parent(q.Nnode, -1), open;
  std::vector<double> length(q.Nnode, 0);
  for (int i = 0; i < taxa; i++) open.push_back(i);
  for (int next = taxa; next < q.Nnode; next++) {
    for (int pick = 0; pick < 2; pick++) {
      const int j = static_cast<int>(Random::Uniform() * open.size());
      parent[open[j]] = next;
      length[open[j]] = 0.05 + 0.5 * Random::Uniform();
      open.erase(open.begin() + j);
    }
    open.push_back(next);
  }
  handbuilt::InstallTree(q, parent, length);
  handbuilt::AddBreakpoint(q, 0, q.branchRoot->indexTipNode, 0, RandomComposition(c.nstate));
  for (int k = 1; k <= c.breakpoints; k++) {
    int branch;
    do branch = static_cast<int>(Random::Uniform() * q.Nnode);
    while (&q.branchTree[branch] == q.branchRoot);
    handbuilt::AddBreakpoint(q, k, branch, 0.05 + 0.9 * Random::Uniform(), RandomComposition(c.nstate));
  }
  for (int s = 0; s < q.Nsite; s++) q.rate[s] = 0.4 + 1.5 * Random::Uniform();
  return b;
}

void RecomputeMatrices(Quorvane& q) {
  for (int k = 0; k <= q.nbBP; k++) q.allBP[k]->submatrix->ComputeArray();
}

// Every density buffer, to compare two ways of bringing them up to date.
struct Buffers {
  std::vector<double> site, root, area, areaSite;
  explicit Buffers(const Quorvane& q) {
    site.assign(q.FULLmappSiteProba, q.FULLmappSiteProba + q.Nsite);
    root.assign(q.FULLmappBPbeforeRootProba, q.FULLmappBPbeforeRootProba + q.Nsite);
    for (int k = 0; k <= q.nbBP; k++) {
      area.push_back(q.FULLmappBPProba[k]);
      areaSite.insert(areaSite.end(), q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite);
    }
  }
  void Restore(Quorvane& q) const {
    std::copy(site.begin(), site.end(), q.FULLmappSiteProba);
    std::copy(root.begin(), root.end(), q.FULLmappBPbeforeRootProba);
    for (int k = 0; k <= q.nbBP; k++) {
      q.FULLmappBPProba[k] = area[k];
      std::copy(areaSite.begin() + k * q.Nsite, areaSite.begin() + (k + 1) * q.Nsite, q.FULLmappSiteAndBPProba[k]);
    }
  }
};

void ExpectSameBuffers(const Buffers& a, const Buffers& b) {
  auto same = [](const std::vector<double>& x, const std::vector<double>& y, const char* what) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); i++) EXPECT_TRUE(Close(x[i], y[i])) << what << " " << i << ": " << x[i] << " " << y[i];
  };
  same(a.site, b.site, "site");
  same(a.root, b.root, "root");
  same(a.area, b.area, "area");
  same(a.areaSite, b.areaSite, "area and site");
}

class Statistics : public ::testing::TestWithParam<Case> {};

// A breakpoint's composition changes: the total and the rewritten buffers equal those of
// the per-site walk over the area, and the density of the whole history.
TEST_P(Statistics, CompositionChangeScoredAsThePerSiteWalk) {
  Built b = RandomState(GetParam(), 11 + GetParam().nstate + 3 * GetParam().breakpoints);
  Quorvane& q = *b.state;
  for (int round = 0; round < 3; round++) {
    if (round > 0) q.deleteFULLmapp();
    q.computeCurrentFULLmapp();
    for (int k = 0; k <= q.nbBP; k++) {
      // in place: the breakpoint's matrix reads the composition where it lies
      const std::vector<double> fresh = RandomComposition(q.Nstate);
      std::copy(fresh.begin(), fresh.end(), q.allBP[k]->stationary.begin());
      q.allBP[k]->submatrix->ComputeArray();
      const Buffers before(q);
      const double fromStatistics = mapping::LogDensityAfterAreaChange(q, k);
      mapping::StatisticsOf(q).WriteAreaRows(q, k);
      const Buffers rewritten(q);
      before.Restore(q);
      const double walked = q.FULLMatrixProbaMappingWithBuffForBP(k);
      EXPECT_TRUE(Close(fromStatistics, walked)) << "area " << k << ": " << fromStatistics << " " << walked;
      EXPECT_TRUE(Close(walked, -q.FULLmappProba()));
      ExpectSameBuffers(rewritten, Buffers(q));
      q.lastProbaMapping = -walked;
    }
  }
  q.deleteFULLmapp();
  q.deleteFULLmappProbaBuffers();
}

// New exchangeabilities change every area: as the full rebuild of the buffers.
TEST_P(Statistics, ExchangeabilityChangeScoredAsTheFullRebuild) {
  Built b = RandomState(GetParam(), 29 + GetParam().nstate + 3 * GetParam().breakpoints);
  Quorvane& q = *b.state;
  q.computeCurrentFULLmapp();
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < q.Nrr; i++) q.RefRR[i] *= std::exp(Random::Uniform() - 0.5);
    RecomputeMatrices(q);
    const Buffers before(q);
    const double fromStatistics = mapping::LogDensityAfterAllAreasChange(q);
    mapping::WriteAllAreaRows(q);
    const Buffers rewritten(q);
    before.Restore(q);
    q.FULLMatrixProbaMappingUpdateBuffers();
    double rebuilt = 0;
    for (int s = 0; s < q.Nsite; s++) rebuilt += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
    EXPECT_TRUE(Close(fromStatistics, rebuilt)) << fromStatistics << " " << rebuilt;
    EXPECT_TRUE(Close(rebuilt, -q.FULLmappProba()));
    ExpectSameBuffers(rewritten, Buffers(q));
    q.lastProbaMapping = -rebuilt;
  }
  q.deleteFULLmapp();
  q.deleteFULLmappProbaBuffers();
}

// What the statistics depend on changes behind their back: a branch length, a site rate,
// a breakpoint's position, a new history. Each area's score follows.
TEST_P(Statistics, EveryChangeTheyDependOnIsNoticed) {
  Built b = RandomState(GetParam(), 47 + GetParam().nstate + 3 * GetParam().breakpoints);
  Quorvane& q = *b.state;
  q.computeCurrentFULLmapp();
  mapping::MappingStatistics& statistics = mapping::StatisticsOf(q);
  auto expectAreasAsWalked = [&](const char* after) {
    for (int k = 0; k <= q.nbBP; k++) {
      const double fromStatistics = statistics.AreaLogDensity(q, k);
      q.FULLMatrixProbaMappingForBP(k);
      EXPECT_TRUE(Close(fromStatistics, q.FULLmappBPProba[k])) << after << ", area " << k;
    }
  };
  expectAreasAsWalked("the first use");
  *q.branchTree[0].branchLenght *= 1.7;
  expectAreasAsWalked("a branch length");
  q.rate[3] *= 0.5;
  expectAreasAsWalked("a site rate");
  if (q.nbBP > 0) {
    BP* moved = q.allBP[q.nbBP];
    moved->abscisse = moved->abscisse * 0.5;
    q.branchTree[moved->indexBranch].sortBranchBPs();
    expectAreasAsWalked("a breakpoint position");
  }
  q.deleteFULLmapp();
  q.computeCurrentFULLmapp();
  expectAreasAsWalked("a new history");
  q.deleteFULLmapp();
  q.deleteFULLmappProbaBuffers();
}

// Births, deaths and position moves of breakpoints, one after another with the history
// held: the statistics kept through them (only the areas whose segments changed gathered
// again) score every area and rewrite every buffer exactly as statistics gathered afresh.
TEST_P(Statistics, KeptThroughBirthsDeathsAndMovesAsAFreshGathering) {
  Built b = RandomState(GetParam(), 61 + GetParam().nstate + 3 * GetParam().breakpoints);
  Quorvane& q = *b.state;
  q.mParam->MarkovOrder = 0;
  q.statBPhyperParam = RandomComposition(q.Nstate);
  q.BPhyperParamConcentration = 5 * q.Nstate;
  q.computeCurrentFULLmapp();
  q.lastProbaMapping = -q.FULLmappProba();
  mapping::MappingStatistics& kept = mapping::StatisticsOf(q);
  int births = 0, deaths = 0, shifts = 0;
  for (int step = 0; step < 40; step++) {
    const double u = Random::Uniform();
    std::string what;
    if (q.nbBP == 0 || (u < 0.4 && q.nbBP < 8)) {
      bool usable = false;
      q.lastProbaMapping = -bpmoves::CreateBreakpoint(q, 1, &usable);
      ASSERT_TRUE(usable);
      what = "a birth";
      births++;
    } else if (u < 0.7) {
      double density = 0, length = 0;
      q.lastProbaMapping = -bpmoves::DeleteBreakpoint(q, 1, &density, &length);
      what = "a death";
      deaths++;
    } else {
      BP* moved = q.allBP[1 + static_cast<int>(Random::Uniform() * q.nbBP)];
      Branch& branch = q.branchTree[moved->indexBranch];
      moved->abscisse = Random::Uniform();
      branch.sortBranchBPs();
      q.propagateBP(&branch, branch.branchBPs[branch.nbBP]);
      q.SetLastBranchBP();
      what = "a position move";
      shifts++;
    }
    what += " at step " + std::to_string(step) + ", " + std::to_string(q.nbBP) + " breakpoints";
    // a composition change now and then, so that kept jump logarithms are used too
    if (step % 3 == 0) {
      const int k = static_cast<int>(Random::Uniform() * (q.nbBP + 1));
      const std::vector<double> fresh = RandomComposition(q.Nstate);
      std::copy(fresh.begin(), fresh.end(), q.allBP[k]->stationary.begin());
      q.allBP[k]->submatrix->ComputeArray();
    }
    mapping::MappingStatistics gathered;
    for (int k = 0; k <= q.nbBP; k++)
      ASSERT_EQ(kept.AreaLogDensity(q, k), gathered.AreaLogDensity(q, k)) << what << ", area " << k;
    const Buffers before(q);
    kept.WriteAllAreaRows(q);
    const Buffers fromKept(q);
    before.Restore(q);
    gathered.WriteAllAreaRows(q);
    const Buffers fromGathered(q);
    EXPECT_EQ(fromKept.site, fromGathered.site) << what;
    EXPECT_EQ(fromKept.root, fromGathered.root) << what;
    EXPECT_EQ(fromKept.area, fromGathered.area) << what;
    EXPECT_EQ(fromKept.areaSite, fromGathered.areaSite) << what;
    before.Restore(q);
  }
  EXPECT_GT(births, 0);
  EXPECT_GT(deaths, 0);
  EXPECT_GT(shifts, 0);
  q.deleteFULLmapp();
  q.deleteFULLmappProbaBuffers();
}

INSTANTIATE_TEST_SUITE_P(Forms, Statistics,
                         ::testing::Values(Case{4, 0, false}, Case{4, 1, true}, Case{4, 3, false},
                                           Case{4, 8, true}, Case{20, 0, true}, Case{20, 2, false},
                                           Case{20, 4, true}, Case{20, 8, false}));

}  // namespace
