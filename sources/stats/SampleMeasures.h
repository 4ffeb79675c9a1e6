#ifndef SAMPLE_MEASURES_H
#define SAMPLE_MEASURES_H

// Quantities measured on one sampled model state, shared by the chain
// statistics and the simulation check of the comparison program.
//
// Breakpoint segments: entry 0 of a branch's `branchBPs` is the breakpoint in
// force at the top of the branch, entries 1..nbBP the branch's own breakpoints
// by increasing abscissa (fraction of the branch from its top). Segment l runs
// from a_l to a_(l+1), with a_0 = 0 and a_(nbBP+1) = 1, under entry l.

#include <vector>

class Quorvane;

namespace samplemeasures {

// x ln x, with 0 ln 0 = 0 (the limit), so an exact zero frequency gives a
// finite entropy.
double XLogX(double x);
// -sum x_k ln x_k.
double Entropy(const double* x, int n);
// -sum x_k ln x_k / ln n.
double NormalisedEntropy(const double* x, int n);

// Length-weighted mean composition of every branch: [Nnode][Nstate].
std::vector<std::vector<double>> BranchProfiles(const Quorvane& state);
// The tree's mean composition: sum over branches of profile x length / GetLength.
std::vector<double> TreeProfile(Quorvane& state, const std::vector<std::vector<double>>& branchProfiles);
// Number of sites in each of the first nmode modes.
std::vector<int> ModeSizes(const Quorvane& state, int nmode);
// The expected amount of visible change under CAT+BP: the length of every
// breakpoint area times the mode-averaged heterozygosity 2 sum_{i<j} pi_i pi_j
// of the area's CAT x BP profiles (read from the state's CATBPstationary).
double VisibleChangeLength(const Quorvane& state, const std::vector<int>& modeSizes);
// pi_(m,k) P_b[k] / sum_k' pi_(m,k') P_b[k'] for every branch b: [Nnode][Nstate].
std::vector<std::vector<double>> CATBPprofiles(const Quorvane& state, int mode,
                                               const std::vector<std::vector<double>>& branchProfiles);

}  // namespace samplemeasures

#endif
