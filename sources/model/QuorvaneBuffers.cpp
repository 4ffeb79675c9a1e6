// The partial-likelihood buffers of the breakpoint pruning and the second tree
// of the topology model switch.

#include <iostream>
#include <utility>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

// Allocates, copies and frees the partial-likelihood tables kept per breakpoint, branch and leaf,
// and manages a second tree that can be exchanged with the current one. Flags run alongside the
// branch and breakpoint tables: the reset methods set them to 0, and CloneWithPartialBUFFER copies
// the entries whose flag is 0. The number of breakpoint tables with storage follows nbBP, so it
// must be kept in step when a breakpoint is added or removed. AlocateTree2 has to precede the
// first SwapTree.
void Quorvane::SetWithPartialBUFFER() {
  withPartialBPbuf.clear();
  withPartialBPbuf.resize(BPslotNumber);
  // The outer vector has a place for each possible slot, but only 0 to nbBP receive storage.
  for (int k = 0; k <= nbBP; k++) withPartialBPbuf[k].assign(Nsite, StoredVectorWidth(), 0.0);
  withPartialBranchBuf.clear();
  withPartialBranchBuf.resize(Nnode);
  for (auto& buffer : withPartialBranchBuf) buffer.assign(Nsite, StoredVectorWidth(), 0.0);
  // leaf vectors: 1 for the observed state, all ones for a missing cell
  withPartialLeafBuf.clear();
  withPartialLeafBuf.resize(Ntaxa);
  for (int taxon = 0; taxon < Ntaxa; taxon++) {
    RowTable<double>& leaf = withPartialLeafBuf[taxon];
    leaf.assign(Nsite, Nstate, 0.0);
    for (int site = 0; site < Nsite; site++) {
      int observed = Data[taxon][site];
      for (int s = 0; s < Nstate; s++) leaf[site][s] = (observed == -1 || observed == s) ? 1.0 : 0.0;
    }
  }
}

void Quorvane::DeleteWithPartialBUFFER() {
  // Swapping with an empty temporary hands back the memory, which clear() need not do.
  std::vector<RowTable<double>>().swap(withPartialBPbuf);
  std::vector<RowTable<double>>().swap(withPartialBranchBuf);
  std::vector<RowTable<double>>().swap(withPartialLeafBuf);
}

void Quorvane::SetPartialFlagToZero() {
  for (int j = 0; j < Nnode; j++) withPartialBranchFlag[j] = 0;
  for (int k = 0; k <= nbBP; k++) withPartialBPflag[k] = 0;
}

// Partial likelihoods are built from the tips upwards, so a change on b affects b and its
// ancestors, while other subtrees keep their flags.
void Quorvane::updateWithPartialFlagToRoot(Branch* b) {
  for (; b; b = b->upB) {
    withPartialBranchFlag[b->indexTipNode] = 0;
    // Slot 0, the inherited breakpoint, is reset along with the branch's own ones; a branch that
    // has none resets no breakpoint flag.
    if (b->nbBP > 0)
      for (int slot = 0; slot <= b->nbBP; slot++)
        if (b->branchBPs[slot]) withPartialBPflag[b->branchBPs[slot]->indexBPall] = 0;
  }
}

void Quorvane::BackupWithPartialFlag() {
  for (int j = 0; j < Nnode; j++) withPartialBranchFlagBK[j] = withPartialBranchFlag[j];
  for (int k = 0; k <= nbBP; k++) withPartialBPflagBK[k] = withPartialBPflag[k];
}

namespace {
void CopyTable(RowTable<double>& to, const RowTable<double>& from, int nsite, int nstate) {
  for (int site = 0; site < nsite; site++)
    for (int s = 0; s < nstate; s++) to[site][s] = from[site][s];
}
}  // namespace

void Quorvane::CloneWithPartialBUFFER(Quorvane* from, int* branchFlags, int* BPflags) {
  for (int j = 0; j < Nnode; j++)
    if (branchFlags[j] == 0)
      CopyTable(withPartialBranchBuf[j], from->withPartialBranchBuf[j], Nsite, StoredVectorWidth());
  // Storage is adjusted while nbBP still holds this state's own count; this method does not change
  // it. Only a difference of one is handled.
  if (nbBP != from->nbBP) {
    int difference = nbBP - from->nbBP;
    if (difference > 1 || difference < -1) {
      std::cerr << "ERROR: clone partial buffer size, diff size more than one\n";
      std::cerr.flush();
      Fatal("");
    }
    // With 3 breakpoints here and 4 in `from`, table 4 is allocated; the other way round, table 4
    // of this state is cleared.
    if (difference == -1)
      withPartialBPbuf[nbBP + 1].assign(Nsite, StoredVectorWidth(), 0.0);
    else
      withPartialBPbuf[nbBP].clear();
  }
  // The bound is the count of `from`, so BPflags needs an entry for each of its breakpoints, the
  // root one included. A null BPflags copies them all.
  for (int k = 0; k <= from->nbBP; k++)
    if (BPflags == nullptr || BPflags[k] == 0)
      CopyTable(withPartialBPbuf[k], from->withPartialBPbuf[k], Nsite, StoredVectorWidth());
}

// Ignores the flags and allocates nothing, so both states must already have matching tables.
void Quorvane::CloneWithPartialSITE(Quorvane* from, int site) {
  for (int j = 0; j < Nnode; j++)
    for (int s = 0; s < StoredVectorWidth(); s++) withPartialBranchBuf[j][site][s] = from->withPartialBranchBuf[j][site][s];
  for (int k = 0; k <= from->nbBP; k++)
    for (int s = 0; s < StoredVectorWidth(); s++) withPartialBPbuf[k][site][s] = from->withPartialBPbuf[k][site][s];
}

void Quorvane::AlocateTree2() {
  branchTree2.clear();
  branchTree2.resize(Nnode);
  for (Branch& b : branchTree2) b.initBranch(mParam);
  allBP2.releaseFrom(0);
  BPbeforeRoot2.assign(Nstate, 1.0 / Nstate);
  nbBP2 = 0;
  tree2.clear();
  tree2.resize(Nnode);
  // SetBranchTree uses labels as array indices, so they have to equal the position.
  for (int i = 0; i < Nnode; i++) tree2[i].label = i;
  root2 = nullptr;
  branchRoot2 = nullptr;
}

// Swapping vectors exchanges their storage without moving elements, so the pointers between nodes
// and branches remain valid. A second call restores the first tree. The partial buffers and flags
// are not exchanged.
Quorvane* Quorvane::SwapTree() {
  std::swap(root, root2);
  tree.swap(tree2);
  std::swap(branchRoot, branchRoot2);
  branchTree.swap(branchTree2);
  allBP.swap(allBP2);
  std::swap(nbBP, nbBP2);
  BPbeforeRoot.swap(BPbeforeRoot2);
  std::swap(totalBranchLenght, totalBranchLength2);
  return this;
}

void Quorvane::freeTree2() {
  std::vector<AmphiNode>().swap(tree2);
  std::vector<Branch>().swap(branchTree2);
  allBP2.releaseFrom(0);
  std::vector<double>().swap(BPbeforeRoot2);
  root2 = nullptr;
  branchRoot2 = nullptr;
}
