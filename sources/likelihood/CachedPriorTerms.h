#ifndef CACHEDPRIORTERMS_H
#define CACHEDPRIORTERMS_H

// The Dirichlet sums of the prior energy (breakpoint compositions, mode
// profiles), which the moves that change one hyperparameter many times in a
// row evaluate again and again.
//
// Its costly terms are Dirichlet densities of many compositions (the
// breakpoint compositions, the mode profiles) under one shared centre and
// concentration: the log-gamma of each concentration x centre entry is the
// same for every composition, and the logarithms of a composition's entries
// do not change while only hyperparameters move. Both are computed once and
// the densities summed with the same operations in the same order as the full
// computation, so the energies (and every acceptance) stay exactly as they
// were. The logarithms are kept per thread and checked against the
// compositions' values at each call, so a stale entry can never be used.

class Quorvane;

namespace priorterms {

// logPriorBPstatMarkov0(): the breakpoint compositions' Dirichlet densities
// under the shared centre and concentration.
double BreakpointCompositionsDensity(const Quorvane& q);

// logPriorBPbeforeRoot() under the Markov-0 form: minus the Dirichlet density
// of the composition above the root, from the same shared terms as the
// breakpoint compositions (same bits as Random::DirichletDensity).
double BeforeRootDensity(const Quorvane& q);

// The table of std::log(i) for the counts i = 0 .. largest (the breakpoint
// count's factorial terms): the same bits as the calls, without their cost.
// Valid until the next call.
const double* CountLogs(int largest);

// std::log(length) of the length of branch `branch`, kept while the length
// is the same value.
double LogOfBranchLength(int branch, double length);

// logModeStatPrior(): every mode's profile prior.
double LogModeStatPrior(Quorvane& q);

// logPrior() of q computed afresh (the cached energy is neither read nor
// written), with its side effects: the total branch length and the
// out-of-range counters of the run parameters.
double LogPrior(Quorvane& q);

}  // namespace priorterms

#endif
