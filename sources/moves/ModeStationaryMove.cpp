// The mode profiles: one proposal per mode, each accepted or refused by
// itself. Only the sites of the proposed mode are scored again (their
// likelihood, or in mapped mode the density of their sampled history), and
// under the breakpoint model only that mode's profile products. A held
// compressed CAT+BP history is scored from its per-mode counts instead, and
// its per-site caches follow the new profiles once, after the sweep.

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "HistoryTimeScale.h"
#include "MCParameters.h"
#include "MappingCatBPModeRewrite.h"
#include "MappingCatBPStatistics.h"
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

[[noreturn]] void InconsistentModes() {
  std::cerr << "error in stationary move : do not find consistent modes statistics\n";
  std::cerr.flush();
  FatalExit();
}

// A held history of the compressed CAT+BP form, whose profile terms the
// per-mode counts give.
bool CountsScoreTheModes(const Quorvane& q, bool mapped) {
  return mapped && mapping::CatBPCountsApply(q);
}

// The sweep over the modes with a held compressed CAT+BP history. A proposal
// changes the mode's profile and rate factor only, and the test reads the
// history's counts. The profile products and the density buffers of the sites
// whose mode took a new profile are rewritten at the end, in both states, as a
// site-by-site sweep would have left them (a step changes no likelihood,
// per-site energy or pruning vector, so only these and the energies move), or
// left to the walk when it settles them (the repeats of the move then share
// one rewrite).
double SweepFromCounts(Quorvane& q, Quorvane& backup, double eps, int N) {
  const mapping::CatBPModeStatistics& statistics = mapping::CatBPStatisticsOf(q);
  std::vector<int> count(q.Nmode, 0);
  for (int s = 0; s < q.Nsite; s++) count[q.Mode[s]]++;
  for (int m = 0; m < q.Nmode; m++)
    if (count[m] != q.SiteNumber[m]) InconsistentModes();
  // the length of the tree that the sites' histories span, as SiteHistoryTime sums it
  double length = 0;
  for (int i = 0; i < q.Nnode; i++)
    if (&q.tree[i] != q.root) length += q.tree[i].branchLength;
  auto timeEnergy = [&](int m, double factor) {
    return -statistics.Events(m) * std::log(factor) + statistics.RateSum(m) * factor * length;
  };
  const int n = q.Nstate;

  std::vector<char> changed(q.Nmode, 0);
  int accepted = 0;
  for (int m = 0; m < q.Nmode; m++) {
    const double before = statistics.ProfileLogDensity(q, m, q.Stationary[m]);
    double dE = 0;
    auto propose = [&] {
      double dLP = -q.logModeStatPrior(m);
      const double oldFactor = q.ModeRateFactor[m];
      const double H = q.ProposeStatMove(q.Stationary[m], eps, N);
      q.ComputeRateFactor(m);
      const double dLS = before - statistics.ProfileLogDensity(q, m, q.Stationary[m]);
      dLP += q.logModeStatPrior(m);
      const double dTime =
          q.ModeRateFactor[m] != oldFactor ? timeEnergy(m, q.ModeRateFactor[m]) - timeEnergy(m, oldFactor) : 0;
      q.mLogPrior += dLP;
      q.lastProbaMapping += dLS;
      dE = q.Beta * (dLS + dTime) + dLP;
      return H;
    };
    auto touched = [&](Quorvane& to, Quorvane& from) {
      std::copy(from.Stationary[m], from.Stationary[m] + n, to.Stationary[m]);
      to.ModeRateFactor[m] = from.ModeRateFactor[m];
      to.lastProbaMapping = from.lastProbaMapping;
      moves::CopyPriorEnergies(to, from);
      if (&to == &backup) changed[m] = 1;
    };
    accepted += moves::MetropolisStep(q, backup, 0.0, propose, [&] { return dE; }, touched);
  }

  const bool beforeRoot = q.IsInitBPbeforeRoot == Yes;
  for (int m = 0; m < q.Nmode; m++) {
    if (!changed[m]) continue;
    q.updateCATBPstationaryForMode(m);
    backup.cloneCATBPstationaryForMode(&q, m);
    if (beforeRoot) {
      q.updateCATBPbeforeRootForMode(m);
      backup.CATBPbeforeRoot[m] = q.CATBPbeforeRoot[m];
    }
  }
  if (!q.deferModeRewrite) {
    mapping::RewriteModeSites(q, backup, statistics, changed);
    return static_cast<double>(accepted) / q.Nmode;
  }
  q.modeRewritePending.resize(q.Nmode, 0);
  for (int m = 0; m < q.Nmode; m++)
    if (changed[m]) q.modeRewritePending[m] = 1;
  return static_cast<double>(accepted) / q.Nmode;
}

}  // namespace

double Quorvane::modeStationaryMove(double eps, int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const bool mapped = moves::HistoryHeld(*this);
  if (CountsScoreTheModes(*this, mapped)) return SweepFromCounts(*this, *BackUp, eps, N);
  const bool bpModel = p.BPmodel == Yes;
  const int last = nbBP;

  int accepted = 0;
  std::vector<int> sites;
  for (int m = 0; m < Nmode; m++) {
    sites.clear();
    for (int s = 0; s < Nsite; s++)
      if (Mode[s] == m) sites.push_back(s);
    if (static_cast<int>(sites.size()) != SiteNumber[m]) InconsistentModes();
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
