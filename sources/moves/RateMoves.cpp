// Moves on the site rates, the gamma shape, the proportion of invariable sites
// and the mean branch length.
//
// The rate moves are incremental: a step changes a few sites, so only their
// prior terms and their site energies are recomputed and the differences added
// to the cached sums.

#include <cmath>
#include <iostream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

bool CachingPartials(const Quorvane& q) { return q.IsInitPruningWithPartial == Yes; }

// Under discrete gamma the site rates are not parameters (the likelihood sets
// them category by category), so the continuous rate moves do nothing.
bool RatesAreDiscrete(const Quorvane& q) {
  if (q.mParam->GammaNcat == 0) return false;
  std::cerr << "WARNING: cannot do continus RAS with discret rate, move canceled\n";
  std::cerr.flush();
  return true;
}

// Makes sure the three cached energies hold values before an incremental step.
void RequireEnergies(Quorvane& q) {
  q.logPrior();
  q.logSampling();
  q.logPosterior();
}

// Recomputes the site energy of `site` and adds its change to the cached sum.
void RescoreSite(Quorvane& q, int site) {
  const double energy = q.SiteLogSampling(site);
  q.mLogSampling += energy - q.mSiteLogSampling[site];
  q.mSiteLogSampling[site] = energy;
}

// One site's rate, site energy and cached vectors, from `from` into `to`.
void CopySite(Quorvane& to, Quorvane& from, int site) {
  to.rate[site] = from.rate[site];
  to.mSiteLogSampling[site] = from.mSiteLogSampling[site];
  if (CachingPartials(to)) to.CloneWithPartialSITE(&from, site);
  if (to.StorePartialLikelihoods && !to.PartialLikelihood.empty()) to.ClonePartialsForAllNodes(&from, site);
}

void CopyThreeEnergies(Quorvane& to, Quorvane& from) {
  to.mLogPrior = from.mLogPrior;
  to.mLogSampling = from.mLogSampling;
  to.mLogPosterior = from.mLogPosterior;
  to.totalBranchLenght = from.totalBranchLenght;
  moves::CopyBreakpointVectors(to, from);
}

// A rate step on a few sites: `propose` changes their rates, prior terms and
// site energies and returns H; the posterior is evaluated again, and the
// energies and (copySites) those sites copied in the direction of the outcome.
// True when accepted.
template <class Propose, class CopySites>
bool RateStep(Quorvane& working, Quorvane& backup, Propose propose, CopySites copySites) {
  RequireEnergies(working);
  auto energy = [&working] {
    working.mLogPosterior = -1;
    return working.logPosterior();
  };
  auto touched = [&copySites](Quorvane& to, Quorvane& from) {
    CopyThreeEnergies(to, from);
    copySites(to, from);
  };
  return moves::MetropolisStep(working, backup, working.logPosterior(), propose, energy, touched);
}

}  // namespace

double Quorvane::dirRateMove(double delta, int N, Quorvane* BackUp) {
  // The same refusal as the one-site rate move: with discrete rates this move
  // would add rate prior terms that the prior energy does not hold.
  if (RatesAreDiscrete(*this)) return 0;
  const int steps = Nsite / N;
  std::vector<int> sites(N);
  std::vector<double> share(N), next(N);
  int accepted = 0;
  auto propose = [&] {
    const double priorBefore = logRatePrior();
    Random::DrawFromUrn(sites.data(), N, Nsite);
    double total = 0;
    for (int j = 0; j < N; j++) total += rate[sites[j]];
    if (total == 0) Fatal("error in rate move : total rate of sites to resample equals 0\n");
    for (int j = 0; j < N; j++) share[j] = rate[sites[j]] / total;
    const double H = moves::DirichletResample(share.data(), next.data(), N, delta);
    for (int j = 0; j < N; j++) rate[sites[j]] = next[j] * total;
    moves::MarkAllPartialsChanged(*this);
    mLogPrior += logRatePrior() - priorBefore;
    for (int j = 0; j < N; j++) RescoreSite(*this, sites[j]);
    return H;
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    for (int j = 0; j < N; j++) CopySite(to, from, sites[j]);
  };
  for (int step = 0; step < steps; step++) accepted += RateStep(*this, *BackUp, propose, touched);
  return static_cast<double>(accepted) / steps;
}

double Quorvane::RateMove(double delta, int N, Quorvane* BackUp) {
  if (RatesAreDiscrete(*this)) return 0;
  const double rateMin = mParam->RateMin;
  int accepted = 0;
  for (int site = 0; site < Nsite; site++) {
    auto propose = [&] {
      moves::MarkAllPartialsChanged(*this);
      const double priorBefore = logRatePrior(site);
      const double old = rate[site];
      double proposed = old * std::exp(moves::MultiplierExponent(delta));
      // Reflected at the floor in log space: the step stays a symmetric walk in
      // log rate, whose proposal term is minus the log of the ratio made.
      if (proposed < rateMin) proposed = rateMin * rateMin / proposed;
      rate[site] = proposed;
      mLogPrior += logRatePrior(site) - priorBefore;
      RescoreSite(*this, site);
      return -(std::log(proposed) - std::log(old));
    };
    accepted += RateStep(*this, *BackUp, propose, [&](Quorvane& to, Quorvane& from) { CopySite(to, from, site); });
  }
  return static_cast<double>(accepted) / Nsite;
}

double Quorvane::gammaMove(double delta, Quorvane* BackUp) {
  const bool discrete = mParam->GammaNcat > 0;
  auto propose = [&] {
    const double m = moves::MultiplierExponent(delta);
    gamma *= std::exp(m);
    if (discrete) {
      DiscCateRate();
      mLogSampling = -1;
    }
    mLogPrior = -1;
    mLogPosterior = -1;
    moves::NoteVectorsToRecompute(*this);
    return -m;
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    if (discrete) moves::CopyRecomputedVectors(to, from, *this);
    to.gamma = from.gamma;
    if (discrete) {
      to.DiscCateRate();
      // the likelihood leaves each site at the last category it evaluated
      to.rate = from.rate;
      moves::CopyEnergies(to, from);
    } else {
      moves::CopyPriorEnergies(to, from);
    }
  };
  return moves::MetropolisStep(*this, *BackUp, logPosterior(), propose, [&] { return logPosterior(); }, touched);
}

double Quorvane::pconstMove(double delta, Quorvane* BackUp) {
  return moves::LikelihoodProportionStep(*this, *BackUp, delta, &Quorvane::pconst);
}

double Quorvane::meanLengthMove(double delta, Quorvane* BackUp) {
  return moves::PriorScalarMultiplierStep(*this, *BackUp, delta, &Quorvane::MeanLength);
}
