// Window-at-a-time pruning for the node-state sampler under the breakpoint
// matrices (see AncestralBlockPruning.h for why its vectors are the engine's).

#include "AncestralBlockPruning.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "AncestralTransitionLanes.h"
#include "LikelihoodWork.h"
#include "PruningKernels.h"
#include "Scaling.h"
#include "SitePatterns.h"
#include "SubMatrix.h"

namespace ancestral {

namespace {

// Sites whose groups are pruned together: enough to fill the vector units and
// amortise a step's set-up, few enough for the window to stay in cache.
constexpr int kWindowSites = 64;

// The vector below the lowest segment, held apart from the tree's vectors.
constexpr int kBottom = -1;

void PostOrder(Branch* b, std::vector<Branch*>& out) {
  if (b->leftB != nullptr) {
    PostOrder(b->rightB, out);
    PostOrder(b->leftB, out);
  }
  out.push_back(b);
}

}  // namespace

BlockPruning::BlockPruning(Quorvane& state, int ncategory, std::function<void(int)> pruneSite)
    : s(state),
      categories(ncategory),
      n(state.Nstate),
      nodes(static_cast<int>(state.branchTree.size())),
      vectorCount(nodes + state.nbBP),
      scaleCount(state.Work().branchScale.size()),
      prune(std::move(pruneSite)),
      keptGroup(ncategory, -1),
      keptVersion(ncategory, Version::None) {
  PostOrder(s.branchRoot, postorder);
  const batch::SitePatterns& columns = batch::GroupSitesRemembered(s.Data, s.Ntaxa, s.Nsite, -1);
  groupOf = columns.ofSite;
  firstGroup = s.Nsite > 0 ? groupOf[0] : -1;
  direct.resize(static_cast<std::size_t>(categories) * vectorCount * n);
  directScale.resize(static_cast<std::size_t>(categories) * scaleCount);
  known.assign(static_cast<std::size_t>(columns.count) * categories, 0);
  likelihood.resize(known.size());
  slotOf.assign(columns.count, -1);
}

RootLikelihood BlockPruning::At(int site, int k) {
  const int g = groupOf[site];
  const std::size_t at = static_cast<std::size_t>(g) * categories + k;
  if (known[at]) return likelihood[at];
  Version version;
  if (g == firstGroup) {
    // the pass's first pruning at this category: the engine's own
    prune(site);
    double* vectors = direct.data() + static_cast<std::size_t>(k) * vectorCount * n;
    int* scales = directScale.data() + static_cast<std::size_t>(k) * scaleCount;
    Save(vectors, scales);
    likelihood[at] = RootOf(vectors, scales);
    version = Version::Direct;
    inTree = {g, k, Version::Direct};
  } else {
    if (site >= windowTo || site < windowFrom) {
      PruneWindow(site);
      s.Work().cache.SetCategory(k);
    }
    const int w = slotOf[g];
    likelihood[at] = RootOf(WindowVectors(w, k), WindowScales(w, k));
    version = Version::Matrix;
  }
  known[at] = 1;
  held = {g, k, version};
  keptGroup[k] = g;
  keptVersion[k] = version;
  return likelihood[at];
}

void BlockPruning::Place(int site, int k) {
  const int g = groupOf[site];
  if (!(held.group == g && held.category == k)) {
    // the latest vectors pruned at k when they are the group's, else a fresh pruning
    held = {g, k, keptGroup[k] == g ? keptVersion[k] : Version::Matrix};
  }
  if (inTree == held) return;
  if (held.version == Version::Direct) {
    Put(direct.data() + static_cast<std::size_t>(k) * vectorCount * n,
        directScale.data() + static_cast<std::size_t>(k) * scaleCount);
  } else if (g != firstGroup && slotOf[g] >= 0 && site >= windowFrom && site < windowTo) {
    Put(WindowVectors(slotOf[g], k), WindowScales(slotOf[g], k));
  } else {
    prune(site);
  }
  inTree = held;
}

void BlockPruning::PruneWindow(int from) {
  for (int g : windowGroups) slotOf[g] = -1;
  windowGroups.clear();
  windowSite.clear();
  windowFrom = from;
  windowTo = std::min(s.Nsite, from + kWindowSites);
  for (int j = windowFrom; j < windowTo; j++) {
    const int g = groupOf[j];
    if (g == firstGroup || slotOf[g] >= 0) continue;
    slotOf[g] = static_cast<int>(windowGroups.size());
    windowGroups.push_back(g);
    windowSite.push_back(j);
  }
  const std::size_t W = windowGroups.size();
  window.resize(W * categories * vectorCount * n);
  windowScale.resize(W * categories * scaleCount);
  bottom.resize(W * n);
  bottomState.resize(W);
  for (int k = 0; k < categories; k++) PruneWindowAt(k);
}

// The engine's branch walk (children first; each branch's bottom vector, then
// its segments upwards with the same times and zero-time copies), over every
// group of the window at once.
void BlockPruning::PruneWindowAt(int k) {
  TransitionCache& cache = s.Work().cache;
  cache.SetCategory(k);
  const double r = s.ModeRate[k];
  const int W = static_cast<int>(windowGroups.size());
  for (Branch* b : postorder) {
    const int node = b->indexTipNode;
    for (int w = 0; w < W; w++) {
      double* bot = bottom.data() + static_cast<std::size_t>(w) * n;
      int* scales = WindowScales(w, k);
      if (b->leftB == nullptr) {
        const int datum = s.Data[node][windowSite[w]];
        kernels::Indicator(bot, datum, n);
        bottomState[w] = datum < 0 ? -1 : datum;
        scales[node] = 0;
      } else {
        bottomState[w] = -1;
        double* vectors = WindowVectors(w, k);
        const int left = static_cast<int>(b->leftB - s.branchTree.data());
        const int right = static_cast<int>(b->rightB - s.branchTree.data());
        kernels::Product(bot, vectors + static_cast<std::size_t>(left) * n,
                         vectors + static_cast<std::size_t>(right) * n, n);
        scales[node] = scales[b->leftB->indexTipNode] + scales[b->rightB->indexTipNode] +
                       scaling::Rescale(bot, n);
      }
    }
    const int self = static_cast<int>(b - s.branchTree.data());
    const int nb = b->nbBP;
    const double BL = *b->branchLenght;
    BP* const* bps = b->branchBPs.data();
    auto vectorOf = [&](const BP* bp) { return nodes + bp->indexBPall - 1; };
    if (nb == 0) {
      Step(TopSegmentSlot(b), bps[0], r * BL, self, kBottom, k);
      continue;
    }
    for (int j = nb; j >= 1; j--) {
      const int below = j == nb ? kBottom : vectorOf(bps[j + 1]);
      const double time = j == nb ? (BL - bps[nb]->abscisse * BL) * r
                                  : (bps[j + 1]->abscisse * BL - bps[j]->abscisse * BL) * r;
      if (time == 0) {
        Copy(vectorOf(bps[j]), below, k);
      } else {
        Step(BPsegmentSlot(s, bps[j]), bps[j], time, vectorOf(bps[j]), below, k);
      }
    }
    const double topLength = bps[1]->abscisse * BL;
    if (topLength == 0) {
      Copy(self, vectorOf(bps[1]), k);
    } else {
      Step(TopSegmentSlot(b), bps[0], topLength * r, self, vectorOf(bps[1]), k);
    }
  }
}

// One segment for every group. The first group steps through the cache as the
// engine steps a site; from the second call on, the cache applies the segment's
// transition matrix (formed by the same kernel from the same eigen system and
// time) wherever it holds an entry for the slot within a pass, so the other
// groups take that matrix here, four at a time.
void BlockPruning::Step(int slot, const BP* bp, double time, int into, int below, int k) {
  const int W = static_cast<int>(windowGroups.size());
  if (W == 0) return;
  const SubMatrix& m = *bp->submatrix;
  TransitionCache& cache = s.Work().cache;
  auto vectorsAt = [&](int w, int which) -> double* {
    return which == kBottom ? bottom.data() + static_cast<std::size_t>(w) * n
                            : WindowVectors(w, k) + static_cast<std::size_t>(which) * n;
  };
  cache.EigenStep(vectorsAt(0, into), vectorsAt(0, below), slot, m.u[0], m.invu[0], m.v, time);
  const bool cached = cache.InPass() && slot >= 0 && slot < s.Nnode + BPslotNumber && !std::isnan(time);
  if (!cached) {
    for (int w = 1; w < W; w++) {
      cache.EigenStep(vectorsAt(w, into), vectorsAt(w, below), slot, m.u[0], m.invu[0], m.v, time);
    }
    return;
  }
  const double* P = MatrixOf(slot, k, m, time);
  const bool columns = below == kBottom && matrixFinite[static_cast<std::size_t>(slot) * categories + k];
  // Under an observed leaf the bottom is an indicator: every product of the sum
  // but one is an exact zero, so the sum is that column of P (+ 0.0 turns a -0
  // entry into the +0 the sum gives). A matrix with an infinite or undefined
  // entry keeps the full product, whose zeros would not be exact.
  general.clear();
  for (int w = 1; w < W; w++) {
    const int state = columns ? bottomState[w] : -1;
    if (state < 0) {
      general.push_back(w);
      continue;
    }
    double* top = vectorsAt(w, into);
    for (int i = 0; i < n; i++) top[i] = P[static_cast<std::size_t>(i) * n + state] + 0.0;
  }
  const int G = static_cast<int>(general.size());
  int g = 0;
  auto lanes = [&](int L, auto apply) {
    for (; g + L <= G; g += L) {
      const double* from[8];
      double* top[8];
      for (int l = 0; l < L; l++) {
        from[l] = vectorsAt(general[g + l], below);
        top[l] = vectorsAt(general[g + l], into);
      }
      apply(top, P, from, n);
    }
  };
  interleaved.resize(static_cast<std::size_t>(8) * n);
  lanes(8, [this](double* const* top, const double* P, const double* const* from, int n) {
    ApplyTransitionEightWide(top, P, from, n, interleaved.data());
  });
  lanes(4, ApplyTransitionFour);
  for (; g < G; g++) kernels::ApplyTransition(vectorsAt(general[g], into), P, vectorsAt(general[g], below), n);
}

// The transition matrix of a segment at category k over `time`, formed as the
// cache forms it and kept for the pass (a segment's time and eigen system do
// not change within one).
const double* BlockPruning::MatrixOf(int slot, int k, const SubMatrix& m, double time) {
  const std::size_t at = static_cast<std::size_t>(slot) * categories + k;
  if (at >= matrixTime.size()) {
    matrixTime.resize(at + 1, std::nan(""));
    matrixOf.resize(at + 1, nullptr);
    matrices.resize(at + 1);
    matrixFinite.resize(at + 1, 0);
  }
  std::vector<double>& P = matrices[at];
  if (!(matrixTime[at] == time) || matrixOf[at] != m.u[0]) {
    P.resize(static_cast<std::size_t>(n) * n);
    std::vector<double> scratch(n);
    kernels::EigenTransition(P.data(), m.u[0], m.invu[0], m.v, time, n, scratch.data());
    matrixTime[at] = time;
    matrixOf[at] = m.u[0];
    matrixFinite[at] = std::all_of(P.begin(), P.end(), [](double x) { return std::isfinite(x); });
  }
  return P.data();
}

void BlockPruning::Copy(int into, int below, int k) {
  for (int w = 0; w < static_cast<int>(windowGroups.size()); w++) {
    double* vectors = WindowVectors(w, k);
    const double* from = below == kBottom ? bottom.data() + static_cast<std::size_t>(w) * n
                                          : vectors + static_cast<std::size_t>(below) * n;
    kernels::Copy(vectors + static_cast<std::size_t>(into) * n, from, n);
  }
}

// As the sampler's root likelihood: the root branch's vector against the root law.
RootLikelihood BlockPruning::RootOf(const double* vectors, const int* scales) const {
  const double* pi = s.IsInitBPbeforeRoot == Yes ? s.BPbeforeRoot.data()
                                                 : s.branchRoot->branchBPs[0]->stationary.data();
  const double* root = vectors + static_cast<std::size_t>(s.branchRoot - s.branchTree.data()) * n;
  double sum = 0;
  for (int y = 0; y < n; y++) sum += root[y] * pi[y];
  return {sum, scales[s.branchRoot->indexTipNode]};
}

void BlockPruning::Put(const double* vectors, const int* scales) {
  for (int i = 0; i < nodes; i++) {
    std::copy(vectors + static_cast<std::size_t>(i) * n, vectors + static_cast<std::size_t>(i + 1) * n,
              s.branchTree[i].partialL.begin());
  }
  for (int k = 1; k <= s.nbBP; k++) {
    const double* from = vectors + static_cast<std::size_t>(nodes + s.allBP[k]->indexBPall - 1) * n;
    std::copy(from, from + n, s.allBP[k]->partialL.begin());
  }
  std::vector<int>& branchScale = s.Work().branchScale;
  std::copy(scales, scales + branchScale.size(), branchScale.begin());
}

void BlockPruning::Save(double* vectors, int* scales) const {
  for (int i = 0; i < nodes; i++) {
    const std::vector<double>& v = s.branchTree[i].partialL;
    std::copy(v.begin(), v.begin() + n, vectors + static_cast<std::size_t>(i) * n);
  }
  for (int k = 1; k <= s.nbBP; k++) {
    const std::vector<double>& v = s.allBP[k]->partialL;
    std::copy(v.begin(), v.begin() + n, vectors + static_cast<std::size_t>(nodes + s.allBP[k]->indexBPall - 1) * n);
  }
  const std::vector<int>& branchScale = s.Work().branchScale;
  std::copy(branchScale.begin(), branchScale.end(), scales);
}

}  // namespace ancestral
