// Copies between the two states of a chain. A copy writes into the target's
// own arrays and relinks the target's own records by index (node label,
// branch index, breakpoint slot); no pointer of one state ends up in the other.

#include <iostream>
#include <memory>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "QuorvaneBreakpointCopy.h"
#include "SubMatrix.h"

namespace {
// Copies n elements, not bytes, by plain assignment. Both arrays must hold at least n entries, and
// an n of 0 or less copies nothing.
template <class T>
void CopyN(T* to, const T* from, int n) {
  for (int i = 0; i < n; i++) to[i] = from[i];
}
}  // namespace

// The target breakpoint's own matrix, plugged into its (already copied)
// composition and the reference exchangeabilities, takes the source's eigen
// system as it stands: building it anew would cost a diagonalisation and
// renormalise the composition in its last bits, so the two states would differ.
// Without a source matrix it is built on the copied composition.
namespace {

void CopyBreakpointMatrix(Quorvane& to, BP* target, const BP* source) {
  if (!source->submatrix) {
    if (target->submatrix) {
      // The target keeps its matrix object and only recomputes it. The caller has already
      // overwritten the composition it is plugged into, so the recomputation sees the new values.
      target->submatrix->ComputeArray();
    } else {
      to.GiveBPownMatrix(target);
    }
    return;
  }
  if (!target->submatrix) {
    // A fresh matrix is plugged into the target's own arrays before it takes the source's values,
    // so it refers to nothing that belongs to the source.
    target->submatrix = std::make_unique<SubMatrix>(to.mParam);
    target->submatrix->PlugRelativeRates(to.RefRR.data());
    target->submatrix->PlugStationaries(target->stationary.data());
  }
  target->submatrix->Copy(source->submatrix.get());
}

}  // namespace

// Both states must have the same Nstate and Nnode, and the target's node tree must already be
// copied, because each branch below takes the address of a length in that tree. Clone and
// CVcloneFrom both call cloneTree first. Clone asks for the branch partials, CVcloneFrom does
// without them.
void CopyBreakpointStructure(Quorvane& to, Quorvane& from, bool withBranchPartials, bool withMatrices) {
  const int Nstate = to.Nstate;
  to.IsInitPruningWithPartial = from.IsInitPruningWithPartial;
  to.BPratioGCbeforeRoot = from.BPratioGCbeforeRoot;
  to.InitBPratioGC = from.InitBPratioGC;
  to.IsInitBPratioGC = from.IsInitBPratioGC;
  to.IsInitBPbeforeRoot = from.IsInitBPbeforeRoot;
  to.IsInitMatrixBP = from.IsInitMatrixBP;
  to.InitBPstationaries = from.InitBPstationaries;
  to.BPhyperParamConcentration = from.BPhyperParamConcentration;
  to.nbBP = from.nbBP;
  to.totalBranchLenght = from.totalBranchLenght;
  CopyN(to.statBPhyperParam.data(), from.statBPhyperParam.data(), Nstate);
  CopyN(to.BPbeforeRoot.data(), from.BPbeforeRoot.data(), Nstate);

  // Slot 0 is in use even when nbBP is 0, so an empty slot 0 means the source was never given a
  // breakpoint structure.
  if (from.allBP[0] == nullptr) {
    std::cerr << "ERROR in  Quorvane::Clone, cannot clone NULL breakpoint structure\n";
    FatalExit();
  }
  // The bound is inclusive: with nbBP = 3, slots 0 to 3 are copied, four records in all. Each of
  // them must be filled in the source.
  for (int k = 0; k <= to.nbBP; k++) {
    BP* source = from.allBP[k];
    // A record the target already has is reused with its arrays and its matrix. Only an empty slot
    // gets a new one.
    BP* target = to.allBP[k] ? to.allBP[k] : to.allBP.create(k, &to);
    target->BPratioGC = source->BPratioGC;
    target->indexBranch = source->indexBranch;
    // The branch loop below finds the target's record through this index, so in the source it must
    // equal the slot k that holds the record.
    target->indexBPall = source->indexBPall;
    target->rank = source->rank;
    target->abscisse = source->abscisse;
    CopyN(target->stationary.data(), source->stationary.data(), Nstate);
    CopyN(target->partialL.data(), source->partialL.data(), Nstate);
    // The flag tested is the target's, copied from the source a few lines above. The step has to
    // follow the copy of the composition, since a matrix built or recomputed here reads
    // target->stationary.
    if (to.IsInitMatrixBP == Yes && withMatrices) CopyBreakpointMatrix(to, target, source);
  }
  // every slot above the copied count is emptied, so that no stale
  // breakpoint of an earlier, larger structure survives in the target
  to.allBP.releaseFrom(to.nbBP + 1);

  for (int j = 0; j < to.Nnode; j++) {
    Branch& b = to.branchTree[j];
    const Branch& source = from.branchTree[j];
    b.indexTipNode = source.indexTipNode;
    b.indexTopNode = source.indexTopNode;
    b.nbBP = source.nbBP;
    // The branch points at the length held by the target's own node, so a later change to that
    // node's length is seen through the branch without another copy.
    b.branchLenght = &to.tree[b.indexTipNode].branchLength;
    if (withBranchPartials) CopyN(b.partialL.data(), source.partialL.data(), Nstate);
    // Emptied first, because slots beyond the new count could still point at breakpoints that
    // releaseFrom has just dropped.
    b.branchBPs.fill(nullptr);
    // A branch uses two slots more than it has breakpoints: with nbBP = 2, slots 0 to 3 are
    // relinked.
    for (int slot = 0; slot <= b.nbBP + 1; slot++)
      b.branchBPs[slot] = source.branchBPs[slot] ? to.allBP[source.branchBPs[slot]->indexBPall] : nullptr;
    // A branch sits in branchTree at the index of its tip node, so the neighbour's indexTipNode is
    // enough to find the target's counterpart. The root branch below is found the same way.
    b.upB = source.upB ? &to.branchTree[source.upB->indexTipNode] : nullptr;
    b.leftB = source.leftB ? &to.branchTree[source.leftB->indexTipNode] : nullptr;
    b.rightB = source.rightB ? &to.branchTree[source.rightB->indexTipNode] : nullptr;
  }
  to.branchRoot = &to.branchTree[from.branchRoot->indexTipNode];
  to.betaModeBP = from.betaModeBP;
  to.HPmeanNbBP = from.HPmeanNbBP;
  // The buffer is made once. Later copies into the same state find it filled and leave it alone.
  if (to.IsInitPruningWithPartial == Yes && to.withPartialBranchBuf.empty()) to.SetWithPartialBUFFER();
}

// Mode 0 stops after the log probabilities, the tree and MeanLength; other values go on to the
// model and the breakpoints. ZipStationary and the mode matrices are not copied here: CloneStat
// and CloneMode carry those. The arrays of both states must have matching sizes.
Quorvane& Quorvane::Clone(Quorvane& from, int CloningMode) {
  if (&from == this) return *this;
  CloneLogProbs(&from);
  root = cloneTree(tree.data(), from.tree.data(), from.root);
  MeanLength = from.MeanLength;
  if (CloningMode == 0) return *this;

  // scalars and model values
  Nmode = from.Nmode;
  alpha = from.alpha;
  gamma = from.gamma;
  pconst = from.pconst;
  CopyN(RefStationary.data(), from.RefStationary.data(), Nstate);
  CopyN(RefStatCenter.data(), from.RefStatCenter.data(), Nstate);
  CopyN(RefRR.data(), from.RefRR.data(), Nrr);
  RefStatAlpha = from.RefStatAlpha;
  RefRateFactor = from.RefRateFactor;
  // Nmode was overwritten above, so the loop runs over the source's modes and this state needs
  // room for that many.
  for (int m = 0; m < Nmode; m++) {
    if (mParam->ModeFastCompute == Yes) ModeRateFactor[m] = from.ModeRateFactor[m];
    CopyN(Stationary[m], from.Stationary[m], Nstate);
  }
  CopyN(ModeRR.data(), from.ModeRR.data(), Nrr);
  CopyN(ModeStatCenter.data(), from.ModeStatCenter.data(), Nstate);
  ModeStatAlpha = from.ModeStatAlpha;
  for (int m = 0; m < Nmode; m++) SiteNumber[m] = from.SiteNumber[m];
  CopyN(rate.data(), from.rate.data(), Nsite);
  CopyN(Mode.data(), from.Mode.data(), Nsite);

  // breakpoint settings and structure, with the stored-history flag
  isInitFULLmapp = from.isInitFULLmapp;
  CopyBreakpointStructure(*this, from, true);
  return *this;
}

void Quorvane::CloneLogProbs(Quorvane* from) {
  mLogPrior = from->mLogPrior;
  mLogSampling = from->mLogSampling;
  mLogPosterior = from->mLogPosterior;
  CopyN(mSiteLogSampling.data(), from->mSiteLogSampling.data(), Nsite);
  if (StorePartialLikelihoods) ClonePartialsForAllNodes(from);
}

// Labels serve as indices: each source node's label must be its position in fromTree, otherwise
// the links would land on other nodes. Returns the node of inTree matching fromRoot, or null when
// there is none.
AmphiNode* Quorvane::cloneTree(AmphiNode* inTree, AmphiNode* fromTree, AmphiNode* fromRoot) {
  for (int i = 0; i < Nnode; i++) {
    inTree[i].label = i;
    inTree[i].branchLength = fromTree[i].branchLength;
    inTree[i].up = fromTree[i].up ? &inTree[fromTree[i].up->label] : nullptr;
    inTree[i].left = fromTree[i].left ? &inTree[fromTree[i].left->label] : nullptr;
    inTree[i].right = fromTree[i].right ? &inTree[fromTree[i].right->label] : nullptr;
  }
  return fromRoot ? &inTree[fromRoot->label] : nullptr;
}

// With fast computation, the sites to refresh are chosen by this state's own Mode, so the
// affiliations must already be right before the call.
void Quorvane::CloneMode(Quorvane* from, int mode) {
  CopyN(Stationary[mode], from->Stationary[mode], Nstate);
  if (mParam->ModeFastCompute == Yes) {
    ModeRateFactor[mode] = from->ModeRateFactor[mode];
    for (int site = 0; site < Nsite; site++)
      if (Mode[site] == mode) CopyN(ZipStationary[site], from->ZipStationary[site], mParam->ZipSize[site]);
  } else {
    mMatrixArray[mode]->Copy(from->mMatrixArray[mode].get());
  }
}

// The scale sits at index Nstate whatever the number of entries in use. With 20 states and a
// ZipSize of 5, entries 0 to 4 and entry 20 are copied, and those between stay as they were.
void Quorvane::ClonePartialsForAllNodes(Quorvane* from, int site) {
  int n = mParam->ModeFastCompute == Yes ? mParam->ZipSize[site] : Nstate;
  for (int r = 0; r < Ntaxa; r++) {
    CopyN(PartialLikelihood[r][site], from->PartialLikelihood[r][site], n);
    PartialLikelihood[r][site][Nstate] = from->PartialLikelihood[r][site][Nstate];  // scale
  }
}

void Quorvane::ClonePartialsForAllNodes(Quorvane* from) {
  for (int site = 0; site < Nsite; site++) ClonePartialsForAllNodes(from, site);
}

// Copies just the rows on the path from node up to the root. Rows belong to internal nodes, whose
// labels start at Ntaxa: with 10 taxa, label 12 is row 2. The node must therefore be internal, as
// a leaf's label would give a negative row. A null node copies nothing.
void Quorvane::ClonePartials(Quorvane* from, const AmphiNode* node, int site) {
  int n = mParam->ModeFastCompute == Yes ? mParam->ZipSize[site] : Nstate;
  for (const Node* current = node; current; current = current->up) {
    int row = current->label - Ntaxa;
    CopyN(PartialLikelihood[row][site], from->PartialLikelihood[row][site], n);
    PartialLikelihood[row][site][Nstate] = from->PartialLikelihood[row][site][Nstate];  // scale
  }
}

void Quorvane::ClonePartials(Quorvane* from, const AmphiNode* node) {
  for (int site = 0; site < Nsite; site++) ClonePartials(from, node, site);
}

void Quorvane::CloneStat(Quorvane* from) {
  for (int m = 0; m < Nmode; m++) CopyN(Stationary[m], from->Stationary[m], Nstate);
  if (mParam->ModeFastCompute == Yes) {
    for (int m = 0; m < Nmode; m++) ModeRateFactor[m] = from->ModeRateFactor[m];
    for (int site = 0; site < Nsite; site++)
      CopyN(ZipStationary[site], from->ZipStationary[site], mParam->ZipSize[site]);
  } else {
    for (int m = 0; m < Nmode; m++) mMatrixArray[m]->Copy(from->mMatrixArray[m].get());
  }
}

// Exchanges ownership slot by slot, so no matrix is copied. It covers all NmodeMax slots,
// including those above the current Nmode.
void Quorvane::SwapMatrices(Quorvane* from) {
  if (mParam->ModeFastCompute == Yes) Fatal("error in swap matrices : mode fast compute\n");
  for (int m = 0; m < NmodeMax; m++) mMatrixArray[m].swap(from->mMatrixArray[m]);
}

void Quorvane::SetTree(AmphiNode* inTree, AmphiNode* inRoot) {
  root = cloneTree(tree.data(), inTree, inRoot);
  Fatal("in set tree ??? \n");
}
