// The CAT x BP likelihood on compressed alphabets for a block of sites at a
// time (see BatchLikelihood.h): the branch tree is walked once per block and
// rate category, each branch's segments run over the sites of the block in
// place, and the survival terms of every segment, mode and category are
// formed once. The arithmetic per site is that of pruningZipCATBP.

#include <algorithm>
#include <cmath>
#include <vector>

#include "BatchKernels.h"
#include "BatchLikelihood.h"
#include "CatBPwalk.h"
#include "KeptPartials.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "RateClasses.h"
#include "Scaling.h"
#include "SiteEnergy.h"
#include "SitePatterns.h"
#include "UnitsByMode.h"

namespace batch {

namespace {

// F81SegmentSteps[Z], called directly so that the step of the usual sizes is
// inlined in the loop over a block's units: the same function, the same bits.
inline void F81SegmentStepInline(double* v, double e, const double* pi, int Z) {
  static_assert(kFixedF81 == 20, "one case per fixed size");
  switch (Z) {
    case 1:
      return F81SegmentFixed<1>(v, e, pi, Z);
    case 2:
      return F81SegmentFixed<2>(v, e, pi, Z);
    case 3:
      return F81SegmentFixed<3>(v, e, pi, Z);
    case 4:
      return F81SegmentFixed<4>(v, e, pi, Z);
    case 5:
      return F81SegmentFixed<5>(v, e, pi, Z);
    case 6:
      return F81SegmentFixed<6>(v, e, pi, Z);
    case 7:
      return F81SegmentFixed<7>(v, e, pi, Z);
    case 8:
      return F81SegmentFixed<8>(v, e, pi, Z);
    case 9:
      return F81SegmentFixed<9>(v, e, pi, Z);
    case 10:
      return F81SegmentFixed<10>(v, e, pi, Z);
    case 11:
      return F81SegmentFixed<11>(v, e, pi, Z);
    case 12:
      return F81SegmentFixed<12>(v, e, pi, Z);
    case 13:
      return F81SegmentFixed<13>(v, e, pi, Z);
    case 14:
      return F81SegmentFixed<14>(v, e, pi, Z);
    case 15:
      return F81SegmentFixed<15>(v, e, pi, Z);
    case 16:
      return F81SegmentFixed<16>(v, e, pi, Z);
    case 17:
      return F81SegmentFixed<17>(v, e, pi, Z);
    case 18:
      return F81SegmentFixed<18>(v, e, pi, Z);
    case 19:
      return F81SegmentFixed<19>(v, e, pi, Z);
    case 20:
      return F81SegmentFixed<20>(v, e, pi, Z);
    default:
      return F81SegmentAny(v, e, pi, Z);
  }
}

void PlanBranch(const Quorvane& q, const Branch* b, CatBPplan& plan) {
  if (b->rightB != nullptr) PlanBranch(q, b->rightB, plan);
  if (b->leftB != nullptr) PlanBranch(q, b->leftB, plan);
  CatBPbranch entry{b, b->leftB == nullptr, b == q.branchRoot,
                    static_cast<int>(plan.segments.size()), 0};
  if (!entry.root) {
    const int n = b->nbBP;
    for (int k = n; k >= 0; k--) {
      const double top = k == 0 ? 0 : b->branchBPs[k]->abscisse;
      const double end = k == n ? 1 : b->branchBPs[k + 1]->abscisse;
      plan.segments.push_back({top, end, b->branchBPs[k]->indexBPall});
    }
    entry.segmentCount = n + 1;
  }
  plan.branches.push_back(entry);
}

}  // namespace

void PlanCatBP(const Quorvane& q, CatBPplan& plan) {
  plan.branches.clear();
  plan.segments.clear();
  PlanBranch(q, q.branchRoot, plan);
}

void CatBPsurvival(const Quorvane& q, const CatBPplan& plan, const RateFactorClasses& classes,
                   int K, std::vector<double>& survival) {
  const size_t U = classes.factors.size();
  const size_t nseg = plan.segments.size();
  survival.assign(static_cast<size_t>(K) * U * nseg, 1);
  for (const CatBPbranch& b : plan.branches) {
    const double BL = *b.branch->branchLenght;
    for (int i = 0; i < b.segmentCount; i++) {
      const CatBPsegment& seg = plan.segments[b.firstSegment + i];
      for (int k = 0; k < K; k++)
        for (size_t u = 0; u < U; u++) {
          const double time = (seg.end - seg.top) * BL * q.ModeRate[k] * classes.factors[u];
          survival[(static_cast<size_t>(k) * U + u) * nseg + b.firstSegment + i] = std::exp(-time);
        }
    }
  }
}

void CatBPblockUnits::Gather(const Quorvane& q, const RateFactorClasses& classes,
                             size_t nsegments, const SitePatterns& units, int first) {
  count = std::min(kCatBPblock, units.count - first);
  sites = units.firstSite.data() + first;
  width = 0;
  for (int s = 0; s < count; s++) {
    const int site = sites[s];
    sizes[s] = q.mParam->ZipSize[site];
    offsets[s] = width;
    width += sizes[s];
    classOffsets[s] = static_cast<size_t>(classes.ofMode[q.Mode[site]]) * nsegments;
  }
}

void StepCatBPbranch(Quorvane& q, const CatBPplan& plan, int i, const CatBPblockUnits& units,
                     const double* categoryTerms, double* cells, BlockScales& scales,
                     const int* place) {
  const CatBPbranch& entry = plan.branches[i];
  const Branch* b = entry.branch;
  auto slotOf = [place](const Branch* x) {
    return place != nullptr ? place[x->indexTipNode] : x->indexTipNode;
  };
  auto blockOf = [&](const Branch* x) {
    return cells + static_cast<size_t>(slotOf(x)) * units.width;
  };
  double* block = blockOf(b);
  const int slot = slotOf(b);
  const int count = units.count;
  const int* sites = units.sites;
  const int* sizes = units.sizes;
  const size_t* at = units.offsets;
  // The vectors at the bottom of the branch.
  if (entry.leaf) {
    // Kernels::Indicator's values, set over the whole block: zeros, then a
    // unit's own state, or every entry of a unit whose state is missing.
    const int* codes = q.ZipData[b->indexTipNode].data();
    std::fill(block, block + units.width, 0.0);
    for (int s = 0; s < count; s++) {
      const int state = codes[sites[s]];
      if (state < 0) {
        std::fill(block + at[s], block + at[s] + sizes[s], 1.0);
      } else if (state < sizes[s]) {
        block[at[s] + state] = 1;
      }
    }
    scales.Finish(slot, -1, -1, block, 0, 0, [](int) { return 0; });
  } else {
    const double* left = blockOf(b->leftB);
    const double* right = blockOf(b->rightB);
    // The units lie one after the other: one product over the block's width,
    // two entries at a time (each entry's product is the same bits).
    const size_t width = units.width;
    size_t j = 0;
    for (; j + 2 <= width; j += 2) {
      const Pair x = LoadPair(left + j) * LoadPair(right + j);
      __builtin_memcpy(block + j, &x, sizeof x);
    }
    if (j < width) block[j] = left[j] * right[j];
    scales.FinishAt(slot, slotOf(b->leftB), slotOf(b->rightB), count,
                    [sizes](int s) { return sizes[s]; }, [block, at](int s) { return block + at[s]; });
  }
  // Its segments from the bottom up, each over the sites of the block.
  const double BL = *b->branchLenght;
  for (int j = 0; j < entry.segmentCount; j++) {
    const int index = entry.firstSegment + j;
    const CatBPsegment& seg = plan.segments[index];
    if (seg.top == seg.end) continue;  // a segment of no length copies its bottom
    double* const* laws = q.ZipCATBPstationary[seg.lawSlot].rows();
    const double length = (seg.end - seg.top) * BL;
    for (int s = 0; s < count; s++) {
      const int site = sites[s];
      double e;
      if (categoryTerms != nullptr) {
        e = categoryTerms[units.classOffsets[s] + index];
      } else {
        // The same product, in the same order, as the site energy forms.
        e = std::exp(-(length * q.rate[site] * q.ModeRateFactor[q.Mode[site]]));
      }
      F81SegmentStepInline(block + at[s], e, laws[site], sizes[s]);
    }
  }
}

void SumCatBProots(const Quorvane& q, const CatBPblockUnits& units, const double* cells,
                   const BlockScales& scales, scaling::ScaledSum* sums, int rootAt) {
  const double* root = cells + static_cast<size_t>(rootAt) * units.width;
  for (int s = 0; s < units.count; s++) {
    const int site = units.sites[s];
    const double* law = q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[site]
                                                    : q.ZipCATBPstationary[0][site];
    sums[s].Add(kernels::Dot(root + units.offsets[s], law, units.sizes[s]),
                scales.At(rootAt, s));
  }
}

}  // namespace batch

using batch::kCatBPblock;

bool BatchCatBPzip(Quorvane& q) {
  MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const bool categories = p.GammaNcat > 0;
  const int K = categories ? q.NRateMode : 1;

  static thread_local batch::CatBPplan plan;
  batch::PlanCatBP(q, plan);
  const size_t nseg = plan.segments.size();

  // Survival terms per category, mode and segment (with categories only; with
  // free per-site rates each unit's are formed on the way).
  const RateFactorClasses classes = ClassifyRateFactors(q);
  const size_t U = classes.factors.size();
  static thread_local std::vector<double> survival;
  if (categories) batch::CatBPsurvival(q, plan, classes, K, survival);

  const int last = q.Nsite - 1;  // left to the ordinary site energy
  // Sites whose columns and modes (and, without categories, rates) are equal
  // once.
  const batch::SitePatterns& columns = batch::GroupSitesRemembered(q.Data, q.Ntaxa, last, -1);
  const batch::SitePatterns& byMode = batch::UnitsByModeRemembered(columns, q.Mode, q.Nmode);
  const batch::SitePatterns& units =
      categories ? byMode : batch::SplitByRate(byMode, q.rate.data(), last, q.Ntaxa).units;
  static thread_local std::vector<scaling::ScaledSum> likelihood;
  likelihood.assign(units.count, scaling::ScaledSum());
  batch::KeptBlocks& kept = q.Work().kept;
  if (categories && kept.on) {
    batch::KeptCatBPlikelihoods(q, kept.catbp, plan, survival, classes, units, columns.generation,
                                K, likelihood.data());
    kept.recomputed = kept.catbp.recomputed;
  } else {
    // Per branch, the block of vectors at its top (built in place from its
    // bottom), and their scale exponents (slot indexTipNode).
    std::vector<double> cells(static_cast<size_t>(q.Nnode) * kCatBPblock * n, 0);  // the widest
    batch::BlockScales scales;
    scales.Reset(q.Nnode, kCatBPblock);
    batch::CatBPblockUnits block;
    for (int first = 0; first < units.count; first += kCatBPblock) {
      block.Gather(q, classes, nseg, units, first);
      for (int k = 0; k < K; k++) {
        const double* categoryTerms =
            categories ? survival.data() + static_cast<size_t>(k) * U * nseg : nullptr;
        for (size_t i = 0; i < plan.branches.size(); i++) {
          batch::StepCatBPbranch(q, plan, static_cast<int>(i), block, categoryTerms, cells.data(),
                                 scales);
        }
        batch::SumCatBProots(q, block, cells.data(), scales, likelihood.data() + first,
                             q.branchRoot->indexTipNode);
      }
    }
  }
  FillSiteEnergies(q, units, last, [&](int site, int unit) {
    const double* law = q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[site]
                                                    : q.ZipCATBPstationary[0][site];
    return FinishSiteEnergy(q, site, likelihood[unit], law, 0,
                            "SiteLogSamplingModeBPzip LogProbInfCount++ !!!!!!!!! site ");
  });
  if (categories) {
    for (int site = 0; site < last; site++) q.rate[site] = q.ModeRate[K - 1];
  }
  return true;
}
