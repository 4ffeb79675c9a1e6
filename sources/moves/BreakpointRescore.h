#ifndef BREAKPOINT_RESCORE_H
#define BREAKPOINT_RESCORE_H

// The change of the held history's log-density when the breakpoints of one branch change
// (a birth, a death, a position move), read from the branch's sorted events without
// touching the per-site density buffers: only branch b's stretches that differ and, when
// the breakpoint in force at its bottom changes, the stretches below it that take that
// breakpoint's area change area. An accepted move then rewrites the buffers of the areas
// involved (most moves are refused, and a refused move has nothing to undo there).

#include "BPmodel.h"

class Quorvane;

namespace bpmoves {

// One stretch of a branch under one breakpoint's area: [lo, hi] in branch-length units;
// `whole` for a branch without breakpoints, whose stretch holds all its events (the
// others hold those strictly inside).
struct Stretch {
  int node = 0;
  double lo = 0;
  double hi = 0;
  bool whole = false;
  const BP* bp = nullptr;
};

// The stretches of branch b, top first, with breakpoint `skip` (on b, or null) taken as
// absent.
struct BranchStretches {
  Stretch item[BranchBPslotNumber];
  int count = 0;
  void Read(const Branch& b, const BP* skip);
};

// The history's terms on the stretches of `after` that `before` does not hold, minus
// those on the stretches of `before` that `after` does not hold.
double StretchChange(Quorvane& q, const BranchStretches& before, const BranchStretches& after);

// The change of the terms below branch b (the stretches that take the area in force at
// b's bottom) when that area goes from breakpoint `from`'s to breakpoint `to`'s.
double BelowChange(Quorvane& q, const Branch& b, const BP* from, const BP* to);

// A move's change on one branch: its stretches before and after, and the breakpoints in
// force at its bottom before and after.
struct BranchChange {
  BranchStretches before, after;
  const BP* from = nullptr;
  const BP* to = nullptr;
  // The change of the history's log-density (StretchChange and BelowChange).
  double Score(Quorvane& q) const;
  // The same change written into the mapping-density buffers of the matrix form, site by
  // site (area rows, their totals and the per-site sums), once the move is accepted and
  // the rows follow the slots after it. Terms under `dropped` (a dead breakpoint, whose
  // whole row leaves the buffers, or null) are not taken off.
  void Write(Quorvane& q, const BP* dropped) const;
};

}  // namespace bpmoves

#endif
