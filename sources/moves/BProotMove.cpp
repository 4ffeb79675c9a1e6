// Rerooting of the breakpoint tree. The root moves from between its children
// Bd and Bg to a uniform point of another branch Bn: Bd and Bg become one
// branch, Bn is cut at the point into the new Bn (below) and the new Bd
// (above), and the branches of the path from the old root to Bn are turned
// over. Breakpoints keep their places; since the direction of the path is
// reversed, the compositions shift by one along it, so that every stretch of
// the tree keeps the composition it had.
//
// Proposal term: the n ln(length) changes of the merged and the cut branch,
// and the uniform point (on Bn forward, on the merged Bg backward). With a
// count N of 4 or more the new root is drawn only among the branches within
// N levels of the root (the root and its children excluded); the reverse
// draws among those within N levels of the new root, so the ratio of the two
// candidate counts enters the proposal term, and a move whose reverse could
// not draw the old root's branch is rejected.

#include <algorithm>
#include <cmath>
#include <vector>

#include "BreakpointTreeProposals.h"
#include "BreakpointTreeSupport.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"
#include "TopologyMoveSupport.h"

using topology::CountLogLength;
using topology::LengthOf;
using topology::SetLength;

namespace {

bool IsRootChild(const Quorvane& q, int index) {
  const Branch* root = q.branchRoot;
  return (root->leftB && root->leftB->indexTipNode == index) ||
         (root->rightB && root->rightB->indexTipNode == index);
}

// The branches within `depth` levels below the root, the root first.
std::vector<int> BranchesWithinDepth(Quorvane& q, int depth) {
  std::vector<int> list(q.Nnode);
  int count = 0;
  q.getBranchSpaceFromRoot(q.branchRoot, 0, &count, list.data(), depth);
  list.resize(count);
  return list;
}

// Candidates of a depth-limited draw: the listed branches but the root and
// its children.
int CandidateCount(const Quorvane& q, const std::vector<int>& list) {
  int n = 0;
  for (int index : list)
    if (index != q.branchRoot->indexTipNode && !IsRootChild(q, index)) n++;
  return n;
}

// Each listed breakpoint takes the composition of the next one, the root
// breakpoint that of the first, the last that of the root breakpoint.
void ShiftCompositions(Quorvane& q, const std::vector<BP*>& path) {
  if (path.empty()) return;
  BP* rootBP = q.allBP[0];
  const std::vector<double> saved = rootBP->stationary;
  const double savedGC = rootBP->BPratioGC;
  // copied in place: the matrices read these arrays
  BP* previous = rootBP;
  for (BP* bp : path) {
    std::copy(bp->stationary.begin(), bp->stationary.end(), previous->stationary.begin());
    previous->BPratioGC = bp->BPratioGC;
    previous = bp;
  }
  std::copy(saved.begin(), saved.end(), previous->stationary.begin());
  previous->BPratioGC = savedGC;
  if (q.IsInitMatrixBP == Yes) {
    rootBP->submatrix->ComputeArray();
    for (BP* bp : path) bp->submatrix->ComputeArray();
  }
}

// A branch of the turned path: its breakpoints are met in the other order.
void TurnOver(Branch* b) {
  for (int k = 1; k <= b->nbBP; k++) b->branchBPs[k]->abscisse = 1 - b->branchBPs[k]->abscisse;
  b->sortBranchBPs();
}

}  // namespace

double topology::RerootProposal(Quorvane& q, Branch* Bn, double u) {
  // the path (Bn, p1, ..., Bd, root)
  std::vector<int> pathIndex(q.Nnode);
  int pathLength = 0;
  q.getPathToBranch(q.branchRoot, Bn, pathIndex.data(), &pathLength);
  std::vector<Branch*> p;  // p1 .. p(k-3)
  for (int i = 1; i < pathLength - 2; i++) p.push_back(&q.branchTree[pathIndex[i]]);
  Branch* Bd = &q.branchTree[pathIndex[pathLength - 2]];
  Branch* Bg = topology::OtherChild(q.branchRoot, Bd);
  Branch* Bs = topology::OtherChild(Bn->upB, Bn);
  // former sisters of p1 .. p(k-3), before any relinking
  std::vector<Branch*> sister;
  for (Branch* b : p) sister.push_back(topology::OtherChild(b->upB, b));

  // Bd merged into Bg, seen from the bottom of Bd
  const double L1 = LengthOf(Bg);
  const double L2 = LengthOf(Bd);
  const int k1 = Bg->nbBP;
  const int k2 = Bd->nbBP;
  topology::BreakpointList merged = topology::DistancesFromBottom(Bd);
  for (const auto& e : topology::DistancesFromTop(Bg)) merged.push_back({e.bp, L2 + e.distance});

  // Bn cut at x from its top; the upper part becomes Bd, seen from the new root
  const double Ln = LengthOf(Bn);
  const double x = u * Ln;
  topology::BreakpointList onBn, onBd;
  for (const auto& e : topology::DistancesFromTop(Bn)) {
    if (e.distance > x)
      onBn.push_back({e.bp, e.distance - x});
    else
      onBd.push_back({e.bp, x - e.distance});
  }

  SetLength(Bg, L1 + L2);
  topology::PlaceOnBranch(Bg, merged, L1 + L2);
  SetLength(Bn, Ln - x);
  SetLength(Bd, x);
  topology::PlaceOnBranch(Bn, onBn, Ln - x);
  topology::PlaceOnBranch(Bd, onBd, x);
  for (Branch* b : p) TurnOver(b);

  // relinking: the path turned over
  topology::SetChildren(q.branchRoot, Bn, Bd);
  if (p.empty()) {
    topology::SetChildren(Bd, Bs, Bg);
  } else {
    topology::SetChildren(Bd, Bs, p.front());
    for (std::size_t i = 0; i < p.size(); i++)
      topology::SetChildren(p[i], sister[i], i + 1 < p.size() ? p[i + 1] : Bg);
  }

  // compositions along the path, from the new root towards the old root's place
  std::vector<BP*> onPath;
  for (int k = 1; k <= Bd->nbBP; k++) onPath.push_back(Bd->branchBPs[k]);
  for (Branch* b : p)
    for (int k = 1; k <= b->nbBP; k++) onPath.push_back(b->branchBPs[k]);
  for (int k = 1; k <= k2; k++) onPath.push_back(Bg->branchBPs[k]);
  ShiftCompositions(q, onPath);
  topology::RefreshBreakpointsInForce(q);

  const double L3 = LengthOf(Bn);
  const double L4 = LengthOf(Bd);
  const int k3 = Bn->nbBP;
  const int k4 = Bd->nbBP;
  double H = CountLogLength(k1 + k2, L1 + L2) + CountLogLength(k3, L3) + CountLogLength(k4, L4) -
             CountLogLength(k1, L1) - CountLogLength(k2, L2) - CountLogLength(k3 + k4, Ln) -
             std::log(Ln) + std::log(L1 + L2);
  if (!(Ln > 0) || !(L1 + L2 > 0)) H = HUGE_VAL;  // no density to draw the point with
  return H;
}

double Quorvane::BProotMove(double delta, int N, Quorvane* BackUp) {
  (void)delta;
  topology::RefuseUnworkable(*this, "BProot", 3, false);
  const double oldEnergy = logPosterior();
  const bool limited = N >= 4;

  // the new root branch
  int forwardCandidates = 0;
  int chosen;
  if (limited) {
    std::vector<int> list = BranchesWithinDepth(*this, N);
    forwardCandidates = CandidateCount(*this, list);
    do {
      chosen = chooseRandomUniformBranchInIndexArray(list.data(), static_cast<int>(list.size()));
    } while (IsRootChild(*this, chosen));
  } else {
    do {
      chosen = chooseRandomUniformBranch();
    } while (IsRootChild(*this, chosen));
  }
  Branch* Bn = &branchTree[chosen];
  const int oldRootChildren[2] = {branchRoot->leftB->indexTipNode, branchRoot->rightB->indexTipNode};
  double H = topology::RerootProposal(*this, Bn, Random::Uniform());
  if (limited) {
    std::vector<int> list = BranchesWithinDepth(*this, N);
    // the reverse move draws the merged branch of the old root's children
    // (Bd, the old root child above Bn, is now the root's right child)
    const int Bd = branchRoot->rightB->indexTipNode;
    const int merged = oldRootChildren[0] == Bd ? oldRootChildren[1] : oldRootChildren[0];
    const bool reversible = std::find(list.begin(), list.end(), merged) != list.end();
    const int reverseCandidates = CandidateCount(*this, list);
    H = reversible ? H + std::log(static_cast<double>(reverseCandidates)) -
                         std::log(static_cast<double>(forwardCandidates))
                   : HUGE_VAL;
  }
  return topology::FinishBreakpointTreeMove(*this, BackUp, oldEnergy, H, true);
}
