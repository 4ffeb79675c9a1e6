#ifndef TRANSITIONCACHE_H
#define TRANSITIONCACHE_H

#include <vector>

// Transition terms of the segments of a tree, remembered across the sites of
// one likelihood pass.
//
// A pass is one top-level evaluation (the whole likelihood, or one site's energy
// asked for from outside); passes may nest, and only the outermost one counts.
// Within a pass no eigen system changes, so the transition matrix of a segment
// is a function of (eigen system, time) alone and can be formed once per
// segment and rate category, then applied to every site. Outside a pass nothing
// is remembered and every step is computed directly.
//
// Slots name segments: the caller gives each segment of the tree a slot number
// below the configured count (for instance the index of the branch, or of the
// breakpoint at the top of the segment). Each slot has one entry per rate
// category, so the categories of one site do not evict each other.
//
// A transition matrix is formed only when the same (eigen system, time) is asked
// for a second time in a slot: with free per-site rates every site has its own
// times and the direct eigen step (two n x n products) is the cheaper one.
//
// F81 survival terms e = exp(-time) depend on the time alone and are remembered
// per slot and category in or out of a pass.
class TransitionCache {
 public:
  // Sizes the cache for nslots segments, ncat categories (at least 1) and
  // nstate states; keeps its contents when the shape is unchanged.
  void Configure(int nslots, int ncat, int nstate);

  void EnterPass();
  void LeavePass();
  bool InPass() const { return depth > 0; }

  // The rate category whose entries the next steps use (0 without categories).
  void SetCategory(int k) { category = (k >= 0 && k < ncat) ? k : 0; }

  // top = transition of bottom over the segment (top differs from bottom).
  void EigenStep(double* top, const double* bottom, int slot, const double* u, const double* invu,
                 const double* v, double time);
  // top = vector at the top of a segment whose bottom is a leaf in `state`.
  void EigenLeafStep(double* top, int state, int slot, const double* u, const double* invu,
                     const double* v, double time);

  // exp(-time), remembered per slot and category.
  double Survival(int slot, double time);

 private:
  struct Entry {
    long pass = -1;
    const double* u = nullptr;
    double time = 0;
    int uses = 0;  // 1: seen once (no matrix yet); 2: matrix formed
    bool hasSurvival = false;
    double survivalTime = 0;
    double survival = 1;
  };
  // The transition matrix of the entry if it should be used, else null.
  const double* Matrix(int slot, const double* u, const double* invu, const double* v,
                       double time);
  Entry* Find(int slot);

  int nslots = 0;
  int ncat = 1;
  int nstate = 0;
  int category = 0;
  int depth = 0;
  long pass = 0;
  std::vector<Entry> entries;
  std::vector<double> matrices;  // one nstate x nstate block per entry
  std::vector<double> scratch;   // nstate doubles
};

#endif
