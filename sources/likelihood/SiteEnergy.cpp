#include "SiteEnergy.h"

#include <cmath>
#include <iostream>

double EnergyOrPenalty(MCParameters& p, double logE, const char* message, int site) {
  if (!std::isfinite(logE)) {
    p.LogProbInfCount++;
    std::cerr << message << site << "\n";
    return p.InfProb;
  }
  return -logE;
}

double FinishSiteEnergy(Quorvane& q, int site, const scaling::ScaledSum& sum, const double* law,
                        int constantIndex, const char* message) {
  MCParameters& p = *q.mParam;
  const double L = p.GammaNcat > 0 ? sum.value / q.NRateMode : sum.value;
  const double constantTerm = p.OrbitSize[site] == 1 ? law[constantIndex] * q.pconst : 0;
  return EnergyOrPenalty(p, scaling::LogOfScaled(constantTerm, (1 - q.pconst) * L, sum.scale),
                         message, site);
}
