#ifndef STATS_INDEPENDENT_MEASURES_H
#define STATS_INDEPENDENT_MEASURES_H

// The monitored quantities of one state, computed here a second way: the
// breakpoints of a branch are found among all the state's breakpoints and the
// composition at its top by walking up the tree, entropies and heterozygosities
// by their textbook forms.

#include <algorithm>
#include <cmath>
#include <vector>

#include "BPmodel.h"
#include "Quorvane.h"

namespace independent {

inline double Entropy(const std::vector<double>& p) {
  double h = 0;
  for (double x : p)
    if (x > 0) h -= x * std::log(x);
  return h;
}
inline double NormalisedEntropy(const std::vector<double>& p) { return Entropy(p) / std::log(double(p.size())); }

inline std::vector<const BP*> OwnBreakpoints(const Quorvane& q, int branch) {
  std::vector<const BP*> own;
  for (int k = 1; k <= q.nbBP; k++)
    if (q.allBP[k]->indexBranch == branch) own.push_back(q.allBP[k]);
  std::sort(own.begin(), own.end(), [](const BP* a, const BP* b) { return a->abscisse < b->abscisse; });
  return own;
}

// The breakpoint in force at the top of branch j.
inline const BP* TopBreakpoint(const Quorvane& q, int j) {
  for (const Branch* b = q.branchTree[j].upB; b != nullptr; b = b->upB) {
    std::vector<const BP*> own = OwnBreakpoints(q, b->indexTipNode);
    if (!own.empty()) return own.back();
  }
  return q.allBP[0];
}

// Pieces of branch j: (fraction of the branch, breakpoint in force).
inline std::vector<std::pair<double, const BP*>> Pieces(const Quorvane& q, int j) {
  std::vector<std::pair<double, const BP*>> pieces;
  double from = 0;
  const BP* in = TopBreakpoint(q, j);
  for (const BP* bp : OwnBreakpoints(q, j)) {
    pieces.push_back({bp->abscisse - from, in});
    from = bp->abscisse;
    in = bp;
  }
  pieces.push_back({1 - from, in});
  return pieces;
}

inline std::vector<double> BranchProfile(const Quorvane& q, int j) {
  std::vector<double> p(q.Nstate, 0.0);
  for (const auto& piece : Pieces(q, j))
    for (int k = 0; k < q.Nstate; k++) p[k] += piece.first * piece.second->stationary[k];
  return p;
}

inline double Length(const Quorvane& q, int j) { return q.tree[j].branchLength; }
inline double TreeLength(const Quorvane& q) {
  double t = 0;
  for (int j = 0; j < q.Nnode; j++)
    if (q.tree[j].up != nullptr) t += Length(q, j);
  return t;
}

inline std::vector<double> TreeProfile(const Quorvane& q) {
  std::vector<double> m(q.Nstate, 0.0);
  const double total = TreeLength(q);
  for (int j = 0; j < q.Nnode; j++) {
    std::vector<double> p = BranchProfile(q, j);
    for (int k = 0; k < q.Nstate; k++) m[k] += p[k] * Length(q, j) / total;
  }
  return m;
}

inline std::vector<double> Profile(const Quorvane& q, int mode) {
  return std::vector<double>(q.Stationary[mode], q.Stationary[mode] + q.Nstate);
}

inline std::vector<double> Normalised(std::vector<double> v) {
  double s = 0;
  for (double x : v) s += x;
  for (double& x : v) x /= s;
  return v;
}

inline std::vector<int> ModeSizes(const Quorvane& q) {
  std::vector<int> n(q.Nmode, 0);
  for (int s = 0; s < q.Nsite; s++) n[q.Mode[s]]++;
  return n;
}

// Expected visible change: sum over pieces of length x mode-averaged 1 - sum pi^2
// of the normalised product of the piece's composition and the mode profile.
inline double VisibleChange(const Quorvane& q) {
  const std::vector<int> sizes = ModeSizes(q);
  double total = 0;
  for (int j = 0; j < q.Nnode; j++)
    for (const auto& piece : Pieces(q, j)) {
      double factor = 0;
      for (int m = 0; m < q.Nmode; m++) {
        std::vector<double> pi(q.Nstate);
        for (int k = 0; k < q.Nstate; k++) pi[k] = piece.second->stationary[k] * q.Stationary[m][k];
        pi = Normalised(pi);
        double same = 0;
        for (double x : pi) same += x * x;
        factor += (1 - same) * sizes[m] / q.Nsite;
      }
      total += piece.first * Length(q, j) * factor;
    }
  return total;
}

// The CAT+BP profile of a mode on a branch.
inline std::vector<double> CatBP(const Quorvane& q, int mode, int j) {
  std::vector<double> p = BranchProfile(q, j);
  for (int k = 0; k < q.Nstate; k++) p[k] *= q.Stationary[mode][k];
  return Normalised(p);
}

}  // namespace independent

#endif
