#include "HyperPriorSteps.h"

#include "CachedPriorTerms.h"
#include "Quorvane.h"

namespace moves {

double PosteriorWithCachedPrior(Quorvane& q) {
  // a cached posterior is returned as it is, as logPosterior() would
  if (q.mLogPosterior == -1 && q.mLogPrior == -1) q.mLogPrior = priorterms::LogPrior(q);
  return q.logPosterior();
}

}  // namespace moves
