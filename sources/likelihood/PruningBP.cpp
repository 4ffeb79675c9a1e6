// Breakpoint pruning with F81 segments, for one site on the branch tree.
//
// A branch with n breakpoints is cut at their abscissae into segments 0..n;
// segment k runs from a_k down to a_{k+1} (a_0 = 0 at the top, a_{n+1} = 1 at
// the bottom) under the law of branchBPs[k]. Working upwards from the vector at
// the bottom of the branch, the top of segment k is stored in branchBPs[k]'s
// partialL (k >= 1) or in the branch's partialL (k = 0).
//
// The vector at the bottom of a branch is rescaled when it falls below the
// scaling threshold; every vector of the branch shares its scale exponent
// (the children's plus the rescaling's), kept in the work space per branch.

#include "Engines.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "Scaling.h"

namespace {

double Abscisse(const Branch* branch, int k) {
  if (k == 0) return 0;
  if (k > branch->nbBP) return 1;
  return branch->branchBPs[k]->abscisse;
}

double* SegmentTop(Branch* branch, int k) {
  return k == 0 ? branch->partialL.data() : branch->branchBPs[k]->partialL.data();
}

int SegmentSlot(const Quorvane& state, const Branch* branch, int k) {
  return k == 0 ? TopSegmentSlot(branch) : BPsegmentSlot(state, branch->branchBPs[k]);
}

// Runs the F81 segments of a branch upwards from `bottom` (size entries).
// law(k) gives segment k's composition; time runs at rate r x factor; when
// copyEqual is set, a segment whose two abscissae are equal copies its bottom.
template <class Law>
void F81Segments(Quorvane& state, Branch* branch, const double* bottom, int size, double r,
                 double factor, bool copyEqual, const Law& law) {
  TransitionCache& cache = state.Work().cache;
  const double BL = *branch->branchLenght;
  const double* below = bottom;
  for (int k = branch->nbBP; k >= 0; k--) {
    const double top = Abscisse(branch, k);
    const double end = Abscisse(branch, k + 1);
    double* into = SegmentTop(branch, k);
    if (copyEqual && top == end) {
      kernels::Copy(into, below, size);
    } else {
      const double e = cache.Survival(SegmentSlot(state, branch, k), (end - top) * BL * r * factor);
      kernels::F81Propagate(into, below, e, law(k), size);
    }
    below = into;
  }
}

// The vector at the bottom of a branch into the work space's `bottom`: the
// indicator of the leaf's code in `codes`, or the product of the children's
// vectors, rescaled; records the branch's scale and returns the vector.
double* BottomVector(Quorvane& q, Branch* branch, int site, int size,
                     const std::vector<std::vector<int>>& codes) {
  Quorvane::LikelihoodWork& work = q.Work();
  double* bottom = work.bottom.data();
  int scale = 0;
  if (branch->leftB == nullptr) {
    kernels::Indicator(bottom, codes[branch->indexTipNode][site], size);
  } else {
    kernels::Product(bottom, branch->leftB->partialL.data(), branch->rightB->partialL.data(), size);
    scale = work.branchScale[branch->leftB->indexTipNode] +
            work.branchScale[branch->rightB->indexTipNode] + scaling::Rescale(bottom, size);
  }
  work.branchScale[branch->indexTipNode] = scale;
  return bottom;
}

// Segment law of the CAT x BP model: the site's mode profile times the
// breakpoint's composition, normalised.
const double* ModeBPlaw(Quorvane& state, int site, const BP* bp) {
  double* law = state.Work().law.data();
  const double* profile = state.Stationary[state.Mode[site]];
  double sum = 0;
  for (int s = 0; s < state.Nstate; s++) {
    law[s] = profile[s] * bp->stationary[s];
    sum += law[s];
  }
  for (int s = 0; s < state.Nstate; s++) law[s] /= sum;
  return law;
}

// ---- One branch whose children are done, leaf or internal ----

// Reference F81 with each breakpoint's composition. An internal branch of
// length 0 (the root branch) takes the product of its children as it is.
void StepF81(Quorvane& q, Branch* branch, int site, double r) {
  const double* bottom = BottomVector(q, branch, site, q.Nstate, q.Data);
  if (branch->leftB != nullptr && *branch->branchLenght == 0) {
    kernels::Copy(branch->partialL.data(), bottom, q.Nstate);
    return;
  }
  F81Segments(q, branch, bottom, q.Nstate, r, 1, true,
              [branch](int k) { return branch->branchBPs[k]->stationary.data(); });
}

// CAT x BP on the full alphabet: the same process as the compressed form, on
// the whole alphabet, time at the site's mode rate factor, so that both forms
// give the same site likelihood and the full-alphabet ancestral sampler, which
// scales its transitions by that factor, draws from the posterior of the
// vectors left here. No zero-length shortcut.
void StepModeBP(Quorvane& q, Branch* branch, int site, double r, double factor) {
  const double* bottom = BottomVector(q, branch, site, q.Nstate, q.Data);
  F81Segments(q, branch, bottom, q.Nstate, r, factor, false,
              [&q, site, branch](int k) { return ModeBPlaw(q, site, branch->branchBPs[k]); });
}

// CAT x BP on the site's compressed alphabet; the root branch keeps the
// product of its children.
void StepZipCATBP(Quorvane& q, Branch* branch, int site, double r, double factor) {
  const int Z = q.mParam->ZipSize[site];
  const double* bottom = BottomVector(q, branch, site, Z, q.ZipData);
  if (branch == q.branchRoot) {
    kernels::Copy(branch->partialL.data(), bottom, Z);
    return;
  }
  F81Segments(q, branch, bottom, Z, r, factor, true, [&q, branch, site](int k) {
    return static_cast<const double*>(q.ZipCATBPstationary[branch->branchBPs[k]->indexBPall][site]);
  });
}

}  // namespace

namespace engines {

int BranchScale(Quorvane& q, const Branch* branch) {
  return q.Work().branchScale[branch->indexTipNode];
}

// Children first, right then left.
void BranchF81(Quorvane& q, Branch* branch, int site, double r) {
  if (branch->leftB != nullptr) {
    BranchF81(q, branch->rightB, site, r);
    BranchF81(q, branch->leftB, site, r);
  }
  StepF81(q, branch, site, r);
}

void BranchModeBP(Quorvane& q, Branch* branch, int site, double r, double factor) {
  if (branch->leftB != nullptr) {
    BranchModeBP(q, branch->rightB, site, r, factor);
    BranchModeBP(q, branch->leftB, site, r, factor);
  }
  StepModeBP(q, branch, site, r, factor);
}

void BranchZipCATBP(Quorvane& q, Branch* branch, int site, double r, double factor) {
  if (branch->rightB != nullptr) BranchZipCATBP(q, branch->rightB, site, r, factor);
  if (branch->leftB != nullptr) BranchZipCATBP(q, branch->leftB, site, r, factor);
  StepZipCATBP(q, branch, site, r, factor);
}

}  // namespace engines

// ---- The public operations: the site's rate and factor from the state ----

void Quorvane::pruningBP(Branch* branch, int atSite) {
  engines::BranchF81(*this, branch, atSite, rate[atSite]);
}

void Quorvane::internalBranchPropagator(int site, Branch* branch, Branch*, Branch*) {
  StepF81(*this, branch, site, rate[site]);
}

void Quorvane::leafBranchPropagator(int site, Branch* branch) {
  StepF81(*this, branch, site, rate[site]);
}

void Quorvane::pruningModeBP(Branch* branch, int atSite) {
  engines::BranchModeBP(*this, branch, atSite, rate[atSite], rateFactor);
}

void Quorvane::internalBranchPropagatorModeBP(int site, Branch* branch, Branch*, Branch*) {
  StepModeBP(*this, branch, site, rate[site], rateFactor);
}

void Quorvane::leafBranchPropagatorModeBP(int site, Branch* branch) {
  StepModeBP(*this, branch, site, rate[site], rateFactor);
}

void Quorvane::pruningZipCATBP(Branch* branch, int atSite) {
  engines::BranchZipCATBP(*this, branch, atSite, rate[atSite], rateFactor);
}

void Quorvane::ZipCATBPbranchPropagator(Branch* branch, int atSite) {
  StepZipCATBP(*this, branch, atSite, rate[atSite], rateFactor);
}
