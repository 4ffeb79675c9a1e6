// The reference matrix with per-breakpoint matrices for a block of sites at a
// time (see BatchLikelihood.h), under discrete gamma categories: the branch
// tree is walked once per block and category, each segment's transition
// matrix is formed once per category and applied in place to the vectors of
// the block. The segments, their times and the zero-time shortcuts are those
// of pruningMatrixBP.

#include <algorithm>
#include <cmath>
#include <vector>

#include "BatchKernels.h"
#include "BatchLikelihood.h"
#include "KernelPaths.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SiteEnergy.h"
#include "SitePatterns.h"
#include "SubMatrix.h"

namespace {

constexpr int kBlock = 128;  // sites per block

// One segment: the matrix it follows and its length before the rate factor
// (time = base x rate); `skip` marks the segments that copy their bottom.
struct Segment {
  const SubMatrix* matrix;
  double base;
  bool skip;
};

struct BranchPlan {
  const Branch* branch;
  bool leaf;
  int firstSegment;
  int segmentCount;
};

void Plan(const Branch* b, std::vector<BranchPlan>& plans, std::vector<Segment>& segments) {
  if (b->leftB != nullptr) {
    Plan(b->rightB, plans, segments);
    Plan(b->leftB, plans, segments);
  }
  BranchPlan plan{b, b->leftB == nullptr, static_cast<int>(segments.size()), 0};
  const int n = b->nbBP;
  const double BL = *b->branchLenght;
  BP* const* bps = b->branchBPs.data();
  if (n == 0) {
    segments.push_back({bps[0]->submatrix.get(), BL, false});
  } else {
    for (int k = n; k >= 1; k--) {
      const double base = (k == n) ? BL - bps[n]->abscisse * BL
                                   : bps[k + 1]->abscisse * BL - bps[k]->abscisse * BL;
      segments.push_back({bps[k]->submatrix.get(), base, base == 0});
    }
    const double top = bps[1]->abscisse * BL;
    segments.push_back({bps[0]->submatrix.get(), top, top == 0});
  }
  plan.segmentCount = static_cast<int>(segments.size()) - plan.firstSegment;
  plans.push_back(plan);
}

}  // namespace

bool BatchMatrixBP(Quorvane& q) {
  MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const int K = q.NRateMode;

  std::vector<BranchPlan> plans;
  std::vector<Segment> segments;
  Plan(q.branchRoot, plans, segments);
  const size_t nseg = segments.size();

  // Transposed transition matrices per category and segment.
  std::vector<double> terms(static_cast<size_t>(K) * nseg * n * n, 0);
  std::vector<double> scratch(n);
  const batch::KernelSet& kern = batch::Kernels();
  for (int k = 0; k < K; k++)
    for (size_t i = 0; i < nseg; i++) {
      const Segment& seg = segments[i];
      if (seg.skip) continue;
      const SubMatrix& m = *seg.matrix;
      double* T = terms.data() + (static_cast<size_t>(k) * nseg + i) * n * n;
      kern.transition(T, m.u[0], m.invu[0], m.v, seg.base * q.ModeRate[k], n, scratch.data());
    }

  std::vector<double> cells(static_cast<size_t>(q.Nnode) * kBlock * n, 0);
  auto blockOf = [&](const Branch* b) {
    return cells.data() + static_cast<size_t>(b->indexTipNode) * kBlock * n;
  };
  // The scale exponents of each site's vectors on a branch (slot indexTipNode).
  batch::BlockScales scales;
  scales.Reset(q.Nnode, kBlock);
  const double* rootLaw = q.IsInitBPbeforeRoot == Yes ? q.BPbeforeRoot.data()
                                                      : q.branchRoot->branchBPs[0]->stationary.data();

  const int last = q.Nsite - 1;  // left to the ordinary site energy
  // Every site follows the same model: each distinct column once.
  const batch::SitePatterns& patterns = batch::GroupSitesRemembered(q.Data, q.Ntaxa, last, -1);
  std::vector<scaling::ScaledSum> likelihood(patterns.count);
  for (int first = 0; first < patterns.count; first += kBlock) {
    const int count = std::min(kBlock, patterns.count - first);
    scaling::ScaledSum* sums = likelihood.data() + first;
    for (int k = 0; k < K; k++) {
      for (const BranchPlan& plan : plans) {
        const Branch* b = plan.branch;
        double* block = blockOf(b);
        if (plan.leaf) {
          const int* codes = patterns.CodesOf(b->indexTipNode) + first;
          for (int s = 0; s < count; s++) kernels::Indicator(block + s * n, codes[s], n);
          scales.Finish(b->indexTipNode, -1, -1, block, n, 0, [](int) { return 0; });
        } else {
          const double* left = blockOf(b->leftB);
          const double* right = blockOf(b->rightB);
          for (int s = 0; s < count; s++) {
            kernels::Product(block + s * n, left + s * n, right + s * n, n);
          }
          scales.Finish(b->indexTipNode, b->leftB->indexTipNode, b->rightB->indexTipNode, block, n,
                        count, [n](int) { return n; });
        }
        for (int i = 0; i < plan.segmentCount; i++) {
          const size_t index = plan.firstSegment + i;
          if (segments[index].skip) continue;
          const double* T = terms.data() + (static_cast<size_t>(k) * nseg + index) * n * n;
          kern.segment(n, block, T, block, count, scratch.data());
        }
      }
      const double* root = blockOf(q.branchRoot);
      const int rootSlot = q.branchRoot->indexTipNode;
      for (int s = 0; s < count; s++) {
        sums[s].Add(kernels::Dot(root + s * n, rootLaw, n), scales.At(rootSlot, s));
      }
    }
  }
  FillSiteEnergies(q, patterns, last, [&](int site, int pattern) {
    const int constant = p.OrbitSize[site] == 1 ? p.Indices[site][0] : 0;
    return FinishSiteEnergy(q, site, likelihood[pattern], rootLaw, constant,
                            "SiteLogSamplingRefMatrixBP LogProbInfCount++ !!!!!!!!!!!!!!!!!! site ");
  });
  for (int site = 0; site < last; site++) q.rate[site] = q.ModeRate[K - 1];
  return true;
}
