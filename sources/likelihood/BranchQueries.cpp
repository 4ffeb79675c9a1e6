// Two small recursive queries on the branch tree: the state left by the last
// substitution at or above a branch in a sampled mapping, and the smallest
// clade that holds a given set of leaves.

#include "Fatal.h"
#include <iostream>
#include <vector>

#include "Quorvane.h"

int Quorvane::OstrelFULLmappHomoplasyGetLastSub(int branchlbl, int site, int** nbSub,
                                                int*** stateSub) {
  return OSFULLmappHomoplasyGetLastSubRuccursion(&branchTree[branchlbl], site, nbSub, stateSub);
}

int Quorvane::OSFULLmappHomoplasyGetLastSubRuccursion(Branch* branch, int site, int** nbSub,
                                                      int*** stateSub) {
  // Walk up until a branch carries a substitution at the site.
  for (Branch* b = branch; b != nullptr; b = b->upB) {
    const int count = nbSub[b->indexTipNode][site];
    if (count > 0) return stateSub[b->indexTipNode][site][count - 1];
  }
  std::cerr << "ERROR in OSFULLmappHomoplasyGetLastSubRuccursion, root branch should have one "
               "substitution";
  std::cerr.flush();
  FatalExit();
}

int Quorvane::branchIndexOfSubTree(int size, int* leafindex) {
  std::vector<int> seen(size > 0 ? size : 0, 0);
  return branchIndexOfSubTreeReccursion(branchRoot, seen.data(), size, leafindex);
}

int Quorvane::branchIndexOfSubTreeReccursion(Branch* b, int* seen, int size, int* leafindex) {
  std::vector<int> local(size > 0 ? size : 0, 0);
  int result = -1;
  if (b->leftB == nullptr && b->rightB == nullptr) {
    for (int i = 0; i < size; i++) {
      if (leafindex[i] == b->indexTipNode) {
        seen[i] = 1;
        if (size == 1) result = b->indexTipNode;
        break;
      }
    }
    return result;
  }
  if (b->rightB != nullptr) result = branchIndexOfSubTreeReccursion(b->rightB, local.data(), size, leafindex);
  if (result == -1 && b->leftB != nullptr) {
    result = branchIndexOfSubTreeReccursion(b->leftB, local.data(), size, leafindex);
  }
  if (result != -1) return result;
  bool all = size > 0;
  for (int i = 0; i < size; i++) {
    if (local[i] == 1) seen[i] = 1;
    if (local[i] != 1) all = false;
  }
  if (all) result = b->indexTipNode;
  return result;
}
