#ifndef LIKELIHOOD_TEST_STATEBUILDER_H
#define LIKELIHOOD_TEST_STATEBUILDER_H

// Builds small model states by hand for the likelihood tests: run parameters
// with a given alignment and settings, a state on them with a given tree,
// breakpoints and model values, and the matching independent network of
// BruteForce.h.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "Compositions.h"
#include "GammaCategories.h"
#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace build {

using handbuilt::AlphabetOf;

// Run parameters on an alignment given as state indices [taxon][site] (-1 missing).
inline std::unique_ptr<MCParameters> Parameters(int nstate, const std::vector<std::vector<int>>& data,
                                                const std::function<void(MCParameters&)>& settings) {
  auto p = handbuilt::Parameters(nstate, data);
  settings(*p);
  return p;
}

// Tree by parent labels (-1 for the root) and lengths; the first child listed
// becomes the left one.
inline void SetTree(Quorvane& q, const std::vector<int>& parent, const std::vector<double>& length) {
  handbuilt::InstallTree(q, parent, length);
}

// The root breakpoint with composition stat (and its own matrix when asked).
inline void SetRootBP(Quorvane& q, const std::vector<double>& stat) {
  BP* bp = q.allBP.create(0, &q);
  bp->stationary = stat;
  bp->rank = 0;
  bp->indexBranch = q.branchRoot->indexTipNode;
  bp->indexBPall = 0;
  bp->abscisse = 0;
  if (q.IsInitMatrixBP == Yes) q.GiveBPownMatrix(bp);
  handbuilt::HangBreakpoint(q, bp);
  q.nbBP = 0;
}

// Breakpoint k (slots must be added in order 1, 2, ...) on a branch.
inline void AddBP(Quorvane& q, int k, int branch, double abscisse, const std::vector<double>& stat) {
  BP* bp = q.allBP.create(k, &q);
  bp->stationary = stat;
  bp->indexBranch = branch;
  bp->indexBPall = k;
  bp->rank = -1;
  bp->abscisse = abscisse;
  if (q.IsInitMatrixBP == Yes) q.GiveBPownMatrix(bp);
  handbuilt::HangBreakpoint(q, bp);
  q.nbBP = k;
}

// Compresses a full-alphabet composition into the site's compressed alphabet.
inline std::vector<double> Zip(const MCParameters& p, int site, const double* full) {
  std::vector<double> out(p.ZipSize[site], 0);
  for (int k = 0; k < p.OrbitSize[site]; k++) out[k] = full[p.Indices[site][k]];
  if (p.OrbitSize[site] < p.ZipSize[site]) {
    for (int s = 0; s < p.Nstate; s++)
      if (!p.Orbit[site][s]) out[p.OrbitSize[site]] += full[s];
  }
  return out;
}

inline double RateFactor(const std::vector<double>& pi, bool normalise) {
  if (!normalise) return 1;
  double sq = 0;
  for (double x : pi) sq += x * x;
  return 1 / (1 - sq);
}

using compositions::Normalised;
using compositions::ProductLaw;

// ---- Independent description of a site's model for the brute force ----

// What a segment's transition law is, given the composition in force on it and
// the substitution time of the segment.
using SegmentLaw = std::function<brute::Matrix(const std::vector<double>& law, double time)>;

struct BreakpointSpec {
  int branch;
  double abscisse;
  std::vector<double> stat;
};

// The network of one site: the node tree with breakpoints on its branches.
// lawAbove(bp composition) turns a breakpoint's composition into the law of its
// segments (for CAT x BP, the product with the mode profile).
inline brute::Network Network(const Quorvane& q, int site, double rate,
                              const std::vector<int>& parent, const std::vector<double>& length,
                              const std::vector<double>& rootStat,
                              const std::vector<BreakpointSpec>& bps, const SegmentLaw& transition,
                              const std::function<std::vector<double>(const std::vector<double>&)>& lawOf,
                              const std::vector<double>& rootLaw) {
  brute::Network net;
  net.nstate = q.Nstate;
  const int nnode = q.Nnode;
  std::vector<int> var(nnode);
  for (int i = 0; i < nnode; i++) var[i] = net.AddVariable(i < q.Ntaxa ? q.Data[i][site] : -2);
  for (int i = 0; i < nnode; i++)
    if (parent[i] < 0) net.root = var[i];
  // Composition at the bottom of each branch, from the root down.
  std::vector<std::vector<double>> bottomStat(nnode);
  std::vector<int> order;  // nodes from the root down
  for (int i = 0; i < nnode; i++)
    if (parent[i] < 0) order.push_back(i);
  for (size_t k = 0; k < order.size(); k++)
    for (int j = 0; j < nnode; j++)
      if (parent[j] == order[k]) order.push_back(j);
  for (int node : order) {
    std::vector<double> top = parent[node] < 0 ? rootStat : bottomStat[parent[node]];
    // Breakpoints of the branch from the top down; of two at the same position
    // the one added later lies above.
    std::vector<const BreakpointSpec*> own;
    for (auto it = bps.rbegin(); it != bps.rend(); ++it)
      if (it->branch == node) own.push_back(&*it);
    std::stable_sort(own.begin(), own.end(), [](const BreakpointSpec* a, const BreakpointSpec* b) {
      return a->abscisse < b->abscisse;
    });
    if (parent[node] >= 0) {
      int above = var[parent[node]];
      double position = 0;
      std::vector<double> stat = top;
      for (const BreakpointSpec* b : own) {
        const int v = net.AddVariable(-2);
        net.segments.push_back({above, v, transition(lawOf(stat), (b->abscisse - position) * length[node] * rate)});
        above = v;
        position = b->abscisse;
        stat = b->stat;
      }
      net.segments.push_back({above, var[node], transition(lawOf(stat), (1 - position) * length[node] * rate)});
      bottomStat[node] = stat;
    } else {
      bottomStat[node] = top;
    }
  }
  net.rootLaw = rootLaw;
  return net;
}

}  // namespace build

#endif
