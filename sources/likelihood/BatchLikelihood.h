#ifndef BATCHLIKELIHOOD_H
#define BATCHLIKELIHOOD_H

#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "SitePatterns.h"

// The whole-alignment likelihood of the most used energies (on the node tree
// the reference matrix, reference F81 and compressed CAT under discrete gamma
// categories; on the branch tree per-breakpoint matrices under categories and
// CAT x BP on compressed alphabets), computed a block of sites at a time: the tree is walked once per
// block and category and every step runs over the sites of the block, with the
// transition terms of each branch and category formed once. Each site's energy
// is the one its own site energy gives (up to rounding far below 1e-9).
//
// Fills the state's site energies of sites 0 .. first - 1 and returns first
// when the run settings select one of these energies alone; the caller
// computes sites first .. Nsite - 1 through the ordinary site energy. The
// shared scratch (tbl rows, rate entries, rateFactor) is left exactly as a
// site-by-site pass would leave it: the reference matrix covers every site and
// then prunes the last site's last category as its site energy does; the other
// forms leave the last site to the site energy. Returns 0, touching nothing,
// for every other configuration.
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
// The CAT x BP energy on compressed alphabets (BatchCatBP.cpp); the caller has
// checked that it is the energy in force and that its caches exist.
bool BatchCatBPzip(Quorvane& q);
// The reference matrix with per-breakpoint matrices under discrete gamma
// categories (BatchMatrixBP.cpp); the caller has checked the same.
bool BatchMatrixBP(Quorvane& q);
// The distinct rate factors of the modes in use (factors) and, per mode, the
// index of its factor (ofMode): survival terms depend on the factor only, and
// without normalisation every mode has the factor 1.
struct RateFactorClasses {
  std::vector<double> factors;
  std::vector<int> ofMode;
};
RateFactorClasses ClassifyRateFactors(const Quorvane& q);

#endif
