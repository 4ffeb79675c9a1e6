#ifndef AMPHINODE_H
#define AMPHINODE_H

#include "Node.h"

// The element type of a model state's node arrays. The extra links and the
// height are working fields of the topology moves; nothing else reads them.
class AmphiNode : public Node {
 public:
  AmphiNode() = default;

  AmphiNode* Up() const { return static_cast<AmphiNode*>(up); }
  AmphiNode* Left() const { return static_cast<AmphiNode*>(left); }
  AmphiNode* Right() const { return static_cast<AmphiNode*>(right); }

  // The saw of the global topology move (AmphiNode.cpp).
  // Threads the subtree into a circular in-order list (left subtree, node,
  // right subtree), each node's height its distance from this node plus
  // offsetHeight; with withSwap 1 each internal node first swaps its children
  // with probability 1/2. Returns the first node of the list (a leaf).
  AmphiNode* order(float offsetHeight, int withSwap);
  // The member of least height in this node's circular list (first met from
  // next onwards on a tie).
  AmphiNode* deepest();
  // Rebuilds a binary tree from the circular list this node heads: the
  // deepest member becomes the root, the members before and after it its two
  // subtrees; lengths are height differences. Returns the root.
  AmphiNode* makeTree();

  AmphiNode* next = nullptr;
  AmphiNode* prev = nullptr;
  float height = 0;
};

#endif
