/*
 * Loads a sample of trees and their shared taxon set from a tree-list or Nexus file, and writes or
 * reroots the sample as a whole. The first word of the input selects the reader, and both readers
 * store trees through AddTree, which keeps mSize equal to the array's length. When loading by file
 * name, the trees are then given the list's set and checked against it, so a bad tree ends the
 * process before the list can be used.
 */
#include "TreeList.h"

#include <fstream>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "PolyNode.h"
#include "TaxaParameters.h"
#include "Tree.h"

namespace {

// Splits, comparisons and consensus take every tree of a list to hold each taxon of
// the list's set exactly once; a tree read from a file that does not (a leaf number
// out of range, a taxon twice or missing, names where translation keys were expected)
// would give wrong splits without a word.
void CheckLeavesAreTheTaxa(Tree* tree, int Ntaxa, int index, const std::string& filename) {
  // Fatal does not return, so the code after a refusal can rely on the condition it tested.
  auto refuse = [&](const std::string& why) {
    Fatal("error in TreeList: tree " + std::to_string(index) + " of " + filename + " " + why +
          "\n");
  };
  std::vector<int> seen(Ntaxa, 0);
  if (!tree->GetRoot()) refuse("is empty");
  std::vector<PolyNode*> pending{tree->GetRoot()};
  while (!pending.empty()) {
    PolyNode* node = pending.back();
    pending.pop_back();
    if (!node->IsLeaf()) {
      for (PolyNode* c : ChildrenOf(node)) pending.push_back(c);
      continue;
    }
    const int label = node->GetLabel();
    // Tested before the label is used as an index into seen.
    if (label < 0 || label >= Ntaxa)
      refuse("has a leaf numbered " + std::to_string(label) + ", outside the taxon set (0 to " +
             std::to_string(Ntaxa - 1) + ")");
    if (seen[label]++) refuse("holds taxon " + std::to_string(label) + " twice");
  }
  // With range and repeats already checked, only gaps remain: leaves 0, 1 and 3 in a set of 4 are
  // refused for lacking taxon 2.
  for (int k = 0; k < Ntaxa; k++)
    if (!seen[k]) refuse("lacks taxon " + std::to_string(k));
}

}  // namespace

TreeList::TreeList(std::string filename) {
  std::ifstream is(filename);
  if (!is) Fatal("error in TreeList: cannot open tree list file " + filename + "\n");
  ReadFromStream(is);
  // Comes before the leaf check because it refuses a list without a taxon set, whose Ntaxa is read
  // next.
  SetParameters();
  for (int i = 0; i < mSize; i++) CheckLeavesAreTheTaxa(GetTree(i), mParam->Ntaxa, i, filename);
}

// Makes inSize empty slots. GetTree returns null for a slot not yet filled, while PresentTree ends
// the process. A negative size is refused before resize, which would take it as a huge unsigned
// count.
TreeList::TreeList(TaxaParameters* inParam, int inSize) : mParam(inParam) {
  if (inSize < 0) Fatal("error in TreeList: negative number of trees\n");
  mSize = inSize;
  mTreeArray.resize(inSize);
}

// Defined here because the header only declares Tree and TaxaParameters, and the unique_ptrs need
// the full types to delete them.
TreeList::~TreeList() = default;

Tree* TreeList::GetTree(int index) {
  if (index < 0 || index >= mSize)
    Fatal("error in tree array : try to access a tree out of range\n");
  return mTreeArray[index].get();
}

Tree* TreeList::PresentTree(int index) {
  Tree* tree = GetTree(index);
  if (!tree) Fatal("error in TreeList : tree " + std::to_string(index) + " is missing\n");
  return tree;
}

// Points all trees at the list's set and names those still called "T" by their index. An empty
// slot ends the process, so the list must be full.
void TreeList::SetParameters() {
  if (!mParam) Fatal("error in TreeList::SetParameters : mParam == 0\n");
  for (int i = 0; i < mSize; i++) {
    Tree* tree = mTreeArray[i].get();
    if (!tree) Fatal("error in TreeList::SetParameters : found a null tree\n");
    tree->SetParameters(mParam);
    if (tree->Name == "T") tree->Name = std::to_string(i);
  }
}

// With header set, the taxon block comes first, as ReadBlocks needs it to give the trees their
// set. Trees are written with lengths but without names or supports.
void TreeList::WriteToStream(std::ostream& os, int header) {
  if (header) {
    if (!mParam) Fatal("error in TreeList::WriteToStream : the list has no taxon set\n");
    mParam->WriteToStream(os);
  }
  os << "TreeList\n";
  os << "Size " << mSize << "\n";
  for (int i = 0; i < mSize; i++) PresentTree(i)->WriteToStream(os, 0, 1, 0, 0, 0);
  os << "End\n";
}

void TreeList::AddTree(std::unique_ptr<Tree> tree) {
  mTreeArray.push_back(std::move(tree));
  mSize = static_cast<int>(mTreeArray.size());
}

void TreeList::ReadFromStream(std::istream& is) {
  std::string word;
  if (!(is >> word)) Fatal("error in TreeList::ReadFromStream\n");
  if (word == "#NEXUS")
    ReadNexusTrees(is);
  else
    ReadBlocks(is, word);
}

// Reads blocks until "End". A taxon block has to come before the trees that use it, and a second
// "TreeList" block replaces the trees of the first.
void TreeList::ReadBlocks(std::istream& is, std::string word) {
  while (word != "End") {
    if (word == "TaxaList") {
      mOwnedParam = std::make_unique<TaxaParameters>();
      mOwnedParam->ReadFromStream(is);
      mParam = mOwnedParam.get();
    } else if (word == "TreeList") {
      std::string label;
      int n = 0;
      // The word before the count is read but not compared with "Size".
      if (!(is >> label >> n) || n < 0)
        Fatal("error in TreeList::ReadFromStream : unreadable tree count\n");
      mTreeArray.clear();
      mSize = 0;
      // Trees are added as they are read, so a false count cannot make us reserve
      // room for trees that are not there.
      for (int i = 0; i < n; i++) {
        auto tree = std::make_unique<Tree>(mParam);
        tree->ReadFromStream(is, 0);
        // A tree may have read a taxon block of its own, which changed its mParam; this puts the
        // list's set back.
        tree->SetParameters(mParam);
        AddTree(std::move(tree));
      }
    } else {
      Fatal("error in TreeList::ReadFromStream\n");
    }
    if (!(is >> word)) Fatal("error in TreeList::ReadFromStream\n");
  }
}

// The translation table is read first, so that the trees can take their names from it.
void TreeList::ReadNexusTrees(std::istream& is) {
  mOwnedParam = std::make_unique<TaxaParameters>();
  mOwnedParam->ReadNexus(is);
  mParam = mOwnedParam.get();
  mTreeArray.clear();
  mSize = 0;
  std::string word;
  while (true) {
    // The word read after the previous tree may already be the next "tree".
    while (word != "tree")
      if (!(is >> word)) Fatal("error when reading tree list from nexus\n");
    // Exactly five blank-separated words after "tree" are dropped, so the Newick text must start
    // right after them.
    for (int k = 0; k < 5; k++)
      if (!(is >> word)) Fatal("error when reading tree list from nexus\n");
    auto tree = std::make_unique<Tree>(mParam);
    tree->ReadFromStream(is, 1);
    tree->SetParameters(mParam);
    // Reading the Newick text gives no names from the set, so this call adds them.
    tree->FinishCreation();
    AddTree(std::move(tree));
    // Cleared because a read at the end of the input can leave the old word in place. An empty
    // word sends the loop back to reading, which then fails with an error.
    word.clear();
    is >> word;
    // Only the exact word "end;" finishes the list; other words are skipped in search of the next
    // "tree".
    if (word == "end;") break;
  }
  std::cerr << "found " << mSize << "trees\n";
  std::cerr << "tree list : ok\n";
}

// Each call gets its own copy of outgroup. A missing tree ends the process after the trees before
// it have been rerooted.
void TreeList::RootAt(Bipartition outgroup) {
  for (int i = 0; i < mSize; i++) PresentTree(i)->RootAt(outgroup);
}
