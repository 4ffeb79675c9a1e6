// Random and structural queries on the branch tree, used by the breakpoint
// and topology moves.

#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

// Draws branches at random, uniformly or in proportion to length, and walks the tree recursively
// to collect, count or locate them. Branches are passed around as indexes, and an indexTipNode
// must equal the branch's position in branchTree, since collected values are used to index that
// array. The subtree draws share one recursive collector, which leaves out the root branch.
int Quorvane::chooseRandomUniformBranch() {
  // the draw is repeated until it misses the root branch: a tree of one node
  // has no other branch to give
  if (Nnode < 2) Fatal("error : no branch but the root branch to choose from\n");
  int choice;
  do {
    choice = static_cast<int>(Random::Uniform() * Nnode);
  } while (&branchTree[choice] == branchRoot);
  return choice;
}

// Slots holding -1 count as empty and are never returned. An index listed twice is twice as likely
// to be drawn.
int Quorvane::chooseRandomUniformBranchInIndexArray(int* indices, int size) {
  bool any = false;
  // Without one usable entry the redraw loop below could never end, so the array is scanned first;
  // a size of 0 fails here too.
  for (int i = 0; i < size; i++)
    if (indices[i] != -1 && indices[i] != branchRoot->indexTipNode) any = true;
  if (!any) Fatal("error : no branch but the root branch to choose from\n");
  int choice;
  do {
    choice = indices[static_cast<int>(Random::Uniform() * size)];
  } while (choice == -1 || choice == branchRoot->indexTipNode);
  return choice;
}

void Quorvane::chooseRandomUniformBranchInSubTreeRecursion(Branch* b, int* list, int* count) {
  if (b != branchRoot) list[(*count)++] = b->indexTipNode;
  if (b->leftB) chooseRandomUniformBranchInSubTreeRecursion(b->leftB, list, count);
  if (b->rightB) chooseRandomUniformBranchInSubTreeRecursion(b->rightB, list, count);
}

int Quorvane::chooseRandomUniformBranchInSubTree(Branch* b) {
  // Nnode slots are enough, as a subtree cannot hold more branches than the tree.
  std::vector<int> list(Nnode);
  int count = 0;
  chooseRandomUniformBranchInSubTreeRecursion(b, list.data(), &count);
  if (count == 0) Fatal("error : no branch but the root branch to choose from\n");
  return list[static_cast<int>(Random::Uniform() * count)];
}

int Quorvane::chooseRandomBranch() {
  double a = Random::Uniform() * totalBranchLenght;
  double running = *branchTree[0].branchLenght;
  if (running >= a) return 0;
  for (int i = 1; i < Nnode; i++) {
    running += *branchTree[i].branchLenght;
    if (running >= a) return i;
  }
  return Nnode;
}

int Quorvane::chooseRandomBranchInSubTree(Branch* b) {
  std::vector<int> list(Nnode);
  int count = 0;
  chooseRandomUniformBranchInSubTreeRecursion(b, list.data(), &count);
  if (count == 0) Fatal("error : no branch but the root branch to choose from\n");
  double total = 0;
  for (int i = 0; i < count; i++) total += *branchTree[list[i]].branchLenght;
  // Each branch owns a stretch of the total as long as itself: with lengths 0.2, 0.5 and 0.3, a
  // point at 0.6 passes 0.2 and stops at 0.7, giving the second branch.
  double a = Random::Uniform() * total;
  double running = 0;
  for (int i = 0; i < count; i++) {
    running += *branchTree[list[i]].branchLenght;
    if (running >= a) return list[i];
  }
  // rounding left the running sum just below the drawn point: the last branch
  return list[count - 1];
}

// The path is appended while the recursion unwinds, so it runs from the target up to the starting
// branch, both included. Nothing is written when the target is not below the start. The caller
// sets pathLength beforehand.
int Quorvane::getPathToBranch(Branch* from, Branch* to, int* path, int* pathLength) {
  if (from == to) {
    path[(*pathLength)++] = from->indexTipNode;
    return 1;
  }
  if (!from->leftB || !from->rightB) return 0;
  if (getPathToBranch(from->leftB, to, path, pathLength) ||
      getPathToBranch(from->rightB, to, path, pathLength)) {
    path[(*pathLength)++] = from->indexTipNode;
    return 1;
  }
  return 0;
}

// Lists b before its descendants, down to depth dMax: starting at depth 0 with dMax 1 gives b and
// its children. b is listed whatever the depth.
void Quorvane::getBranchSpaceFromRoot(Branch* b, int depth, int* count, int* list, int dMax) {
  list[(*count)++] = b->indexTipNode;
  if (depth + 1 <= dMax) {
    if (b->leftB) getBranchSpaceFromRoot(b->leftB, depth + 1, count, list, dMax);
    if (b->rightB) getBranchSpaceFromRoot(b->rightB, depth + 1, count, list, dMax);
  }
}

int Quorvane::indexBelongToSubTree(Branch* b, int index) {
  if (b->indexTipNode == index) return 1;
  if (b->leftB && indexBelongToSubTree(b->leftB, index)) return 1;
  if (b->rightB && indexBelongToSubTree(b->rightB, index)) return 1;
  return 0;
}

// Adds to count without resetting it, and includes b itself, even the root: a branch with two tips
// below adds 3.
void Quorvane::branchNumberInSubTree(Branch* b, int* count) {
  (*count)++;
  if (b->leftB) branchNumberInSubTree(b->leftB, count);
  if (b->rightB) branchNumberInSubTree(b->rightB, count);
}
