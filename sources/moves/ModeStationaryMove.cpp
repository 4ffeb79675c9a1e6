// The mode profiles: one proposal per mode, each accepted or refused by
// itself. Only the sites of the proposed mode are scored again (their
// likelihood, or in mapped mode the density of their sampled history), and
// under the breakpoint model only that mode's profile products.

#include <iostream>
#include <vector>

#include "Fatal.h"
#include "HistoryTimeScale.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace {

// The profile products of the breakpoint model for one mode.
void UpdateModeCaches(Quorvane& q, int m) {
  q.updateCATBPstationaryForMode(m);
  q.updateZipCATBPstationaryForMode(m);
  if (q.IsInitBPbeforeRoot == Yes) {
    q.updateCATBPbeforeRootForMode(m);
    q.updateZipCATBPbeforeRootForMode(m);
  }
}

}  // namespace

double Quorvane::modeStationaryMove(double eps, int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const bool mapped = moves::HistoryHeld(*this);
  const bool bpModel = p.BPmodel == Yes;
  const int last = nbBP;

  int accepted = 0;
  std::vector<int> sites;
  for (int m = 0; m < Nmode; m++) {
    sites.clear();
    for (int s = 0; s < Nsite; s++)
      if (Mode[s] == m) sites.push_back(s);
    if (static_cast<int>(sites.size()) != SiteNumber[m]) {
      std::cerr << "error in stationary move : do not find consistent modes statistics\n";
      std::cerr.flush();
      FatalExit();
    }
    // the mode's sites' entries and every area's total (areas 0..last)
    const moves::MappingBufferSave saved = mapped ? moves::MappingBufferSave(*this, sites, 0, last) : moves::MappingBufferSave();

    // the step scores the change of energy as a whole (from 0)
    double dE = 0;
    auto propose = [&] {
      double dLP = -logModeStatPrior(m);
      double dLS = 0;
      for (int s : sites) dLS += mapped ? FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s] : -mSiteLogSampling[s];
      // a held history also scores the time scale of its events, which the mode's
      // rate factor sets (normalised modes); the stored densities leave it out
      const bool timeScaled = mapped && p.ModeFastCompute == Yes;
      const double oldFactor = timeScaled ? ModeRateFactor[m] : 1;
      std::vector<moves::HistoryTime> times;
      double dTime = 0;
      if (timeScaled) {
        for (int s : sites) {
          times.push_back(moves::SiteHistoryTime(*this, s));
          dTime -= moves::RateFactorEnergy(*this, s, times.back(), oldFactor);
        }
      }

      const double H = ProposeStatMove(Stationary[m], eps, N);
      if (p.ModeFastCompute == Yes)
        ComputeRateFactor(m);
      else
        mMatrixArray[m]->ComputeArray();
      if (bpModel) {
        updateCATBPstationaryForMode(m);
        if (IsInitBPbeforeRoot == Yes) updateCATBPbeforeRootForMode(m);
      }
      for (int s : sites) {
        if (p.ModeFastCompute == Yes) UpdateZip(s);
        if (mapped) {
          dLS -= FULLzipCATBPprobaMappingWithBuffForSite(s);
        } else {
          mSiteLogSampling[s] = SiteLogSampling(s);
          dLS += mSiteLogSampling[s];
        }
      }
      dLP += logModeStatPrior(m);
      if (timeScaled && ModeRateFactor[m] != oldFactor) {
        for (std::size_t i = 0; i < sites.size(); i++)
          dTime += moves::RateFactorEnergy(*this, sites[i], times[i], ModeRateFactor[m]);
      } else {
        dTime = 0;
      }
      // the prior energy counts the profiles only in the compressed form; the
      // test weighs them in both
      const double counted = p.ModeFastCompute == Yes ? dLP : 0;
      mLogPrior += counted;
      dE = Beta * (dLS + dTime) + dLP;
      if (mapped) {
        lastProbaMapping += dLS;
      } else {
        mLogSampling += dLS;
        mLogPosterior += Beta * dLS + counted;
      }
      return H;
    };
    auto touched = [&](Quorvane& to, Quorvane& from) {
      if (&to == BackUp) {
        BackUp->CloneMode(this, m);
        if (bpModel || mapped) BackUp->lastProbaMapping = lastProbaMapping;
        if (bpModel) UpdateModeCaches(*BackUp, m);
      } else {
        CloneMode(BackUp, m);
        if (bpModel || mapped) lastProbaMapping = BackUp->lastProbaMapping;
        if (bpModel) UpdateModeCaches(*this, m);
        if (mapped) saved.Restore();
      }
      moves::CopyEnergies(to, from);
    };
    accepted += moves::MetropolisStep(*this, *BackUp, 0.0, propose, [&] { return dE; }, touched);
  }
  return static_cast<double>(accepted) / Nmode;
}
