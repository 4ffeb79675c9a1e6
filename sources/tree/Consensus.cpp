#include "Consensus.h"

#include <iostream>
#include <vector>

#include "Fatal.h"
#include "TaxaParameters.h"
#include "TreeList.h"

// Marks used while a split is inserted (held in PolyNode::value):
//   0 or 1  every leaf below lies on that side of the split
//   -1      the children lie each on one side, but not all on the same
//   -2      some child is itself mixed
//   3       a child already visited by the insertion walk
namespace {
const int Mixed = -1;
const int MixedBelow = -2;
const int Visited = 3;
const int Unset = 2;
}  // namespace

Consensus::Consensus(TreeList* inTreeList, double* probarray, double cutoff) : Tree(nullptr) {
  mTreeList = inTreeList;
  mParam = inTreeList->GetParameters();
  mOwnedBList = std::make_unique<BipartitionList>(inTreeList, probarray, cutoff);
  mBList = mOwnedBList.get();
  MakeConsensus(cutoff);
  SetNames();
}

Consensus::Consensus(BipartitionList* inBList, double cutoff) : Tree(nullptr) {
  mBList = inBList;
  mParam = inBList->GetParameters();
  MakeConsensus(cutoff);
  SetNames();
}

void Consensus::MakeConsensus(double cutoff) {
  if (!mParam) Fatal("error : cannot build a consensus without a taxon set\n");
  mBList->Sort();
  mBList->Truncate(cutoff);
  mOwnedReducedList = std::make_unique<BipartitionList>(mParam);
  mReducedList = mOwnedReducedList.get();
  mReducedList->mWeight = mBList->GetWeight();
  for (int i = 0; i < mBList->GetSize(); i++) {
    Bipartition& split = (*mBList)[i];
    if (mReducedList->IsCompatibleWith(split))
      mReducedList->Insert(split, mBList->mWeightArray[i], mBList->mLengthArray[i]);
  }
  const int Ntaxa = mParam->Ntaxa;
  const int kept = mReducedList->GetSize();
  if (kept >= 2 * (Ntaxa - 1)) {
    std::cerr << "error : too many partitions to build a consensus : " << kept << "\n";
    FatalExit();
  }
  if (kept == 0) Fatal("error : cannot build a consensus with an empty list\n");

  mRoot = NewNode();
  for (int i = 0; i < Ntaxa; i++) {
    PolyNode* leaf = NewNode();
    leaf->label = i;
    leaf->AttachTo(mRoot);
  }
  for (int i = 0; i < kept; i++)
    Insert((*mReducedList)[i], mReducedList->GetProb(i), mReducedList->GetLength(i));
}

void Consensus::Insert(Bipartition& inPartition, double prob, double length) {
  mRoot->Analyse(inPartition);
  mRoot->Insert(inPartition, prob, length);
}

int PolyNode::Analyse(Bipartition& inPartition) {
  if (IsLeaf()) {
    if (label < 0 || label >= inPartition.Ntaxa) Fatal("error in PolyNode::Analyse\n");
    int code = inPartition.mArray[label];
    if (code == -1 || code == -10) Fatal("error in PolyNode::Analyse\n");
    value = code;
    return value;
  }
  value = Unset;
  PolyNode* c = down;
  do {
    int mark = c->Analyse(inPartition);
    if (mark < 0)
      value = MixedBelow;
    else if (value != MixedBelow) {
      if (value == Unset)
        value = mark;
      else if (value != mark)
        value = Mixed;
    }
    c = c->next;
  } while (c != down);
  return value;
}

void PolyNode::Insert(Bipartition& inPartition, double prob, double length) {
  if (IsLeaf()) Fatal("error in PolyNode::insert : can not do that on leaf ! \n");
  if (value == MixedBelow) {
    PolyNode* c = down;
    do {
      if (c->value == MixedBelow || c->value == Mixed) {
        c->Insert(inPartition, prob, length);
        return;
      }
      c = c->next;
    } while (c != down);
    Fatal("error in PolyNode::Insert : turning around ! \n");
  }
  if (value != Mixed) Fatal("error in PolyNode::Insert : value should be -1\n");

  const int neighbour = IsRoot() ? 0 : next->value;
  PolyNode* joint = mTree ? mTree->NewNode() : nullptr;
  if (!joint) Fatal("error in PolyNode::Insert : node outside any tree\n");
  // Gather under the new node the children that lie on the far side from the
  // neighbour; the walk goes round the ring once, marking what it has seen.
  PolyNode* c = down;
  while (c->value != Visited) {
    PolyNode* following = c->next;
    int mark = c->value;
    c->value = Visited;
    if (mark == 1 - neighbour) {
      c->Detach();
      c->AttachTo(joint);
    }
    c = following;
  }
  int gathered = joint->CountChildren();
  if (gathered >= 2) {
    joint->AttachTo(this);
    joint->mProb = prob;
    joint->branchLength = length;
  } else if (gathered == 1) {
    // A single taxon: the split is a leaf's own branch, which always occurs.
    PolyNode* only = joint->down;
    only->Detach();
    only->AttachTo(this);
    if (prob != 1) {
      std::cerr << "error : probability is not 1\n" << prob << "\n";
      FatalExit();
    }
    only->branchLength = length;
  }
}
