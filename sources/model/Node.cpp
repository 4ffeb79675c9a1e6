// Rerooting surgery on the binary node tree: a path to the root is turned
// over one node at a time, each reversed branch keeping its length.

#include "Node.h"

#include <iostream>

#include "Random.h"

int sgn(double m) { return m > 0 ? 1 : -1; }

void Node::swap() {
  Node* keep = left;
  left = right;
  right = keep;
}

namespace {

// Turns node n so that its parent side takes the child slot `slot` (which
// holds the child the walk came up from, or is about to be refilled).
void TurnUp(Node* n, Node* Node::*slot) {
  Node* p = n->up;
  if (p->up == nullptr) {
    // p is the root: n's sibling hangs below n and the old root drops out
    Node* sibling = p->left == n ? p->right : p->left;
    n->*slot = sibling;
    sibling->up = n;
    sibling->branchLength += n->branchLength;
  } else {
    if (p->left == n)
      p->upToLeft();
    else
      p->upToRight();
    n->*slot = p;
    p->up = n;
    p->branchLength += n->branchLength;
  }
  n->branchLength = 0;
  n->up = nullptr;
}

}  // namespace

void Node::upToRight() {
  if (up == nullptr) {
    std::cerr << " Node::upToRight()\t: cannot do that on root !\n";
    return;
  }
  TurnUp(this, &Node::right);
}

void Node::upToLeft() {
  if (up == nullptr) {
    std::cerr << " Node::upToLeft()\t: cannot do that on root !\n";
    return;
  }
  TurnUp(this, &Node::left);
}

void Node::rootAt(Node* node) {
  if (node == nullptr) {
    std::cerr << " Node::rootAt()\t: called on null Node\n";
    return;
  }
  if (node == this) {
    std::cerr << " Node::rootAt()\t: cannot not reroot upstream root!\n";
  } else {
    Node* p = node->up;
    if (p != this) {
      if (p->right == node)
        p->upToRight();
      else
        p->upToLeft();
      left = p;
      right = node;
      p->up = this;
      node->up = this;
    }
  }
  if (left == nullptr || right == nullptr) return;
  // the root's position on its branch is drawn afresh
  const double total = left->branchLength + right->branchLength;
  const double share = Random::Uniform() * total;
  left->branchLength = share;
  right->branchLength = total - share;
}
