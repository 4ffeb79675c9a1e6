// The saw of a rooted tree: its nodes threaded in order with their heights
// (leaves and internal nodes alternating), and the rebuilding of a tree from
// such a list. The global topology move perturbs the heights in between.

#include "AmphiNode.h"

#include <iostream>

#include "Random.h"

namespace {

// Joins circular list a, then node n, then circular list b into one circle;
// returns the first member of a.
AmphiNode* Join(AmphiNode* a, AmphiNode* n, AmphiNode* b) {
  AmphiNode* aLast = a->prev;
  AmphiNode* bLast = b->prev;
  aLast->next = n;
  n->prev = aLast;
  n->next = b;
  b->prev = n;
  bLast->next = a;
  a->prev = bLast;
  return a;
}

// Closes the members first..last (linked by next) into a circle.
void Close(AmphiNode* first, AmphiNode* last) {
  last->next = first;
  first->prev = last;
}

}  // namespace

AmphiNode* AmphiNode::order(float offsetHeight, int withSwap) {
  height = offsetHeight;
  if (isLeaf()) {
    next = prev = this;
    return this;
  }
  if (withSwap == 1 && Random::Uniform() < 0.5) swap();
  AmphiNode* l = Left()->order(offsetHeight + static_cast<float>(Left()->branchLength), withSwap);
  AmphiNode* r = Right()->order(offsetHeight + static_cast<float>(Right()->branchLength), withSwap);
  return Join(l, this, r);
}

AmphiNode* AmphiNode::deepest() {
  AmphiNode* best = next;
  for (AmphiNode* m = next->next; m != next; m = m->next)
    if (m->height < best->height) best = m;
  return best;
}

AmphiNode* AmphiNode::makeTree() {
  AmphiNode* first = this;
  AmphiNode* r = deepest();
  if (r->isLeaf() && r->next == r) {
    r->up = nullptr;
    r->branchLength = 0;
    return r;
  }
  if (r->left == nullptr && r->right == nullptr && r->next != r) {
    // a leaf cannot carry the two halves of the list
    std::cerr << "error in AmphiNode::makeTree  : new root is leaf ! \n";
    r = r->next;
  }
  AmphiNode* lastOfAll = first->prev;
  AmphiNode* rPrev = r->prev;
  AmphiNode* rNext = r->next;
  AmphiNode* leftPart = nullptr;
  AmphiNode* rightPart = nullptr;
  if (r != first) {
    Close(first, rPrev);
    leftPart = first;
  }
  if (r != lastOfAll) {
    Close(rNext, lastOfAll);
    rightPart = rNext;
  }
  r->up = nullptr;
  r->branchLength = 0;
  r->left = r->right = nullptr;
  if (leftPart) {
    AmphiNode* child = leftPart->makeTree();
    r->left = child;
    child->up = r;
    child->branchLength = static_cast<double>(child->height) - static_cast<double>(r->height);
  }
  if (rightPart) {
    AmphiNode* child = rightPart->makeTree();
    r->right = child;
    child->up = r;
    child->branchLength = static_cast<double>(child->height) - static_cast<double>(r->height);
  }
  return r;
}
