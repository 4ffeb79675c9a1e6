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
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "RateClasses.h"
#include "Scaling.h"
#include "SiteEnergy.h"
#include "SitePatterns.h"

namespace {

constexpr int kBlock = 128;  // sites per block

// One segment of a branch: its abscissae and the slot of the breakpoint whose
// law it follows.
struct Segment {
  double top;
  double end;
  int lawSlot;
};

// A branch in the order of the walk (children first) with its segments from
// the bottom up.
struct BranchPlan {
  const Branch* branch;
  bool leaf;
  bool root;
  int firstSegment;
  int segmentCount;
};

void Plan(const Quorvane& q, const Branch* b, std::vector<BranchPlan>& plans,
          std::vector<Segment>& segments) {
  if (b->rightB != nullptr) Plan(q, b->rightB, plans, segments);
  if (b->leftB != nullptr) Plan(q, b->leftB, plans, segments);
  BranchPlan plan{b, b->leftB == nullptr, b == q.branchRoot, static_cast<int>(segments.size()), 0};
  if (!plan.root) {
    const int n = b->nbBP;
    for (int k = n; k >= 0; k--) {
      const double top = k == 0 ? 0 : b->branchBPs[k]->abscisse;
      const double end = k == n ? 1 : b->branchBPs[k + 1]->abscisse;
      segments.push_back({top, end, b->branchBPs[k]->indexBPall});
    }
    plan.segmentCount = n + 1;
  }
  plans.push_back(plan);
}

}  // namespace

bool BatchCatBPzip(Quorvane& q) {
  MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const bool categories = p.GammaNcat > 0;
  const int K = categories ? q.NRateMode : 1;

  std::vector<BranchPlan> plans;
  std::vector<Segment> segments;
  Plan(q, q.branchRoot, plans, segments);
  const size_t nseg = segments.size();

  // Survival terms per category, mode and segment (with categories only; with
  // free per-site rates each unit's are formed on the way).
  const RateFactorClasses classes = ClassifyRateFactors(q);
  const size_t U = classes.factors.size();
  std::vector<double> survival;
  if (categories) {
    survival.assign(static_cast<size_t>(K) * U * nseg, 1);
    for (const BranchPlan& plan : plans) {
      const double BL = *plan.branch->branchLenght;
      for (int i = 0; i < plan.segmentCount; i++) {
        const Segment& seg = segments[plan.firstSegment + i];
        for (int k = 0; k < K; k++)
          for (size_t u = 0; u < U; u++) {
            const double time = (seg.end - seg.top) * BL * q.ModeRate[k] * classes.factors[u];
            survival[(static_cast<size_t>(k) * U + u) * nseg + plan.firstSegment + i] =
                std::exp(-time);
          }
      }
    }
  }

  // Per branch, the block of vectors at its top (built in place from its bottom).
  std::vector<double> cells(static_cast<size_t>(q.Nnode) * kBlock * n, 0);
  auto blockOf = [&](const Branch* b) {
    return cells.data() + static_cast<size_t>(b->indexTipNode) * kBlock * n;
  };
  // The scale exponents of each site's vectors on a branch (slot indexTipNode).
  batch::BlockScales scales;
  scales.Reset(q.Nnode, kBlock);

  const int last = q.Nsite - 1;  // left to the ordinary site energy
  // Sites whose columns and modes (and, without categories, rates) are equal
  // once.
  static thread_local batch::SitePatterns byMode;
  batch::SplitByClass(batch::GroupSitesRemembered(q.Data, q.Ntaxa, last, -1), q.Mode, q.Nmode,
                      byMode);
  const batch::SitePatterns& units =
      categories ? byMode : batch::SplitByRate(byMode, q.rate.data(), last, q.Ntaxa).units;
  std::vector<scaling::ScaledSum> likelihood(units.count);
  // What each site of the block needs on every branch, gathered once per block.
  std::vector<int> sizes(kBlock);
  std::vector<size_t> classOffsets(kBlock);
  for (int first = 0; first < units.count; first += kBlock) {
    const int count = std::min(kBlock, units.count - first);
    const int* sites = units.firstSite.data() + first;
    scaling::ScaledSum* sums = likelihood.data() + first;
    for (int s = 0; s < count; s++) {
      const int site = sites[s];
      const int mode = q.Mode[site];
      sizes[s] = p.ZipSize[site];
      classOffsets[s] = static_cast<size_t>(classes.ofMode[mode]) * nseg;
    }
    for (int k = 0; k < K; k++) {
      const double* categoryTerms = survival.data() + static_cast<size_t>(k) * U * nseg;
      for (const BranchPlan& plan : plans) {
        const Branch* b = plan.branch;
        double* block = blockOf(b);
        const double BL = *b->branchLenght;
        // The vectors at the bottom of the branch.
        if (plan.leaf) {
          const int* codes = q.ZipData[b->indexTipNode].data();
          for (int s = 0; s < count; s++) kernels::Indicator(block + s * n, codes[sites[s]], sizes[s]);
          scales.Finish(b->indexTipNode, -1, -1, block, n, 0, [](int) { return 0; });
        } else {
          const double* left = blockOf(b->leftB);
          const double* right = blockOf(b->rightB);
          for (int s = 0; s < count; s++) {
            kernels::Product(block + s * n, left + s * n, right + s * n, sizes[s]);
          }
          scales.Finish(b->indexTipNode, b->leftB->indexTipNode, b->rightB->indexTipNode, block, n,
                        count, [&sizes](int s) { return sizes[s]; });
        }
        // Its segments from the bottom up, each over the sites of the block.
        for (int i = 0; i < plan.segmentCount; i++) {
          const int index = plan.firstSegment + i;
          const Segment& seg = segments[index];
          if (seg.top == seg.end) continue;  // a segment of no length copies its bottom
          double* const* laws = q.ZipCATBPstationary[seg.lawSlot].rows();
          const double length = (seg.end - seg.top) * BL;
          for (int s = 0; s < count; s++) {
            const int site = sites[s];
            double e;
            if (categories) {
              e = categoryTerms[classOffsets[s] + index];
            } else {
              // The same product, in the same order, as the site energy forms.
              e = std::exp(-(length * q.rate[site] * q.ModeRateFactor[q.Mode[site]]));
            }
            const int Z = sizes[s];
            batch::F81SegmentSteps[Z <= batch::kFixedF81 ? Z : 0](block + s * n, e, laws[site], Z);
          }
        }
      }
      const double* root = blockOf(q.branchRoot);
      const int rootSlot = q.branchRoot->indexTipNode;
      for (int s = 0; s < count; s++) {
        const int site = sites[s];
        const double* law = q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[site]
                                                        : q.ZipCATBPstationary[0][site];
        sums[s].Add(kernels::Dot(root + s * n, law, sizes[s]), scales.At(rootSlot, s));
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
