#ifndef SITEENERGY_H
#define SITEENERGY_H

// The end of every site energy, shared by the site-by-site and block forms:
// from the likelihood summed over the rate categories (with its scale
// exponent) to the energy -ln E, E = pi[s] pconst + (1 - pconst) L for a
// constant site in state s, (1 - pconst) L otherwise, L the category average.
//
// The penalty InfProb (counted in LogProbInfCount, the site named on standard
// error after `message`) is kept for what it means: a site whose probability
// is exactly 0, or not a finite positive number. A probability that is merely
// small, however far below the smallest double, gets its exact energy.

#include <cmath>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Scaling.h"

// sum: the sum over the categories of the root vector against the root law
// (one term without categories); law and constantIndex: the root law and the
// entry of a constant site's state in it.
// (Inline: the block forms finish every site through it.)
inline double FinishSiteEnergy(Quorvane& q, int site, const scaling::ScaledSum& sum,
                               const double* law, int constantIndex, const char* message);

// -logE, or the penalty when logE is not finite.
double EnergyOrPenalty(MCParameters& p, double logE, const char* message, int site);

inline double FinishSiteEnergy(Quorvane& q, int site, const scaling::ScaledSum& sum,
                               const double* law, int constantIndex, const char* message) {
  MCParameters& p = *q.mParam;
  const double L = p.GammaNcat > 0 ? sum.value / q.NRateMode : sum.value;
  const double constantTerm = p.OrbitSize[site] == 1 ? law[constantIndex] * q.pconst : 0;
  const double logE = scaling::LogOfScaled(constantTerm, (1 - q.pconst) * L, sum.scale);
  return std::isfinite(logE) ? -logE : EnergyOrPenalty(p, logE, message, site);
}

#endif
