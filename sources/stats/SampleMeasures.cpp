/*
 * Reduces one sampled state to compositions, entropies and lengths. Branch profiles come first, as
 * averages over breakpoint segments; the tree profile and the CAT+BP profiles are then built from
 * them, so callers compute them once per state and pass them on. The visible change length instead
 * takes the mode sizes and the CAT x BP products held in the state, which must be current when it
 * is called. Nothing is cached here between calls.
 */
#include "SampleMeasures.h"

#include <cmath>

#include "BPmodel.h"
#include "Quorvane.h"

namespace samplemeasures {

double XLogX(double x) { return x == 0 ? 0.0 : x * std::log(x); }

double Entropy(const double* x, int n) {
  double total = 0;
  for (int k = 0; k < n; k++) total -= XLogX(x[k]);
  return total;
}

// A uniform x summing to 1 gives 1. n must be at least 2, since ln 1 = 0 would be the divisor.
double NormalisedEntropy(const double* x, int n) { return Entropy(x, n) / std::log(static_cast<double>(n)); }

namespace {
// The abscissa that closes segment l of a branch (its lower end).
double SegmentEnd(const Branch& b, int l) { return l < b.nbBP ? b.branchBPs[l + 1]->abscisse : 1.0; }
// With own breakpoints at 0.3 and 0.7, the segments are 0 to 0.3, 0.3 to 0.7 and 0.7 to 1; with
// none, segment 0 covers the whole branch.
double SegmentStart(const Branch& b, int l) { return l == 0 ? 0.0 : b.branchBPs[l]->abscisse; }
}  // namespace

std::vector<std::vector<double>> BranchProfiles(const Quorvane& state) {
  const int K = state.Nstate;
  std::vector<std::vector<double>> profiles(state.Nnode, std::vector<double>(K, 0.0));
  for (int j = 0; j < state.Nnode; j++) {
    const Branch& b = state.branchTree[j];
    if (b.nbBP == 0) {
      profiles[j] = b.branchBPs[0]->stationary;
      continue;
    }
    // There are nbBP + 1 segments, hence the inclusive bound. Their spans add to 1, so the result
    // needs no further division.
    for (int l = 0; l <= b.nbBP; l++) {
      const double span = SegmentEnd(b, l) - SegmentStart(b, l);
      const std::vector<double>& stat = b.branchBPs[l]->stationary;
      for (int k = 0; k < K; k++) profiles[j][k] += span * stat[k];
    }
  }
  return profiles;
}

std::vector<double> TreeProfile(Quorvane& state, const std::vector<std::vector<double>>& branchProfiles) {
  const int K = state.Nstate;
  const double total = state.GetLength();
  std::vector<double> mean(K, 0.0);
  for (int j = 0; j < state.Nnode; j++) {
    const double length = *state.branchTree[j].branchLenght;
    for (int k = 0; k < K; k++) mean[k] += branchProfiles[j][k] * length / total;
  }
  return mean;
}

std::vector<int> ModeSizes(const Quorvane& state, int nmode) {
  std::vector<int> sizes(nmode > 0 ? nmode : 0, 0);
  for (int s = 0; s < state.Nsite; s++) {
    const int m = state.Mode[s];
    // A site whose mode lies outside 0..nmode-1 is left out, so the sizes may add to less than
    // Nsite.
    if (m >= 0 && m < nmode) sizes[m]++;
  }
  return sizes;
}

double VisibleChangeLength(const Quorvane& state, const std::vector<int>& modeSizes) {
  const int K = state.Nstate;
  // Indexed by indexBPall, so segments on different branches that are under the same breakpoint
  // add to one area.
  std::vector<double> areaLength(BPslotNumber, 0.0);
  for (int j = 0; j < state.Nnode; j++) {
    const Branch& b = state.branchTree[j];
    const double length = *b.branchLenght;
    for (int l = 0; l <= b.nbBP; l++)
      areaLength[b.branchBPs[l]->indexBPall] += (SegmentEnd(b, l) - SegmentStart(b, l)) * length;
  }
  double total = 0;
  for (int a = 0; a <= state.nbBP; a++) {
    double factor = 0;
    for (int m = 0; m < static_cast<int>(modeSizes.size()); m++) {
      const std::vector<double>& pi = state.CATBPstationary[a][m];
      double h = 0;
      for (int i = 0; i < K; i++)
        for (int k = i + 1; k < K; k++) h += pi[i] * pi[k];
      // For a uniform profile over 4 states, h is 6/16 and 2h is 0.75; each mode then counts by
      // its share of the sites.
      factor += 2 * h * modeSizes[m] / state.Nsite;
    }
    total += areaLength[a] * factor;
  }
  return total;
}

std::vector<std::vector<double>> CATBPprofiles(const Quorvane& state, int mode,
                                               const std::vector<std::vector<double>>& branchProfiles) {
  const int K = state.Nstate;
  const double* pi = state.Stationary[mode];
  std::vector<std::vector<double>> out(state.Nnode, std::vector<double>(K, 0.0));
  for (int j = 0; j < state.Nnode; j++) {
    // The products must be rescaled to sum to 1. With pi = (0.8, 0.2) and a branch profile (0.25,
    // 0.75), they are 0.2 and 0.15, norm is 0.35, and the result is about (0.571, 0.429).
    double norm = 0;
    for (int k = 0; k < K; k++) norm += pi[k] * branchProfiles[j][k];
    for (int k = 0; k < K; k++) out[j][k] = pi[k] * branchProfiles[j][k] / norm;
  }
  return out;
}

}  // namespace samplemeasures
