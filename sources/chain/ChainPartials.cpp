#include "ChainPartials.h"

#include <algorithm>

#include "KeptPartials.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

// What keeping would hold at most: every node (a bound on the internal ones
// and the branches of the branch tree), every category, every site (a bound
// on the distinct columns) and state.
double KeptBytes(const Quorvane& q) {
  return 8.0 * q.Nnode * std::max(1, q.NRateMode) * q.Nsite * q.Nstate;
}

void KeepIfItFits(Quorvane* q) {
  if (q == nullptr) return;
  partials::Keep(*q, KeptBytes(*q) <= kKeptPartialsBudget);
}

}  // namespace

void KeepChainPartials(MCParameters& p) {
  KeepIfItFits(p.GetCurrentState());
  KeepIfItFits(p.GetNextState());
}
