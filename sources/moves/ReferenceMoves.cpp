// Moves on the reference substitution model: its exchangeabilities (a mapped
// move), its composition, and the centre and concentration of the
// composition's prior.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "BreakpointAreaRewrites.h"
#include "MCParameters.h"
#include "MappingStatistics.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"
#include "RateMatrixCopy.h"
#include "SubMatrix.h"

namespace {

bool CachingPartials(const Quorvane& q) {
  return q.IsInitPruningWithPartial == Yes && q.mParam->BPIModelSwitch != 0;
}

// Runs f on the state's tree, and on its second tree under the topology switch.
template <class F>
void ForEachTree(Quorvane& q, F f) {
  f();
  if (q.mParam->MSMode == TOPO && !q.branchTree2.empty()) {
    q.SwapTree();
    f();
    q.SwapTree();
  }
}

// The breakpoints' own matrices read the exchangeabilities: rebuilt.
void RecomputeBreakpointMatrices(Quorvane& q) {
  if (q.IsInitMatrixBP != Yes) return;
  ForEachTree(q, [&q] {
    for (int k = 0; k <= q.nbBP; k++) {
      if (q.allBP[k] && q.allBP[k]->submatrix) q.allBP[k]->submatrix->ComputeArray();
    }
  });
}

// Building a matrix normalises the composition plugged into it, so the
// compositions travel with the matrices: the reference matrix and its
// composition, and every breakpoint's matrix and composition.
void CopyReferenceMatrices(Quorvane& to, Quorvane& from) {
  std::copy(from.RefStationary.begin(), from.RefStationary.end(), to.RefStationary.begin());
  if (to.mSubMatrix && from.mSubMatrix) moves::CopyRateMatrix(*to.mSubMatrix, *from.mSubMatrix);
}

void CopyBreakpointMatrices(Quorvane& to, Quorvane& from) {
  if (to.IsInitMatrixBP != Yes) return;
  auto copyTree = [&] {
    for (int k = 0; k <= to.nbBP; k++) {
      BP* target = to.allBP[k];
      const BP* source = from.allBP[k];
      if (!target || !source) continue;
      target->stationary = source->stationary;
      if (target->submatrix && source->submatrix) moves::CopyRateMatrix(*target->submatrix, *source->submatrix);
    }
  };
  copyTree();
  if (to.mParam->MSMode == TOPO && !to.branchTree2.empty() && !from.branchTree2.empty()) {
    to.SwapTree();
    from.SwapTree();
    copyTree();
    to.SwapTree();
    from.SwapTree();
  }
}

// Minus the log density of the held history, from the per-site buffers.
double MappingEnergyFromBuffers(const Quorvane& q) {
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) total += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
  return -total;
}

}  // namespace

double Quorvane::refRelRateMove(double delta, int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  if (p.RefFastCompute == Yes || p.ModeFastCompute == Yes) {
    std::cerr << "WARNING: should not perform refRelRateMove in non matrix mode\n";
    std::cerr.flush();
    return 0;
  }
  const bool mapped = moves::HistoryHeld(*this);
  // scored from the history's statistics, the area buffers change only on
  // acceptance: a refusal has no area row to put back
  const bool fromStatistics = mapped && IsInitMatrixBP == Yes;
  const moves::MappingBufferSave saved =
      fromStatistics || !mapped ? moves::MappingBufferSave() : moves::MappingBufferSave(*this, 0, nbBP);
  // an accepted step may leave every area's per-site rewrite to the walk: the
  // next repeat's score reads the areas' totals alone, not even the root terms
  const bool waits = fromStatistics && deferAreaRewrite;
  double before;
  if (mapped) {
    mLogPrior = -1;
    before = lastProbaMapping + logPrior();
  } else {
    before = logPosterior();
  }
  const double priorBefore = logRefRRPrior();

  auto propose = [&] {
    double H = 0;
    for (int j = 0; j < Nrr; j++) {
      const double m = moves::MultiplierExponent(delta);
      RefRR[j] *= std::exp(m);
      H -= m;
    }
    RecomputeBreakpointMatrices(*this);
    if (mSubMatrix) mSubMatrix->ComputeArray();
    if (CachingPartials(*this)) SetPartialFlagToZero();
    moves::NoteVectorsToRecompute(*this);
    return H;
  };
  double P = 0;
  auto energy = [&] {
    if (fromStatistics) {
      // from the history's statistics: the buffers change only on acceptance
      P = -mapping::LogDensityAfterAllAreasChange(*this);
      mLogPrior = -1;
      return P + logPrior();
    }
    if (mapped) {
      FULLMatrixProbaMappingUpdateBuffers();
      P = MappingEnergyFromBuffers(*this);
      mLogPrior = -1;
      return P + logPrior();
    }
    mLogPrior += logRefRRPrior() - priorBefore;
    mLogPosterior = -1;
    mLogSampling = -1;
    return logPosterior();
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    if (&to == BackUp && waits) {
      mapping::KeepAllAreaTotals(*this);
      for (int k = 0; k <= nbBP; k++) moves::LeaveAreaRewriteWaiting(*this, k);
    } else if (&to == BackUp && fromStatistics) {
      mapping::WriteAllAreaRows(*this);
    }
    if (!mapped) moves::CopyRecomputedVectors(to, from, *this);
    if (mapped) moves::SettleMappedStep(*this, *BackUp, &to == BackUp, P, saved);
    // scored from the history, the likelihood's energies and vectors are as they were
    if (fromStatistics)
      moves::CopyPriorEnergies(to, from);
    else
      moves::CopyEnergies(to, from);
    std::copy(from.RefRR.begin(), from.RefRR.begin() + Nrr, to.RefRR.begin());
    CopyReferenceMatrices(to, from);
    CopyBreakpointMatrices(to, from);
  };
  return moves::MetropolisStep(*this, *BackUp, before, propose, energy, touched);
}

double Quorvane::refStationaryMove(double delta, int N, Quorvane* BackUp) {
  const double before = logPosterior();
  const double H = moves::DirichletResample(BackUp->RefStationary.data(), RefStationary.data(), Nstate, delta);
  if (moves::HasZero(RefStationary.data(), Nstate)) {
    RefStationary = BackUp->RefStationary;
    return 0;
  }
  if (mParam->RefFastCompute == No && mSubMatrix) mSubMatrix->ComputeArray();
  mLogSampling = -1;
  mLogPosterior = -1;
  // this move draws the uniform of its test before the new energy, so it
  // cannot take the common step
  const double u = Random::Uniform();
  moves::NoteVectorsToRecompute(*this);
  const double after = logPosterior();
  const bool ok = (after - before + H) < -std::log(u);
  Quorvane& to = ok ? *BackUp : *this;
  Quorvane& from = ok ? *this : *BackUp;
  moves::CopyRecomputedVectors(to, from, *this);
  moves::CopyEnergies(to, from);
  CopyReferenceMatrices(to, from);
  return ok ? 1 : 0;
}

// The composition prior's term is not part of the prior energy, so the two
// moves on its hyperparameters test its change without storing it in the
// cached energies, which then keep equal to a recomputation.
double Quorvane::refStatCenterMove(double delta, int N, Quorvane* BackUp) {
  auto propose = [&] {
    return moves::DirichletResample(BackUp->RefStatCenter.data(), RefStatCenter.data(), Nstate, delta);
  };
  return moves::MetropolisStep(*this, *BackUp, logRefStatPrior(), propose, [&] { return logRefStatPrior(); },
                               [](Quorvane& to, Quorvane& from) { to.RefStatCenter = from.RefStatCenter; });
}

double Quorvane::refStatAlphaMove(double delta, Quorvane* BackUp) {
  const MCParameters& p = *mParam;
  auto propose = [&] {
    double a = RefStatAlpha + delta * (Random::Uniform() - 0.5);
    if (a < p.StatAlphaMin) a = 2 * p.StatAlphaMin - a;
    if (a > p.StatAlphaMax) a = 2 * p.StatAlphaMax - a;
    RefStatAlpha = a;
    return 0.0;
  };
  return moves::MetropolisStep(*this, *BackUp, logRefStatPrior(), propose, [&] { return logRefStatPrior(); },
                               [](Quorvane& to, Quorvane& from) { to.RefStatAlpha = from.RefStatAlpha; });
}
