// Breakpoint pruning with per-breakpoint matrices: segment k of a branch follows
// the matrix of branchBPs[k] (the reference exchangeabilities with that
// breakpoint's composition), applied through its eigen system.
//
// Two forms: pruningMatrixBP recomputes every branch and breakpoint and leaves
// the vectors in their partialL members; pruningMatrixBPwithPartial keeps one
// vector per branch, breakpoint and site in the state's buffers
// (withPartialBranchBuf[b][site], withPartialBPbuf[slot][site],
// withPartialLeafBuf[taxon][site]) and recomputes only what the flags mark stale.

#include <string>

#include "Fatal.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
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
void MatrixSegments(Quorvane& state, int site, Branch* branch, const double* bottom,
                    bool shortcuts, bool cached) {
  const int N = state.Nstate;
  const int n = branch->nbBP;
  const double BL = *branch->branchLenght;
  const double r = state.rate[site];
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

}  // namespace

void Quorvane::pruningMatrixBP(Branch* branch, int atSite) {
  if (branch->leftB == nullptr) {
    leafBranchPropagatorMatrixBPOPT(atSite, branch);
    return;
  }
  pruningMatrixBP(branch->rightB, atSite);
  pruningMatrixBP(branch->leftB, atSite);
  internalBranchPropagatorMatrixBPOPT(atSite, branch, branch->rightB, branch->leftB);
}

void Quorvane::internalBranchPropagatorMatrixBPOPT(int site, Branch* branch, Branch* branchR,
                                                   Branch* branchL) {
  double* bottom = Work().bottom.data();
  kernels::Product(bottom, branchL->partialL.data(), branchR->partialL.data(), Nstate);
  MatrixSegments(*this, site, branch, bottom, true, true);
}

void Quorvane::leafBranchPropagatorMatrixBPOPT(int site, Branch* branch) {
  double* bottom = Work().bottom.data();
  kernels::Indicator(bottom, Data[branch->indexTipNode][site], Nstate);
  MatrixSegments(*this, site, branch, bottom, true, true);
}

void Quorvane::internalBranchPropagatorMatrixBPnonOPT(int site, Branch* branch, Branch* branchR,
                                                      Branch* branchL) {
  double* bottom = Work().bottom.data();
  kernels::Product(bottom, branchL->partialL.data(), branchR->partialL.data(), Nstate);
  MatrixSegments(*this, site, branch, bottom, false, false);
}

void Quorvane::leafBranchPropagatorMatrixBPnonOPT(int site, Branch* branch) {
  double* bottom = Work().bottom.data();
  kernels::Indicator(bottom, Data[branch->indexTipNode][site], Nstate);
  MatrixSegments(*this, site, branch, bottom, false, false);
}

// ---- The cached form ----

namespace {

// Segments of a branch into the buffers; breakpoints whose flag is set keep
// their vector; the top segment is always recomputed. No zero-time shortcuts.
void BufferedSegments(Quorvane& state, int site, Branch* branch, const double* bottom) {
  const int n = branch->nbBP;
  const double BL = *branch->branchLenght;
  const double r = state.rate[site];
  BP* const* bps = branch->branchBPs.data();
  double* top = state.withPartialBranchBuf[branch->indexTipNode][site];
  if (n == 0) {
    MatrixStep(state, top, bottom, bps[0], TopSegmentSlot(branch), r * BL, true);
    return;
  }
  for (int k = n; k >= 1; k--) {
    const int slot = bps[k]->indexBPall;
    if (state.withPartialBPflag[slot] != 0) continue;
    const double* below = (k == n) ? bottom : state.withPartialBPbuf[bps[k + 1]->indexBPall][site];
    const double time = (k == n) ? LowestTime(BL, bps[n]->abscisse, r)
                                 : MiddleTime(BL, bps[k]->abscisse, bps[k + 1]->abscisse, r);
    MatrixStep(state, state.withPartialBPbuf[slot][site], below, bps[k],
               BPsegmentSlot(state, bps[k]), time, true);
  }
  MatrixStep(state, top, state.withPartialBPbuf[bps[1]->indexBPall][site], bps[0],
             TopSegmentSlot(branch), bps[1]->abscisse * BL * r, true);
}

}  // namespace

void Quorvane::pruningMatrixBPwithPartial(Branch* branch, int atSite) {
  if (branch->leftB == nullptr) {
    leafBranchPropagatorMatrixBPwithPartial(atSite, branch);
    return;
  }
  if (withPartialBranchFlag[branch->rightB->indexTipNode] == 0) {
    pruningMatrixBPwithPartial(branch->rightB, atSite);
  }
  if (withPartialBranchFlag[branch->leftB->indexTipNode] == 0) {
    pruningMatrixBPwithPartial(branch->leftB, atSite);
  }
  internalBranchPropagatorMatrixBPwithPartial(atSite, branch, branch->rightB, branch->leftB);
}

void Quorvane::internalBranchPropagatorMatrixBPwithPartial(int site, Branch* branch,
                                                           Branch* branchR, Branch* branchL) {
  double* bottom = Work().bottom.data();
  kernels::Product(bottom, withPartialBranchBuf[branchL->indexTipNode][site],
                   withPartialBranchBuf[branchR->indexTipNode][site], Nstate);
  BufferedSegments(*this, site, branch, bottom);
}

void Quorvane::leafBranchPropagatorMatrixBPwithPartial(int site, Branch* branch) {
  BufferedSegments(*this, site, branch, withPartialLeafBuf[branch->indexTipNode][site]);
}
