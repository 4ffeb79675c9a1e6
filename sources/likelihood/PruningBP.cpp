// Breakpoint pruning with F81 segments, for one site on the branch tree.
//
// A branch with n breakpoints is cut at their abscissae into segments 0..n;
// segment k runs from a_k down to a_{k+1} (a_0 = 0 at the top, a_{n+1} = 1 at
// the bottom) under the law of branchBPs[k]. Working upwards from the vector at
// the bottom of the branch, the top of segment k is stored in branchBPs[k]'s
// partialL (k >= 1) or in the branch's partialL (k = 0).

#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"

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
// law(k) gives segment k's composition; lengths are scaled by `factor`; when
// copyEqual is set, a segment whose two abscissae are equal copies its bottom.
template <class Law>
void F81Segments(Quorvane& state, int site, Branch* branch, const double* bottom, int size,
                 double factor, bool copyEqual, const Law& law) {
  TransitionCache& cache = state.Work().cache;
  const double BL = *branch->branchLenght;
  const double r = state.rate[site];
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

}  // namespace

// ---- Reference F81 with breakpoints ----

void Quorvane::pruningBP(Branch* branch, int atSite) {
  if (branch->leftB == nullptr) {
    leafBranchPropagator(atSite, branch);
    return;
  }
  pruningBP(branch->rightB, atSite);
  pruningBP(branch->leftB, atSite);
  internalBranchPropagator(atSite, branch, branch->rightB, branch->leftB);
}

void Quorvane::internalBranchPropagator(int site, Branch* branch, Branch* branchR,
                                        Branch* branchL) {
  double* bottom = Work().bottom.data();
  kernels::Product(bottom, branchL->partialL.data(), branchR->partialL.data(), Nstate);
  if (*branch->branchLenght == 0) {
    kernels::Copy(branch->partialL.data(), bottom, Nstate);
    return;
  }
  F81Segments(*this, site, branch, bottom, Nstate, 1, true,
              [branch](int k) { return branch->branchBPs[k]->stationary.data(); });
}

void Quorvane::leafBranchPropagator(int site, Branch* branch) {
  double* bottom = Work().bottom.data();
  kernels::Indicator(bottom, Data[branch->indexTipNode][site], Nstate);
  F81Segments(*this, site, branch, bottom, Nstate, 1, true,
              [branch](int k) { return branch->branchBPs[k]->stationary.data(); });
}

// ---- CAT x BP on the full alphabet ----
//
// The same process as the compressed form below, on the whole alphabet: time
// runs at the site's mode rate factor (`rateFactor`, set by the caller), so
// that both forms give the same site likelihood and the full-alphabet
// ancestral sampler, which scales its transitions by that factor, draws from
// the posterior of the vectors left here.

namespace {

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

}  // namespace

void Quorvane::pruningModeBP(Branch* branch, int atSite) {
  if (branch->leftB == nullptr) {
    leafBranchPropagatorModeBP(atSite, branch);
    return;
  }
  pruningModeBP(branch->rightB, atSite);
  pruningModeBP(branch->leftB, atSite);
  internalBranchPropagatorModeBP(atSite, branch, branch->rightB, branch->leftB);
}

void Quorvane::internalBranchPropagatorModeBP(int site, Branch* branch, Branch* branchR,
                                              Branch* branchL) {
  double* bottom = Work().bottom.data();
  kernels::Product(bottom, branchL->partialL.data(), branchR->partialL.data(), Nstate);
  F81Segments(*this, site, branch, bottom, Nstate, rateFactor, false,
              [this, site, branch](int k) { return ModeBPlaw(*this, site, branch->branchBPs[k]); });
}

void Quorvane::leafBranchPropagatorModeBP(int site, Branch* branch) {
  double* bottom = Work().bottom.data();
  kernels::Indicator(bottom, Data[branch->indexTipNode][site], Nstate);
  F81Segments(*this, site, branch, bottom, Nstate, rateFactor, false,
              [this, site, branch](int k) { return ModeBPlaw(*this, site, branch->branchBPs[k]); });
}

// ---- CAT x BP on the site's compressed alphabet ----

void Quorvane::pruningZipCATBP(Branch* branch, int atSite) {
  if (branch->rightB != nullptr) pruningZipCATBP(branch->rightB, atSite);
  if (branch->leftB != nullptr) pruningZipCATBP(branch->leftB, atSite);
  ZipCATBPbranchPropagator(branch, atSite);
}

void Quorvane::ZipCATBPbranchPropagator(Branch* branch, int atSite) {
  const int Z = mParam->ZipSize[atSite];
  double* bottom = Work().bottom.data();
  if (branch->leftB == nullptr) {
    kernels::Indicator(bottom, ZipData[branch->indexTipNode][atSite], Z);
  } else {
    kernels::Product(bottom, branch->leftB->partialL.data(), branch->rightB->partialL.data(), Z);
  }
  if (branch == branchRoot) {
    kernels::Copy(branch->partialL.data(), bottom, Z);
    return;
  }
  F81Segments(*this, atSite, branch, bottom, Z, rateFactor, true, [this, branch, atSite](int k) {
    return static_cast<const double*>(ZipCATBPstationary[branch->branchBPs[k]->indexBPall][atSite]);
  });
}
