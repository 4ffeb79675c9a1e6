#ifndef BREAKPOINTTREESUPPORT_H
#define BREAKPOINTTREESUPPORT_H

// What the topology moves on the breakpoint tree share: moving breakpoints to
// a branch at given distances from its top, relinking branches, putting the
// breakpoint in force back at the top and bottom of every branch, and the
// common tail of the moves (partial flags, the one-breakpoint-per-branch
// models, node links, energies, accept or undo).

#include <vector>

class BP;
class Branch;
class Quorvane;

namespace topology {

// A breakpoint and its distance from the top of the branch it goes to.
struct PlacedBreakpoint {
  BP* bp;
  double distance;
};
using BreakpointList = std::vector<PlacedBreakpoint>;

double LengthOf(const Branch* b);
void SetLength(Branch* b, double length);

// The branch's own breakpoints, top first, with their distances from its top
// (topDown) or from its bottom (bottomUp, so bottom first).
BreakpointList DistancesFromTop(const Branch* b);
BreakpointList DistancesFromBottom(const Branch* b);

// Makes `list` the branch's own breakpoints: each gets the branch's index and
// its distance over `length` as abscissa (kept within [0, 1] against
// rounding), and the branch's list is sorted; other slots are emptied.
void PlaceOnBranch(Branch* b, const BreakpointList& list, double length);

// The other child of `parent`.
Branch* OtherChild(const Branch* parent, const Branch* child);
// Hangs `child` in the slot of `parent` that held `old`.
void ReplaceChild(Branch* parent, Branch* old, Branch* child);
void SetChildren(Branch* parent, Branch* left, Branch* right);

// Every branch's slot 0 (the breakpoint in force at its top) from its parent's
// last breakpoint, from the root down, then every bottom slot.
void RefreshBreakpointsInForce(Quorvane& q);

// The common tail: partial flags, the one-breakpoint-per-branch models, the
// CAT x breakpoint products when the compositions moved (rerooting), node
// links, energies, the test and the copy of the whole state in the direction
// of the outcome. Returns 1 or 0.
double FinishBreakpointTreeMove(Quorvane& q, Quorvane* backup, double oldEnergy, double H,
                                bool compositionsMoved);

}  // namespace topology

#endif
