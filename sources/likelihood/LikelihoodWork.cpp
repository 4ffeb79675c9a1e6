/*
 * Creates the likelihood scratch space on first use and refits it to the current model dimensions
 * at each request.
 */
#include "LikelihoodWork.h"

void Quorvane::LikelihoodWorkRelease::operator()(LikelihoodWork* work) const { delete work; }

Quorvane::LikelihoodWork& Quorvane::Work() {
  if (!likelihoodWork) likelihoodWork.reset(new LikelihoodWork());
  LikelihoodWork& work = *likelihoodWork;
  work.cache.Configure(Nnode + BPslotNumber, NRateMode > 0 ? NRateMode : 1, Nstate);
  // Buffers are zeroed only when their size changes; otherwise they keep the values of earlier
  // use.
  if (static_cast<int>(work.bottom.size()) != Nstate) {
    work.bottom.assign(Nstate, 0);
    work.law.assign(Nstate, 0);
    work.rootLaw.assign(Nstate, 0);
  }
  if (static_cast<int>(work.rowScale.size()) != Ntaxa + 1) work.rowScale.assign(Ntaxa + 1, 0);
  if (static_cast<int>(work.branchScale.size()) != Nnode) work.branchScale.assign(Nnode, 0);
  return work;
}
