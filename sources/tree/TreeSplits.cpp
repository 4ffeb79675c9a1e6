// Trees seen through their splits: split extraction, the node carrying a split,
// topology comparison, rerooting and leaf removal.
#include <iostream>
#include <vector>

#include "Bipartition.h"
#include "BipartitionList.h"
#include "Fatal.h"
#include "TaxaParameters.h"
#include "Tree.h"

// Derives from a tree the leaf split of each branch, then uses splits to find nodes, compare
// topologies and choose a new root. Split traversals run from the leaves up: a node's split is the
// union of its children's, and each non-root node records its own with weight 1 and its branch
// length, unless the list is null. Rerooting by split looks up the node, then FlipFlop turns round
// the links between its parent and the old root.
Bipartition PolyNode::BipartitionPruning(BipartitionList* inBList) {
  if (!mTree) Fatal("error : BipartitionPruning called on polynode not connected to a consensus\n");
  if (!mTree->GetParameters())
    Fatal("error : BipartitionPruning called on a tree without taxon set\n");
  Bipartition split(mTree->GetParameters());
  if (IsLeaf()) {
    split.SetTaxon(label);
    if (inBList) inBList->FastInsert(split, 1, branchLength);
    return split;
  }
  for (PolyNode* c : ChildrenOf(this)) split |= c->BipartitionPruning(inBList);
  if (!IsRoot() && inBList) inBList->FastInsert(split, 1, branchLength);
  return split;
}

Bipartition PolyNode::GetBipartition() { return BipartitionPruning(nullptr); }

// The list must be non-null here. For ((A,B),(C,D)) the root's two children insert {A,B} and
// {C,D}, two sides of one split, before Modulo runs on the finished list.
void Tree::BipartitionPruning(BipartitionList* inList) {
  mRoot->BipartitionPruning(inList);
  inList->Modulo();
}

// outPartition must come in empty, as it gathers the leaves below this node. A match in a child
// ends the loop, leaving partial sets further up that are no longer compared. Orientation is 1 for
// a direct match, 0 for the complement, and untouched when nullptr comes back.
PolyNode* PolyNode::FindNodePruning(Bipartition& inPartition, Boolean& Orientation,
                                    Bipartition& outPartition) {
  if (!mTree) Fatal("Error : FindNodePruning called on node with no mTree\n");
  if (IsLeaf()) {
    outPartition.SetTaxon(label);
  } else {
    for (PolyNode* c : ChildrenOf(this)) {
      Bipartition below(mTree->GetParameters());
      PolyNode* found = c->FindNodePruning(inPartition, Orientation, below);
      outPartition |= below;
      if (found) return found;
    }
  }
  if (outPartition == inPartition) {
    Orientation = 1;
    return this;
  }
  if (outPartition == !inPartition) {
    Orientation = 0;
    return this;
  }
  return nullptr;
}

PolyNode* PolyNode::FindNode(Bipartition& inPartition, Boolean& Orientation) {
  if (!mTree) Fatal("Error : FindNodePruning called on node with no mTree\n");
  Bipartition empty(mTree->GetParameters());
  return FindNodePruning(inPartition, Orientation, empty);
}

PolyNode* Tree::FindNode(Bipartition& inPartition, Boolean& Orientation) {
  if (!mParam) Fatal("error in Tree::FindNode: taxa param is nil\n");
  return mRoot->FindNode(inPartition, Orientation);
}

PolyNode* Tree::FindNode(Bipartition& inPartition) {
  Boolean orientation = 0;
  return FindNode(inPartition, orientation);
}

Boolean Tree::operator==(Tree& from) {
  if (!mParam) Fatal("error : operator == called on a tree without taxa param\n");
  BipartitionList mine(mParam);
  BipartitionList theirs(mParam);
  BipartitionPruning(&mine);
  from.BipartitionPruning(&theirs);
  // Branch lengths play no part, and uninformative splits are skipped.
  for (int i = 0; i < mine.GetSize(); i++)
    if (mine[i].IsInformative() && theirs.GetIndex(mine[i]) == -1) return 0;
  return 1;
}

Boolean Tree::operator!=(Tree& from) { return !(*this == from); }

void Tree::RootAt(Bipartition inPartition) {
  PolyNode* node = FindNode(inPartition);
  if (!node) {
    std::cerr << "error in Tree::RootAt(Bipartition) : could not find this outgroup\n";
    return;
  }
  RootAt(node);
}

void Tree::RootAt(PolyNode* inNode) {
  if (inNode->IsRoot()) Fatal("error in PolyNode::RootAt : inNode is root\n");
  PolyNode* parent = inNode->up;
  PolyNode* newRoot = nullptr;
  if (parent->IsRoot()) {
    inNode->Detach();
    // Counted after the detach: a root that had two children has one left and stays root, while
    // one that had three moves down under a fresh root.
    if (parent->CountChildren() >= 2) {
      newRoot = NewNode();
      parent->AttachTo(newRoot);
      parent->mProb = inNode->mProb;
      parent->branchLength = 0;  // a root's own length was no branch of the tree
    } else {
      newRoot = parent;
    }
  } else {
    PolyNode* spare = parent->FlipFlop();
    newRoot = spare ? spare : NewNode();
    inNode->Detach();
    parent->AttachTo(newRoot);
    parent->mProb = inNode->mProb;
    // The new root sits at the top of inNode's branch, which keeps its whole length;
    // the old parent hangs right there. (Its old branch now lies below it.)
    parent->branchLength = 0;
  }
  inNode->AttachTo(newRoot);
  mRoot = newRoot;
}

PolyNode* PolyNode::FlipFlop() {
  if (IsRoot()) {
    std::cerr << "error in polynode flipflop : called on root\n";
    return nullptr;
  }
  PolyNode* parent = up;
  PolyNode* result = nullptr;
  // The recursion must come first: it passes parent's own length and support upward before the
  // lines below overwrite them.
  if (!parent->IsRoot()) result = parent->FlipFlop();
  Detach();
  // The branch between the two now hangs the old parent below this node.
  parent->mProb = mProb;
  parent->branchLength = branchLength;
  PolyNode* below = parent;
  if (parent->CountChildren() == 1) {
    // A parent with a single child left is dissolved: the child takes its place and
    // the path through the dissolved node keeps its length.
    PolyNode* child = parent->down;
    child->Detach();
    // If the root joins this node at 0.2 and a sibling at 0.3, the sibling ends at 0.5 and the
    // emptied root is returned for reuse.
    child->branchLength += parent->branchLength;
    parent->mProb = 0;
    parent->branchLength = 0;
    result = parent;
    below = child;
  }
  if (IsLeaf())
    std::cerr << "error in polynode flip flop : called on leaf\n";
  else
    below->AttachTo(this);
  return result;
}

int Tree::Eliminate(std::string species) { return Eliminate(mRoot, species); }

// Returns 0 once the leaf is detached, 1 if it is not found. The 0 ends each enclosing loop, so
// none goes on over a child list that has just changed.
int Tree::Eliminate(PolyNode* node, std::string species) {
  if (node->IsLeaf()) {
    if (node->name != species) return 1;
    std::cerr << "found\n";
    std::cerr.flush();
    node->Detach();
    return 0;
  }
  for (PolyNode* c : ChildrenOf(node))
    if (Eliminate(c, species) == 0) return 0;
  return 1;
}

void Tree::Eliminate(int label) { Eliminate(mRoot, label); }

// Internal nodes are tested too: a label held by one stops the program instead of detaching a
// subtree.
int Tree::Eliminate(PolyNode* node, int label) {
  if (node->label == label) {
    if (!node->IsLeaf()) Fatal("error in Eliminate : cannot eliminate a non leaf node\n");
    node->Detach();
    return 0;
  }
  for (PolyNode* c : ChildrenOf(node))
    if (Eliminate(c, label) == 0) return 0;
  return 1;
}
