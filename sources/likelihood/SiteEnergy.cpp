/*
 * Negates a finite logE; anything else is counted, reported with its site and replaced by InfProb.
 */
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
