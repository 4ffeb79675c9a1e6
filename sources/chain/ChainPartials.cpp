#include "ChainPartials.h"

#include <algorithm>

#include "KeptPartials.h"
#include "LikelihoodForms.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

// What keeping would hold at most: every node (a bound on the internal ones
// and the branches of the branch tree), every category, every site (a bound
// on the distinct columns) and state; under CAT x BP two versions of each
// and two copies of the laws of every breakpoint slot.
double KeptBytes(const Quorvane& q) {
  const bool catbp = LikelihoodFormOf(*q.mParam) == LikelihoodForm::ModeBPzip;
  const double rows =
      (catbp ? 2 : 1) * q.Nnode * std::max(1, q.NRateMode) + (catbp ? 2 * BPslotNumber : 0);
  return 8.0 * rows * q.Nsite * q.Nstate;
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
