#ifndef BATCHLIKELIHOOD_H
#define BATCHLIKELIHOOD_H

#include <cfloat>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SiteEnergy.h"
#include "SitePatterns.h"

// The whole-alignment likelihood of the most used energies (on the node tree
// the reference matrix, reference F81 and compressed CAT; on the branch tree
// per-breakpoint matrices and CAT x BP on compressed alphabets), computed a
// block of sites at a time: the tree is walked once per block and rate
// category (or, without categories, per block of sites sharing one rate) and
// every step runs over the sites of the block, with the transition terms of
// each branch and rate formed once. Each site's energy is the one its own site
// energy gives (up to rounding far below 1e-9).
//
// Fills the state's site energies of sites 0 .. first - 1 and returns first
// when the run settings select one of these energies alone; the caller
// computes sites first .. Nsite - 1 through the ordinary site energy. The
// shared scratch (tbl rows, partial vectors, rate entries, rateFactor) is left
// exactly as a site-by-site pass would leave it: the matrix forms under
// categories cover every site and then prune the last site's last category as
// its site energy does; the other forms leave the last site to the site
// energy. Returns 0, touching nothing, for every other configuration.
int BatchSiteEnergies(Quorvane& q);

// Pieces shared by the block forms.
// The site energies of sites 0 .. last-1 whose likelihoods were computed per
// pattern, in site order: finish(site, pattern) works out a site's energy (the
// site energy's last step). A pattern's energy is worked out at its first site
// and copied to the others (whatever the energy reads of a site besides its
// likelihood being equal), unless it was the penalty: each penalised site is
// then counted and reported on its own, as the site energy does.
template <class Finish>
void FillSiteEnergies(Quorvane& q, const batch::SitePatterns& patterns, int last,
                      const Finish& finish) {
  MCParameters& p = *q.mParam;
  static thread_local std::vector<double> energy;
  static thread_local std::vector<char> penalised;
  energy.resize(patterns.count);
  penalised.resize(patterns.count);
  for (int site = 0; site < last; site++) {
    const int pattern = patterns.ofSite[site];
    const int first = patterns.firstSite[pattern];
    if (first == site) {
      const int before = p.LogProbInfCount;
      const double e = finish(site, pattern);
      energy[pattern] = e;
      penalised[pattern] = p.LogProbInfCount != before;
      q.mSiteLogSampling[site] = e;
      continue;
    }
    // What the energy reads of the site itself besides its likelihood.
    const bool sameSite = p.OrbitSize[site] == p.OrbitSize[first] &&
                          (p.OrbitSize[site] != 1 || p.Indices[site][0] == p.Indices[first][0]);
    q.mSiteLogSampling[site] =
        penalised[pattern] || !sameSite ? finish(site, pattern) : energy[pattern];
  }
}
// ln x[i] for count normal positive finite x (the block kernels').
void LogsOfProbabilities(double* out, const double* x, int count);
// The same for the forms whose units all share one root law (the reference
// matrix, with and without breakpoint matrices), likelihood[unit] summed over
// the rates it ran at. The logarithms of the units' probabilities are taken
// together where FinishSiteEnergy would take the plain logarithm of a normal
// number (no scale exponent); any other case goes through it. A unit flagged in
// bySite was not computed: its sites' energies are siteEnergy(site).
template <class SiteEnergy>
void FinishUnitEnergies(Quorvane& q, const batch::SitePatterns& units, int last,
                        const std::vector<scaling::ScaledSum>& likelihood, const double* law,
                        const std::vector<char>& bySite, const SiteEnergy& siteEnergy,
                        const char* message) {
  const MCParameters& p = *q.mParam;
  const double divisor = p.GammaNcat > 0 ? q.NRateMode : 1;
  static thread_local std::vector<double> probability, logs;
  static thread_local std::vector<char> taken;
  probability.resize(units.count);
  logs.resize(units.count);
  taken.resize(units.count);
  for (int unit = 0; unit < units.count; unit++) {
    const int site = units.firstSite[unit];
    const scaling::ScaledSum& sum = likelihood[unit];
    const double L = sum.value / divisor;
    const double constantTerm = p.OrbitSize[site] == 1 ? law[p.Indices[site][0]] * q.pconst : 0;
    const double E = constantTerm + (1 - q.pconst) * L;
    taken[unit] = !bySite[unit] && sum.scale == 0 && E >= DBL_MIN && E <= DBL_MAX;
    probability[unit] = taken[unit] ? E : 1.0;
  }
  LogsOfProbabilities(logs.data(), probability.data(), units.count);
  FillSiteEnergies(q, units, last, [&](int site, int unit) {
    if (bySite[unit]) return siteEnergy(site);
    if (site == units.firstSite[unit] && taken[unit]) return -logs[unit];
    const int constant = p.OrbitSize[site] == 1 ? p.Indices[site][0] : 0;
    return FinishSiteEnergy(q, site, likelihood[unit], law, constant, message);
  });
}
// The CAT x BP energy on compressed alphabets (BatchCatBP.cpp); the caller has
// checked that it is the energy in force and that its caches exist.
bool BatchCatBPzip(Quorvane& q);
// The reference matrix with per-breakpoint matrices (BatchMatrixBP.cpp); the
// caller has checked the same. Returns the first site left to the site energy.
int BatchMatrixBP(Quorvane& q);
// The reference F81 with breakpoints (F81 segments), the same way.
int BatchF81BP(Quorvane& q);
// The distinct rate factors of the modes in use (factors) and, per mode, the
// index of its factor (ofMode): survival terms depend on the factor only, and
// without normalisation every mode has the factor 1.
struct RateFactorClasses {
  std::vector<double> factors;
  std::vector<int> ofMode;
};
RateFactorClasses ClassifyRateFactors(const Quorvane& q);

#endif
