// The bridge between the state's binary node array and the multifurcating
// trees of the tree library: installing a starting tree, writing the state's
// tree as Newick text, and two small tree utilities.

#include <iostream>
#include <sstream>

#include "BinaryNodeArray.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Tree.h"
#include "mystream.h"

namespace {
// The state's node tree in the plain form the tree library builds from.
BinaryNodeArray NodeArrayOf(Quorvane& state) {
  // Neighbours are stored as labels, with -1 for none. Entries are pushed in array order while
  // links and root are labels, so the node at position i must carry label i.
  BinaryNodeArray nodes;
  for (const AmphiNode& node : state.tree) {
    nodes.up.push_back(node.up ? node.up->label : -1);
    nodes.left.push_back(node.left ? node.left->label : -1);
    nodes.right.push_back(node.right ? node.right->label : -1);
    nodes.branchLength.push_back(node.branchLength);
  }
  nodes.root = state.root->label;
  nodes.taxonNames = state.mParam->SpeciesNames;
  return nodes;
}
}  // namespace

// The tree passed in may itself be changed. Refinement has to come before the traversal, which
// reads just two children per node, and registration has to succeed before labels are used as
// indices into the node array.
void Quorvane::SetTree(Tree& t) {
  for (AmphiNode& node : tree) node.branchLength = 0;
  if (!t.IsDichotomous()) {
    std::cerr << "Beware: tree is not dichotomous\n";
    std::cerr << "make a random dichotomous refinement at the root\n";
    std::cerr.flush();
    t.Dichotomise();
  }
  if (!t.RegisterWithData(mParam->SpeciesNames.data(), Ntaxa)) {
    Fatal("could not register tree from this stream with species from data file " + mParam->DataFileSpec + "\n");
  }
  TraversePolyNode(t.GetRoot());
}

void Quorvane::SetTree(itstream& is) {
  Tree t(static_cast<TaxaParameters*>(nullptr));
  t.ReadFromStream(is, 1);
  SetTree(t);
}

void Quorvane::ReadPhylipFromStream(itstream& is) { SetTree(is); }

// Copies the library tree in preorder, the label of each library node choosing the array slot it
// fills. Slots are linked by address, so a child can be pointed to before its own fields are
// filled in.
void Quorvane::TraversePolyNode(PolyNode* n) {
  int i = n->GetLabel();
  if (i < 0 || i >= Nnode) {
    std::ostringstream message;
    message << "could not register tree from this stream with species from data file " << mParam->DataFileSpec
            << ": node label " << i << " is not below the number of nodes " << Nnode << "\n";
    Fatal(message.str());
  }
  AmphiNode& node = tree[i];
  node.label = i;
  node.branchLength = n->GetBranchLength();
  if (n->IsRoot()) {
    node.up = nullptr;
    node.branchLength = 0;  // the root carries no branch
    root = &node;
  } else {
    // The parent was visited first, so its label has already passed the range check.
    node.up = &tree[n->Up()->GetLabel()];
  }
  if (n->IsLeaf()) {
    node.left = node.right = nullptr;
    return;
  }
  // A third child would be silently dropped here, which is why SetTree refines multifurcations
  // first.
  PolyNode* first = n->Down();
  PolyNode* second = first->Next();
  node.left = &tree[first->GetLabel()];
  TraversePolyNode(first);
  node.right = &tree[second->GetLabel()];
  TraversePolyNode(second);
}

void Quorvane::Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
                      int withInternalLabels) {
  Tree t(NodeArrayOf(*this), nullptr);
  t.Phylip(os, withLengths, withProbs, withSpeciesNames, withInternalLabels);
}

int Quorvane::SameTopology(Quorvane* with) {
  Tree mine(NodeArrayOf(*this), nullptr);
  Tree other(NodeArrayOf(*with), nullptr);
  return mine == other;
}

// Searches the parent links and does not consult the root member, returning the first node without
// a parent.
AmphiNode* Quorvane::FindRoot() {
  for (AmphiNode& node : tree)
    if (!node.up) return &node;
  std::cerr << "error : could not find root\n";
  std::cerr.flush();
  FatalExit();
}

// Slides the root along its two branches until it sits on the far end of c1's sibling branch,
// keeping the total length. With 0.1 on c1 and 0.3 on c2, they end as 0.4 and 0. c1 is a leaf
// whenever either child is one, so the error arises only when both are leaves.
void Quorvane::Trichotomise() {
  Node* c1 = root->left->isLeaf() ? root->left : root->right;
  Node* c2 = c1 == root->left ? root->right : root->left;
  if (c2->isLeaf()) Fatal("error in Quorvane::trichotomise\n");
  c1->branchLength += c2->branchLength;
  c2->branchLength = 0;
}
