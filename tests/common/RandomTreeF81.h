#ifndef TESTS_COMMON_RANDOMTREEF81_H
#define TESTS_COMMON_RANDOMTREEF81_H

// A random rooted tree and an alignment simulated along it under F81, for the
// large-tree tests and the likelihood benchmarks: leaves 0..n-1 joined at random
// into inner nodes n..2n-2 (the root last), every branch lengthMin + lengthSpan*U
// long, the root's state drawn from the composition and each branch keeping its
// parent's state with probability e^-length (else a fresh draw). The draws come
// from `g` in a fixed order, so one seed always gives the same tree and data.

#include <cmath>
#include <random>
#include <vector>

namespace randomtree {

struct TreeAlignment {
  std::vector<int> parent;             // per node, -1 at the root
  std::vector<double> length;          // per node
  std::vector<std::vector<int>> data;  // [taxon][site]
};

inline TreeAlignment SimulateF81(int ntaxa, int nsite, const std::vector<double>& pi, double lengthMin,
                                 double lengthSpan, std::mt19937_64& g) {
  std::uniform_real_distribution<double> U(0, 1);
  TreeAlignment a;
  const int nnode = 2 * ntaxa - 1;
  const int nstate = static_cast<int>(pi.size());
  a.parent.assign(nnode, -1);
  a.length.assign(nnode, 0);
  std::vector<int> pool;
  for (int i = 0; i < ntaxa; i++) pool.push_back(i);
  for (int next = ntaxa; next < nnode; next++) {
    for (int c = 0; c < 2; c++) {
      const int pick = static_cast<int>(U(g) * pool.size());
      a.parent[pool[pick]] = next;
      a.length[pool[pick]] = lengthMin + lengthSpan * U(g);
      pool.erase(pool.begin() + pick);
    }
    pool.push_back(next);
  }
  auto draw = [&]() {
    const double u = U(g);
    double acc = 0;
    for (int k = 0; k < nstate; k++)
      if ((acc += pi[k]) > u) return k;
    return nstate - 1;
  };
  std::vector<std::vector<int>> state(nnode, std::vector<int>(nsite));
  for (int node = nnode - 1; node >= 0; node--) {  // parents have larger labels
    for (int site = 0; site < nsite; site++) {
      if (a.parent[node] < 0) {
        state[node][site] = draw();
      } else {
        const int up = state[a.parent[node]][site];
        state[node][site] = U(g) < std::exp(-a.length[node]) ? up : draw();
      }
    }
  }
  a.data.assign(state.begin(), state.begin() + ntaxa);
  return a;
}

// The skewed composition of the benchmarks: pi_k proportional to 1/(k+1).
inline std::vector<double> HarmonicComposition(int nstate) {
  std::vector<double> pi(nstate);
  double sum = 0;
  for (int k = 0; k < nstate; k++) sum += (pi[k] = 1.0 / (k + 1));
  for (double& x : pi) x /= sum;
  return pi;
}

}  // namespace randomtree

#endif
