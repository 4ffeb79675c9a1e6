// Prune and regraft on the breakpoint tree: a subtree is cut with the branch
// Bm above it, Bm is merged into the sister branch, and the subtree is hung
// again, with Bm, at a uniform point of a uniformly drawn branch of what is
// left. Breakpoints keep their places: Bm's go to the merged sister, those of
// the regraft branch above the point to Bm.
//
// Proposal term: the n ln(length) changes of the merged and the split branch,
// and the uniform point: drawn on the regraft branch (length Lr) forward, on
// the merged sister (L1 + L2) backward.

#include <cmath>

#include "BreakpointTreeProposals.h"
#include "BreakpointTreeSupport.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "TopologyMoveSupport.h"

using topology::CountLogLength;
using topology::LengthOf;
using topology::SetLength;

topology::Pruned topology::SprPrune(Quorvane& q, Branch* Bm, bool pruneLeft) {
  (void)q;
  Branch* Bp = pruneLeft ? Bm->leftB : Bm->rightB;
  Branch* Bs = pruneLeft ? Bm->rightB : Bm->leftB;
  Branch* Bu = Bm->upB;
  Pruned pruned{Bm, Bp, LengthOf(Bs), LengthOf(Bm), Bs->nbBP, Bm->nbBP};
  const double L1 = pruned.L1;
  const double L2 = pruned.L2;
  // Bm merged into its sister
  topology::BreakpointList merged = topology::DistancesFromTop(Bm);
  for (const auto& e : topology::DistancesFromTop(Bs)) merged.push_back({e.bp, L2 + e.distance});
  SetLength(Bs, L1 + L2);
  topology::PlaceOnBranch(Bs, merged, L1 + L2);
  topology::ReplaceChild(Bu, Bm, Bs);
  Bm->upB = nullptr;
  Bm->leftB = Bm->rightB = nullptr;
  Bp->upB = nullptr;
  return pruned;
}

double topology::SprRegraft(Quorvane& q, const Pruned& pruned, Branch* Br, double u) {
  Branch* Bm = pruned.Bm;
  const double Lr = LengthOf(Br);
  const double mothL = u * Lr;
  const double regrL = (1 - u) * Lr;
  topology::BreakpointList onBm, onBr;
  for (const auto& e : topology::DistancesFromTop(Br)) {
    if (e.bp->abscisse < u)
      onBm.push_back({e.bp, e.distance});
    else
      onBr.push_back({e.bp, e.distance - mothL});
  }
  SetLength(Bm, mothL);
  SetLength(Br, regrL);
  topology::PlaceOnBranch(Bm, onBm, mothL);
  topology::PlaceOnBranch(Br, onBr, regrL);
  topology::ReplaceChild(Br->upB, Br, Bm);
  topology::SetChildren(Bm, pruned.Bp, Br);
  topology::RefreshBreakpointsInForce(q);

  const double L1 = pruned.L1, L2 = pruned.L2;
  const int k1 = pruned.k1, k2 = pruned.k2;
  const int k3 = Br->nbBP;
  const int k4 = Bm->nbBP;
  // a point drawn on a branch of length 0 has no density to reverse: rejected
  if (!(Lr > 0) || !(L1 + L2 > 0)) return HUGE_VAL;
  return CountLogLength(k1 + k2, L1 + L2) + CountLogLength(k3, regrL) + CountLogLength(k4, mothL) -
         CountLogLength(k1, L1) - CountLogLength(k2, L2) - CountLogLength(k3 + k4, Lr) -
         std::log(Lr) + std::log(L1 + L2);
}

double Quorvane::BPsprMove(double delta, int N, Quorvane* BackUp) {
  (void)delta;
  (void)N;
  topology::RefuseUnworkable(*this, "BPspr", 3, false);
  const double oldEnergy = logPosterior();
  Branch* Bm;
  do {
    Bm = &branchTree[chooseRandomUniformBranch()];
  } while (!(Bm->leftB && Bm->rightB));
  const bool pruneLeft = Random::Uniform() > 0.5;
  const topology::Pruned pruned = topology::SprPrune(*this, Bm, pruneLeft);
  Branch* Br = &branchTree[chooseRandomUniformBranchInSubTree(branchRoot)];
  const double H = topology::SprRegraft(*this, pruned, Br, Random::Uniform());
  return topology::FinishBreakpointTreeMove(*this, BackUp, oldEnergy, H, false);
}
