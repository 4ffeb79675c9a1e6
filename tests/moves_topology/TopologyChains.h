#ifndef MOVES_TOPOLOGY_CHAINS_H
#define MOVES_TOPOLOGY_CHAINS_H

// Chains for the topology-move tests: run parameters read from an init file
// written here (settings, then the state section) on a small DNA alignment,
// in a scratch directory, as a new chain reads them; and descriptions of the
// trees independent of node labels and child order.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"

namespace topotest {

struct Chain {
  std::string dir;
  std::unique_ptr<MCParameters> param;
  Quorvane& next() { return *param->nextState; }
  Quorvane& current() { return *param->currentState; }
  ~Chain();
};

// `settings` go before "InitState", `state` after it; the alignment has
// `ntaxa` taxa (T0, T1, ...) and `nsite` sites. The generator is seeded with
// `seed` before the states are built.
std::unique_ptr<Chain> MakeChain(int ntaxa, int nsite, const std::string& settings,
                                 const std::string& state, int seed);

// Rooted topology of the breakpoint tree, as nested sorted leaf groups.
std::string RootedTopology(const Quorvane& q);
// Unrooted topology of the node tree: its non-trivial splits, each given by
// the side without leaf 0.
std::string UnrootedTopology(const Quorvane& q);

// A canonical text of the whole breakpoint tree: per branch its parent, its
// children (as a set), its length and its breakpoints (slot number,
// abscissa and composition), lengths and abscissae printed with `digits`
// significant digits.
std::string BreakpointTreeText(const Quorvane& q, int digits);
// The same for the node tree as an unrooted tree: its splits with lengths.
std::string NodeTreeText(const Quorvane& q, int digits);

// The splits of the node tree (the side without leaf 0, as text) with the
// lengths of their unrooted branches.
std::map<std::string, double> SplitLengths(const Quorvane& q);

// Silences std::cerr while it lives (the global move reports every rerooting).
class QuietErrors {
 public:
  QuietErrors();
  ~QuietErrors();

 private:
  std::streambuf* saved_;
};

// Pearson's chi-square of counts against equal expected frequencies.
double ChiSquareUniform(const std::vector<long>& counts);

}  // namespace topotest

#endif
