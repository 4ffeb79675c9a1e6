// Breakpoint pruning with per-breakpoint matrices: segment k of a branch follows
// the matrix of branchBPs[k] (the reference exchangeabilities with that
// breakpoint's composition), applied through its eigen system.
//
// Two forms: BranchMatrix (pruningMatrixBP) recomputes every branch and
// breakpoint and leaves the vectors in their partialL members;
// BranchMatrixCached (pruningMatrixBPwithPartial) keeps one vector per branch,
// breakpoint and site in the state's buffers (withPartialBranchBuf[b][site],
// withPartialBPbuf[slot][site], withPartialLeafBuf[taxon][site]) and
// recomputes only what the flags mark stale.
//
// The vector at the bottom of a branch is rescaled when it falls below the
// scaling threshold. The partialL form keeps one scale per branch in the work
// space; the cached form keeps each buffered vector's scale in the entry after
// its Nstate states, since a kept breakpoint vector outlives the pass that
// computed it.

#include <string>

#include "Engines.h"
#include "Fatal.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SubMatrix.h"

namespace {

const SubMatrix& MatrixOf(const BP* bp) {
  if (!bp->submatrix) {
    Fatal("error: breakpoint " + std::to_string(bp->indexBPall) +
          " has no matrix of its own, but the matrix breakpoint model is in force\n");
  }
  return *bp->submatrix;
}

// One segment with the matrix of bp over time; through the state's cache when
// `cached`, else directly through the eigen system.
void MatrixStep(Quorvane& state, double* top, const double* bottom, const BP* bp, int slot,
                double time, bool cached) {
  const SubMatrix& m = MatrixOf(bp);
  TransitionCache& cache = state.Work().cache;
  if (cached) {
    cache.EigenStep(top, bottom, slot, m.u[0], m.invu[0], m.v, time);
  } else {
    kernels::EigenPropagate(top, bottom, m.u[0], m.invu[0], m.v, time, state.Nstate,
                            state.Work().law.data());
  }
}

// Segment times: the lowest segment, a middle one, the top one, a whole branch.
double LowestTime(double BL, double an, double r) { return (BL - an * BL) * r; }
double MiddleTime(double BL, double ak, double ak1, double r) { return (ak1 * BL - ak * BL) * r; }

// Runs the segments of a branch upwards from `bottom` into the partialL members.
// With shortcuts, a segment of time exactly 0 copies its bottom vector.
void MatrixSegments(Quorvane& state, Branch* branch, const double* bottom, double r,
                    bool shortcuts, bool cached) {
  const int N = state.Nstate;
  const int n = branch->nbBP;
  const double BL = *branch->branchLenght;
  BP* const* bps = branch->branchBPs.data();
  if (n == 0) {
    MatrixStep(state, branch->partialL.data(), bottom, bps[0], TopSegmentSlot(branch), r * BL,
               cached);
    return;
  }
  for (int k = n; k >= 1; k--) {
    const double* below = (k == n) ? bottom : bps[k + 1]->partialL.data();
    const double time = (k == n) ? LowestTime(BL, bps[n]->abscisse, r)
                                 : MiddleTime(BL, bps[k]->abscisse, bps[k + 1]->abscisse, r);
    double* into = bps[k]->partialL.data();
    if (shortcuts && time == 0) {
      kernels::Copy(into, below, N);
    } else {
      MatrixStep(state, into, below, bps[k], BPsegmentSlot(state, bps[k]), time, cached);
    }
  }
  const double topLength = bps[1]->abscisse * BL;
  if (shortcuts && topLength == 0) {
    kernels::Copy(branch->partialL.data(), bps[1]->partialL.data(), N);
  } else {
    MatrixStep(state, branch->partialL.data(), bps[1]->partialL.data(), bps[0],
               TopSegmentSlot(branch), topLength * r, cached);
  }
}

// The vector at the bottom of a branch in the work space (leaf indicator or
// rescaled product of the children's partialL); records the branch's scale.
const double* BottomVector(Quorvane& q, Branch* branch, int site) {
  Quorvane::LikelihoodWork& work = q.Work();
  double* bottom = work.bottom.data();
  int scale = 0;
  if (branch->leftB == nullptr) {
    kernels::Indicator(bottom, q.Data[branch->indexTipNode][site], q.Nstate);
  } else {
    kernels::Product(bottom, branch->leftB->partialL.data(), branch->rightB->partialL.data(),
                     q.Nstate);
    scale = work.branchScale[branch->leftB->indexTipNode] +
            work.branchScale[branch->rightB->indexTipNode] + scaling::Rescale(bottom, q.Nstate);
  }
  work.branchScale[branch->indexTipNode] = scale;
  return bottom;
}

// One branch of the partialL form; `optimised` selects the cached transition
// terms and the zero-time shortcuts (the earlier form has neither).
void StepMatrix(Quorvane& q, Branch* branch, int site, double r, bool optimised) {
  const double* bottom = BottomVector(q, branch, site);
  MatrixSegments(q, branch, bottom, r, optimised, optimised);
}

// ---- The cached form ----

// Segments of a branch into the buffers; breakpoints whose flag is set keep
// their vector (and its scale); the top segment is always recomputed. No
// zero-time shortcuts. Each recomputed vector takes the scale of the one below.
void BufferedSegments(Quorvane& state, int site, Branch* branch, const double* bottom,
                      int bottomScale, double r) {
  const int N = state.Nstate;
  const int n = branch->nbBP;
  const double BL = *branch->branchLenght;
  BP* const* bps = branch->branchBPs.data();
  double* top = state.withPartialBranchBuf[branch->indexTipNode][site];
  if (n == 0) {
    MatrixStep(state, top, bottom, bps[0], TopSegmentSlot(branch), r * BL, true);
    SetStoredScale(top, N, bottomScale);
    return;
  }
  for (int k = n; k >= 1; k--) {
    const int slot = bps[k]->indexBPall;
    if (state.withPartialBPflag[slot] != 0) continue;
    const double* below = (k == n) ? bottom : state.withPartialBPbuf[bps[k + 1]->indexBPall][site];
    const int belowScale = (k == n) ? bottomScale : StoredScale(below, N);
    const double time = (k == n) ? LowestTime(BL, bps[n]->abscisse, r)
                                 : MiddleTime(BL, bps[k]->abscisse, bps[k + 1]->abscisse, r);
    double* into = state.withPartialBPbuf[slot][site];
    MatrixStep(state, into, below, bps[k], BPsegmentSlot(state, bps[k]), time, true);
    SetStoredScale(into, N, belowScale);
  }
  const double* first = state.withPartialBPbuf[bps[1]->indexBPall][site];
  MatrixStep(state, top, first, bps[0], TopSegmentSlot(branch), bps[1]->abscisse * BL * r, true);
  SetStoredScale(top, N, StoredScale(first, N));
}

void StepMatrixCached(Quorvane& q, Branch* branch, int site, double r) {
  if (branch->leftB == nullptr) {
    BufferedSegments(q, site, branch, q.withPartialLeafBuf[branch->indexTipNode][site], 0, r);
    return;
  }
  const int N = q.Nstate;
  double* bottom = q.Work().bottom.data();
  const double* left = q.withPartialBranchBuf[branch->leftB->indexTipNode][site];
  const double* right = q.withPartialBranchBuf[branch->rightB->indexTipNode][site];
  kernels::Product(bottom, left, right, N);
  const int scale = StoredScale(left, N) + StoredScale(right, N) + scaling::Rescale(bottom, N);
  BufferedSegments(q, site, branch, bottom, scale, r);
}

}  // namespace

namespace engines {

void BranchMatrix(Quorvane& q, Branch* branch, int site, double r) {
  if (branch->leftB != nullptr) {
    BranchMatrix(q, branch->rightB, site, r);
    BranchMatrix(q, branch->leftB, site, r);
  }
  StepMatrix(q, branch, site, r, true);
}

void BranchMatrixCached(Quorvane& q, Branch* branch, int site, double r) {
  if (branch->leftB != nullptr) {
    if (q.withPartialBranchFlag[branch->rightB->indexTipNode] == 0) {
      BranchMatrixCached(q, branch->rightB, site, r);
    }
    if (q.withPartialBranchFlag[branch->leftB->indexTipNode] == 0) {
      BranchMatrixCached(q, branch->leftB, site, r);
    }
  }
  StepMatrixCached(q, branch, site, r);
}

}  // namespace engines

// ---- The public operations: the site's rate from the state ----

void Quorvane::pruningMatrixBP(Branch* branch, int atSite) {
  engines::BranchMatrix(*this, branch, atSite, rate[atSite]);
}

void Quorvane::internalBranchPropagatorMatrixBPOPT(int site, Branch* branch, Branch*, Branch*) {
  StepMatrix(*this, branch, site, rate[site], true);
}

void Quorvane::leafBranchPropagatorMatrixBPOPT(int site, Branch* branch) {
  StepMatrix(*this, branch, site, rate[site], true);
}

void Quorvane::internalBranchPropagatorMatrixBPnonOPT(int site, Branch* branch, Branch*, Branch*) {
  StepMatrix(*this, branch, site, rate[site], false);
}

void Quorvane::leafBranchPropagatorMatrixBPnonOPT(int site, Branch* branch) {
  StepMatrix(*this, branch, site, rate[site], false);
}

void Quorvane::pruningMatrixBPwithPartial(Branch* branch, int atSite) {
  engines::BranchMatrixCached(*this, branch, atSite, rate[atSite]);
}

void Quorvane::internalBranchPropagatorMatrixBPwithPartial(int site, Branch* branch, Branch*,
                                                           Branch*) {
  StepMatrixCached(*this, branch, site, rate[site]);
}

void Quorvane::leafBranchPropagatorMatrixBPwithPartial(int site, Branch* branch) {
  StepMatrixCached(*this, branch, site, rate[site]);
}
