#ifndef TESTS_COMMON_LARGEALIGNMENT_H
#define TESTS_COMMON_LARGEALIGNMENT_H

// Alignments large enough that the probability of every site lies far below
// the smallest double (1000 taxa and more), simulated here along a random
// tree, and model states of every form built on them, for the tests of the
// likelihood engines and samplers on large trees.

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "RandomTreeF81.h"
#include "SubMatrix.h"

namespace large {

// Sites to simulate: all of them, or an eighth under the address sanitizer,
// whose build runs many times slower (every site underflows on its own).
#if defined(__SANITIZE_ADDRESS__)
inline int Sites(int n) { return n / 8; }
#else
inline int Sites(int n) { return n; }
#endif

struct Alignment {
  int ntaxa = 0;
  int nstate = 0;
  std::vector<int> parent;     // per node, -1 at the root (the last node)
  std::vector<double> length;  // per node
  std::vector<std::vector<int>> data;  // [taxon][site], -1 missing
};

// A skewed composition of n states, the same for a given n.
inline std::vector<double> Composition(int n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::gamma_distribution<double> ga(3.0);
  std::vector<double> pi(n);
  double sum = 0;
  for (double& x : pi) sum += (x = 0.2 + ga(g));
  for (double& x : pi) x /= sum;
  return pi;
}

// A random rooted tree by random joins (branch lengths 0.05 to 0.4) and an
// alignment simulated along it under F81 with a skewed composition, with about
// one cell in fifty missing.
inline Alignment Simulate(int ntaxa, int nsite, int nstate, unsigned seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  randomtree::TreeAlignment t = randomtree::SimulateF81(ntaxa, nsite, Composition(nstate, seed + 1), 0.05, 0.35, g);
  Alignment a;
  a.ntaxa = ntaxa;
  a.nstate = nstate;
  a.parent = std::move(t.parent);
  a.length = std::move(t.length);
  a.data = std::move(t.data);
  for (auto& row : a.data)
    for (int& cell : row)
      if (U(g) < 0.02) cell = -1;
  return a;
}

// The tree as unrooted Newick text (taxa T0, T1, ...): the root's two branches
// become one.
inline std::string UnrootedNewick(const Alignment& a) {
  const int nnode = static_cast<int>(a.parent.size());
  std::vector<std::vector<int>> children(nnode);
  int root = -1;
  for (int i = 0; i < nnode; i++) {
    if (a.parent[i] < 0) {
      root = i;
    } else {
      children[a.parent[i]].push_back(i);
    }
  }
  std::ostringstream os;
  os.precision(17);
  std::function<void(int, double)> write = [&](int node, double length) {
    if (children[node].empty()) {
      os << "T" << node;
    } else {
      os << "(";
      write(children[node][0], a.length[children[node][0]]);
      os << ",";
      write(children[node][1], a.length[children[node][1]]);
      os << ")";
    }
    os << ":" << length;
  };
  int inner = children[root][1], other = children[root][0];
  if (children[inner].empty()) std::swap(inner, other);
  os << "(";
  write(other, a.length[other] + a.length[inner]);
  os << ",";
  write(children[inner][0], a.length[children[inner][0]]);
  os << ",";
  write(children[inner][1], a.length[children[inner][1]]);
  os << ");";
  return os.str();
}

// What a state is built with. The reference composition is Composition(n, 5);
// the root breakpoint carries it, or the uniform composition when flatRootBP.
struct Spec {
  Switch refFast = No;
  Switch modeFast = Yes;
  double sub = 0;
  double bpi = 0;
  int ncat = 4;
  bool normalise = true;
  bool matrixBP = false;    // every breakpoint has its own matrix
  int nbp = 0;              // breakpoints, on branches spread over the tree
  bool bpsOfReference = false;  // they carry the reference composition
  bool unitRR = false;      // every exchangeability 1 (else drawn in 0.2..2)
  bool flatRootBP = false;
  bool cached = false;      // partial-likelihood buffers of the breakpoint matrices
  int nmode = 3;
  double pconst = 0;
};

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

inline Built Build(const Alignment& a, const Spec& s) {
  Built b;
  b.param = handbuilt::Parameters(a.nstate, a.data);
  MCParameters& p = *b.param;
  p.GammaNcat = s.ncat;
  p.Normalise = s.normalise ? Yes : No;
  p.RefFastCompute = s.refFast;
  p.ModeFastCompute = s.modeFast;
  p.SUBModelSwitch = s.sub;
  p.BPIModelSwitch = s.bpi;
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  q.IsInitMatrixBP = s.matrixBP ? Yes : No;
  handbuilt::InstallTree(q, a.parent, a.length);

  std::mt19937_64 g(17);
  std::uniform_real_distribution<double> U(0.2, 2.0);
  const std::vector<double> pi = Composition(a.nstate, 5);
  for (int k = 0; k < q.Nstate; k++) q.RefStationary[k] = pi[k];
  for (int i = 0; i < q.Nrr; i++) {
    const double rr = U(g);  // drawn in every case, so that what follows is the same
    q.RefRR[i] = s.unitRR ? 1 : rr;
  }
  for (int i = 0; i < q.Nrr; i++) q.ModeRR[i] = q.RefRR[i];
  if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
  if (s.refFast == Yes) {
    q.UpdateRefZipForAllSites();
    q.ComputeRefRateFactor();
  }

  q.Nmode = s.nmode;
  for (int m = 0; m < q.Nmode; m++) {
    const std::vector<double> profile = m == 0 ? pi : Composition(a.nstate, 100 + m);
    for (int k = 0; k < q.Nstate; k++) q.Stationary[m][k] = profile[k];
  }
  for (int site = 0; site < q.Nsite; site++) q.Mode[site] = site % q.Nmode;
  q.UpdateModes();
  if (s.modeFast == No) {
    for (int m = 0; m < q.Nmode; m++) q.mMatrixArray[m]->ComputeArray();
  }

  auto hang = [&](int k, int branch, double abscisse, const std::vector<double>& stat) {
    handbuilt::AddBreakpoint(q, k, branch, abscisse, stat);
  };
  hang(0, q.branchRoot->indexTipNode, 0, s.flatRootBP ? std::vector<double>(a.nstate, 1.0 / a.nstate) : pi);
  std::uniform_real_distribution<double> position(0, 1);
  for (int k = 1; k <= s.nbp; k++) {
    int branch = (k * 7919) % q.Nnode;
    if (&q.branchTree[branch] == q.branchRoot) branch = (branch + 1) % q.Nnode;
    hang(k, branch, position(g), s.bpsOfReference ? pi : Composition(a.nstate, 200 + k));
  }
  if (s.modeFast == Yes) {
    q.createZipCATBPstationary();
    q.resizeCATBPstationary();
    q.updateCATBPstationary();
    q.UpdateZipForAllSites();
    q.ComputeRateFactorForAllModes();
  }
  q.pconst = s.pconst;
  q.gamma = 0.7;
  if (s.ncat > 0) q.DiscCateRate();
  if (s.cached) {
    q.IsInitPruningWithPartial = Yes;
    q.SetWithPartialBUFFER();
    q.SetPartialFlagToZero();
  }
  return b;
}

// The likelihood energy computed afresh.
inline double Energy(Quorvane& q) {
  q.mLogSampling = -1;
  return q.logSampling();
}

}  // namespace large

#endif
