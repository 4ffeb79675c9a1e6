#ifndef NODETREEPATH_H
#define NODETREEPATH_H

// The path of three branches that the local and node-sliding moves change:
// x - first inner node - second inner node - z, whose middle branch is always
// the branch above a uniformly drawn internal node U (U's parent V). Lengths
// are measured from x; a is the off-path neighbour at the first inner node, b
// at the second.

class AmphiNode;
class Quorvane;

namespace topology {

struct NodeTreePath {
  AmphiNode* U = nullptr;
  AmphiNode* V = nullptr;  // U's parent
  AmphiNode* s = nullptr;  // U's sibling
  AmphiNode* D = nullptr;  // V's parent
  AmphiNode* x = nullptr;
  AmphiNode* z = nullptr;
  AmphiNode* a = nullptr;
  AmphiNode* b = nullptr;
  double* xLength = nullptr;  // the outer branch at x (la)
  double* zLength = nullptr;  // the outer branch at z (B)
  bool fromV = false;         // the path starts on V's side (x is s or D)
};

// Checks that leaf 0 hangs from the root (ends the run otherwise), draws U
// and the three coins, and names the path. `move` words the message printed
// when V turns out to be the root.
NodeTreePath SelectNodeTreePath(Quorvane& q);

// The relinking when the two inner points cross, by the role of D. With the
// path starting on V's side this is the interchange of the off-path
// neighbours; starting at one of U's children it only reorders U's children.
void CrossingRelinks(NodeTreePath& p);

// The interchange of the off-path neighbours a and b for a path that starts at
// one of U's children (there the crossing relinks keep the topology): the
// subtree exchanged is a's or, when b is D, x's, so that after it the path runs
// x - (b's node) - (a's node) - z and the outer lengths stay where the path
// lists them.
void CrossingInterchangeFromU(NodeTreePath& p);

}  // namespace topology

#endif
