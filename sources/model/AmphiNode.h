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

  AmphiNode* next = nullptr;
  AmphiNode* prev = nullptr;
  float height = 0;
};

#endif
