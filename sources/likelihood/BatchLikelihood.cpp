#include "BatchLikelihood.h"

#include <algorithm>
#include <functional>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <map>
#include <vector>

#include "BatchKernels.h"
#include "Engines.h"
#include "KernelPaths.h"
#include "LikelihoodForms.h"
#include "LikelihoodWork.h"
#include "MatrixWalk.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "RateClasses.h"
#include "Scaling.h"
#include "SitePatterns.h"
#include "SiteEnergy.h"
#include "SubMatrix.h"

namespace {

constexpr int kBlock = 128;  // sites per block

enum class BatchForm { None, RefMatrix, RefF81, ModeZip, CatBPzip, MatrixBP, F81BP };

// The compressed CAT x BP caches exist for every live breakpoint.
bool CatBPcachesReady(const Quorvane& q) {
  if (static_cast<int>(q.ZipCATBPstationary.size()) <= q.nbBP) return false;
  for (int k = 0; k <= q.nbBP; k++) {
    if (q.ZipCATBPstationary[k].size() != q.Nsite || q.allBP[k] == nullptr) return false;
  }
  return q.IsInitBPbeforeRoot != Yes || q.ZipCATBPbeforeRoot.size() == q.Nsite;
}

// Every live breakpoint exists.
bool BreakpointsReady(const Quorvane& q) {
  for (int k = 0; k <= q.nbBP; k++) {
    if (q.allBP[k] == nullptr) return false;
  }
  return true;
}

// Every live breakpoint carries its own matrix.
bool BreakpointMatricesReady(const Quorvane& q) {
  for (int k = 0; k <= q.nbBP; k++) {
    if (q.allBP[k] == nullptr || !q.allBP[k]->submatrix) return false;
  }
  return true;
}

// The block form of the site energy the settings select (the table of
// LikelihoodForms.h), when it has one and what it reads exists.
BatchForm SelectForm(const Quorvane& q) {
  const MCParameters& p = *q.mParam;
  if (q.Nsite < 2 || q.root == nullptr) return BatchForm::None;
  const bool categories = p.GammaNcat > 0 && q.NRateMode > 0;
  switch (LikelihoodFormOf(p)) {
    case LikelihoodForm::RefMatrix:
      return q.mSubMatrix && (categories || p.GammaNcat == 0) ? BatchForm::RefMatrix
                                                              : BatchForm::None;
    case LikelihoodForm::RefPoisson:
      return categories || p.GammaNcat == 0 ? BatchForm::RefF81 : BatchForm::None;
    case LikelihoodForm::ModeZip:
      return (categories || p.GammaNcat == 0) && !q.ZipStationary.empty() ? BatchForm::ModeZip
                                                                          : BatchForm::None;
    case LikelihoodForm::RefMatrixBP:
      // Without categories the cached partial vectors, when asked for, are
      // filled by the site energy.
      return (categories || (p.GammaNcat == 0 && q.IsInitPruningWithPartial != Yes)) &&
                     q.branchRoot != nullptr && BreakpointMatricesReady(q)
                 ? BatchForm::MatrixBP
                 : BatchForm::None;
    case LikelihoodForm::RefPoissonBP:
      return (categories || p.GammaNcat == 0) && q.branchRoot != nullptr && BreakpointsReady(q)
                 ? BatchForm::F81BP
                 : BatchForm::None;
    case LikelihoodForm::ModeBPzip:
      return q.branchRoot != nullptr && CatBPcachesReady(q) ? BatchForm::CatBPzip : BatchForm::None;
    default:
      return BatchForm::None;
  }
}

// Internal nodes, children before parents.
void Postorder(const AmphiNode* node, std::vector<const AmphiNode*>& out) {
  if (node->isLeaf()) return;
  Postorder(node->Left(), out);
  Postorder(node->Right(), out);
  out.push_back(node);
}

// Work buffers: one block of kBlock x Nstate doubles per internal node.
// With the vectors their scale exponents, per internal node (slot label - ntaxa).
struct Blocks {
  int nstate = 0;
  int ntaxa = 0;
  std::vector<double> cells;
  batch::BlockScales scales;
  double* Of(const AmphiNode* node) {
    return cells.data() + static_cast<size_t>(node->label - ntaxa) * kBlock * nstate;
  }
  int SlotOf(const AmphiNode* node) const { return node->isLeaf() ? -1 : node->label - ntaxa; }
  // Rescales the node's vectors (the first size(s) entries of site s's) and
  // records their exponents: the children's plus the rescaling's.
  template <class Size>
  void Finish(const AmphiNode* node, int count, Size size, double lowest) {
    scales.Finish(SlotOf(node), SlotOf(node->Left()), SlotOf(node->Right()), Of(node), nstate,
                  count, size, lowest);
  }
};

// ---- Reference matrix ----

// Per category and branch the transposed transition matrix with a row of ones
// below it ((n + 1) x n doubles), kept from one evaluation to the next: a
// matrix is formed again only when its time or the eigen system changed (most
// moves change one branch or none), so every matrix is the one a fresh
// evaluation would form, bit for bit.
struct MatrixTerms {
  std::vector<double> T;
  std::vector<double> times;  // per category and label, the time T was formed for
  std::vector<double> eigen;  // u, invu and v the matrices were formed from
  std::vector<unsigned long> stamps;  // per category and label (MatrixWalk.h)
  void (*formedBy)(double*, const double*, const double*, const double*, double, int,
                   double*) = nullptr;
  int nstate = 0, ncat = 0, nnode = 0;
  std::vector<double> scratch;

  // rates: the K rates the matrices are formed at (the categories', or the
  // site rates of the classes computed without categories).
  void Update(Quorvane& q, const double* rates, int K) {
    const SubMatrix& m = *q.mSubMatrix;
    const int n = q.Nstate;
    const batch::KernelSet& kern = batch::Kernels();
    const size_t nn = static_cast<size_t>(n) * n;
    const size_t stride = nn + n;
    const bool sameEigen =
        formedBy == kern.transition && nstate == n && ncat == K && nnode == q.Nnode &&
        std::equal(m.u[0], m.u[0] + nn, eigen.begin()) &&
        std::equal(m.invu[0], m.invu[0] + nn, eigen.begin() + nn) &&
        std::equal(m.v.data(), m.v.data() + n, eigen.begin() + 2 * nn);
    if (!sameEigen) {
      formedBy = kern.transition;
      nstate = n;
      ncat = K;
      nnode = q.Nnode;
      eigen.assign(m.u[0], m.u[0] + nn);
      eigen.insert(eigen.end(), m.invu[0], m.invu[0] + nn);
      eigen.insert(eigen.end(), m.v.data(), m.v.data() + n);
      T.resize(static_cast<size_t>(K) * q.Nnode * stride);
      times.assign(static_cast<size_t>(K) * q.Nnode, NAN);  // NaN equals nothing
      stamps.assign(static_cast<size_t>(K) * q.Nnode, 0);
      scratch.resize(n);
    }
    for (int k = 0; k < K; k++)
      for (int label = 0; label < q.Nnode; label++) {
        if (q.tree[label].isRoot()) continue;
        const double time = q.tree[label].branchLength * rates[k];
        const size_t at = static_cast<size_t>(k) * q.Nnode + label;
        if (times[at] == time) continue;
        times[at] = time;
        stamps[at] = batch::NewStamp();
        double* t = T.data() + at * stride;
        kern.transition(t, m.u[0], m.invu[0], m.v, time, n, scratch.data());
        for (int i = 0; i < n; i++) t[nn + i] = 1;  // a missing cell
      }
  }
};

MatrixTerms& Matrices() {
  static thread_local MatrixTerms matrices;
  return matrices;
}


// ---- Compressed CAT ----


// Compressed CAT on the node tree: F81 on each site's compressed alphabet with
// its mode's profile, time at its mode's rate factor. Under categories the
// survival terms come from survival[(k x classes + class of the mode's factor)
// x Nnode + label]; without, the units of the block share one site rate
// (rate) and each is formed here, as the site energy forms it.
void ModeZipBlock(Quorvane& q, const std::vector<const AmphiNode*>& order, Blocks& blocks,
                  const RateFactorClasses& classes, const std::vector<double>& survival,
                  const double* rate, const int* sites, int count, scaling::ScaledSum* likelihood) {
  const MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const int K = rate == nullptr ? q.NRateMode : 1;
  // What each site of the block needs at every node, gathered once.
  int sizes[kBlock];
  const double* laws[kBlock];
  size_t classOffsets[kBlock];
  double factors[kBlock];
  for (int s = 0; s < count; s++) {
    const int site = sites[s];
    sizes[s] = p.ZipSize[site];
    laws[s] = q.ZipStationary[site];
    classOffsets[s] = static_cast<size_t>(classes.ofMode[q.Mode[site]]) * q.Nnode;
    factors[s] = q.ModeRateFactor[q.Mode[site]];
  }
  for (int s = 0; s < count; s++) likelihood[s] = scaling::ScaledSum();
  for (int k = 0; k < K; k++) {
    for (const AmphiNode* node : order) {
      double* out = blocks.Of(node);
      const AmphiNode* left = node->Left();
      const AmphiNode* right = node->Right();
      const size_t categoryOffset = static_cast<size_t>(k) * classes.factors.size() * q.Nnode;
      const double* eLeft = survival.data() + categoryOffset + left->label;
      const double* eRight = survival.data() + categoryOffset + right->label;
      // (a leaf's block is never read: the step is given its state instead)
      const double* inLeft = left->isLeaf() ? out : blocks.Of(left);
      const double* inRight = right->isLeaf() ? out : blocks.Of(right);
      const int* dataLeft = left->isLeaf() ? q.ZipData[left->label].data() : nullptr;
      const int* dataRight = right->isLeaf() ? q.ZipData[right->label].data() : nullptr;
      double lowest = INFINITY;  // the smallest first entry of the node's vectors
      for (int s = 0; s < count; s++) {
        const int Z = sizes[s];
        double el, er;
        if (rate == nullptr) {
          el = eLeft[classOffsets[s]];
          er = eRight[classOffsets[s]];
        } else {
          const double r = factors[s] * rate[s];
          el = std::exp(-(r * left->branchLength));
          er = std::exp(-(r * right->branchLength));
        }
        double* o = out + s * n;
        batch::F81NodeSteps[Z <= batch::kFixedF81 ? Z : 0](
            o, dataLeft ? dataLeft[sites[s]] : batch::kInternal,
            inLeft + s * n, el, dataRight ? dataRight[sites[s]] : batch::kInternal, inRight + s * n,
            er, laws[s], Z);
        lowest = o[0] < lowest ? o[0] : lowest;
      }
      blocks.Finish(node, count, [&sizes](int s) { return sizes[s]; }, lowest);
    }
    const double* rootRows = blocks.Of(q.root);
    const int rootSlot = blocks.SlotOf(q.root);
    for (int s = 0; s < count; s++) {
      likelihood[s].Add(kernels::Dot(rootRows + s * n, laws[s], sizes[s]),
                        blocks.scales.At(rootSlot, s));
    }
  }
}

// What the reference-matrix site energy of the last site leaves behind once
// its last category is pruned: the eigen pointers, that site's rate, the tbl
// rows with their scale exponents, and the transition cache at category 0.
// Each category prunes every row afresh (a slot's first use in a pass is a
// direct step), so pruning the last category alone leaves the same values.
void LeaveLastSiteScratch(Quorvane& q) {
  const int site = q.Nsite - 1;
  const int K = q.NRateMode;
  q.SetEigenPointers(q.mSubMatrix.get());
  const engines::Eigen eigen = engines::EigenOf(*q.mSubMatrix);
  TransitionCache& cache = q.Work().cache;
  q.rate[site] = q.ModeRate[K - 1];
  cache.SetCategory(K - 1);
  engines::NodeMatrix(q, q.root, site, q.rate[site], eigen, 0, 0);
  cache.SetCategory(0);
}

}  // namespace

RateFactorClasses ClassifyRateFactors(const Quorvane& q) {
  RateFactorClasses classes;
  std::map<double, int> index;
  classes.ofMode.assign(q.Nmode, 0);
  for (int mode = 0; mode < q.Nmode; mode++) {
    const double factor = q.ModeRateFactor[mode];
    auto found = index.find(factor);
    if (found == index.end()) {
      found = index.emplace(factor, static_cast<int>(classes.factors.size())).first;
      classes.factors.push_back(factor);
    }
    classes.ofMode[mode] = found->second;
  }
  return classes;
}

void LogsOfProbabilities(double* out, const double* x, int count) {
  batch::Kernels().logs(out, x, count);
}

namespace {

// The node tree's steps for the block walk (MatrixWalk.h): internal node
// label's slot is label - Ntaxa, the matrix of the branch above a node is the
// node's label.
void NodeTreeSteps(const Quorvane& q, const AmphiNode* node, std::vector<batch::NodeStep>& steps) {
  if (node->isLeaf()) return;
  NodeTreeSteps(q, node->Left(), steps);
  NodeTreeSteps(q, node->Right(), steps);
  auto slot = [&q](const AmphiNode* c) {
    return c->isLeaf() ? batch::NodeStep::Leaf(c->label) : c->label - q.Ntaxa;
  };
  steps.push_back({node->label - q.Ntaxa, slot(node->Left()), slot(node->Right()),
                   node->Left()->label, node->Right()->label});
}

// The reference matrix on the node tree through the block walk.
int RefMatrixEnergies(Quorvane& q) {
  static thread_local batch::MatrixForm form;
  form.steps.clear();
  NodeTreeSteps(q, q.root, form.steps);
  form.slots = q.Ntaxa;
  form.matrices = q.Nnode;
  const double* pi = q.mSubMatrix->mStationary;
  form.update = [&q](const double* rates, int count) {
    Matrices().Update(q, rates, count);
    return batch::FormedMatrices{Matrices().T.data(), Matrices().stamps.data()};
  };
  form.rootLaw = [pi](int) { return pi; };
  form.law = pi;
  form.siteEnergy = [&q](int site) { return q.SiteLogSamplingRefMatrix(site); };
  form.leaveLastSite = [&q] { LeaveLastSiteScratch(q); };
  form.eigenU = q.mSubMatrix->u[0];
  form.eigenInvu = q.mSubMatrix->invu[0];
  form.eigenV = q.mSubMatrix->v;
  form.length = [&q](int label) { return q.tree[label].branchLength; };
  form.message = "SiteLogSamplingRefMatrix LogProbInfCount++ !!!!!!!!!!!! site ";
  return batch::MatrixFormEnergies(q, form);
}

// The reference F81 on the node tree through the block walk: per rate and
// branch the transposed matrix T[j][i] = e [i = j] + (1 - e) pi_j,
// e = exp(-(rate x length)), as the F81 steps apply it; a matrix whose time
// and composition are unchanged keeps its stamp.
int RefF81Energies(Quorvane& q) {
  static thread_local batch::MatrixForm form;
  static thread_local std::vector<double> T, times, composition;
  static thread_local std::vector<unsigned long> stamps;
  form.steps.clear();
  NodeTreeSteps(q, q.root, form.steps);
  form.slots = q.Ntaxa;
  form.matrices = q.Nnode;
  const double* pi = q.RefStationary.data();
  form.update = [&q, pi](const double* rates, int count) {
    const int n = q.Nstate;
    const size_t stride = static_cast<size_t>(n + 1) * n;
    const size_t entries = static_cast<size_t>(count) * q.Nnode;
    if (times.size() != entries || !std::equal(pi, pi + n, composition.begin(), composition.end())) {
      times.assign(entries, NAN);  // NaN equals nothing
      stamps.assign(entries, 0);
      composition.assign(pi, pi + n);
    }
    T.resize(entries * stride);
    for (int k = 0; k < count; k++)
      for (int label = 0; label < q.Nnode; label++) {
        const size_t at = static_cast<size_t>(k) * q.Nnode + label;
        const double time = rates[k] * q.tree[label].branchLength;
        if (times[at] == time) continue;
        times[at] = time;
        stamps[at] = batch::NewStamp();
        double* t = T.data() + at * stride;
        const double e = std::exp(-time);
        for (int j = 0; j < n; j++) {
          const double shared = (1 - e) * pi[j];
          for (int i = 0; i < n; i++) t[j * n + i] = shared;
          t[j * n + j] += e;
        }
        for (int i = 0; i < n; i++) t[static_cast<size_t>(n) * n + i] = 1;  // a missing cell
      }
    return batch::FormedMatrices{T.data(), stamps.data()};
  };
  form.rootLaw = [pi](int) { return pi; };
  form.law = pi;
  form.siteEnergy = [&q](int site) { return q.SiteLogSamplingRefPoisson(site); };
  form.leaveLastSite = [&q, pi] {
    const int site = q.Nsite - 1;
    const int K = q.NRateMode;
    TransitionCache& cache = q.Work().cache;
    q.rate[site] = q.ModeRate[K - 1];
    cache.SetCategory(K - 1);
    engines::NodeF81(q, q.root, site, q.rate[site], pi);
    cache.SetCategory(0);
  };
  form.message = "SiteLogSamplingRefPoisson LogProbInfCount++ !!!!!!!!!! site ";
  return batch::MatrixFormEnergies(q, form);
}

// Compressed CAT on the node tree: each column and mode (and, without
// categories, site rate) once; the last site is left to the site energy.
int ModeZipEnergies(Quorvane& q) {
  const MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const bool categories = p.GammaNcat > 0;
  const int K = q.NRateMode;
  static thread_local std::vector<const AmphiNode*> order;
  order.clear();
  Postorder(q.root, order);
  // The work buffers stay allocated from one evaluation to the next: every
  // entry read is written first in the same evaluation.
  static thread_local Blocks blocks;
  blocks.nstate = n;
  blocks.ntaxa = q.Ntaxa;
  blocks.cells.resize(static_cast<size_t>(q.Ntaxa) * kBlock * n);
  blocks.scales.Reset(q.Ntaxa, kBlock);

  // Survival terms, once per branch, category and rate factor.
  static thread_local std::vector<double> terms;
  const RateFactorClasses classes = ClassifyRateFactors(q);
  const size_t U = classes.factors.size();
  terms.assign(categories ? static_cast<size_t>(K) * U * q.Nnode : 0, 1);
  for (int k = 0; k < (categories ? K : 0); k++)
    for (size_t u = 0; u < U; u++)
      for (int label = 0; label < q.Nnode; label++) {
        const double r = classes.factors[u] * q.ModeRate[k];
        terms[(static_cast<size_t>(k) * U + u) * q.Nnode + label] =
            std::exp(-(r * q.tree[label].branchLength));
      }

  const int last = q.Nsite - 1;
  const batch::SitePatterns& columns = batch::GroupSitesRemembered(q.Data, q.Ntaxa, last, -1);
  static thread_local batch::SitePatterns byMode;
  batch::SplitByClass(columns, q.Mode, q.Nmode, byMode);
  const batch::SitePatterns& units =
      categories ? byMode : batch::SplitByRate(byMode, q.rate.data(), last, q.Ntaxa).units;
  static thread_local std::vector<scaling::ScaledSum> likelihood;
  likelihood.resize(units.count);
  double rates[kBlock];
  for (int first = 0; first < units.count; first += kBlock) {
    const int count = std::min(kBlock, units.count - first);
    const int* sites = units.firstSite.data() + first;
    for (int s = 0; s < count; s++) rates[s] = q.rate[sites[s]];
    ModeZipBlock(q, order, blocks, classes, terms, categories ? nullptr : rates, sites, count,
                 likelihood.data() + first);
  }
  FillSiteEnergies(q, units, last, [&](int site, int unit) {
    return FinishSiteEnergy(q, site, likelihood[unit], q.ZipStationary[site], 0,
                            "SiteLogSamplingModeZip  LogProbInfCount++ !!!!!!!! site ");
  });
  if (categories) {
    // The site energies leave each site's rate at the last category's.
    for (int site = 0; site < last; site++) q.rate[site] = q.ModeRate[K - 1];
  }
  return last;
}

}  // namespace

int BatchSiteEnergies(Quorvane& q) {
  const BatchForm form = SelectForm(q);
  if (form == BatchForm::None) return 0;
  if (form == BatchForm::CatBPzip) return BatchCatBPzip(q) ? q.Nsite - 1 : 0;
  if (form == BatchForm::MatrixBP) return BatchMatrixBP(q);
  if (form == BatchForm::F81BP) return BatchF81BP(q);
  if (form == BatchForm::RefMatrix) return RefMatrixEnergies(q);
  if (form == BatchForm::RefF81) return RefF81Energies(q);
  return ModeZipEnergies(q);
}
