#include "PolyNode.h"

#include <cmath>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "TaxaParameters.h"
#include "Tree.h"

namespace {

// Supports and lengths in Newick text are cut toward zero to four decimals. The cut
// is done in doubles, so that large values cannot overflow; adding 0.0 turns a cut
// -0 into 0, which keeps the minus sign off values that were cut to nothing.
double CutToFourDecimals(double x) { return std::trunc(10000 * x) / 10000 + 0.0; }

}  // namespace

PolyNode::PolyNode() : next(this), prev(this) {}

int PolyNode::CountChildren() const {
  int n = 0;
  if (!down) return 0;
  const PolyNode* c = down;
  do {
    n++;
    c = c->next;
  } while (c != down);
  return n;
}

std::vector<PolyNode*> ChildrenOf(const PolyNode* node) {
  std::vector<PolyNode*> out;
  if (!node->down) return out;
  PolyNode* c = node->down;
  do {
    out.push_back(c);
    c = c->next;
  } while (c != node->down);
  return out;
}

PolyNode* PolyNode::NewSibling() {
  if (mTree) return mTree->NewNode();
  if (mOwner) return mOwner->NewNode();
  return new PolyNode();
}

PolyNode* PolyNode::AttachTo(PolyNode* inNode) {
  if (up) {
    std::cerr << "error : trying to attach non root node\n";
    std::cerr.flush();
    // Leaving the node in its old parent's ring as well would tie two rings into
    // one; take it out first so that both trees stay sound.
    Detach();
  }
  if (!inNode->down) {
    inNode->down = this;
    next = this;
    prev = this;
  } else {
    PolyNode* first = inNode->down;
    PolyNode* last = first->prev;
    last->next = this;
    prev = last;
    next = first;
    first->prev = this;
  }
  up = inNode;
  inNode->degree++;
  return inNode;
}

void PolyNode::Detach() {
  if (!up) {
    std::cerr << "error : detaching a root node \n";
    return;
  }
  up->degree--;
  if (next == this) {
    up->down = nullptr;
  } else {
    if (up->down == this) up->down = prev;
    prev->next = next;
    next->prev = prev;
  }
  next = this;
  prev = this;
  up = nullptr;
}

void PolyNode::deleteRecursive() {
  if (up) Detach();
  // Nodes made by a tree are freed with that tree; only nodes made on their own are
  // freed here. The walk uses its own stack so that deep trees cannot overflow.
  std::vector<PolyNode*> pending{this};
  std::vector<PolyNode*> standalone;
  while (!pending.empty()) {
    PolyNode* n = pending.back();
    pending.pop_back();
    for (PolyNode* c : ChildrenOf(n)) pending.push_back(c);
    if (!n->mOwner) standalone.push_back(n);
  }
  for (PolyNode* n : standalone) delete n;
}

void PolyNode::SetSuper(Tree* inTree) {
  mTree = inTree;
  for (PolyNode* c : ChildrenOf(this)) c->SetSuper(inTree);
}

void PolyNode::TranslateLabels(int offset) {
  if (IsLeaf()) {
    label += offset;
    return;
  }
  for (PolyNode* c : ChildrenOf(this)) c->TranslateLabels(offset);
}

int PolyNode::ComputeMinLeafLabel() {
  if (IsLeaf()) return label;
  int running = -1;
  for (PolyNode* c : ChildrenOf(this)) {
    int a = c->ComputeMinLeafLabel();
    if (running == -1 || running > a) running = a;
  }
  return running;
}

void PolyNode::SetNames() {
  if (IsLeaf()) {
    if (!mTree || !mTree->GetParameters()) Fatal("error in Tree:SetNames\n");
    name = mTree->GetParameters()->GetSpeciesName(label);
    return;
  }
  for (PolyNode* c : ChildrenOf(this)) c->SetNames();
}

int PolyNode::GetSize() {
  if (IsLeaf()) {
    size = 1;
    return size;
  }
  size = 0;
  for (PolyNode* c : ChildrenOf(this)) size += c->GetSize();
  return size;
}

void PolyNode::GetSpeciesNames(std::string* names, int& index) {
  if (IsLeaf()) {
    names[index++] = name;
    return;
  }
  for (PolyNode* c : ChildrenOf(this)) c->GetSpeciesNames(names, index);
}

int PolyNode::IsDichotomous() {
  if (IsLeaf()) return 1;
  if (CountChildren() != 2) return 0;
  for (PolyNode* c : ChildrenOf(this))
    if (!c->IsDichotomous()) return 0;
  return 1;
}

int PolyNode::Dichotomise() {
  if (IsLeaf()) return 1;
  degree = 0;
  for (PolyNode* c : ChildrenOf(this)) {
    degree++;
    if (!c->Dichotomise()) return 0;
  }
  if (degree == 1) return 0;
  // Fold the last two children under a new node until two remain: the node is then
  // rooted on the branch of its first child.
  while (degree > 2) {
    PolyNode* last = down->prev;
    PolyNode* beforeLast = last->prev;
    last->Detach();
    beforeLast->Detach();
    PolyNode* joint = NewSibling();
    last->AttachTo(joint);
    beforeLast->AttachTo(joint);
    joint->AttachTo(this);
  }
  return 1;
}

int PolyNode::CheckDegree() {
  if (IsLeaf()) return 1;
  if (CountChildren() != degree) return 0;
  for (PolyNode* c : ChildrenOf(this))
    if (!c->CheckDegree()) return 0;
  return 1;
}

int PolyNode::RegisterWithData(int& currentLabel, std::string* SpeciesNames, int Ntaxa) {
  if (IsLeaf()) {
    if (name.empty()) {
      if (label < 0 || label >= Ntaxa) {
        std::cerr << "assuming labels in tree file, but leaf labels out of range\n";
        std::cerr << "label equals " << label << " (should be between 0 and " << Ntaxa << ")\n";
        return 0;
      }
      return 1;
    }
    for (int i = 0; i < Ntaxa; i++) {
      if (SpeciesNames[i] == name) {
        label = i;
        return 1;
      }
    }
    std::cerr << "found a leaf node with name " << name
              << " but no corresponding species name in data file \n";
    return 0;
  }
  label = currentLabel++;
  for (PolyNode* c : ChildrenOf(this)) {
    int result = c->RegisterWithData(currentLabel, SpeciesNames, Ntaxa);
    if (!result) return result;
  }
  return 1;
}

void PolyNode::Phylip(std::ostream& os, int withLengths, int withProbs, int withSpeciesNames,
                      int withInternalLabels) {
  if (IsLeaf()) {
    if (withSpeciesNames)
      os << name;
    else
      os << label;
  } else {
    os << "(";
    bool first = true;
    for (PolyNode* c : ChildrenOf(this)) {
      if (!first) os << ",";
      first = false;
      c->Phylip(os, withLengths, withProbs, withSpeciesNames, withInternalLabels);
    }
    os << ")";
    if (!IsRoot()) {
      if (withInternalLabels) os << label;
      if (withProbs) os << CutToFourDecimals(mProb);
    }
  }
  if (!IsRoot() && withLengths) os << ":" << CutToFourDecimals(branchLength);
}
