// The breakpoint forms of the reference model for a block of sites at a time
// (see BatchLikelihood.h), per-breakpoint matrices and F81 segments, through
// the block walk of the node-tree form (MatrixWalk.h): the transition matrices
// of a branch's segments (those of pruningMatrixBP and pruningBP, with their
// zero-length shortcuts; an F81 segment's is e I + (1 - e) 1 pi^t) are
// multiplied into one matrix per branch and rate, so that every branch costs
// what a node-tree branch costs whatever its breakpoints; the root branch's
// segments are folded into the law its vectors are summed against. A branch's
// matrix is kept from one evaluation to the next while the eigen systems (or
// compositions) and times of its segments are unchanged.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "BatchLikelihood.h"
#include "Engines.h"
#include "KernelPaths.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "MatrixWalk.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace {

// One segment: the matrix it follows (or, when null, the F81 process of
// composition law) and its length before the rate (time = base x rate).
struct Segment {
  const SubMatrix* matrix;
  const double* law;
  double base;
  unsigned long version;  // of the matrix's eigen system or the composition (Versions)
};

// The segments of a branch from the bottom up under per-breakpoint matrices;
// those of length 0 on a branch with breakpoints copy their bottom and are
// left out.
void MatrixSegments(const Branch* b, std::vector<Segment>& out) {
  out.clear();
  const int n = b->nbBP;
  const double BL = *b->branchLenght;
  BP* const* bps = b->branchBPs.data();
  if (n == 0) {
    out.push_back({bps[0]->submatrix.get(), nullptr, BL, 0});
    return;
  }
  for (int k = n; k >= 1; k--) {
    const double base =
        (k == n) ? BL - bps[n]->abscisse * BL : bps[k + 1]->abscisse * BL - bps[k]->abscisse * BL;
    if (base != 0) out.push_back({bps[k]->submatrix.get(), nullptr, base, 0});
  }
  const double top = bps[1]->abscisse * BL;
  if (top != 0) out.push_back({bps[0]->submatrix.get(), nullptr, top, 0});
}

// The same with F81 segments: segment k runs from abscisse a_k down to a_{k+1}
// (a_0 = 0, a_{nbBP+1} = 1) under branchBPs[k]'s composition; one whose two
// abscissae are equal copies its bottom, and an internal branch of length 0
// keeps the product of its children.
void F81Segments(const Branch* b, std::vector<Segment>& out) {
  out.clear();
  const double BL = *b->branchLenght;
  if (b->leftB != nullptr && BL == 0) return;
  auto abscisse = [b](int k) {
    return k == 0 ? 0.0 : k > b->nbBP ? 1.0 : b->branchBPs[k]->abscisse;
  };
  for (int k = b->nbBP; k >= 0; k--) {
    const double top = abscisse(k), end = abscisse(k + 1);
    if (top != end)
      out.push_back({nullptr, b->branchBPs[k]->stationary.data(), (end - top) * BL, 0});
  }
}

// A number per eigen system (or composition) that changes whenever its entries
// do (compared entry by entry once per evaluation), so that a kept matrix can
// be told to be the one a fresh evaluation would form.
class Versions {
 public:
  // Entries of matrices no longer met (breakpoints that died) are dropped now
  // and then; a matrix met again after that gets a new version.
  void NewEvaluation() {
    evaluation++;
    if (evaluation % 256 != 0) return;
    for (auto it = entries.begin(); it != entries.end();) {
      it = it->second.checked + 1 < evaluation ? entries.erase(it) : std::next(it);
    }
  }
  unsigned long Of(const Segment& s, int n) {
    Entry& e = entries[s.matrix ? static_cast<const void*>(s.matrix) : s.law];
    if (e.checked == evaluation) return e.version;
    e.checked = evaluation;
    const size_t nn = static_cast<size_t>(n) * n;
    current.clear();
    if (s.matrix) {
      current.insert(current.end(), s.matrix->u[0], s.matrix->u[0] + nn);
      current.insert(current.end(), s.matrix->invu[0], s.matrix->invu[0] + nn);
      current.insert(current.end(), s.matrix->v.data(), s.matrix->v.data() + n);
    } else {
      current.insert(current.end(), s.law, s.law + n);
    }
    if (e.copy != current) {
      e.copy = current;
      e.version = ++counter;
    }
    return e.version;
  }

 private:
  struct Entry {
    std::vector<double> copy;
    unsigned long version = 0;
    unsigned long checked = 0;
  };
  std::unordered_map<const void*, Entry> entries;
  std::vector<double> current;
  unsigned long evaluation = 0;
  unsigned long counter = 0;
};

// Per rate slot and branch (indexTipNode) the product of the branch's segment
// matrices, transposed, with a row of ones below it ((n + 1) x n doubles).
// With T_s the transposed matrix of segment s (s = 0 at the bottom), the
// branch's is T_0 T_1 ... T_top: the vector at its top is P_top ... P_0 v.
class BranchMatrices {
 public:
  batch::FormedMatrices Update(const Quorvane& q, const std::vector<std::vector<Segment>>& segments,
                               const double* rates, int count) {
    const batch::KernelSet& kern = batch::Kernels();
    const int n = q.Nstate;
    if (n != nstate || formedBy != kern.transition || nodes != q.Nnode) {
      keys.clear();
      formedBy = kern.transition;
      nstate = n;
      nodes = q.Nnode;
    }
    const size_t stride = static_cast<size_t>(n + 1) * n;
    const size_t entries = static_cast<size_t>(count) * nodes;
    if (keys.size() < entries) keys.resize(entries);
    if (stamps.size() < entries) stamps.resize(entries, 0);
    if (T.size() < entries * stride) T.resize(entries * stride);
    one.resize(static_cast<size_t>(n) * n);
    product.resize(static_cast<size_t>(n) * n);
    scratch.resize(n);
    for (int k = 0; k < count; k++)
      for (int label = 0; label < nodes; label++) {
        const std::vector<Segment>& list = segments[label];
        Key& key = keys[static_cast<size_t>(k) * nodes + label];
        if (key.rate == rates[k] && SameSegments(key.segments, list)) continue;
        key.rate = rates[k];
        key.segments = list;
        stamps[static_cast<size_t>(k) * nodes + label] = batch::NewStamp();
        Form(T.data() + (static_cast<size_t>(k) * nodes + label) * stride, list, rates[k]);
      }
    return {T.data(), stamps.data()};
  }

 private:
  struct Key {
    double rate = NAN;  // NaN equals nothing
    std::vector<Segment> segments;
  };
  static bool SameSegments(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
      if (a[i].matrix != b[i].matrix || a[i].law != b[i].law || a[i].version != b[i].version ||
          a[i].base != b[i].base)
        return false;
    }
    return true;
  }
  // The times are those of pruningMatrixBP: base x rate.
  void Form(double* t, const std::vector<Segment>& list, double rate) {
    const int n = nstate;
    const size_t nn = static_cast<size_t>(n) * n;
    if (list.empty()) {
      std::fill(t, t + nn, 0.0);
      for (int i = 0; i < n; i++) t[static_cast<size_t>(i) * n + i] = 1;
    } else {
      FormSegment(t, list[0], rate);
      for (size_t s = 1; s < list.size(); s++) {
        FormSegment(one.data(), list[s], rate);
        // Each sum over l in order from 0, the row of sums j side by side.
        for (int i = 0; i < n; i++) {
          double* sums = product.data() + i * n;
          std::fill(sums, sums + n, 0.0);
          for (int l = 0; l < n; l++) {
            const double til = t[i * n + l];
            const double* row = one.data() + l * n;
            for (int j = 0; j < n; j++) sums[j] += til * row[j];
          }
        }
        std::copy(product.begin(), product.end(), t);
      }
    }
    for (int i = 0; i < n; i++) t[nn + i] = 1;  // a missing cell
  }
  // The transposed matrix of one segment: from the eigen system, or
  // T[j][i] = P[i][j] = e [i = j] + (1 - e) pi_j for F81 (e = exp(-time)).
  void FormSegment(double* t, const Segment& s, double rate) {
    const int n = nstate;
    const double time = s.base * rate;
    if (s.matrix) {
      formedBy(t, s.matrix->u[0], s.matrix->invu[0], s.matrix->v, time, n, scratch.data());
      return;
    }
    const double e = std::exp(-time);
    for (int j = 0; j < n; j++) {
      const double shared = (1 - e) * s.law[j];
      for (int i = 0; i < n; i++) t[j * n + i] = shared;
      t[j * n + j] += e;
    }
  }
  void (*formedBy)(double*, const double*, const double*, const double*, double, int,
                   double*) = nullptr;
  int nstate = 0, nodes = 0;
  std::vector<Key> keys;
  std::vector<unsigned long> stamps;
  std::vector<double> T, one, product, scratch;
};

// The branch tree's steps for the block walk: an internal branch's slot is
// indexTipNode - Ntaxa, a leaf branch's taxon its indexTipNode, and the matrix
// of a branch its indexTipNode. False when the numbering is not that one.
bool BranchTreeSteps(const Quorvane& q, const Branch* b, std::vector<batch::NodeStep>& steps) {
  if (b->leftB == nullptr) return b->indexTipNode >= 0 && b->indexTipNode < q.Ntaxa;
  if (b->indexTipNode < q.Ntaxa || b->indexTipNode >= q.Nnode) return false;
  if (!BranchTreeSteps(q, b->rightB, steps) || !BranchTreeSteps(q, b->leftB, steps)) return false;
  auto slot = [&q](const Branch* c) {
    return c->leftB == nullptr ? batch::NodeStep::Leaf(c->indexTipNode) : c->indexTipNode - q.Ntaxa;
  };
  steps.push_back({b->indexTipNode - q.Ntaxa, slot(b->leftB), slot(b->rightB),
                   b->leftB->indexTipNode, b->rightB->indexTipNode});
  return true;
}

// What the site energy of the last site leaves behind once its last category
// is pruned: the vectors of every branch and breakpoint, the branches' scale
// exponents, that site's rate and the transition cache at category 0. Each
// category prunes every vector afresh (a slot's first use in a pass is a
// direct step), so pruning the last category alone leaves the same values.
void LeaveLastSiteScratch(Quorvane& q, bool f81) {
  const int site = q.Nsite - 1;
  const int K = q.NRateMode;
  TransitionCache& cache = q.Work().cache;
  q.rate[site] = q.ModeRate[K - 1];
  cache.SetCategory(K - 1);
  if (f81) {
    engines::BranchF81(q, q.branchRoot, site, q.rate[site]);
  } else {
    engines::BranchMatrix(q, q.branchRoot, site, q.rate[site]);
  }
  cache.SetCategory(0);
}

// Either form: F81 segments or per-breakpoint matrices.
int BranchTreeEnergies(Quorvane& q, bool f81) {
  const int n = q.Nstate;
  static thread_local batch::MatrixForm form;
  form.steps.clear();
  if (!BranchTreeSteps(q, q.branchRoot, form.steps) || form.steps.empty()) return 0;
  form.slots = q.Nnode - q.Ntaxa;
  form.matrices = q.Nnode;

  // Every branch's segments with their eigen systems' versions.
  static thread_local Versions versions;
  versions.NewEvaluation();
  static thread_local std::vector<std::vector<Segment>> segments;
  segments.resize(q.Nnode);
  for (int label = 0; label < q.Nnode; label++) {
    if (f81) {
      F81Segments(&q.branchTree[label], segments[label]);
    } else {
      MatrixSegments(&q.branchTree[label], segments[label]);
    }
    for (Segment& s : segments[label]) s.version = versions.Of(s, n);
  }
  static thread_local BranchMatrices matrices;
  const double* law = q.IsInitBPbeforeRoot == Yes ? q.BPbeforeRoot.data()
                                                  : q.branchRoot->branchBPs[0]->stationary.data();
  // The root branch's matrix folded into its law: sum_i law_i P[i][j].
  static thread_local std::vector<double> rootLaws;
  form.update = [&](const double* rates, int count) {
    const batch::FormedMatrices formed = matrices.Update(q, segments, rates, count);
    const double* T = formed.T;
    rootLaws.assign(static_cast<size_t>(count) * n, 0);
    const size_t stride = static_cast<size_t>(n + 1) * n;
    for (int k = 0; k < count; k++) {
      const double* Tr =
          T + (static_cast<size_t>(k) * q.Nnode + q.branchRoot->indexTipNode) * stride;
      for (int j = 0; j < n; j++) {
        double sum = 0;
        for (int i = 0; i < n; i++) sum += law[i] * Tr[static_cast<size_t>(j) * n + i];
        rootLaws[static_cast<size_t>(k) * n + j] = sum;
      }
    }
    return formed;
  };
  form.rootLaw = [n](int k) { return rootLaws.data() + static_cast<size_t>(k) * n; };
  form.law = law;
  form.siteEnergy = [&q, f81](int site) {
    return f81 ? q.SiteLogSamplingRefPoissonBP(site) : q.SiteLogSamplingRefMatrixBP(site);
  };
  form.leaveLastSite = [&q, f81] { LeaveLastSiteScratch(q, f81); };
  form.message =
      f81 ? "SiteLogSamplingRefPoissonBP LogProbInfCount++ !!!!!!!!!!!!!!!!!!!!!!!!! site "
          : "SiteLogSamplingRefMatrixBP LogProbInfCount++ !!!!!!!!!!!!!!!!!! site ";
  return batch::MatrixFormEnergies(q, form);
}

}  // namespace

int BatchMatrixBP(Quorvane& q) {
  return BranchTreeEnergies(q, false);
}

int BatchF81BP(Quorvane& q) {
  return BranchTreeEnergies(q, true);
}
