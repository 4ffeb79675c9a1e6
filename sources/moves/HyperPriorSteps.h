#ifndef HYPERPRIORSTEPS_H
#define HYPERPRIORSTEPS_H

// Steps on hyperparameters that only prior terms read, with the prior energy
// taken from its cached terms (the same bits as the full computation, at a
// fraction of its cost).

class Quorvane;

namespace moves {

// logPosterior() of q, its prior (when stale along with the posterior) from
// the cached terms.
double PosteriorWithCachedPrior(Quorvane& q);

// PriorScalarMultiplierStep with the prior from the cached terms.
double CachedPriorScalarStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value);

}  // namespace moves

#endif
