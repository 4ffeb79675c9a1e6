#ifndef TESTS_COMMON_HANDBUILTSTATE_H
#define TESTS_COMMON_HANDBUILTSTATE_H

// The steps every hand-built model state shares, for the tests and the
// benchmarks: run parameters on an alignment given in the program, linking the
// node tree from a list of parents, and hanging a filled-in breakpoint record
// on it.

#include <memory>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"

namespace handbuilt {

inline const char* AlphabetOf(int nstate) { return nstate == 4 ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY"; }

// Run parameters on an alignment given as state indices [taxon][site] (-1 for a
// missing cell), with DNA for 4 states and the amino acids otherwise, and taxa
// named T0, T1, ...; the caller adjusts the settings afterwards.
inline std::unique_ptr<MCParameters> Parameters(int nstate, const std::vector<std::vector<int>>& data) {
  auto p = std::make_unique<MCParameters>();
  p->Nstate = nstate;
  p->Alphabet = AlphabetOf(nstate);
  p->Ntaxa = static_cast<int>(data.size());
  p->Nnode = 2 * p->Ntaxa - 1;
  p->Nsite = static_cast<int>(data[0].size());
  p->Data = data;
  for (int i = 0; i < p->Ntaxa; i++) p->SpeciesNames.push_back("T" + std::to_string(i));
  p->RegisterWithData();
  return p;
}

// Links q.tree by parent labels (-1 for the root) and branch lengths, the first
// child listed becoming the left one and the root's length 0, then rebuilds the
// branch records on it.
inline void InstallTree(Quorvane& q, const std::vector<int>& parent, const std::vector<double>& length) {
  for (int i = 0; i < q.Nnode; i++) {
    AmphiNode& n = q.tree[i];
    n.label = i;
    n.up = n.left = n.right = nullptr;
    n.branchLength = length[i];
  }
  for (int i = 0; i < q.Nnode; i++) {
    if (parent[i] < 0) {
      q.root = &q.tree[i];
      q.tree[i].branchLength = 0;
      continue;
    }
    AmphiNode& up = q.tree[parent[i]];
    q.tree[i].up = &up;
    (up.left == nullptr ? up.left : up.right) = &q.tree[i];
  }
  q.SetBranchTree(q.tree.data());
}

// Hangs breakpoint bp (composition, branch, slot and position already set):
// slot 0 at the top of the root branch, any other in the next place of its
// branch, which keeps its breakpoints in order of position. The breakpoint in
// force is then passed down below it. The breakpoint count q.nbBP is left to
// the caller.
inline void HangBreakpoint(Quorvane& q, BP* bp) {
  if (bp->indexBPall == 0) {
    q.branchRoot->branchBPs[0] = bp;
    q.propagateBP(q.branchRoot, bp);
  } else {
    Branch& b = q.branchTree[bp->indexBranch];
    b.nbBP++;
    b.branchBPs[b.nbBP] = bp;
    b.sortBranchBPs();
    q.propagateBP(&b, bp);
  }
  q.SetLastBranchBP();
}

// Creates breakpoint k with the given composition on `branch` at `abscisse`
// (its own matrix when the state's breakpoints carry matrices), hangs it and
// makes it the last breakpoint of the count.
inline void AddBreakpoint(Quorvane& q, int k, int branch, double abscisse, const std::vector<double>& stat) {
  BP* bp = q.allBP.create(k, &q);
  bp->stationary = stat;
  bp->indexBranch = branch;
  bp->indexBPall = k;
  bp->rank = k == 0 ? 0 : -1;
  bp->abscisse = abscisse;
  if (q.IsInitMatrixBP == Yes) q.GiveBPownMatrix(bp);
  HangBreakpoint(q, bp);
  q.nbBP = k;
}

}  // namespace handbuilt

#endif
