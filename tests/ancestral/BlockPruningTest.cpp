// The node-state sampler under the breakpoint matrices prunes a window of
// sites at a time; its root likelihoods and the vectors it puts in place for a
// site's draws must be those of the site-by-site engine bit for bit, including
// the first site's, whose first pruning at each category takes the direct
// eigen form and whose later ones the cached matrix. The reference here is the
// engine driven site by site through SitePruning, as the sampler was.

#include <gtest/gtest.h>

#include <vector>

#include "AncestralBlockPruning.h"
#include "AncestralFixture.h"
#include "AncestralSteps.h"
#include "AncestralTransitionLanes.h"
#include "Engines.h"
#include "LikelihoodWork.h"
#include "PruningKernels.h"
#include "Random.h"

namespace {

// 150 sites over the four-taxon tree: a few columns that come back across the
// windows (site 0's among them), some with missing cells, and a zero-length
// segment (two breakpoints at the same place).
anc::Setup Columns() {
  anc::Setup s;
  s.form = anc::Form::Matrix;
  anc::FourTaxonTree(s);
  s.bps.push_back({4, 0.4, {0.3, 0.3, 0.2, 0.2}});  // at the abscisse of the first one
  s.bps.push_back({1, 0.9, {0.1, 0.6, 0.2, 0.1}});
  const int nsite = 150;
  class Random seed(61);
  s.data.assign(4, std::vector<int>(nsite));
  for (int j = 0; j < nsite; j++) {
    const int column = j % 7 == 3 ? 0 : j;  // site 0's column recurs
    for (int i = 0; i < 4; i++) {
      s.data[i][j] = column == 0 ? i : static_cast<int>(Random::Uniform() * 5) - 1;
    }
  }
  s.ncat = 4;
  s.shape = 0.5;
  return s;
}

struct Pruned {
  std::vector<double> value;
  std::vector<int> scale;
  std::vector<double> vectors;  // the tree's after each Place
};

void Record(Quorvane& q, Pruned& run) {
  for (const Branch& b : q.branchTree) run.vectors.insert(run.vectors.end(), b.partialL.begin(), b.partialL.end());
  for (int k = 1; k <= q.nbBP; k++) {
    run.vectors.insert(run.vectors.end(), q.allBP[k]->partialL.begin(), q.allBP[k]->partialL.end());
  }
}

// Every site's likelihood at every category, then its vectors at `drawn[site]`.
template <class At, class Place>
Pruned Walk(Quorvane& q, const std::vector<int>& drawn, At at, Place place) {
  LikelihoodPass pass(q);
  TransitionCache& cache = q.Work().cache;
  Pruned run;
  for (int j = 0; j < q.Nsite; j++) {
    for (int k = 0; k < q.NRateMode; k++) {
      q.rate[j] = q.ModeRate[k];
      cache.SetCategory(k);
      const ancestral::RootLikelihood L = at(j, k);
      run.value.push_back(L.value);
      run.scale.push_back(L.scale);
    }
    q.rate[j] = q.ModeRate[drawn[j]];
    cache.SetCategory(drawn[j]);
    place(j, drawn[j]);
    Record(q, run);
  }
  return run;
}

TEST(BlockPruning, VectorsAndLikelihoodsAreTheSiteBySiteEngines) {
  anc::Model model = anc::Build(Columns());
  Quorvane& q = *model.state;
  ASSERT_EQ(q.NRateMode, 4);
  std::vector<int> drawn(q.Nsite);
  class Random seed(5);
  for (int& c : drawn) c = static_cast<int>(Random::Uniform() * q.NRateMode);

  auto engine = [&q](int site) { engines::BranchMatrix(q, q.branchRoot, site, q.rate[site]); };
  auto rootLikelihood = [&q] {
    const double* pi = q.branchRoot->branchBPs[0]->stationary.data();
    double sum = 0;
    for (int y = 0; y < q.Nstate; y++) sum += q.branchRoot->partialL[y] * pi[y];
    return ancestral::RootLikelihood{sum, engines::BranchScale(q, q.branchRoot)};
  };
  ancestral::SitePruning bySite(q, {}, 1, q.NRateMode, true);
  const Pruned want = Walk(
      q, drawn,
      [&](int j, int k) {
        return bySite.At(q, j, k, [&] {
          engine(j);
          return rootLikelihood();
        });
      },
      [&](int j, int c) { bySite.Place(q, j, c, [&] { engine(j); }); });

  ancestral::BlockPruning blocks(q, q.NRateMode, engine);
  const Pruned got = Walk(
      q, drawn, [&](int j, int k) { return blocks.At(j, k); }, [&](int j, int c) { blocks.Place(j, c); });

  EXPECT_EQ(got.value, want.value);
  EXPECT_EQ(got.scale, want.scale);
  ASSERT_EQ(got.vectors.size(), want.vectors.size());
  EXPECT_EQ(got.vectors, want.vectors);
}

// The eight-vector step, four lanes at a time where the processor allows, must
// give the one-vector kernel's sums bit for bit: entries over many orders of
// magnitude (subnormal ones too) make every rounding show.
TEST(BlockPruning, EightVectorStepIsTheOneVectorKernelBitForBit) {
  class Random seed(23);
  auto entry = [] { return std::ldexp(Random::Uniform(), -static_cast<int>(Random::Uniform() * 1060)); };
  for (int n : {1, 4, 7, 20}) {
    std::vector<double> P(static_cast<std::size_t>(n) * n);
    for (double& p : P) p = Random::Uniform() < 0.1 ? -entry() : entry();
    std::vector<std::vector<double>> from(8, std::vector<double>(n)), top(8, std::vector<double>(n));
    for (auto& v : from) {
      for (double& x : v) x = entry();
    }
    const double* fromRows[8];
    double* topRows[8];
    for (int l = 0; l < 8; l++) {
      fromRows[l] = from[l].data();
      topRows[l] = top[l].data();
    }
    std::vector<double> scratch(8 * n);
    ancestral::ApplyTransitionEightWide(topRows, P.data(), fromRows, n, scratch.data());
    for (int l = 0; l < 8; l++) {
      std::vector<double> want(n);
      kernels::ApplyTransition(want.data(), P.data(), from[l].data(), n);
      EXPECT_EQ(top[l], want) << "n " << n << " vector " << l;
    }
  }
}

}  // namespace
