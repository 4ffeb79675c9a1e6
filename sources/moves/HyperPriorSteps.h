#ifndef HYPERPRIORSTEPS_H
#define HYPERPRIORSTEPS_H

// The posterior energy for steps on hyperparameters that only prior terms
// read, the prior taken from its cached terms (the same bits as the full
// computation, at a fraction of its cost).

class Quorvane;

namespace moves {

// logPosterior() of q, its prior (when stale along with the posterior) from
// the cached terms.
double PosteriorWithCachedPrior(Quorvane& q);

}  // namespace moves

#endif
