#ifndef TOPOLOGYMOVESUPPORT_H
#define TOPOLOGYMOVESUPPORT_H

// What the topology moves share: their refusals of a tree or a setting they
// cannot work on, the acceptance test, and the n ln(length) terms that
// re-expressing breakpoint positions as fractions of new branch lengths adds
// to the proposal term.

#include <cmath>

#include "MoveProtocol.h"

class Quorvane;

namespace topology {

// Ends the run with a message naming the move when it cannot work on this
// state: fewer than minTaxa taxa, or (nodeTree) a likelihood computed on the
// breakpoint tree, which a node-tree move would leave unchanged while it
// corrupts the branch lengths both trees share.
void RefuseUnworkable(const Quorvane& state, const char* move, int minTaxa, bool nodeTree);

// n ln(length), 0 when n is 0 (so an empty branch of length 0 adds nothing).
inline double CountLogLength(int n, double length) { return n == 0 ? 0.0 : n * std::log(length); }

// x reflected into [0, length]: below 0 it becomes -x, above length
// 2 length - x, repeated until inside (done in one step with a remainder, so
// that a tiny interval and a wide step cannot make it loop for long).
double ReflectIntoInterval(double x, double length);

}  // namespace topology

#endif
