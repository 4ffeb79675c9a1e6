// The likelihood energy of a model state (minus the log probability of the
// alignment), site by site, through the tree of model switches, and the
// posterior energy Beta x likelihood + prior.
//
// The likelihood energy is the true one at every tempering power, 0 included:
// only the posterior weighs it by Beta. A chain at power 0 thus samples the
// prior while its sample lines still report the likelihood, as a
// thermodynamic integration needs.

#include <cmath>
#include <iostream>
#include <utility>

#include "BatchLikelihood.h"
#include "Engines.h"
#include "Fatal.h"
#include "LikelihoodForms.h"
#include "LikelihoodWork.h"
#include "MCParameters.h"
#include "PruningKernels.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SiteEnergy.h"
#include "SubMatrix.h"

namespace {

// w X + (1 - w) Y, where a side whose weight is exactly 0 is never evaluated.
template <class X, class Y>
double Blend(double w, X x, Y y) {
  double total = 0;
  if (w != 0) total += w * x();
  if (w != 1) total += (1 - w) * y();
  return total;
}

bool PartialBuffersReady(const Quorvane& q);

// The site energy of a form of the table (never Blend).
double FormEnergy(Quorvane& q, LikelihoodForm form, int site, AmphiNode* node) {
  switch (form) {
    case LikelihoodForm::RefPoisson: return q.SiteLogSamplingRefPoisson(site);
    case LikelihoodForm::RefMatrix: return q.SiteLogSamplingRefMatrix(site);
    case LikelihoodForm::RefPoissonBP: return q.SiteLogSamplingRefPoissonBP(site);
    case LikelihoodForm::RefMatrixBP: return q.SiteLogSamplingRefMatrixBP(site);
    case LikelihoodForm::ModeZip: return q.SiteLogSamplingModeZip(site);
    case LikelihoodForm::ModeBPzip: return q.SiteLogSamplingModeBPzip(site);
    case LikelihoodForm::ModeMatrix: return q.SiteLogSamplingModeMatrix(site, node);
    case LikelihoodForm::Blend: break;
  }
  Fatal("error: no site energy for a blend of model weights\n");
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole-alignment energies
// ---------------------------------------------------------------------------

double Quorvane::logPosterior(AmphiNode* node) {
  if (mLogPosterior == -1) {
    const double p = logPrior();
    const double b = Beta;
    mLogPosterior = logSampling(node) * b + p;
  }
  return mLogPosterior;
}

double Quorvane::logSampling(AmphiNode* node) {
  if (mLogSampling != -1) return mLogSampling;
  MCParameters& p = *mParam;
  // A chain on simulated data replaces its alignment once, before the first
  // likelihood is computed (the step turns doSimulation off).
  if (p.doSimulation == Yes) simulatePseudoData();
  if (p.doChrono == 1) p.pruningChrono.Start();
  {
    LikelihoodPass pass(*this);
    // The common energies run over blocks of sites; what they leave (at most
    // the last site), and every site of the other configurations, through the
    // site energies.
    const int first = BatchSiteEnergies(*this);
    for (int site = first; site < Nsite; site++) {
      mSiteLogSampling[site] = SiteLogSampling(site, node);
    }
    mLogSampling = 0;
    for (int site = 0; site < Nsite; site++) mLogSampling += mSiteLogSampling[site];
  }
  if (p.doChrono == 1) {
    if (p.ChainName != "noChainName") {
      p.writeChronoLine(p.os_pruningChrono.get(), p.pruningChrono);
    } else {
      p.pruningChrono.Stop();
      ++p.pruningChrono;
    }
  }
  // Only buffers that the pass filled are marked valid: a state whose buffers
  // do not match its breakpoints computed without them.
  if (IsInitPruningWithPartial == Yes && p.RefFastCompute == No && p.BPIModelSwitch != 0 &&
      PartialBuffersReady(*this)) {
    for (int i = 0; i < Nnode; i++) withPartialBranchFlag[i] = 1;
    for (int k = 0; k <= nbBP; k++) withPartialBPflag[k] = 1;
  }
  return mLogSampling;
}

double Quorvane::logSamplingRAS() {
  LikelihoodPass pass(*this);
  double total = 0;
  for (int site = 0; site < Nsite; site++) total += SiteLogSamplingRAS(site, nullptr);
  return total;
}

double Quorvane::logSamplingUNI() {
  LikelihoodPass pass(*this);
  double total = 0;
  for (int site = 0; site < Nsite; site++) total += SiteLogSamplingUNI(site, nullptr);
  return total;
}

double Quorvane::logSamplingRef() {
  LikelihoodPass pass(*this);
  double total = 0;
  for (int site = 0; site < Nsite; site++) total += SiteLogSamplingRef(site, nullptr);
  return total;
}

double Quorvane::logSamplingMode() {
  LikelihoodPass pass(*this);
  double total = 0;
  for (int site = 0; site < Nsite; site++) total += SiteLogSamplingMode(site, nullptr);
  return total;
}

// ---------------------------------------------------------------------------
// The switch tree
// ---------------------------------------------------------------------------

double Quorvane::SiteLogSampling(int site, AmphiNode* node) {
  LikelihoodPass pass(*this);
  // A form of the table is the one leaf of the switch tree its weights reach
  // (a weight of exactly 1 adds 1 x energy to 0: the energy itself).
  const LikelihoodForm form = LikelihoodFormOf(*mParam);
  if (form != LikelihoodForm::Blend) return FormEnergy(*this, form, site, node);
  return Blend(
      mParam->RASModelSwitch, [&] { return SiteLogSamplingRAS(site, node); },
      [&] { return SiteLogSamplingUNI(site, node); });
}

double Quorvane::SiteLogSamplingUNI(int site, AmphiNode* node) {
  std::swap(rate, unirate);
  const double energy = SiteLogSamplingRAS(site, node);
  std::swap(rate, unirate);
  return energy;
}

double Quorvane::SiteLogSamplingRAS(int site, AmphiNode* node) {
  return Blend(
      mParam->SUBModelSwitch, [&] { return SiteLogSamplingMode(site, node); },
      [&] { return SiteLogSamplingRef(site, node); });
}

double Quorvane::SiteLogSamplingRef(int site, AmphiNode* node) {
  return mParam->RefFastCompute == Yes ? SiteLogSamplingRefPoissonDispatch(site, node)
                                       : SiteLogSamplingRefMatrixDispatch(site, node);
}

double Quorvane::SiteLogSamplingRefPoissonDispatch(int site, AmphiNode* node) {
  return Blend(
      mParam->BPIModelSwitch, [&] { return SiteLogSamplingRefPoissonTOPOBPDispatch(site, node); },
      [&] { return SiteLogSamplingRefPoisson(site); });
}

double Quorvane::SiteLogSamplingRefMatrixDispatch(int site, AmphiNode* node) {
  return Blend(
      mParam->BPIModelSwitch, [&] { return SiteLogSamplingRefMatrixTOPOBPDispatch(site, node); },
      [&] { return SiteLogSamplingRefMatrix(site); });
}

namespace {

// Evaluates f with both states of the run parameters swapped to their second
// tree. A state that is neither of them (one that replays a chain) is swapped
// itself, so that its own second tree is the one evaluated.
template <class F>
double OnSecondTree(Quorvane& self, MCParameters& p, F f) {
  Quorvane* next = p.nextState.get();
  Quorvane* current = p.currentState.get();
  const bool own = &self != next && &self != current;
  if (next) next->SwapTree();
  if (current) current->SwapTree();
  if (own) self.SwapTree();
  const double energy = f();
  if (next) next->SwapTree();
  if (current) current->SwapTree();
  if (own) self.SwapTree();
  return energy;
}

}  // namespace

double Quorvane::SiteLogSamplingRefPoissonTOPOBPDispatch(int site, AmphiNode* node) {
  return Blend(
      mParam->TOPOModelSwitch,
      [&] { return OnSecondTree(*this, *mParam, [&] { return SiteLogSamplingRefPoissonBP(site); }); },
      [&] { return SiteLogSamplingRefPoissonBP(site); });
}

double Quorvane::SiteLogSamplingRefMatrixTOPOBPDispatch(int site, AmphiNode* node) {
  return Blend(
      mParam->TOPOModelSwitch,
      [&] { return OnSecondTree(*this, *mParam, [&] { return SiteLogSamplingRefMatrixBP(site); }); },
      [&] { return SiteLogSamplingRefMatrixBP(site); });
}

double Quorvane::SiteLogSamplingMode(int site, AmphiNode* node) {
  return mParam->ModeFastCompute == Yes ? SiteLogSamplingModePoissonDispatch(site, node)
                                        : SiteLogSamplingModeMatrix(site, node);
}

double Quorvane::SiteLogSamplingModePoissonDispatch(int site, AmphiNode* node) {
  const double w = mParam->BPIModelSwitch;
  double total = 0;
  if (w != 1) total += (1 - w) * SiteLogSamplingModeZip(site);
  if (w != 0) total += w * SiteLogSamplingModeBPzip(site);
  return total;
}

// ---------------------------------------------------------------------------
// Site energies
// ---------------------------------------------------------------------------

namespace {

// The common frame of the site energies: run the engine (once, or once per
// gamma category with equal weights), sum the root vector against the root
// law, mix in invariable sites, apply the penalty rule (SiteEnergy.h).
// `run(r)` runs the engine at site rate r and returns the root vector with its
// scale exponent; `constantIndex` is the entry of the root law that a constant
// site's state has. The site's rate entry is left at the last category's.
struct RootVector {
  const double* v;
  int scale;
};

template <class Run>
double SiteFrame(Quorvane& q, int site, Run run, const double* law, int size, int constantIndex,
                 const char* message) {
  MCParameters& p = *q.mParam;
  TransitionCache& cache = q.Work().cache;
  scaling::ScaledSum sum;
  if (p.GammaNcat == 0) {
    const RootVector root = run(q.rate[site]);
    sum.Add(kernels::Dot(root.v, law, size), root.scale);
  } else {
    for (int k = 0; k < q.NRateMode; k++) {
      q.rate[site] = q.ModeRate[k];
      cache.SetCategory(k);
      const RootVector root = run(q.rate[site]);
      sum.Add(kernels::Dot(root.v, law, size), root.scale);
    }
    cache.SetCategory(0);
  }
  return FinishSiteEnergy(q, site, sum, law, constantIndex, message);
}

// Law in force above the root of the branch tree.
const double* BranchRootLaw(Quorvane& q) {
  if (q.IsInitBPbeforeRoot == Yes) return q.BPbeforeRoot.data();
  return q.branchRoot->branchBPs[0]->stationary.data();
}

// True when the per-site buffers of the cached breakpoint engine exist for
// every branch and every live breakpoint (a state replaying records may not
// have them yet; it then computes without them).
// (Each stored vector must also have room for its scale exponent.)
bool PartialBuffersReady(const Quorvane& q) {
  if (static_cast<int>(q.withPartialBranchBuf.size()) != q.Nnode) return false;
  if (static_cast<int>(q.withPartialLeafBuf.size()) != q.Ntaxa) return false;
  if (static_cast<int>(q.withPartialBPbuf.size()) <= q.nbBP) return false;
  const int width = q.StoredVectorWidth();
  if (q.Nsite > 0 && (q.withPartialBranchBuf[0].size() != q.Nsite ||
                     q.withPartialBranchBuf[0].rowLength(0) != width)) {
    return false;
  }
  for (int k = 0; k <= q.nbBP; k++) {
    if (q.withPartialBPbuf[k].size() != q.Nsite) return false;
    if (q.Nsite > 0 && q.withPartialBPbuf[k].rowLength(0) != width) return false;
  }
  return true;
}

// The state of a constant site (its one observed state), or 0 for any other
// site, whose root law entry the frame then does not read.
int ConstantState(const MCParameters& p, int site) {
  return p.OrbitSize[site] == 1 ? p.Indices[site][0] : 0;
}

}  // namespace

double Quorvane::SiteLogSamplingRefPoisson(int site) {
  AmphiNode* top = root;
  const double* law = RefStationary.data();
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::NodeF81(*this, top, site, r, law);
        return RootVector{tbl[top->label - Ntaxa], engines::NodeScale(*this, top, site, 0)};
      },
      law, Nstate, ConstantState(*mParam, site),
      "SiteLogSamplingRefPoisson LogProbInfCount++ !!!!!!!!!! site ");
}

double Quorvane::SiteLogSamplingRefMatrix(int site) {
  SetEigenPointers(mSubMatrix.get());
  const engines::Eigen eigen = engines::EigenOf(*mSubMatrix);
  AmphiNode* top = root;
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::NodeMatrix(*this, top, site, r, eigen, 0, 0);
        return RootVector{tbl[top->label - Ntaxa], engines::NodeScale(*this, top, site, 0)};
      },
      mSubMatrix->mStationary, Nstate, ConstantState(*mParam, site),
      "SiteLogSamplingRefMatrix LogProbInfCount++ !!!!!!!!!!!! site ");
}

double Quorvane::SiteLogSamplingRefPoissonBP(int site) {
  Branch* top = branchRoot;
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::BranchF81(*this, top, site, r);
        return RootVector{top->partialL.data(), engines::BranchScale(*this, top)};
      },
      BranchRootLaw(*this), Nstate, ConstantState(*mParam, site),
      "SiteLogSamplingRefPoissonBP LogProbInfCount++ !!!!!!!!!!!!!!!!!!!!!!!!! site ");
}

double Quorvane::SiteLogSamplingRefMatrixBP(int site) {
  Branch* top = branchRoot;
  const bool cached =
      IsInitPruningWithPartial == Yes && mParam->GammaNcat == 0 && PartialBuffersReady(*this);
  return SiteFrame(
      *this, site,
      [&](double r) {
        if (cached) {
          engines::BranchMatrixCached(*this, top, site, r);
          const double* v = withPartialBranchBuf[top->indexTipNode][site];
          return RootVector{v, StoredScale(v, Nstate)};
        }
        engines::BranchMatrix(*this, top, site, r);
        return RootVector{top->partialL.data(), engines::BranchScale(*this, top)};
      },
      BranchRootLaw(*this), Nstate, ConstantState(*mParam, site),
      "SiteLogSamplingRefMatrixBP LogProbInfCount++ !!!!!!!!!!!!!!!!!! site ");
}

double Quorvane::SiteLogSamplingModeZip(int site) {
  rateFactor = ModeRateFactor[Mode[site]];
  const double factor = rateFactor;
  const double* law = ZipStationary[site];
  AmphiNode* top = root;
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::NodeZip(*this, top, site, factor * r, law, 0, 0);
        return RootVector{tbl[top->label - Ntaxa], engines::NodeScale(*this, top, site, 0)};
      },
      law, mParam->ZipSize[site], 0, "SiteLogSamplingModeZip  LogProbInfCount++ !!!!!!!! site ");
}

double Quorvane::SiteLogSamplingModeBPzip(int site) {
  rateFactor = ModeRateFactor[Mode[site]];
  const double factor = rateFactor;
  Branch* top = branchRoot;
  const double* law =
      IsInitBPbeforeRoot == Yes ? ZipCATBPbeforeRoot[site] : ZipCATBPstationary[0][site];
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::BranchZipCATBP(*this, top, site, r, factor);
        return RootVector{top->partialL.data(), engines::BranchScale(*this, top)};
      },
      law, mParam->ZipSize[site], 0,
      "SiteLogSamplingModeBPzip LogProbInfCount++ !!!!!!!!! site ");
}

double Quorvane::SiteLogSamplingModeMatrix(int site, AmphiNode* node) {
  MCParameters& p = *mParam;
  SubMatrix* matrix = mMatrixArray[Mode[site]].get();
  SetEigenPointers(matrix);
  const engines::Eigen eigen = engines::EigenOf(*matrix);
  const double r = rate[site];
  const double* rootVector;
  int scale;
  if (StorePartialLikelihoods && !PartialLikelihood.empty()) {
    if (node != nullptr) {
      // A leaf has no row of its own: the path to recompute starts at its parent.
      const AmphiNode* from = node->isLeaf() ? node->Up() : node;
      if (from == nullptr) from = root;
      engines::NodeMatrix(*this, from, site, r, eigen, 1, 1);
    } else {
      engines::NodeMatrix(*this, root, site, r, eigen, 1, 0);
    }
    rootVector = PartialLikelihood[root->label - Ntaxa][site];
    scale = engines::NodeScale(*this, root, site, 1);
  } else {
    engines::NodeMatrix(*this, root, site, r, eigen, 0, 0);
    rootVector = tbl[root->label - Ntaxa];
    scale = engines::NodeScale(*this, root, site, 0);
  }
  const double L = kernels::Dot(rootVector, matrix->mStationary, Nstate);
  return EnergyOrPenalty(p, scaling::LogOfScaled(0, L, scale),
                         "SiteLogSamplingModeMatrix LogProbInfCount++ !!!!!!!!!!!!! site ", site);
}

double Quorvane::SiteLogSamplingRefPoissonDispatchBP(int site, AmphiNode* node) {
  Fatal("SiteLogSamplingRefPoissonDispatchBP: what are you doing here ?\n");
}

double Quorvane::SiteLogSamplingRefZip(int site) {
  MCParameters& p = *mParam;
  rateFactor = RefRateFactor;
  // The compressed reference compositions, passed to the engine directly (the
  // exchange with ZipStationary that leaves both as they were).
  const double* law = RefZipStationary[site];
  engines::NodeZip(*this, root, site, rateFactor * rate[site], law, 0, 0);
  const double L = kernels::Dot(tbl[root->label - Ntaxa], law, p.ZipSize[site]);
  return EnergyOrPenalty(p, scaling::LogOfScaled(0, L, engines::NodeScale(*this, root, site, 0)),
                         "SiteLogSamplingRefZip LogProbInfCount++ !!!!!!!!!!!!!!!!!!!! site ", site);
}

double Quorvane::SiteLogSamplingModePoissonBP(int site) {
  rateFactor = ModeRateFactor[Mode[site]];
  double* law = Work().rootLaw.data();
  const double* profile = Stationary[Mode[site]];
  const double* above = BranchRootLaw(*this);
  double sum = 0;
  for (int s = 0; s < Nstate; s++) {
    law[s] = profile[s] * above[s];
    sum += law[s];
  }
  for (int s = 0; s < Nstate; s++) law[s] /= sum;
  Branch* top = branchRoot;
  return SiteFrame(
      *this, site,
      [&](double r) {
        engines::BranchModeBP(*this, top, site, r, rateFactor);
        return RootVector{top->partialL.data(), engines::BranchScale(*this, top)};
      },
      law, Nstate, ConstantState(*mParam, site),
      "SiteLogSamplingModePoissonBP LogProbInfCount++ !!!!!!!!! site ");
}
