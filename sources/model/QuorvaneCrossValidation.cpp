// Cross-validation aids: a trained model copied onto a state built for
// held-out data, mode weights drawn from the site counts, and the likelihood
// of sites with their mode integrated out.

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

void Quorvane::CVcloneFrom(Quorvane& from) {
  if (mParam->GammaNcat == 0)
    Fatal("ERROR in Quorvane::CVcloneFromin, cross validation does not work in continuous gamma rate per site\n");
  // The held-out data may have fewer sites, hence fewer mode slots, than the
  // trained state; a model that does not fit is refused rather than written
  // past the ends of this state's arrays.
  if (from.Nnode != Nnode || from.Nstate != Nstate || from.Nmode > NmodeMax) {
    std::ostringstream message;
    message << "ERROR in Quorvane::CVcloneFrom: the trained state (" << from.Nnode << " nodes, " << from.Nstate
            << " states, " << from.Nmode << " modes) does not fit this state (" << Nnode << " nodes, " << Nstate
            << " states, at most " << NmodeMax << " modes)\n";
    Fatal(message.str());
  }
  root = cloneTree(tree.data(), from.tree.data(), from.root);
  MeanLength = from.MeanLength;
  Nmode = from.Nmode;
  alpha = from.alpha;
  gamma = from.gamma;
  DiscCateRate();
  pconst = from.pconst;
  for (int k = 0; k < Nstate; k++) {
    RefStationary[k] = from.RefStationary[k];
    RefStatCenter[k] = from.RefStatCenter[k];
    ModeStatCenter[k] = from.ModeStatCenter[k];
  }
  for (int i = 0; i < Nrr; i++) {
    RefRR[i] = from.RefRR[i];
    ModeRR[i] = from.ModeRR[i];
  }
  RefStatAlpha = from.RefStatAlpha;
  RefRateFactor = from.RefRateFactor;
  ModeStatAlpha = from.ModeStatAlpha;
  for (int m = 0; m < Nmode; m++) {
    if (mParam->ModeFastCompute == Yes) ModeRateFactor[m] = from.ModeRateFactor[m];
    for (int k = 0; k < Nstate; k++) Stationary[m][k] = from.Stationary[m][k];
  }
  for (int i = 0; i < Nsite; i++) Mode[i] = static_cast<int>(Random::Uniform() * Nmode);

  // breakpoint settings and structure, as a full copy does; the mapping flag
  // stays this state's own, since no stored history comes with the copy
  IsInitPruningWithPartial = from.IsInitPruningWithPartial;
  BPratioGCbeforeRoot = from.BPratioGCbeforeRoot;
  InitBPratioGC = from.InitBPratioGC;
  IsInitBPratioGC = from.IsInitBPratioGC;
  IsInitBPbeforeRoot = from.IsInitBPbeforeRoot;
  IsInitMatrixBP = from.IsInitMatrixBP;
  InitBPstationaries = from.InitBPstationaries;
  BPhyperParamConcentration = from.BPhyperParamConcentration;
  nbBP = from.nbBP;
  totalBranchLenght = from.totalBranchLenght;
  for (int k = 0; k < Nstate; k++) {
    statBPhyperParam[k] = from.statBPhyperParam[k];
    BPbeforeRoot[k] = from.BPbeforeRoot[k];
  }
  if (from.allBP[0] == nullptr)
    Fatal("ERROR in  Quorvane::Clone, cannot clone NULL breakpoint structure\n");
  for (int k = 0; k <= nbBP; k++) {
    BP* source = from.allBP[k];
    BP* target = allBP[k] ? allBP[k] : allBP.create(k, this);
    target->BPratioGC = source->BPratioGC;
    target->indexBranch = source->indexBranch;
    target->indexBPall = source->indexBPall;
    target->rank = source->rank;
    target->abscisse = source->abscisse;
    for (int s = 0; s < Nstate; s++) {
      target->stationary[s] = source->stationary[s];
      target->partialL[s] = source->partialL[s];
    }
    if (IsInitMatrixBP == Yes) {
      if (!target->submatrix)
        GiveBPownMatrix(target);
      else
        target->submatrix->ComputeArray();
    }
  }
  allBP.releaseFrom(nbBP + 1);
  for (int j = 0; j < Nnode; j++) {
    Branch& b = branchTree[j];
    const Branch& source = from.branchTree[j];
    b.indexTipNode = source.indexTipNode;
    b.indexTopNode = source.indexTopNode;
    b.nbBP = source.nbBP;
    b.branchLenght = &tree[b.indexTipNode].branchLength;
    b.branchBPs.fill(nullptr);
    for (int slot = 0; slot <= b.nbBP + 1; slot++)
      b.branchBPs[slot] = source.branchBPs[slot] ? allBP[source.branchBPs[slot]->indexBPall] : nullptr;
    b.upB = source.upB ? &branchTree[source.upB->indexTipNode] : nullptr;
    b.leftB = source.leftB ? &branchTree[source.leftB->indexTipNode] : nullptr;
    b.rightB = source.rightB ? &branchTree[source.rightB->indexTipNode] : nullptr;
  }
  branchRoot = &branchTree[from.branchRoot->indexTipNode];
  betaModeBP = from.betaModeBP;
  HPmeanNbBP = from.HPmeanNbBP;

  if (IsInitPruningWithPartial == Yes && withPartialBranchBuf.empty()) SetWithPartialBUFFER();
  resizeCATBPstationary();
  resizeCATBPbeforeRoot();
  createZipCATBPstationary();
  createZipCATBPbeforeRoot();
  updateCATBPbeforeRoot();
  updateCATBPstationary();
  updateZipCATBPbeforeRootForAllSite();
  for (int m = 0; m < Nmode; m++) updateZipCATBPstationaryForMode(m);
}

double* Quorvane::CVgetModeWeight() {
  UpdateModes();
  double* weight = new double[Nmode];
  double total = 0;
  for (int m = 0; m < Nmode; m++) {
    weight[m] = Random::sGamma(SiteNumber[m] + 1);
    total += weight[m];
  }
  for (int m = 0; m < Nmode; m++) weight[m] /= total;
  return weight;
}

double Quorvane::CVsiteLogSampling(double* modeweight) {
  double total = 0;
  if (IsInitMatrixBP == Yes || mParam->ModeFastCompute != Yes) {
    for (int site = 0; site < Nsite; site++) total += SiteLogSampling(site, nullptr);
    return total;
  }
  std::vector<double> energy(Nmode);
  for (int site = 0; site < Nsite; site++) {
    double smallest = 0;
    for (int m = 0; m < Nmode; m++) {
      Mode[site] = m;
      UpdateZip(site);
      energy[m] = SiteLogSampling(site, nullptr);
      if (m == 0 || energy[m] < smallest) smallest = energy[m];
    }
    double sum = 0;
    for (int m = 0; m < Nmode; m++) sum += modeweight[m] * std::exp(smallest - energy[m]);
    total += smallest - std::log(sum);
  }
  return total;
}
