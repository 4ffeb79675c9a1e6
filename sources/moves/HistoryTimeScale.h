#ifndef HISTORYTIMESCALE_H
#define HISTORYTIMESCALE_H

// The time-scale part of a compressed CAT+BP history's density.
//
// A site's history is drawn by uniformisation at the rate rho = rate[site] x
// the rate factor of the site's mode: its events (those that keep the state
// included) form a Poisson process of intensity rho along the tree, so the
// history's density holds rho^n e^(-rho L) besides the profile entries of the
// states entered (n the site's events below the root, L the tree length). The
// stored mapping densities keep only the profile entries; the factor matters
// whenever a move changes a rate factor while a history is held (mode
// profiles under normalised modes, a site changing mode), and such a move adds
// the change of this energy to its test.

class Quorvane;

namespace moves {

// The site's history: number of events below the root, and the tree length.
struct HistoryTime {
  int events = 0;
  double length = 0;
};

HistoryTime SiteHistoryTime(const Quorvane& q, int site);

// Minus the log of the factor rho^n e^(-rho L) that depends on the mode's rate
// factor f: -n ln f + rate[site] f L.
double RateFactorEnergy(const Quorvane& q, int site, const HistoryTime& time, double factor);

}  // namespace moves

#endif
