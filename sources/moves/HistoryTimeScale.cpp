// See HistoryTimeScale.h.

#include "HistoryTimeScale.h"

#include <cmath>

#include "Quorvane.h"

namespace moves {

HistoryTime SiteHistoryTime(const Quorvane& q, int site) {
  HistoryTime t;
  for (int i = 0; i < q.Nnode; i++) {
    if (&q.tree[i] == q.root) continue;  // the root holds its state only
    t.events += q.MAPPnbSub[i][site];
    t.length += q.tree[i].branchLength;
  }
  return t;
}

// The rate[site] part of the logarithm is left out, as it cancels when two factors are compared.
// With 3 events, rate 1, length 2 and factor 2: -3 ln 2 + 4.
double RateFactorEnergy(const Quorvane& q, int site, const HistoryTime& time, double factor) {
  return -time.events * std::log(factor) + q.rate[site] * factor * time.length;
}

}  // namespace moves
