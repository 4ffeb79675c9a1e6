// Debugging aids: checks that two states are clones of each other or that one
// state is consistent, and printers of the breakpoint structure.

#include <cmath>
#include <cstdio>
#include <iostream>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

// Compares two states, or one state with its own bookkeeping, and prints what differs or how the
// breakpoints lie. Breakpoint structures are compared exactly, while CheckClonality and
// CheckLogSampling allow a tolerance. Return values do not share one meaning: CheckClonality and
// CheckBranchLengths give 1 when they find a problem, the other checks give 1 when things agree.
// Most report and return, but checkAllBPclonality ends in Fatal on a mismatch.
int Quorvane::checkBranchTreeClonality(Quorvane* from) {
  int same = 1;
  for (int j = 0; j < Nnode; j++) {
    const Branch& b = branchTree[j];
    const Branch& f = from->branchTree[j];
    if (b.indexTipNode != f.indexTipNode) {
      std::printf("%d indexTipNode %d from %d\n", j, b.indexTipNode, f.indexTipNode);
      same = 0;
    }
    if (b.indexTopNode != f.indexTopNode) {
      std::printf("%d indexTopNode %d from %d\n", j, b.indexTopNode, f.indexTopNode);
      same = 0;
    }
    if (b.nbBP != f.nbBP) {
      std::printf("%d nbBP %d from %d\n", j, b.nbBP, f.nbBP);
      same = 0;
    }
    // Each state's pointer leads to its own node tree, so the lengths are compared, not the
    // addresses.
    if (*b.branchLenght != *f.branchLenght) {
      std::printf("%d branchLenght %f from %f \n", j, *b.branchLenght, *f.branchLenght);
      same = 0;
    }
    // The range takes in the inherited slot 0 and the repeated bottom slot. Two states own
    // different breakpoint objects, so slots are matched by indexBPall, with -1 for an empty slot.
    for (int slot = 0; slot <= b.nbBP + 1; slot++) {
      int mine = b.branchBPs[slot] ? b.branchBPs[slot]->indexBPall : -1;
      int theirs = f.branchBPs[slot] ? f.branchBPs[slot]->indexBPall : -1;
      if (mine != theirs) {
        std::printf("%d branchBPs[%d] %d %d\n", j, slot, mine, theirs);
        same = 0;
      }
    }
  }
  if (!same) {
    // the formatted lines above go to standard output, the verdict to standard error
    std::fflush(stdout);
    std::cerr << "checkBranchTreeClonality!!!\n";
  }
  return same;
}

// The roots must match before the descent, which compares children only.
int Quorvane::checkRecursivTreeClonality(Quorvane* from) {
  if (branchRoot->indexTipNode != from->branchRoot->indexTipNode) {
    std::printf("branchRoot %d from %d\n", branchRoot->indexTipNode, from->branchRoot->indexTipNode);
    return 0;
  }
  return checkBranchClonality(from, from->branchRoot, branchRoot);
}

// Walks both trees in parallel and returns 1 if the compared children match all the way down.
// Children come from the node links, so this tests the node topology, whereas
// checkBranchTreeClonality reads the branch records.
int Quorvane::checkBranchClonality(Quorvane* from, Branch* fromBranch, Branch* branch) {
  // children taken through the node arrays: the branches of the child nodes
  const AmphiNode& node = tree[branch->indexTipNode];
  const AmphiNode& fromNode = from->tree[fromBranch->indexTipNode];
  Branch* pairs[2][2] = {
      {node.left ? &branchTree[node.left->label] : nullptr,
       fromNode.left ? &from->branchTree[fromNode.left->label] : nullptr},
      {node.right ? &branchTree[node.right->label] : nullptr,
       fromNode.right ? &from->branchTree[fromNode.right->label] : nullptr}};
  int result = 1;
  for (int side = 0; side < 2; side++) {
    Branch* mine = pairs[side][0];
    Branch* theirs = pairs[side][1];
    // At a leaf both entries are null, which ends the recursion; indices are compared only where
    // both children exist.
    if (!mine || !theirs) continue;
    if (mine->indexTipNode != theirs->indexTipNode) {
      std::printf(side == 0 ? "fils gauches differents, indexTipNode %d %d\n"
                            : "fils droits differents, indexTipNode %d %d\n",
                  mine->indexTipNode, theirs->indexTipNode);
      // Below a differing pair the subtrees no longer correspond, so there is no descent, but the
      // other side is still visited.
      result = 0;
    } else if (!checkBranchClonality(from, theirs, mine)) {
      result = 0;
    }
  }
  return result;
}

// Compares the breakpoint objects themselves, not their place in the branches. All differences are
// printed before Fatal is called, so the only value returned is 1.
int Quorvane::checkAllBPclonality(Quorvane* from) {
  int same = 1;
  if (nbBP != from->nbBP) {
    std::printf("nbBP %d from %d\n", nbBP, from->nbBP);
    same = 0;
  }
  // Stopping at the smaller count keeps both lookups within range even when the numbers differ.
  for (int k = 0; k <= nbBP && k <= from->nbBP; k++) {
    const BP* b = allBP[k];
    const BP* f = from->allBP[k];
    if (b->indexBPall != f->indexBPall) {
      std::printf("%d indexBPall %d from %d\n", k, b->indexBPall, f->indexBPall);
      same = 0;
    }
    if (b->indexBranch != f->indexBranch) {
      std::printf("%d indexBranch %d from %d\n", k, b->indexBranch, f->indexBranch);
      same = 0;
    }
    if (b->rank != f->rank) {
      std::printf("%d rank %d from %d\n", k, b->rank, f->rank);
      same = 0;
    }
    if (b->abscisse != f->abscisse) {
      std::printf("%d abscisse %f from %f\n", k, b->abscisse, f->abscisse);
      same = 0;
    }
    for (int s = 0; s < Nstate; s++)
      if (b->stationary[s] != f->stationary[s]) {
        std::printf("%d stationary[%d] %f from %f\n", k, s, b->stationary[s], f->stationary[s]);
        same = 0;
      }
  }
  if (!same) {
    // Flushed first so that the printed differences are out before Fatal takes over.
    std::fflush(stdout);
    Fatal("ERROR in checkAllBPclonality\n");
  }
  return 1;
}

// Returns 1 if something differs by more than 1e-6 and 0 if the states agree, the opposite of the
// clonality checks above. Each difference is printed, not just the first.
int Quorvane::CheckClonality(Quorvane* with) {
  int differs = 0;
  if (std::fabs(gamma - with->gamma) > 1e-6) {
    std::cerr << "gamma : " << gamma << '\t' << with->gamma << '\n';
    differs = 1;
  }
  if (std::fabs(alpha - with->alpha) > 1e-6) {
    std::cerr << "alpha : " << alpha << '\t' << with->alpha << '\n';
    differs = 1;
  }
  for (int j = 0; j < Nnode; j++)
    if (std::fabs(tree[j].branchLength - with->tree[j].branchLength) > 1e-6) {
      std::cerr << "branch length " << j << '\t' << tree[j].branchLength << '\t' << with->tree[j].branchLength << '\n';
      differs = 1;
    }
  // Site rates are compared only when GammaNcat is 0, that is, without rate categories.
  if (mParam->GammaNcat == 0)
    for (int i = 0; i < Nsite; i++)
      if (std::fabs(rate[i] - with->rate[i]) > 1e-6) {
        std::cerr << "rate : " << i << '\t' << rate[i] << '\t' << with->rate[i] << '\n';
        differs = 1;
      }
  return differs;
}

// Compares site by site and stops at the first difference of 1e-6 or more, so a single message is
// printed however many sites differ.
int Quorvane::CheckLogSampling(Quorvane* with) {
  for (int i = 0; i < Nsite; i++)
    if (std::fabs(mSiteLogSampling[i] - with->mSiteLogSampling[i]) >= 1e-6) {
      std::cerr << "error in mSiteLogSampling !\n";
      return 0;
    }
  return 1;
}

int Quorvane::CheckModeIdentity(Quorvane& from) {
  // A state is identical to itself, so the loops are skipped.
  if (&from == this) return 1;
  int same = 1;
  if (Nmode != from.Nmode) {
    std::cerr << "mode number is not the same between this (" << Nmode << ") and from (" << from.Nmode << ")\n";
    same = 0;
  }
  // Only modes present in both states are compared; a difference in number has already been
  // reported above.
  for (int m = 0; m < Nmode && m < from.Nmode; m++)
    if (SiteNumber[m] != from.SiteNumber[m]) {
      std::cerr << "mode " << m << " : differing occupancy numbers betwee this (" << SiteNumber[m]
                << ") and from (" << from.SiteNumber[m] << ")\n";
      same = 0;
    }
  for (int i = 0; i < Nsite; i++)
    if (Mode[i] != from.Mode[i]) {
      std::cerr << "site " << i << " : not the same mode affiliation between this (" << Mode[i] << ") and from ("
                << from.Mode[i] << ")\n";
      same = 0;
    }
  return same;
}

// Recounts the sites of each mode and compares the result with the SiteNumber that UpdateModes and
// the moves maintain. Returns 1 only if each site's mode is in range, the counts match and no mode
// below Nmode is empty.
int Quorvane::CheckModes() {
  int ok = 1;
  std::vector<int> count(NmodeMax, 0);
  for (int i = 0; i < Nsite; i++) {
    // The range is tested before the value is used as an index into count. Sites out of range are
    // left out, so they can also cause a count mismatch below.
    if (Mode[i] < 0 || Mode[i] >= Nmode) {
      std::cerr << "modes out of range  : site " << i << "\tMode[i] : " << Mode[i] << '\n';
      ok = 0;
    } else {
      count[Mode[i]]++;
    }
  }
  for (int m = 0; m < Nmode; m++) {
    if (count[m] != SiteNumber[m]) {
      std::cerr << "non consistent mode occupancy numbers : \n";
      std::cerr << "mode " << m << "\tmaintained value is " << SiteNumber[m] << "but found " << count[m] << '\n';
      ok = 0;
    }
    if (SiteNumber[m] == 0) {
      std::cerr << "mode with no sites : \n";
      std::cerr << "mode " << m;
      ok = 0;
    }
  }
  return ok;
}

// Returns 1 when something was printed: a nonzero root length, which UpdateTotalLength refuses
// too, or a negative length on any node. A negative root length triggers both messages.
int Quorvane::CheckBranchLengths() {
  int printed = 0;
  if (root->branchLength != 0) {
    std::cerr << "error : root bl is : " << root->branchLength;
    printed = 1;
  }
  for (int j = 0; j < Nnode; j++)
    if (tree[j].branchLength < 0) {
      std::cerr << "error : branch " << j << " has length " << tree[j].branchLength;
      printed = 1;
    }
  return printed;
}

void Quorvane::printAllBP() {
  std::printf("BP number %d\n", nbBP);
  // Starts at 0 to include the root breakpoint, so nbBP + 1 entries are printed.
  for (int k = 0; k <= nbBP; k++) {
    const BP* bp = allBP[k];
    std::printf("index allBP %d\t", bp->indexBPall);
    std::printf("branch %d\t", bp->indexBranch);
    std::printf("rank %d\t", bp->rank);
    std::printf("abscisse %f\nstat ", bp->abscisse);
    for (int s = 0; s < Nstate; s++) std::printf("%f\n", bp->stationary[s]);
    std::printf("\npartial");
    for (int s = 0; s < Nstate; s++) std::printf("%f\n", bp->partialL[s]);
  }
}

// Prints a branch and then its subtrees, right before left; call it with branchRoot for the whole
// tree. The first line of a branch is normally the inherited breakpoint, recognisable by a
// branchIndex other than the branch's own, and the bottom one appears twice because of the
// repeated slot.
void Quorvane::printTreeBPtopologie(Branch* b) {
  std::printf("branch %d\n", b->indexTipNode);
  for (int slot = 0; slot <= b->nbBP + 1; slot++) {
    const BP* bp = b->branchBPs[slot];
    // The number printed is the slot within the branch, not the breakpoint's index in allBP.
    if (bp) std::printf("BP %d branchIndex %d absc %f\n", slot, bp->indexBranch, bp->abscisse);
  }
  const AmphiNode& node = tree[b->indexTipNode];
  if (node.right) printTreeBPtopologie(&branchTree[node.right->label]);
  if (node.left) printTreeBPtopologie(&branchTree[node.left->label]);
}
