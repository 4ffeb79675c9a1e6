#ifndef NODE_H
#define NODE_H

// A node of the binary node tree of a model state. Node i of a state's node
// array carries label i; the branch above it is described by `branchLength`.
class Node {
 public:
  Node() = default;
  virtual ~Node() = default;

  int isRoot() const { return up == nullptr ? 1 : 0; }
  int isLeaf() const { return left == nullptr ? 1 : 0; }

  Node* up = nullptr;     // parent, null at the root
  Node* left = nullptr;   // children, null at a leaf
  Node* right = nullptr;
  int label = 0;          // index in the owning node array
  double branchLength = 2.0;  // length of the branch above; 0 at the root
};

#endif
