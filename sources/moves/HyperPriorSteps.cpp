#include "HyperPriorSteps.h"

#include <cmath>

#include "CachedPriorTerms.h"
#include "MoveProtocol.h"
#include "Quorvane.h"

namespace moves {

double PosteriorWithCachedPrior(Quorvane& q) {
  // a cached posterior is returned as it is, as logPosterior() would
  if (q.mLogPosterior == -1 && q.mLogPrior == -1) q.mLogPrior = priorterms::LogPrior(q);
  return q.logPosterior();
}

double CachedPriorScalarStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value) {
  auto propose = [&] {
    const double m = MultiplierExponent(delta);
    working.*value *= std::exp(m);
    working.mLogPrior = -1;
    working.mLogPosterior = -1;
    return -m;
  };
  auto touched = [value](Quorvane& to, Quorvane& from) {
    to.*value = from.*value;
    CopyPriorEnergies(to, from);
  };
  return MetropolisStep(working, backup, PosteriorWithCachedPrior(working), propose,
                        [&] { return PosteriorWithCachedPrior(working); }, touched);
}

}  // namespace moves
