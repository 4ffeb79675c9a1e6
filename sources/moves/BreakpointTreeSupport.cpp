/*
 * Carries breakpoints across a change of tree shape as absolute distances, relinks the branches,
 * and takes the finished proposal through its accept-or-undo test. Distances must be read while
 * the old lengths still hold, because a breakpoint stores only a fraction of its branch. Slot 0 of
 * a branch holds the breakpoint inherited from above, and slots 1 to nbBP hold its own. Placing
 * and relinking leave slot 0 alone, so it has to be refreshed from the root down before anything
 * relies on it.
 */
#include "BreakpointTreeSupport.h"

#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "TopologyMoveSupport.h"

namespace topology {

double LengthOf(const Branch* b) { return *b->branchLenght; }
void SetLength(Branch* b, double length) { *b->branchLenght = length; }

BreakpointList DistancesFromTop(const Branch* b) {
  BreakpointList list;
  for (int k = 1; k <= b->nbBP; k++) list.push_back({b->branchBPs[k], b->branchBPs[k]->abscisse * LengthOf(b)});
  return list;
}

// Runs from the last slot so that distances come out ascending: on a branch of length 2, abscissas
// 0.25 and 0.75 give 0.5 first, then 1.5.
BreakpointList DistancesFromBottom(const Branch* b) {
  BreakpointList list;
  for (int k = b->nbBP; k >= 1; k--)
    list.push_back({b->branchBPs[k], (1 - b->branchBPs[k]->abscisse) * LengthOf(b)});
  return list;
}

void PlaceOnBranch(Branch* b, const BreakpointList& list, double length) {
  BP* top = b->branchBPs[0];
  b->branchBPs.fill(nullptr);
  b->branchBPs[0] = top;
  b->nbBP = static_cast<int>(list.size());
  for (std::size_t i = 0; i < list.size(); i++) {
    BP* bp = list[i].bp;
    // On a branch of length 0 every breakpoint goes to the top, which avoids a division by zero;
    // otherwise distance 0.3 on length 0.4 gives 0.75.
    double a = length > 0 ? list[i].distance / length : 0;
    if (a < 0) a = 0;
    if (a > 1) a = 1;
    bp->abscisse = a;
    bp->indexBranch = b->indexTipNode;
    b->branchBPs[i + 1] = bp;
  }
  b->sortBranchBPs();
}

Branch* OtherChild(const Branch* parent, const Branch* child) {
  return parent->leftB == child ? parent->rightB : parent->leftB;
}

namespace {
void Hang(Branch* parent, Branch* child) {
  child->upB = parent;
  child->indexTopNode = parent->indexTipNode;
}
}  // namespace

// `old` must be a child of `parent`: whatever is not the left child is taken to be the right one.
void ReplaceChild(Branch* parent, Branch* old, Branch* child) {
  if (parent->leftB == old)
    parent->leftB = child;
  else
    parent->rightB = child;
  Hang(parent, child);
}

void SetChildren(Branch* parent, Branch* left, Branch* right) {
  parent->leftB = left;
  parent->rightB = right;
  Hang(parent, left);
  Hang(parent, right);
}

namespace {
void PassDown(Branch* b) {
  // A branch with no breakpoint of its own passes on the one it inherited.
  BP* last = b->nbBP > 0 ? b->branchBPs[b->nbBP] : b->branchBPs[0];
  for (Branch* child : {b->leftB, b->rightB}) {
    if (!child) continue;
    child->branchBPs[0] = last;
    PassDown(child);
  }
}

// The one-breakpoint-per-branch models put breakpoint i back on branch i
// (i - 1 up to the root's index), at the top of the branch.
void OneBreakpointPerBranch(Quorvane& q) {
  for (Branch& b : q.branchTree) PlaceOnBranch(&b, {}, LengthOf(&b));
  const int rootIndex = q.branchRoot->indexTipNode;
  for (int i = 1; i <= q.nbBP; i++) {
    // The root branch is skipped: with rootIndex 4, breakpoint 4 goes to branch 3 and breakpoint 5
    // to branch 5.
    Branch* b = &q.branchTree[i > rootIndex ? i : i - 1];
    PlaceOnBranch(b, {{q.allBP[i], 0.0}}, LengthOf(b));
  }
}
}  // namespace

void RefreshBreakpointsInForce(Quorvane& q) {
  PassDown(q.branchRoot);
  q.SetLastBranchBP();
}

double FinishBreakpointTreeMove(Quorvane& q, Quorvane* backup, double oldEnergy, double H,
                                bool compositionsMoved) {
  MCParameters& p = *q.mParam;
  const bool partials = q.IsInitPruningWithPartial == Yes;
  const bool fast = compositionsMoved && p.ModeFastCompute == Yes;
  // the caller made the proposal; what derives from it comes here
  auto derive = [&] {
    moves::MarkAllPartialsChanged(q);
    if (p.Dumramodel == Yes || p.Kessamodel == Yes) {
      OneBreakpointPerBranch(q);
      // Needed again here because PlaceOnBranch keeps the old slot 0.
      RefreshBreakpointsInForce(q);
    }
    if (fast) {
      q.updateCATBPstationary();
      q.UpdateZipForAllSites();
    }
    q.SetNodeTopoEqualToBranchTopo();
    moves::MarkAllEnergiesStale(q);
    return H;
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    if (&to == backup) q.SetNodeTopoEqualToBranchTopo();
    to.Clone(from, 1);
    if (partials) {
      to.CloneWithPartialBUFFER(&from, q.withPartialBranchFlagBK.data(), q.withPartialBPflagBK.data());
      to.withPartialBranchFlag = from.withPartialBranchFlag;
      to.withPartialBPflag = from.withPartialBPflag;
    }
    if (fast) {
      to.updateCATBPstationary();
      to.UpdateZipForAllSites();
    }
  };
  return moves::MetropolisStep(q, *backup, oldEnergy, derive, [&] { return q.logPosterior(); }, touched);
}

}  // namespace topology
