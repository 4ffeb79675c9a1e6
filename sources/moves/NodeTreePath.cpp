#include "NodeTreePath.h"
#include "NodeTreeProposals.h"

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace topology {

namespace {

AmphiNode* OtherChild(AmphiNode* parent, AmphiNode* child) {
  return parent->Left() == child ? parent->Right() : parent->Left();
}

// The outer branch at an end of the path: the branch above the end node,
// except at D, where it is the branch between V and D.
double* OuterLength(const NodeTreePath& p, AmphiNode* end) {
  return end == p.D ? &p.V->branchLength : &end->branchLength;
}

void Link(AmphiNode* parent, Node* Node::*slot, AmphiNode* child) {
  parent->*slot = child;
  child->up = parent;
}

}  // namespace

NodeTreePath SelectNodeTreePath(Quorvane& q) {
  AmphiNode* root = q.root;
  if (root->left != &q.tree[0] && root->right != &q.tree[0])
    Fatal("errot : tree is not rooted as expected\n");
  AmphiNode* c = OtherChild(root, &q.tree[0]);

  // a uniform internal node other than the root and c
  int k = static_cast<int>(Random::Uniform() * (q.Ntaxa - 3)) + q.Ntaxa;
  const int smaller = root->label < c->label ? root->label : c->label;
  const int larger = root->label < c->label ? c->label : root->label;
  if (k >= smaller) k++;
  if (k >= larger) k++;
  const bool k1 = Random::Uniform() < 0.5;
  const bool k2 = Random::Uniform() < 0.5;
  const bool k3 = Random::Uniform() < 0.5;
  return NodeTreePathAt(q, k, k1, k2, k3);
}

NodeTreePath NodeTreePathAt(Quorvane& q, int label, bool k1, bool k2, bool k3) {
  NodeTreePath p;
  p.U = &q.tree[label];
  p.V = p.U->Up();
  if (p.V == q.root) Fatal("error in node sliding : V is root\n");
  p.s = OtherChild(p.V, p.U);
  p.D = p.V->Up();
  AmphiNode* first = k2 ? p.U->Left() : p.U->Right();
  AmphiNode* second = k2 ? p.U->Right() : p.U->Left();
  if (k1) {
    // U's child - U - V - (s or D)
    p.fromV = false;
    p.x = first;
    p.a = second;
    p.z = k3 ? p.s : p.D;
    p.b = k3 ? p.D : p.s;
  } else {
    // (s or D) - V - U - U's child
    p.fromV = true;
    p.x = k2 ? p.s : p.D;
    p.a = k2 ? p.D : p.s;
    p.z = k3 ? p.U->Left() : p.U->Right();
    p.b = k3 ? p.U->Right() : p.U->Left();
  }
  p.xLength = OuterLength(p, p.x);
  p.zLength = OuterLength(p, p.z);
  return p;
}

void CrossingRelinks(NodeTreePath& p) {
  Link(p.V, &Node::right, p.U);
  if (p.D == p.x) {
    Link(p.V, &Node::left, p.b);
    Link(p.U, &Node::left, p.a);
    Link(p.U, &Node::right, p.z);
  } else if (p.D == p.a) {
    Link(p.V, &Node::left, p.z);
    Link(p.U, &Node::left, p.b);
    Link(p.U, &Node::right, p.x);
  } else {
    // D is z or b: U and V keep their subtrees
    Link(p.V, &Node::left, p.s);
    Link(p.U, &Node::left, p.a);
    Link(p.U, &Node::right, p.x);
  }
}

void CrossingInterchangeFromU(NodeTreePath& p) {
  // U holds x and a, V holds U and s, D above V
  if (p.z == p.D) {
    // b is s: a and s change places
    Link(p.V, &Node::left, p.a);
    Link(p.V, &Node::right, p.U);
    Link(p.U, &Node::left, p.s);
    Link(p.U, &Node::right, p.x);
  } else {
    // b is D, z is s: x and s change places
    Link(p.V, &Node::left, p.x);
    Link(p.V, &Node::right, p.U);
    Link(p.U, &Node::left, p.a);
    Link(p.U, &Node::right, p.s);
  }
}

}  // namespace topology
