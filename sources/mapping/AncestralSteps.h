#ifndef ANCESTRALSTEPS_H
#define ANCESTRALSTEPS_H

// Steps shared by the ancestral samplers of the two families (Poisson and
// matrix processes with breakpoints; CAT+BP on the full or compressed
// alphabet): positions of the segments on a branch, the vector below a branch,
// the buffer check, the rate category of a site and a root state given by a
// simulation.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AncestralDraw.h"
#include "Engines.h"
#include "Fatal.h"
#include "LikelihoodWork.h"
#include "Quorvane.h"
#include "Random.h"
#include "SitePatterns.h"

namespace ancestral {

// The values a simulation hands to the samplers with post values.
struct PostValues {
  Switch priorRate;
  Switch priorRootSate;
  const double* truerate;
  const int* truerootState;
};

// Fraction of the branch from its top at which segment boundary k lies:
// 0 for k = 0, the abscisse of branchBPs[k] for 1..nbBP, 1 below the last.
inline double Boundary(const Branch* b, int k) {
  if (k == 0) return 0;
  if (k > b->nbBP) return 1;
  return b->branchBPs[k]->abscisse;
}

// The vector at the bottom of a branch at a site, over `count` states: at a
// leaf the indicator of its datum in `data` (all ones when it is missing),
// else the product of the children's partial likelihoods, rescaled like the
// pruning's (only its proportions matter to a draw).
inline void BottomVector(const Branch* b, const std::vector<std::vector<int>>& data, int site,
                         int count, double* out) {
  if (b->leftB == nullptr) {
    const int datum = data[b->indexTipNode][site];
    for (int y = 0; y < count; y++) out[y] = (datum == -1 || datum == y) ? 1 : 0;
    return;
  }
  for (int y = 0; y < count; y++) out[y] = b->leftB->partialL[y] * b->rightB->partialL[y];
  scaling::Rescale(out, count);
}

// The likelihood of a site at the root after a pruning pass, as a value and
// the scale exponent of the root vector: value x 2^-scale.
struct RootLikelihood {
  double value;
  int scale;
};

// The caller hands in a node buffer, and a breakpoint buffer whenever the
// tree has breakpoints (Quorvane::newMornavalBPbuffer gives none only then).
inline void RequireBuffers(const Quorvane& s, double** ancNode, double** ancBP) {
  if (ancNode == nullptr || (s.nbBP > 0 && ancBP == nullptr)) {
    Fatal("ERROR in the ancestral samplers: a node-state buffer, and a breakpoint-state buffer "
          "for the " + std::to_string(s.nbBP) + " breakpoints, must be given\n");
  }
}

// The rate category of a site under discrete gamma, its rate left in s.rate:
// drawn from the prior (uniform over the categories) when fromPrior; taken
// from the post values when they are given (category -1: the given rate
// stands as it is); else drawn from the posterior over the categories, for
// which siteLikelihood(k) gives the likelihood at the root (a RootLikelihood)
// at category k, whose rate is then the site's; the categories' weights are
// brought to the smallest scale among them, exactly when all are unscaled.
template <class SiteLikelihood>
int ChooseRateCategory(Quorvane& s, int site, bool fromPrior, const PostValues* post,
                       std::vector<double>& categoryWeight, SiteLikelihood siteLikelihood) {
  const int K = s.NRateMode;
  if (fromPrior) {
    const int category = std::min(static_cast<int>(Random::Uniform() * K), K - 1);
    s.rate[site] = s.ModeRate[category];
    return category;
  }
  if (post) {
    s.rate[site] = post->truerate[site];
    return -1;
  }
  TransitionCache& cache = s.Work().cache;
  std::vector<int> scales(K);
  for (int k = 0; k < K; k++) {
    s.rate[site] = s.ModeRate[k];
    cache.SetCategory(k);
    const RootLikelihood L = siteLikelihood(k);
    categoryWeight[k] = L.value;
    scales[k] = L.scale;
  }
  const int smallest = *std::min_element(scales.begin(), scales.end());
  for (int k = 0; k < K; k++) categoryWeight[k] = std::ldexp(categoryWeight[k], smallest - scales[k]);
  const Draw d = DrawByWeights(categoryWeight.data(), K);
  const int category = d.outcome == DrawOutcome::Chosen ? d.index : K - 1;
  s.rate[site] = s.ModeRate[category];
  return category;
}

// Whether a site of a simulation is invariable: with probability pconst when
// its rate comes from the prior, as in the likelihood's mixture; one uniform,
// taken only when pconst is above 0, so a model without invariable sites
// draws exactly as before.
inline bool DrawInvariable(const Quorvane& s, const PostValues* post) {
  return post && post->priorRate == Yes && s.pconst > 0 && Random::Uniform() < s.pconst;
}

// An invariable site: every node and breakpoint below the top of b keeps x.
inline void FillInvariable(const Branch* b, int site, int x, double** ancNode, double** ancBP) {
  for (int k = 1; k <= b->nbBP; k++) ancBP[b->branchBPs[k]->indexBPall - 1][site] = x;
  ancNode[b->indexTipNode][site] = x;
  if (b->leftB == nullptr) return;
  FillInvariable(b->leftB, site, x, ancNode, ancBP);
  FillInvariable(b->rightB, site, x, ancNode, ancBP);
}

// The vectors a pruning pass of one site leaves on the branch tree: every
// branch's and every breakpoint's partialL and the branches' scale exponents.
class PrunedVectors {
 public:
  void Save(Quorvane& s) {
    values.clear();
    for (const Branch& b : s.branchTree) values.insert(values.end(), b.partialL.begin(), b.partialL.end());
    for (int k = 1; k <= s.nbBP; k++) values.insert(values.end(), s.allBP[k]->partialL.begin(), s.allBP[k]->partialL.end());
    scales = s.Work().branchScale;
  }
  void Restore(Quorvane& s) const {
    const double* from = values.data();
    for (Branch& b : s.branchTree) {
      std::copy(from, from + b.partialL.size(), b.partialL.begin());
      from += b.partialL.size();
    }
    for (int k = 1; k <= s.nbBP; k++) {
      std::vector<double>& v = s.allBP[k]->partialL;
      std::copy(from, from + v.size(), v.begin());
      from += v.size();
    }
    s.Work().branchScale = scales;
  }

 private:
  std::vector<double> values;
  std::vector<int> scales;
};

// The sites' groups of equal pruning: sites whose columns are equal (and,
// under CAT, whose modes are equal) are pruned to the same vectors at a rate
// category. A group's root likelihood at each category is pruned at its first
// site and read back at the others. With keepVectors (worth it where a
// pruning step costs more than a copy of its vector: the matrix process), the
// vectors of the categories pruned for the latest group are kept, so that the
// draws of a site run on its group's vectors at its category without pruning
// it once more. Only pruning is shared: every site still makes its own draws.
class SitePruning {
 public:
  // classOf: the class of each site (CAT modes) among nclass, or empty.
  SitePruning(const Quorvane& s, const std::vector<int>& classOf, int nclass, int ncategory,
              bool keepVectors)
      : categories(ncategory), keep(keepVectors), kept(ncategory), keptGroup(ncategory, -1) {
    const batch::SitePatterns& columns = batch::GroupSitesRemembered(s.Data, s.Ntaxa, s.Nsite, -1);
    if (classOf.empty()) {
      groupOf = columns.ofSite;
      groups = columns.count;
    } else {
      batch::SitePatterns split;
      batch::SplitByClass(columns, classOf, nclass, split);
      groupOf = split.ofSite;
      groups = split.count;
    }
    known.assign(static_cast<std::size_t>(groups) * categories, 0);
    likelihood.resize(known.size());
  }

  // The root likelihood of `site` at category k: prune() (which prunes the site
  // at k's rate and returns it) at the first site of its group, remembered after.
  template <class Prune>
  RootLikelihood At(Quorvane& s, int site, int k, Prune prune) {
    const std::size_t slot = static_cast<std::size_t>(groupOf[site]) * categories + k;
    if (!known[slot]) {
      likelihood[slot] = prune();
      known[slot] = 1;
      held = {groupOf[site], k};
      if (keep) {
        kept[k].Save(s);
        keptGroup[k] = groupOf[site];
      }
    }
    return likelihood[slot];
  }

  // Puts the vectors of the site's group at category k in place, pruning with
  // prune() only when they are neither in place nor kept.
  template <class Prune>
  void Place(Quorvane& s, int site, int k, Prune prune) {
    const int group = groupOf[site];
    if (held.first == group && held.second == k) return;
    if (keptGroup[k] == group) {
      kept[k].Restore(s);
    } else {
      prune();
    }
    held = {group, k};
  }

  // The vectors in place were pruned at a rate of no category.
  void PrunedElsewhere() { held = {-1, -1}; }

  // The site's vectors for its draws: at its category as Place gives them; a
  // given rate (category -1) is the site's own, pruned afresh.
  template <class Prune>
  void PlaceForDraws(Quorvane& s, int site, int category, Prune prune) {
    if (category < 0) {
      prune();
      PrunedElsewhere();
    } else {
      Place(s, site, category, prune);
    }
  }

 private:
  int categories;
  bool keep;
  int groups = 0;
  std::vector<int> groupOf;
  std::vector<char> known;
  std::vector<RootLikelihood> likelihood;
  std::vector<PrunedVectors> kept;
  std::vector<int> keptGroup;
  std::pair<int, int> held{-1, -1};  // group and category of the vectors in place
};

// The root state of a site given in the post values; one outside the
// sampler's alphabet of `states` states is refused.
inline int GivenRootState(const PostValues& post, int site, int states, const char* sampler) {
  const int x = post.truerootState[site];
  if (x < 0 || x >= states) {
    Fatal(std::string("ERROR in ") + sampler + ": given root state " + std::to_string(x) +
          " at site " + std::to_string(site) + " is not a state of the alphabet\n");
  }
  return x;
}

}  // namespace ancestral

#endif
