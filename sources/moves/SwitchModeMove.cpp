// The Gibbs update of the site allocations among the existing modes: each site
// in turn is given a mode drawn in proportion to (sites of the mode + 1) times
// the site's likelihood under it (in mapped mode, the density of its sampled
// history), raised to the tempering power. Empty modes stay available. A held
// compressed CAT+BP history is scored under each mode from logarithms of the
// profile products taken once per sweep.

#include <cmath>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "HistoryTimeScale.h"
#include "MCParameters.h"
#include "MappingCatBPStatistics.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// The first mode whose running weight reaches U x (sum of weights), weights
// exp(min - score) in mode order.
int DrawMode(const std::vector<double>& score) {
  double smallest = score[0];
  for (double s : score) smallest = std::min(smallest, s);
  std::vector<double> cumulative(score.size());
  double total = 0;
  for (std::size_t m = 0; m < score.size(); m++) {
    total += std::exp(smallest - score[m]);
    cumulative[m] = total;
  }
  const double q = Random::Uniform() * total;
  for (std::size_t m = 0; m < score.size(); m++)
    if (cumulative[m] >= q) return static_cast<int>(m);
  std::cerr << "error in switch mode\n";
  std::cerr.flush();
  FatalExit();
}

// The sweep with a held compressed CAT+BP history: a site's entries under each
// mode are summed from the logarithms of the profile products, taken once per
// sweep (no profile changes during it), over the site's events only. Every
// energy, draw and buffer is the one of the site-by-site scoring, bit for bit.
double SweepFromTerms(Quorvane& q, Quorvane& backup) {
  const mapping::CatBPSiteTerms terms(q);
  std::vector<mapping::CatBPSiteTerms::Entry> entries;
  std::vector<double> E(q.Nmode), timeOf(q.Nmode), score(q.Nmode), logFactor(q.Nmode), logCount(q.Nsite + 1);
  for (int m = 0; m < q.Nmode; m++) logFactor[m] = std::log(q.ModeRateFactor[m]);
  for (int k = 0; k <= q.Nsite; k++) logCount[k] = std::log(k + 1.0);
  // each site's SiteHistoryTime, in one pass over the nodes (the length is
  // summed in the same order)
  std::vector<int> events(q.Nsite, 0);
  double length = 0;
  for (int i = 0; i < q.Nnode; i++) {
    if (&q.tree[i] == q.root) continue;
    for (int s = 0; s < q.Nsite; s++) events[s] += q.MAPPnbSub[i][s];
    length += q.tree[i].branchLength;
  }
  int changed = 0;
  for (int s = 0; s < q.Nsite; s++) {
    const int b = q.Mode[s];
    q.SiteNumber[b]--;
    backup.SiteNumber[b]--;
    // RateFactorEnergy, with the logarithms of the factors taken once
    for (int m = 0; m < q.Nmode; m++)
      timeOf[m] = -events[s] * logFactor[m] + q.rate[s] * q.ModeRateFactor[m] * length;
    terms.Entries(s, entries);
    for (int m = 0; m < q.Nmode; m++) {
      E[m] = m == b ? -(q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s]) : -terms.SiteTerm(s, m, entries);
      score[m] = q.Beta * (E[m] + timeOf[m]) - logCount[q.SiteNumber[m]];
    }
    const int n = DrawMode(score);
    q.Mode[s] = n;
    backup.Mode[s] = n;
    q.SiteNumber[n]++;
    backup.SiteNumber[n]++;
    if (n != b) {
      // a site that keeps its mode keeps its compressed products
      q.UpdateZip(s);
      backup.UpdateZip(s);
      changed++;
      mapping::WriteCatBPSiteRows(q, terms, s, n);
    }
    q.lastProbaMapping += E[n] - E[b];
    backup.lastProbaMapping = q.lastProbaMapping;
  }
  return static_cast<double>(changed) / q.Nsite;
}

}  // namespace

double Quorvane::switchModeMove(Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const bool mapped = moves::HistoryHeld(*this);
  const bool zip = p.ModeFastCompute == Yes;
  if (mapped && zip && p.BPmodel == Yes && p.BPIModelSwitch == 1 && IsInitMatrixBP != Yes &&
      FULLmappSubCount != nullptr)
    return SweepFromTerms(*this, *BackUp);
  const int areas = nbBP + 1;
  std::vector<double> E(Nmode);
  // in mapped mode, the time-scale energy of the site's history under each
  // mode's rate factor (not part of the stored densities)
  std::vector<double> timeOf(Nmode, 0);
  std::vector<double> score(Nmode);
  // in mapped mode, the site's root, site and per-area entries under each mode
  std::vector<double> rootOf(Nmode), siteOf(Nmode), areaOf(mapped ? Nmode * areas : 0);
  int changed = 0;

  for (int s = 0; s < Nsite; s++) {
    const int b = Mode[s];
    SiteNumber[b]--;
    BackUp->SiteNumber[b]--;
    auto keep = [&](int m) {
      rootOf[m] = FULLmappBPbeforeRootProba[s];
      siteOf[m] = FULLmappSiteProba[s];
      for (int k = 0; k < areas; k++) areaOf[m * areas + k] = FULLmappSiteAndBPProba[k][s];
    };
    if (mapped && zip) {
      const moves::HistoryTime time = moves::SiteHistoryTime(*this, s);
      for (int m = 0; m < Nmode; m++) timeOf[m] = moves::RateFactorEnergy(*this, s, time, ModeRateFactor[m]);
    }
    if (mapped) {
      E[b] = -(FULLmappSiteProba[s] + FULLmappBPbeforeRootProba[s]);
      keep(b);
    } else {
      E[b] = mSiteLogSampling[s];
    }
    for (int m = 0; m < Nmode; m++) {
      if (m != b) {
        Mode[s] = m;
        if (zip) UpdateZip(s);
        if (mapped) {
          E[m] = -FULLzipCATBPprobaMappingWithBuffForSite(s);
          keep(m);
        } else {
          E[m] = SiteLogSampling(s);
        }
      }
      score[m] = Beta * (E[m] + timeOf[m]) - std::log(SiteNumber[m] + 1.0);
    }
    const int n = DrawMode(score);
    if (n != b) changed++;

    Mode[s] = n;
    BackUp->Mode[s] = n;
    SiteNumber[n]++;
    BackUp->SiteNumber[n]++;
    if (zip) {
      UpdateZip(s);
      BackUp->UpdateZip(s);
    }
    const double dE = E[n] - E[b];
    if (mapped) {
      // the buffers hold the entries of the mode scored last: they take n's
      FULLmappBPbeforeRootProba[s] = rootOf[n];
      FULLmappSiteProba[s] = siteOf[n];
      for (int k = 0; k < areas; k++) {
        FULLmappBPProba[k] += areaOf[n * areas + k] - FULLmappSiteAndBPProba[k][s];
        FULLmappSiteAndBPProba[k][s] = areaOf[n * areas + k];
      }
      lastProbaMapping += dE;
      BackUp->lastProbaMapping = lastProbaMapping;
    } else {
      mLogSampling += dE;
      mLogPosterior += Beta * dE;
      mSiteLogSampling[s] = E[n];
      BackUp->mLogSampling = mLogSampling;
      BackUp->mLogPosterior = mLogPosterior;
      BackUp->mSiteLogSampling[s] = E[n];
    }
  }
  // the site energies rewrote the pruning vectors that the chain record holds
  if (!mapped) moves::CopyBreakpointVectors(*BackUp, *this);
  return static_cast<double>(changed) / Nsite;
}
