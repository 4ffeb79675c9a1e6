// Rerooting of the state's node tree. The node-tree moves keep the tree
// rooted on the branch of leaf 0 (leaf 0 the root's left child, of length 0),
// so that its unrooted branches are the branches above every node but the
// root and the root's right child.

#include <iostream>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

void Quorvane::rootAtRandom() {
  // a uniform node other than the root and its right child: one per
  // unrooted branch
  int k = static_cast<int>(Random::Uniform() * (Nnode - 2));
  const int a = root->label;
  const int b = root->right->label;
  const int smaller = a < b ? a : b;
  const int larger = a < b ? b : a;
  if (k >= smaller) k++;
  if (k >= larger) k++;
  root->rootAt(&tree[k]);
}

void Quorvane::rootAt0() {
  std::cerr << "root at 0\n";
  std::cerr.flush();
  AmphiNode* leaf0 = &tree[0];
  root->rootAt(leaf0);
  if (root->left != leaf0) root->swap();
  root->right->branchLength += leaf0->branchLength;
  leaf0->branchLength = 0;
}

void Quorvane::rootAt(int label) {
  AmphiNode* node = &tree[label];
  root->rootAt(node);
  if (root->left != node) root->swap();
  const double half = (root->left->branchLength + root->right->branchLength) / 2;
  root->left->branchLength = half;
  root->right->branchLength = half;
}
