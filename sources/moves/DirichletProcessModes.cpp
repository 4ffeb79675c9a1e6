// Site allocation under a Dirichlet process with N auxiliary modes (no
// schedule entry reaches it): each site may join an existing mode, in
// proportion to its number of sites, or one of N fresh modes drawn from the
// profile prior, each weighted alpha / N. A mode left empty is removed. Also
// the exchange of two modes in place.

#include <cmath>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

void Quorvane::SwapModes(int mode1, int mode2) {
  if (mode1 == mode2) {
    std::cerr << "mode1 == mode2\n";
    FatalExit();
  }
  // profiles and matrices are exchanged together: each matrix reads its profile row
  std::swap(Stationary.rows()[mode1], Stationary.rows()[mode2]);
  if (mParam->ModeFastCompute == Yes)
    std::swap(ModeRateFactor[mode1], ModeRateFactor[mode2]);
  else
    std::swap(mMatrixArray[mode1], mMatrixArray[mode2]);
  std::swap(SiteNumber[mode1], SiteNumber[mode2]);
  for (int s = 0; s < Nsite; s++) {
    if (Mode[s] == mode1)
      Mode[s] = mode2;
    else if (Mode[s] == mode2)
      Mode[s] = mode1;
  }
}

namespace {

void RefreshModeDerived(Quorvane& q, int m) {
  if (q.mParam->ModeFastCompute == Yes)
    q.ComputeRateFactor(m);
  else
    q.mMatrixArray[m]->ComputeArray();
}

// The breakpoint model's profile products for the first `modes` modes.
void RebuildCatBP(Quorvane& q, int modes) {
  if (q.mParam->BPmodel != Yes || q.mParam->ModeFastCompute != Yes) return;
  const int kept = q.Nmode;
  q.Nmode = modes;
  q.resizeCATBPstationary();
  q.updateCATBPstationary();
  if (q.IsInitBPbeforeRoot == Yes) {
    q.resizeCATBPbeforeRoot();
    q.updateCATBPbeforeRoot();
  }
  q.Nmode = kept;
}

void CopyModeTo(Quorvane& to, Quorvane& from, int m) {
  for (int k = 0; k < to.Nstate; k++) to.Stationary[m][k] = from.Stationary[m][k];
  if (to.mParam->ModeFastCompute == Yes)
    to.ModeRateFactor[m] = from.ModeRateFactor[m];
  else
    to.mMatrixArray[m]->Copy(from.mMatrixArray[m].get());
}

// Modes without a site are removed (exchanged with the last one), both states
// alike, with their prior terms.
void RemoveEmptyModes(Quorvane& q, Quorvane& backup) {
  for (int m = q.Nmode - 1; m >= 0; m--) {
    if (q.SiteNumber[m] != 0 || q.Nmode == 1) continue;
    const double dLP = q.mParam->ModeFastCompute == Yes ? -q.logModeStatPrior(m) : 0;
    if (m != q.Nmode - 1) {
      q.SwapModes(m, q.Nmode - 1);
      backup.SwapModes(m, backup.Nmode - 1);
    }
    q.Nmode--;
    backup.Nmode--;
    q.mLogPrior += dLP;
    q.mLogPosterior += dLP;
    backup.mLogPrior = q.mLogPrior;
    backup.mLogPosterior = q.mLogPosterior;
  }
}

}  // namespace

double Quorvane::switchModeMove(int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  // Nmode + N candidates must fit the mode arrays; a process whose modes all
  // hold a site has at most Nsite of them.
  const int room = NmodeMax - Nsite;
  if (N < 1 || N > room) {
    std::ostringstream message;
    message << "error in switchModeMove: the number of auxiliary modes must lie between 1 and " << room
            << ", got " << N << "\n";
    Fatal(message.str());
  }
  if (isInitFULLmapp == Yes)
    Fatal("error in switchModeMove: the Dirichlet-process allocation has no form for a sampled mapping\n");
  const bool zip = p.ModeFastCompute == Yes;
  RemoveEmptyModes(*this, *BackUp);
  int changed = 0;
  for (int s = 0; s < Nsite; s++) {
    const int b = Mode[s];
    const int K = SiteNumber[b] <= 1 ? Nmode - 1 + N : Nmode + N;
    for (int m = Nmode; m < K; m++) {
      SiteNumber[m] = 0;
      BackUp->SiteNumber[m] = 0;
      MakeRandomStationaries(Stationary[m], p.ModeStatPrior, ModeStatCenter.data(), ModeStatAlpha);
      RefreshModeDerived(*this, m);
    }
    RebuildCatBP(*this, K);
    SiteNumber[b]--;
    BackUp->SiteNumber[b]--;
    for (int m = 0; m < K; m++) {
      double E;
      if (m == b) {
        E = mSiteLogSampling[s];
      } else {
        Mode[s] = m;
        if (zip) UpdateZip(s);
        E = SiteLogSampling(s);
      }
      mLogSamplingArray[m] = E;
      const double weight = SiteNumber[m] == 0 ? alpha / N : SiteNumber[m];
      mModeGibbsGrid[m] = Beta * E - std::log(weight);
    }
    double smallest = mModeGibbsGrid[0];
    for (int m = 0; m < K; m++) smallest = std::min(smallest, mModeGibbsGrid[m]);
    double total = 0;
    std::vector<double> cumulative(K);
    for (int m = 0; m < K; m++) {
      total += std::exp(smallest - mModeGibbsGrid[m]);
      cumulative[m] = total;
    }
    const double q = Random::Uniform() * total;
    int n = -1;
    for (int m = 0; m < K && n < 0; m++)
      if (cumulative[m] >= q) n = m;
    if (n < 0) {
      std::cerr << "error in switch mode\n";
      FatalExit();
    }
    if (n != b) changed++;

    const double En = mLogSamplingArray[n];
    mLogSampling += En - mLogSamplingArray[b];
    mSiteLogSampling[s] = En;
    BackUp->mLogSampling = mLogSampling;
    BackUp->mSiteLogSampling[s] = En;
    Mode[s] = n;
    BackUp->Mode[s] = n;
    SiteNumber[n]++;
    BackUp->SiteNumber[n]++;
    double dLP = 0;
    if (n >= Nmode) {
      if (n > Nmode) {
        SwapModes(n, Nmode);
        BackUp->SwapModes(n, Nmode);
      }
      dLP += logModeStatPrior(Nmode);
      Nmode++;
      BackUp->Nmode++;
      CopyModeTo(*BackUp, *this, Nmode - 1);
    }
    if (SiteNumber[b] == 0) {
      dLP -= logModeStatPrior(b);
      if (b != Nmode - 1) {
        SwapModes(b, Nmode - 1);
        BackUp->SwapModes(b, Nmode - 1);
      }
      Nmode--;
      BackUp->Nmode--;
    }
    // the prior energy counts the mode profiles only in the compressed form
    if (zip) mLogPrior += dLP;
    mLogPosterior = -1;
    logPosterior();
    BackUp->mLogPrior = mLogPrior;
    BackUp->mLogPosterior = mLogPosterior;
    if (zip) {
      RebuildCatBP(*this, Nmode);
      UpdateZip(s);
    }
  }
  if (zip) {
    RebuildCatBP(*BackUp, BackUp->Nmode);
    if (p.BPmodel == Yes) {
      BackUp->cloneCATBPstationary(this);
      if (IsInitBPbeforeRoot == Yes) BackUp->cloneCATBPbeforeRoot(this);
    }
    BackUp->UpdateZipForAllSites();
    for (int m = 0; m < Nmode; m++) CopyModeTo(*BackUp, *this, m);
    if (p.BPmodel == Yes) {
      checkCATBPclonality(BackUp);
      checkZipCATBPclonality(BackUp);
    }
  }
  moves::CopyBreakpointVectors(*BackUp, *this);
  return static_cast<double>(changed) / Nsite;
}
