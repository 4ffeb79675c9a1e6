#ifndef ANCESTRALBLOCKPRUNING_H
#define ANCESTRALBLOCKPRUNING_H

// The pruning of the node-state sampler under the breakpoint matrices, for a
// chain's posterior draws (rate categories drawn from the posterior, no given
// values): the sites' groups of equal columns are pruned a window of sites at
// a time, branch by branch over all the window's groups, instead of one site's
// whole tree at a time. Every vector is the one the site-by-site engine gives
// bit for bit:
//   - a segment's step gives what the state's transition cache gives the
//     engine (the same transition matrix, formed by the same kernel, or the
//     direct eigen form where the cache uses it), with the same segment times
//     and zero-time copies;
//   - the first site of the pass is pruned by the engine itself at every
//     category, since that first use of each segment is the direct form, and
//     those vectors are kept apart; which of them or of the later matrix-form
//     ones a site of that group draws on follows the rule of SitePruning (the
//     vectors in place, the latest pruned at the category, else pruned anew).
// The draws then run on the tree as before: the site's vectors are copied into
// place, and every site still makes its own draws in the same order.

#include <functional>
#include <vector>

#include "AncestralSteps.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace ancestral {

class BlockPruning {
 public:
  // prune(site): the engine's pruning of a site at the rate in force, into the tree.
  BlockPruning(Quorvane& s, int ncategory, std::function<void(int)> prune);

  // The root likelihood of `site` at category k (whose rate is the site's in force).
  RootLikelihood At(int site, int k);
  // Puts the vectors of the site's group at category k in place for its draws.
  void Place(int site, int k);

 private:
  enum class Version { None, Direct, Matrix };
  struct Held {
    int group = -1;
    int category = -1;
    Version version = Version::None;
    bool operator==(const Held& o) const {
      return group == o.group && category == o.category && version == o.version;
    }
  };

  void PruneWindow(int from);
  void PruneWindowAt(int k);
  void Step(int slot, const BP* bp, double time, int into, int below, int k);
  void Copy(int into, int below, int k);
  const double* MatrixOf(int slot, int k, const SubMatrix& m, double time);
  RootLikelihood RootOf(const double* vectors, const int* scales) const;
  void Put(const double* vectors, const int* scales);
  void Save(double* vectors, int* scales) const;

  double* WindowVectors(int w, int k) {
    return window.data() + (static_cast<std::size_t>(w) * categories + k) * vectorCount * n;
  }
  int* WindowScales(int w, int k) {
    return windowScale.data() + (static_cast<std::size_t>(w) * categories + k) * scaleCount;
  }

  Quorvane& s;
  int categories;
  int n;
  int nodes;        // branches of the branch tree
  int vectorCount;  // branches, then breakpoints 1..nbBP
  std::size_t scaleCount;  // the work space's branch scales
  std::function<void(int)> prune;
  std::vector<Branch*> postorder;
  std::vector<int> groupOf;
  int firstGroup;  // the group of site 0, whose first pruning is the direct form

  // the first site's vectors at each category, and what SitePruning would hold
  std::vector<double> direct;
  std::vector<int> directScale;
  std::vector<char> known;  // (group, category) pruned once
  std::vector<RootLikelihood> likelihood;
  std::vector<int> keptGroup;
  std::vector<Version> keptVersion;
  Held held;
  Held inTree;  // what the tree's vectors are

  // the window: sites [windowFrom, windowTo), its groups (not the first site's)
  int windowFrom = 0, windowTo = 0;
  std::vector<int> slotOf;        // group -> window slot, -1 when absent
  std::vector<int> windowGroups;  // window slot -> group
  std::vector<int> windowSite;    // window slot -> a site of the group
  std::vector<double> window;
  std::vector<int> windowScale;
  std::vector<double> bottom;     // window slot x n
  std::vector<int> bottomState;   // window slot -> the leaf's state under `bottom`, else -1
  std::vector<int> general;       // window slots stepped by the full product
  std::vector<double> interleaved;  // scratch of the eight-vector step
  // the segments' transition matrices by (slot, category), with the time and
  // eigen system each was formed for
  std::vector<std::vector<double>> matrices;
  std::vector<double> matrixTime;
  std::vector<const double*> matrixOf;
  std::vector<char> matrixFinite;  // every entry finite: a leaf's step may read a column
};

}  // namespace ancestral

#endif
