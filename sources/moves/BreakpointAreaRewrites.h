#ifndef BREAKPOINTAREAREWRITES_H
#define BREAKPOINTAREAREWRITES_H

// The per-site rewrite that an accepted mapped composition step owes its
// area, left waiting while the step repeats (Quorvane::deferAreaRewrite).
// Those steps are scored from the held history's statistics, which read no
// per-site row; the one thing they read of the area's buffers, its density
// total, is kept current meanwhile. A walk settles the waiting rewrites before
// any other step and at its end, so nothing else meets a waiting row, and the
// repeats of the step pay for one rewrite per area instead of one each.
// The exchangeability step, which changes every area's matrix, leaves every
// area's rewrite waiting the same way.

class Quorvane;

namespace moves {

// Whether an accepted composition step of area k may leave its rewrite
// waiting: the walk lets it, and the step's scoring reads no per-site row of
// the area. `counted`: scored from the compressed CAT+BP history's counts;
// otherwise from the per-area statistics of the matrix form, whose root terms
// (area 0 with no composition above the root) are read site by site.
bool AreaRewriteMayWait(const Quorvane& q, int k, bool counted);

// Notes area k's rewrite as waiting (in the working state, for both states).
void LeaveAreaRewriteWaiting(Quorvane& q, int k);

// Does the waiting rewrites in `q` and its backup as the accepted steps would
// have done them at once: the compressed products of the areas (in both
// states) and the working state's density rows; the flags are cleared.
void SettleAreaRewrites(Quorvane& q, Quorvane& backup);

// The same for the composition above the root, scored from the compressed
// CAT+BP history's counts: its compressed products (in both states), the root
// terms and the held density as the rows sum them.
void SettleRootRewrite(Quorvane& q, Quorvane& backup);

}  // namespace moves

#endif
