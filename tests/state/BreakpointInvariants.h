/*
 * Compares the redundant links, counters and cached values of a state with each other and
 * describes the first mismatch as text. The checks go from the tree links to the breakpoint slots
 * and then to the lists on each branch, because later steps follow pointers and use counts that
 * earlier ones have established. Returning at the first fault keeps a damaged structure from being
 * walked any further.
 */
#ifndef STATE_TEST_BREAKPOINT_INVARIANTS_H
#define STATE_TEST_BREAKPOINT_INVARIANTS_H

// An independent check of the invariants that tie the node tree, the branch
// tree and the breakpoints of a state together. Returns an empty string when
// they all hold, else the first violation found.

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "Quorvane.h"

inline std::string CheckBreakpointInvariants(Quorvane& q) {
  std::ostringstream fault;
  const int N = q.Nnode;
  // Addresses of the breakpoints this state holds, slot 0 included. The branch checks look their
  // pointers up here, which exposes one that still leads to another state's breakpoint after a
  // copy.
  std::set<const BP*> owned;
  for (int k = 0; k < BPslotNumber; k++)
    if (q.allBP[k]) owned.insert(q.allBP[k]);

  // 1. nodes and branches agree
  if (!q.root || q.root->up) return "root missing or with a parent";
  if (q.branchRoot != &q.branchTree[q.root->label]) return "branchRoot is not the root's branch";
  for (int i = 0; i < N; i++) {
    const AmphiNode& node = q.tree[i];
    // A node and the branch above it share one index. The branch must point at the length inside
    // this very node, so equal values are not enough: a pointer into another state's tree fails
    // too.
    const Branch& b = q.branchTree[i];
    if (node.label != i) fault << "node " << i << " has label " << node.label;
    else if (b.indexTipNode != i) fault << "branch " << i << " tip " << b.indexTipNode;
    else if (b.indexTopNode != (node.up ? node.up->label : -1)) fault << "branch " << i << " top node";
    else if (b.upB != (node.up ? &q.branchTree[node.up->label] : nullptr)) fault << "branch " << i << " upB";
    else if (b.leftB != (node.left ? &q.branchTree[node.left->label] : nullptr)) fault << "branch " << i << " leftB";
    else if (b.rightB != (node.right ? &q.branchTree[node.right->label] : nullptr)) fault << "branch " << i << " rightB";
    else if (b.branchLenght != &node.branchLength) fault << "branch " << i << " length pointer";
    if (!fault.str().empty()) return fault.str();
  }

  // 2. the root breakpoint
  const BP* rootBP = q.allBP[0];
  if (!rootBP) return "no root breakpoint";
  // The root breakpoint has fixed coordinates: slot 0, rank 0 and position 0 on the root's branch.
  // It is not included in nbBP.
  if (rootBP->indexBranch != q.root->label || rootBP->rank != 0 || rootBP->abscisse != 0 || rootBP->indexBPall != 0)
    return "root breakpoint fields";
  if (q.branchRoot->branchBPs[0] != rootBP) return "root branch slot 0 is not the root breakpoint";

  // 3. slots
  if (q.nbBP < 0 || q.nbBP > MAXBP) return "nbBP out of range";
  for (int k = 1; k <= q.nbBP; k++)
    if (!q.allBP[k] || q.allBP[k]->indexBPall != k) {
      fault << "slot " << k << " empty or mislabelled";
      return fault.str();
    }
  for (int k = q.nbBP + 1; k < BPslotNumber; k++)
    if (q.allBP[k]) {
      fault << "slot " << k << " above nbBP " << q.nbBP << " holds a breakpoint";
      return fault.str();
    }

  // 4. per-branch lists
  for (int i = 0; i < N; i++) {
    const Branch& b = q.branchTree[i];
    int count = 0;
    // Counts from the breakpoints' side, independently of the counter kept by the branch, so a
    // missed update on either side shows.
    for (int k = 1; k <= q.nbBP; k++)
      if (q.allBP[k]->indexBranch == i) count++;
    if (count != b.nbBP) {
      fault << "branch " << i << " counts " << b.nbBP << " breakpoints, " << count << " lie on it";
      return fault.str();
    }
    if (&b == q.branchRoot && count > 0) return "a breakpoint lies on the root branch";
    // Ranks start at 1 and equal the slot number. Positions may be equal but must not decrease
    // with the slot.
    for (int slot = 1; slot <= b.nbBP; slot++) {
      const BP* bp = b.branchBPs[slot];
      if (!bp || bp->indexBranch != i || bp->rank != slot) {
        fault << "branch " << i << " slot " << slot << " wrong breakpoint or rank";
        return fault.str();
      }
      if (slot > 1 && b.branchBPs[slot - 1]->abscisse > bp->abscisse) {
        fault << "branch " << i << " slots out of order";
        return fault.str();
      }
    }
    // Slot 0 holds the breakpoint in force at the top and slot nbBP + 1 the one in force at the
    // bottom. A branch with two breakpoints thus has slots 0 to 3 checked, and an empty one slots
    // 0 and 1.
    for (int slot = 0; slot <= b.nbBP + 1; slot++)
      if (!owned.count(b.branchBPs[slot])) {
        fault << "branch " << i << " slot " << slot << " does not point at one of the state's breakpoints";
        return fault.str();
      }
    // 5. in force at the bottom and at the top
    if (b.branchBPs[b.nbBP + 1] != b.branchBPs[b.nbBP]) {
      fault << "branch " << i << " bottom slot";
      return fault.str();
    }
    // The root branch has no parent and is skipped; its slot 0 was compared with the root
    // breakpoint above.
    if (b.upB && b.branchBPs[0] != b.upB->branchBPs[b.upB->nbBP + 1]) {
      fault << "branch " << i << " top slot is not the parent's bottom";
      return fault.str();
    }
  }

  // 6. total length
  double total = 0;
  for (int i = 0; i < N; i++) total += q.tree[i].branchLength;
  // The 1 keeps the tolerance from shrinking to nothing when the total length is close to zero.
  if (std::fabs(total - q.totalBranchLenght) > 1e-9 * (1 + total)) return "totalBranchLenght";
  return "";
}

#endif
