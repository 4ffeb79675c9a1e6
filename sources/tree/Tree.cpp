/*
 * Turns a tree file, a binary node array or another tree into linked nodes, then relabels, checks,
 * copies and reshapes them. The file and array constructors end in FinishCreation, which brings
 * leaf numbers to start at 0 before names are given; the copy constructor clones nodes that are
 * already finished. The children of a node form a closed ring through next and prev, entered at
 * down, so loops over them stop on coming back to down. Whole-tree methods mostly start a
 * recursion at mRoot, which must therefore be set.
 */
#include "Tree.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <limits>
#include <vector>

#include "Fatal.h"
#include "TaxaParameters.h"

Tree::Tree(TaxaParameters* inParam) : mParam(inParam) {}

// Header form 0 lets a taxon block come before the tree block. Without one mParam stays null, and
// FinishCreation then gives no names.
Tree::Tree(std::string filename) {
  std::ifstream is(filename);
  if (!is) Fatal("error in Tree::Tree(string): cannot open tree file " + filename + "\n");
  ReadFromStream(is, 0);
  FinishCreation();
}

namespace {

[[noreturn]] void RefuseNodeArray(const std::string& why) {
  Fatal("error in Tree:Tree(Quorvane*) : the node array is not a tree: " + why + "\n");
}

// Checks that the node array describes one binary tree hanging from its root, so that
// building the rings from it cannot tie a node into two places or into a cycle.
void CheckNodeArray(const BinaryNodeArray& nodes) {
  const int Nnode = static_cast<int>(nodes.up.size());
  if (static_cast<int>(nodes.left.size()) != Nnode || static_cast<int>(nodes.right.size()) != Nnode ||
      static_cast<int>(nodes.branchLength.size()) != Nnode)
    RefuseNodeArray("its columns have different lengths");
  if (nodes.root < 0 || nodes.root >= Nnode) RefuseNodeArray("the root is outside the array");
  auto inRange = [Nnode](int j) { return j >= -1 && j < Nnode; };
  // Links are checked for range before the walk below uses them as indexes; -1 stands for no link.
  // A node with a left child must have a right one too, so the walk can follow both.
  for (int j = 0; j < Nnode; j++) {
    if (!inRange(nodes.up[j]) || !inRange(nodes.left[j]) || !inRange(nodes.right[j]))
      RefuseNodeArray("node " + std::to_string(j) + " links to a node outside the array");
    if (nodes.left[j] != -1 && nodes.right[j] == -1)
      Fatal("error in Tree:Tree(Quorvane*) : right is null, but not left\n");
  }
  if (nodes.up[nodes.root] != -1) RefuseNodeArray("the root has a parent");
  std::vector<int> seen(Nnode, 0);
  std::vector<int> pending{nodes.root};
  while (!pending.empty()) {
    int j = pending.back();
    pending.pop_back();
    // Each child must name its parent, so a second visit means that both links of one node lead to
    // the same child. With left = right = 3, node 3 is pushed twice and refused here; built, it
    // would be a ring of one node posing as two.
    if (seen[j]++) RefuseNodeArray("node " + std::to_string(j) + " is reached twice");
    if (nodes.left[j] == -1) {
      // A leaf's index is also its taxon number, so the leaves must lie within the names.
      if (j >= static_cast<int>(nodes.taxonNames.size()))
        RefuseNodeArray("leaf " + std::to_string(j) + " has no taxon name");
      continue;
    }
    for (int child : {nodes.left[j], nodes.right[j]}) {
      if (nodes.up[child] != j)
        RefuseNodeArray("node " + std::to_string(child) + " does not name its parent " +
                        std::to_string(j));
      pending.push_back(child);
    }
  }
}

}  // namespace

// Node j of the array becomes mNodeList[j] with label j, and fromQV = 1 opens that list to
// GetLeaf. The array is checked first because the linking below follows its indexes unchecked.
Tree::Tree(const BinaryNodeArray& nodes, TaxaParameters* inparam) : mParam(inparam), fromQV(1) {
  CheckNodeArray(nodes);
  const int Nnode = static_cast<int>(nodes.up.size());
  if (!mParam) {
    mOwnedParam = std::make_unique<TaxaParameters>(static_cast<int>(nodes.taxonNames.size()),
                                                   nodes.taxonNames.data());
    mParam = mOwnedParam.get();
  }
  mNodeList.resize(Nnode);
  // All nodes are made before any is linked, since a link may point to a higher index.
  for (int j = 0; j < Nnode; j++) mNodeList[j] = NewNode();
  for (int j = 0; j < Nnode; j++) {
    PolyNode* node = mNodeList[j];
    node->label = j;
    node->branchLength = nodes.branchLength[j];
    if (nodes.up[j] != -1) node->up = mNodeList[nodes.up[j]];
    if (nodes.left[j] != -1) {
      PolyNode* L = mNodeList[nodes.left[j]];
      PolyNode* R = mNodeList[nodes.right[j]];
      node->down = L;
      // Two children make the smallest ring: each is both next and prev of the other.
      L->next = L->prev = R;
      R->next = R->prev = L;
    } else if (j < static_cast<int>(nodes.taxonNames.size())) {
      node->name = nodes.taxonNames[j];
    }
  }
  mRoot = mNodeList[nodes.root];
  FinishCreation();
}

// The copy gets new nodes but no mNodeList, hence fromQV = 0: GetLeaf on a copy ends the process.
Tree::Tree(Tree* from)
    : mParam(from->mParam), mLabelOffset(from->mLabelOffset), fromQV(0), Name(from->Name) {
  // A set that the original made for itself dies with it: the copy keeps its own.
  if (from->mOwnedParam) {
    mOwnedParam = std::make_unique<TaxaParameters>(*from->mOwnedParam);
    mParam = mOwnedParam.get();
  }
  mRoot = NewNode();
  if (from->mRoot) Clone(mRoot, from->mRoot);
  mRoot->SetSuper(this);
}

// Defined here, where TaxaParameters is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
Tree::~Tree() = default;

// The returned pointer stays good while mNodeStore grows, because only the unique_ptrs move, not
// the nodes.
PolyNode* Tree::NewNode() {
  mNodeStore.push_back(std::make_unique<PolyNode>());
  PolyNode* node = mNodeStore.back().get();
  node->mTree = this;
  node->mOwner = this;
  return node;
}

// The index is a place in the node array, so internal nodes can be fetched as well as leaves.
PolyNode* Tree::GetLeaf(int index) const {
  if (!fromQV || index < 0 || index >= static_cast<int>(mNodeList.size()))
    Fatal("error in Tree::GetLeaf: no node " + std::to_string(index) +
          " in the node list of this tree\n");
  return mNodeList[index];
}

// Can be run again on a tree that was already finished by the reader: leaves that start at 0 are
// not shifted. Names come last because they are found by taxon index, which counts from 0.
void Tree::FinishCreation() {
  if (!mRoot) Fatal("error in Tree::FinishCreation : the tree has no root\n");
  mRoot->SetSuper(this);
  SetLabelOffset(0);
  Dichotomise();
  if (mParam) SetNames();
}

void Tree::SetNames() {
  if (!mParam) Fatal("error in Tree:SetNames\n");
  mRoot->SetNames();
}

// Shifts the labels so that the smallest leaf number becomes offset. Leaves 1 to 5 with offset 0
// give m = 1 and a shift of -1, hence 0 to 4.
void Tree::SetLabelOffset(int offset) {
  int m = mRoot->ComputeMinLeafLabel();
  if (offset != m) {
    // Leaf numbers come from tree files: a shift that would carry one of them past
    // the range of an int is refused rather than wrapped.
    const long long shift = static_cast<long long>(offset) - m;
    long long low = 0, high = 0;
    bool any = false;
    std::vector<const PolyNode*> pending{mRoot};
    while (!pending.empty()) {
      const PolyNode* n = pending.back();
      pending.pop_back();
      if (n->IsLeaf()) {
        low = any ? std::min<long long>(low, n->label) : n->label;
        high = any ? std::max<long long>(high, n->label) : n->label;
        any = true;
      }
      for (const PolyNode* c : ChildrenOf(n)) pending.push_back(c);
    }
    // The sums are made in long long so that they can be tested before anything changes: leaves 1
    // and 2147483647 with offset 2 would need 2147483648, and are refused.
    if (low + shift < std::numeric_limits<int>::min() || high + shift > std::numeric_limits<int>::max())
      Fatal("error in Tree::SetLabelOffset : leaf numbers " + std::to_string(low) + " to " +
            std::to_string(high) + " cannot be shifted by " + std::to_string(shift) + "\n");
    mRoot->TranslateLabels(static_cast<int>(shift));
  }
  mLabelOffset = offset;
}

// Adds offset as it is, without the range test of SetLabelOffset, and leaves mLabelOffset
// unchanged.
void Tree::TranslateLabels(int offset) { mRoot->TranslateLabels(offset); }

int Tree::GetSize() { return mRoot->GetSize(); }

void Tree::GetSpeciesNames(std::string* name) {
  int index = 0;
  mRoot->GetSpeciesNames(name, index);
}

int Tree::Dichotomise() { return mRoot->Dichotomise(); }

int Tree::IsDichotomous() { return mRoot->IsDichotomous(); }

// Removes a root with two children by hanging one child under the other, which becomes the root.
// For (A:1,(B:1,C:1):2), A moves beside B and C with length 3 and the new root gets length 0, so
// the distances between leaves stay the same. A root with another number of children is left
// alone.
void Tree::Trichotomise() {
  if (mRoot->CountChildren() != 2) return;
  PolyNode* first = mRoot->down;
  PolyNode* second = first->next;
  PolyNode* moved = second;
  PolyNode* remaining = first;
  // The child that stays becomes the root and must have children of its own, so a leaf in first
  // place is the one to move.
  if (first->IsLeaf()) {
    if (second->IsLeaf()) Fatal("error : cannot trichotomise a two species tree\n");
    moved = first;
    remaining = second;
  }
  moved->Detach();
  remaining->Detach();  // the old root is now alone; the tree's store still holds it
  mRoot = remaining;
  // The two branches of the old root become one, carried by the moved child; the new
  // root keeps no length of its own, or the path through it would count twice.
  moved->branchLength += remaining->branchLength;
  remaining->branchLength = 0;
  moved->AttachTo(remaining);
}

// Internal numbering starts from Ntaxa, just past the taxon numbers. Registration must succeed
// before the leaf check, which uses labels as indexes.
int Tree::RegisterWithData(std::string* SpeciesNames, int Ntaxa) {
  int currentLabel = Ntaxa;
  if (!mRoot->RegisterWithData(currentLabel, SpeciesNames, Ntaxa)) return 0;
  return CheckLeavesMatchTaxa(SpeciesNames, Ntaxa);
}

int Tree::CheckLeavesMatchTaxa(std::string* SpeciesNames, int Ntaxa) {
  std::vector<int> count(Ntaxa > 0 ? Ntaxa : 0, 0);
  std::vector<PolyNode*> pending{mRoot};
  while (!pending.empty()) {
    PolyNode* n = pending.back();
    pending.pop_back();
    if (n->IsLeaf()) {
      count[n->label]++;  // in range: registration checked every leaf
      continue;
    }
    // Tested apart from the counts, since a single-child node can sit above a perfectly correct
    // set of leaves.
    if (n->CountChildren() == 1) {
      std::cerr << "tree refused: internal node " << n->label
                << " has a single child (every internal node needs two or more)\n";
      return 0;
    }
    PolyNode* c = n->down;
    do {
      pending.push_back(c);
      c = c->next;
    } while (c != n->down);
  }
  // Stops at the lowest faulty taxon: leaves 0, 1, 1 with Ntaxa = 3 give counts 1, 2, 0, so taxon
  // 1 is reported and the missing taxon 2 is not.
  for (int i = 0; i < Ntaxa; i++) {
    if (count[i] == 1) continue;
    if (count[i] == 0)
      std::cerr << "tree refused: taxon " << SpeciesNames[i]
                << " of the data is missing from the tree\n";
    else
      std::cerr << "tree refused: taxon " << SpeciesNames[i] << " appears " << count[i]
                << " times among the leaves (each taxon must appear exactly once)\n";
    return 0;
  }
  return 1;
}

// Copies label, length and name into an existing node, then recurses over the ring. Supports
// (mProb) are not carried over.
void Tree::Clone(PolyNode* node, PolyNode* fromNode) {
  node->label = fromNode->label;
  node->branchLength = fromNode->branchLength;
  node->name = fromNode->name;
  if (fromNode->IsLeaf()) return;
  PolyNode* c = fromNode->down;
  do {
    PolyNode* child = NewNode();
    child->AttachTo(node);
    Clone(child, c);
    c = c->next;
  } while (c != fromNode->down);
}

// Works on a copy because the root and the labels are changed for the output: leaves count from 1
// and are written with lengths but without names. No closing ";" is added, and a two-leaf tree
// ends the process in Trichotomise.
void Tree::ToMrBayes(std::ostream& os) {
  Tree copy(this);
  copy.Trichotomise();
  copy.SetLabelOffset(1);
  copy.mRoot->Phylip(os, 1, 0, 0, 0);
}
