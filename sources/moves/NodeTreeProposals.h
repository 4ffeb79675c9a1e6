#ifndef NODETREEPROPOSALS_H
#define NODETREEPROPOSALS_H

// The geometric steps of the local and node-sliding moves, given the choices
// the moves draw (the path, the rescaling, the new positions); tests call
// them with chosen values.

#include "NodeTreePath.h"

namespace topology {

// The path around the branch above internal node `label` (neither the root
// nor its right child), by the three coins (true for a uniform below 0.5).
NodeTreePath NodeTreePathAt(Quorvane& q, int label, bool k1, bool k2, bool k3);

// Local: the path rescaled by e^m; with moveFirst the first inner point goes
// to fraction u of the new path and the second is rescaled, otherwise the
// reverse.
void LocalProposal(NodeTreePath& p, double m, bool moveFirst, double u);

// Node sliding: the first inner point moves by g along the path (reflected at
// its ends). Returns false, changing nothing, on a path of length 0.
bool NodeSlidingProposal(NodeTreePath& p, double g);

}  // namespace topology

#endif
