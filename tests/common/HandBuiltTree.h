#ifndef TESTS_COMMON_HANDBUILTTREE_H
#define TESTS_COMMON_HANDBUILTTREE_H

// The two steps every hand-built model state shares, for the tests and the
// benchmarks: linking the node tree from a list of parents, and hanging a
// filled-in breakpoint record on it.

#include <vector>

#include "Quorvane.h"

namespace handbuilt {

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

}  // namespace handbuilt

#endif
