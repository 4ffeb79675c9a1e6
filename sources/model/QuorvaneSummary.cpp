// Summary statistics of a state read by the chain statistics.

#include <cmath>

#include "MCParameters.h"
#include "Quorvane.h"

namespace {
// -f ln f, counting 0 below the run's TooSmall
double EntropyTerm(double f, double tooSmall) { return f < tooSmall ? 0.0 : -f * std::log(f); }
}  // namespace

// The root is left out of the sum because it has no branch above it.
double Quorvane::GetLength() {
  double total = 0;
  for (int i = 0; i < Nnode; i++)
    if (&tree[i] != root) total += tree[i].branchLength;
  return total;
}

double Quorvane::GetMeanRate() {
  double total = 0;
  for (int i = 0; i < Nsite; i++) total += rate[i];
  return total / Nsite;
}

// Rates are first divided by their sum, so multiplying every rate by one factor leaves the result
// unchanged. Four equal rates become 0.25 each and give ln 4, about 1.386.
double Quorvane::GetRateEntropy() {
  double total = 0;
  for (int i = 0; i < Nsite; i++) total += rate[i];
  double entropy = 0;
  for (int i = 0; i < Nsite; i++) entropy += EntropyTerm(rate[i] / total, mParam->TooSmall);
  return entropy;
}

// Each mode counts once per unit of SiteNumber and nothing divides by the number of sites, so this
// is a total, not a mean.
double Quorvane::GetStationaryEntropy() {
  double entropy = 0;
  for (int m = 0; m < Nmode; m++)
    for (int k = 0; k < Nstate; k++)
      entropy += SiteNumber[m] * EntropyTerm(Stationary[m][k], mParam->TooSmall);
  return entropy;
}

// Normalised like the rates, since the stored values need not sum to 1.
double Quorvane::GetRREntropy() {
  const std::vector<double>& rr = mParam->SUBModelSwitch != 0 ? ModeRR : RefRR;
  double total = 0;
  for (int i = 0; i < Nrr; i++) total += rr[i];
  double entropy = 0;
  for (int i = 0; i < Nrr; i++) entropy += EntropyTerm(rr[i] / total, mParam->TooSmall);
  return entropy;
}
