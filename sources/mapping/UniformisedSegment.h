#ifndef UNIFORMISEDSEGMENT_H
#define UNIFORMISEDSEGMENT_H

// One segment of the compressed-state F81 process drawn given the states at its two ends,
// by uniformisation: events come as a Poisson process of mean lambda over the segment and
// each enters a state drawn from the profile pi, so an event may keep the current state.

namespace mapping {

// Number of events given start state x and end state y. x != y: Poisson of mean lambda
// conditioned on at least one event (lambda must be positive). x == y: n = 0 with
// probability e / D, n = i >= 1 with probability e lambda^i pi(x) / i! / D, where
// e = exp(-lambda) and D = e + (1 - e) pi(x); one uniform, first count whose running sum
// exceeds it. Returns -1 when rounding leaves every running sum at or below the uniform.
int DrawUniformisedCount(int x, int y, double lambda, double pix);

// The probability of n events when x == y (the law above), for any n >= 0.
double SameStateCountProbability(int n, double lambda, double pix);

// A state drawn from the profile pi of z entries: one uniform, first state whose running
// sum exceeds it; -1 when none does.
int DrawFromProfile(const double* pi, int z);

}  // namespace mapping

#endif
