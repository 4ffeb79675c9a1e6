// Construction and destruction of a model state, and its small getters.

#include "Quorvane.h"

#include <cmath>

#include "Fatal.h"
#include "MCParameters.h"
#include "MappingCatBPStatistics.h"
#include "MappingStatistics.h"
#include "SubMatrix.h"

Quorvane::Quorvane(MCParameters* inParam)
    : mParam(inParam),
      Version(2),
      SubVersion(3),
      Ntaxa(inParam->Ntaxa),
      Nnode(inParam->Nnode),
      Nsite(inParam->Nsite),
      Nstate(inParam->Nstate),
      Nrr(inParam->Nstate * (inParam->Nstate - 1) / 2),
      Alphabet(inParam->Alphabet),
      Data(inParam->Data),
      ZipData(inParam->ZipData) {
  // 1. identity, flags and modes of the initial values
  Beta = 1;
  StorePartialLikelihoods = 0;
  InitTree = Random;
  InitBranchLength = Random;
  InitModeAffiliation = Random;
  InitInternalLength = 0.1;
  InitLeafLength = 0.1;
  InitRate = Uniform;
  InitRefStatCenter = Uniform;
  InitModeStatCenter = Uniform;
  InitBPbeforeRoot = Uniform;
  InitBPratioGC = Uniform;
  InitGamma = Fixed;
  InitPconst = Fixed;
  InitRefStatAlpha = Fixed;
  InitModeStatAlpha = Fixed;
  InitNmode = Fixed;
  InitAlpha = Fixed;
  InitRefRR = JTT;
  InitRefStat = Empirical;
  InitModeStat = Empirical;
  InitModeRR = Poisson;
  // Not fixed by the constructor's list: a state section without the keyword
  // draws breakpoint compositions at random (what the keyword gives for any
  // word it does not know), with flat hyperparameters.
  InitBPstationaries = Random;
  InitBPhyperParamVector = FlatBPhyperP;
  IsInitBranchLength = IsInitTree = IsInitRate = IsInitGamma = IsInitPconst = No;
  IsInitRefRR = IsInitRefStat = IsInitRefStatCenter = IsInitRefStatAlpha = No;
  IsInitModeRR = IsInitModeStat = IsInitModeStatCenter = IsInitModeStatAlpha = No;
  IsInitModeAffiliation = IsInitAlpha = IsInitNmode = IsInitBP = IsInitBranchTree = No;
  IsInitBPhyperParamVector = IsInitBPhyperParamConcentration = IsInitBPModeBeta = No;
  IsInitHPmeanBP = IsInitMatrixBP = IsInitBPbeforeRoot = IsInitBPratioGC = No;
  IsInitPruningWithPartial = IsInitTree2 = IsInitBPstationaries = No;
  root2 = nullptr;
  branchRoot2 = nullptr;
  nbBP2 = 0;
  totalBranchLength2 = 0;
  if (mParam->MSMode == TOPO) AlocateTree2();

  // 2. the node tree
  tree.resize(Nnode);
  for (int i = 0; i < Nnode; i++) tree[i].label = i;
  root = nullptr;
  MeanLength = 1;
  TotalLength = 0;

  // 3. rates and the reference model
  rate.assign(Nsite, 1.0);
  unirate.assign(Nsite, 1.0);
  gamma = 1;
  pconst = 0;
  RefRR.assign(Nstate * Nstate, 0.0);
  RefStationary.assign(Nstate, 0.0);
  RefStatCenter.assign(Nstate, 0.0);
  RefStatAlpha = 1;
  RefRateFactor = 1;

  // 4. the modes
  NmodeMax = Nsite + 10;
  Nmode = 1;
  alpha = 1;
  SiteNumber.assign(NmodeMax, 0);
  Mode.assign(Nsite, 0);
  Stationary.assign(NmodeMax, Nstate, 0.0);
  ModeStatCenter.assign(Nstate, 0.0);
  ModeStatAlpha = 1;
  ModeRR.assign(Nstate * Nstate, 0.0);

  // 5. energies and the pruning work space
  mLogPrior = mLogSampling = mLogPosterior = -1;
  mSiteLogSampling.assign(Nsite, 0.0);
  mLogSamplingArray.assign(NmodeMax, 0.0);
  mModeGibbsGrid.assign(NmodeMax, 0.0);
  tbl.assign(Ntaxa + 1, Nstate, 0.0);
  taux = tbl[Ntaxa - 1];
  taux2 = tbl[Ntaxa];
  EigenVect = InvEigenVect = EigenVal = nullptr;
  rateFactor = 1;

  // 6, 7. the two model forms
  CreateRefStationaries();
  CreateModeStationaries();

  // 8, 9. data and the gamma categories
  SetData(-1);
  NRateMode = mParam->GammaNcat;
  if (NRateMode != 0) ModeRate.assign(NRateMode, 0.0);

  // 10. the mapping store: empty (SampledMappingStore)

  // 11. the breakpoint members
  nbBP = 0;
  BPratioGCbeforeRoot = 0.5;
  BPhyperParamConcentration = Nstate;
  betaModeBP = 0.5;
  HPmeanNbBP = 1;
  branchTree.resize(Nnode);
  for (Branch& b : branchTree) b.initBranch(mParam);
  branchRoot = nullptr;
  totalBranchLenght = 0;
  statBPhyperParam.assign(Nstate, 1.0 / Nstate);
  BPbeforeRoot.assign(Nstate, 1.0 / Nstate);

  // 12. the flags of the partial-likelihood buffers
  withPartialBPflag.assign(BPslotNumber, 0);
  withPartialBPflagBK.assign(BPslotNumber, 0);
  withPartialBranchFlag.assign(Nnode, 0);
  withPartialBranchFlagBK.assign(Nnode, 0);

  // 13. the node states of the mapping store
  if (mParam->doMappSamp == Yes) MAPPnodeState.assign(Nnode, Nsite);
}

// Every member, the mapping store included, releases its own memory.
Quorvane::~Quorvane() = default;

void Quorvane::CreateRefStationaries() {
  if (mParam->RefFastCompute == Yes) {
    RefZipStationary.assign(Nsite, Nstate, 0.0);
  } else {
    mSubMatrix = std::make_unique<SubMatrix>(mParam);
    mSubMatrix->PlugRelativeRates(RefRR.data());
    mSubMatrix->PlugStationaries(RefStationary.data());
  }
}

void Quorvane::CreateModeStationaries() {
  if (mParam->ModeFastCompute == Yes) {
    ModeRateFactor.assign(NmodeMax, 1.0);
    ZipStationary.assign(Nsite, Nstate, 0.0);
  } else {
    mMatrixArray.resize(NmodeMax);
    for (int m = 0; m < NmodeMax; m++) {
      mMatrixArray[m] = std::make_unique<SubMatrix>(mParam);
      mMatrixArray[m]->PlugRelativeRates(ModeRR.data());
      mMatrixArray[m]->PlugStationaries(Stationary[m]);
    }
  }
}

void Quorvane::CreatePartialLikelihoods() {
  if (!PartialLikelihood.empty()) return;
  PartialLikelihood.resize(Ntaxa);
  for (auto& row : PartialLikelihood) row.assign(Nsite, StoredVectorWidth(), 0.0);
}

void Quorvane::SetData(int chain) {
  if (chain != -1) Fatal("error : cannot set data in Quorvane::SetData\n");
  // Data and ZipData are bound to the run parameters' alignment at construction.
}

double** Quorvane::newMornavalNodeBuffer() {
  double** buffer = new double*[Nnode];
  buffer[0] = new double[static_cast<size_t>(Nnode) * Nsite]();
  for (int n = 1; n < Nnode; n++) buffer[n] = buffer[0] + static_cast<size_t>(n) * Nsite;
  return buffer;
}

void Quorvane::deleteMornavalNodeBuffer(double** buffer) {
  if (!buffer) return;
  delete[] buffer[0];
  delete[] buffer;
}
