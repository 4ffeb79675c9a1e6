#include "LikelihoodWork.h"

void Quorvane::LikelihoodWorkRelease::operator()(LikelihoodWork* work) const { delete work; }

Quorvane::LikelihoodWork& Quorvane::Work() {
  if (!likelihoodWork) likelihoodWork.reset(new LikelihoodWork());
  LikelihoodWork& work = *likelihoodWork;
  work.cache.Configure(Nnode + BPslotNumber, NRateMode > 0 ? NRateMode : 1, Nstate);
  if (static_cast<int>(work.bottom.size()) != Nstate) {
    work.bottom.assign(Nstate, 0);
    work.law.assign(Nstate, 0);
    work.rootLaw.assign(Nstate, 0);
  }
  return work;
}
