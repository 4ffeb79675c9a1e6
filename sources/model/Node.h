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

  // Tree surgery of the rerooting (Node.cpp).
  // Exchanges the two children.
  void swap();
  // Reverses the path from this node to the root: the parent side takes the
  // child slot (right, or left) through which the walk came up, every reversed
  // branch keeps its length, and the two branches at the old root are joined.
  void upToRight();
  void upToLeft();
  // Called on the root: reroots the tree on the branch above `node`, the root
  // object staying the root, and redraws the root's position on that branch.
  void rootAt(Node* node);

  Node* up = nullptr;     // parent, null at the root
  Node* left = nullptr;   // children, null at a leaf
  Node* right = nullptr;
  int label = 0;          // index in the owning node array
  double branchLength = 2.0;  // length of the branch above; 0 at the root
};

// 1 if m > 0, else -1 (so 0 gives -1).
int sgn(double m);

#endif
