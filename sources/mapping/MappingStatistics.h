#ifndef MAPPINGSTATISTICS_H
#define MAPPINGSTATISTICS_H

// Sufficient statistics of the held substitution history, per breakpoint area, under the
// form with a matrix per breakpoint. With the history fixed, the area's log-density is
//     sum_x d(x) W(x) + sum_{x != y} N(x, y) ln q(x, y)
// where W(x) is the time spent in x weighted by each site's rate and N(x, y) counts the
// jumps from x to y, so a move on a breakpoint's composition or on the exchangeabilities
// is scored in O(states^2) instead of a walk over every branch and site. The root terms
// need only the count of each root state.
//
// The per-site split of the same sums (each site's rate-weighted times and its list of
// jumps) is kept too, so that an accepted move rewrites the per-site density buffers in
// O(sites + states visited + jumps) without walking the tree.
//
// Freshness: the statistics depend on the history, on where the breakpoints sit (areas,
// positions), on the tree (topology, lengths) and on the site rates. The history's store
// calls Forget() whenever a history is drawn, copied or dropped; everything else is read
// into a key on each use and compared with the key of the last rebuild, which is rebuilt
// in one pass when they differ. The key costs O(nodes + breakpoints + sites) to read,
// far less than the rebuild, and it needs no counter bumped by the many moves that move,
// create or delete breakpoints, nor by the tree swap of the topology switch. The
// segments each area holds are keyed apart: when only those changed (a breakpoint was
// born, died or moved), the areas whose segments are as before keep their statistics
// and only the others are gathered again.

#include <vector>

#include "BranchEventIndex.h"

class Quorvane;

namespace mapping {

class MappingStatistics {
 public:
  // The held history changed: the next use rebuilds.
  void Forget() {
    built = false;
    ++forgets;
  }
  // How often the held history changed: statistics of other forms compare it with
  // the count at their own gathering.
  unsigned long Forgets() const { return forgets; }

  // The held history's events branch by branch (withTimes: with the states left and the
  // running times, as the matrix form needs), current for q.
  BranchEventIndex& EventIndex(const Quorvane& q, bool withTimes) {
    events.Sync(q, forgets, withTimes);
    return events;
  }

  // The log-density of the held history inside area k under allBP[k]'s current matrix
  // (the sum of the area's terms over every site).
  double AreaLogDensity(Quorvane& q, int k);
  // total plus, area after area, (area log-density - FULLmappBPProba[area]).
  double AddAllAreaChanges(Quorvane& q, double total);
  // Sets each area's total (FULLmappBPProba) to its log-density of the last
  // AddAllAreaChanges, for a step that leaves the per-site rows waiting.
  void KeepScoredAreaTotals(Quorvane& q) const;

  // Sum over sites of ln law[root state].
  double RootLogDensity(Quorvane& q, const double* law);

  // Rewrites area k's per-site buffers (FULLmappSiteAndBPProba[k], FULLmappBPProba[k]
  // and its share of FULLmappSiteProba) for allBP[k]'s current matrix; with no
  // before-root composition, area 0 also rewrites the root terms.
  void WriteAreaRows(Quorvane& q, int k);
  void WriteAllAreaRows(Quorvane& q);

 private:
  // Area k's density and buffer rewrite, the statistics being fresh.
  double AreaTerms(Quorvane& q, int k);
  void WriteRows(Quorvane& q, int k);
  // ln q(x, y) of every jump kind that area k's history holds (the others 0),
  // kept from the last scoring of the area while its generator stays the same:
  // an accepted move rewrites the buffers with the logarithms it was scored with.
  const std::vector<double>& JumpLogs(int k, const double* G);
  void Refresh(Quorvane& q);
  void ReadKey(const Quorvane& q, std::vector<double>& into, std::vector<std::vector<double>>& areaInto) const;
  void Rebuild(Quorvane& q);
  // Gathers again the areas flagged, from every site's history.
  void Gather(Quorvane& q, const std::vector<char>& gather);

  bool built = false;
  unsigned long forgets = 0;
  BranchEventIndex events;
  int n = 0;       // states
  int sites = 0;
  int areas = 0;   // nbBP + 1 at the rebuild
  // what every area depends on (history aside), and per area the segments it holds
  std::vector<double> key, scratchKey;
  std::vector<std::vector<double>> areaKey, scratchAreaKey;
  // per area: W[x] and N[x * n + y]
  std::vector<std::vector<double>> weightedTime;
  std::vector<std::vector<double>> jumpCount;
  // per area: the states in which site s spends time, in increasing order, with its
  // rate-weighted time in each, at timeState / timeValue[timeStart[s]] ..
  // [timeStart[s + 1] - 1] (a state with no time adds nothing to the site's sum, and a
  // site visits few of the states); the jumps of site s are
  // jumpPair[jumpStart[s]] .. jumpPair[jumpStart[s + 1] - 1], each coded x * n + y
  std::vector<std::vector<int>> timeStart;
  std::vector<std::vector<int>> timeState;
  std::vector<std::vector<double>> timeValue;
  std::vector<double> siteScratch;  // areas x n: one site's times during a rebuild
  std::vector<std::vector<int>> jumpStart;
  std::vector<std::vector<int>> jumpPair;
  std::vector<double> rootCount;  // per state
  // per area: the jump kinds it holds (x * n + y with N(x, y) != 0, increasing), the
  // generator's entries at them at the last scoring and the jump logarithms
  std::vector<std::vector<int>> jumpKinds;
  std::vector<std::vector<double>> logGenerator;
  std::vector<std::vector<double>> jumpLogs;
  std::vector<char> logsKept;
  std::vector<double> scoredAreaTerms;  // per area, from the last AddAllAreaChanges
};

// The statistics kept for a state (made on first use), and their forgetting by the store.
MappingStatistics& StatisticsOf(Quorvane& q);
void ForgetStatistics(Quorvane& q);

// The held history's total log-density once allBP[k]'s matrix changed (and, for the root
// breakpoint without a before-root composition, the root law with it): the total before
// the change (minus lastProbaMapping) with area k's terms, as its buffers hold them,
// replaced. The buffers are not touched; WriteAreaRows brings them in line on acceptance.
double LogDensityAfterAreaChange(Quorvane& q, int k);

// The same once every area's matrix changed (new exchangeabilities), and the rewrite of
// every area's buffers that goes with it.
double LogDensityAfterAllAreasChange(Quorvane& q);
void WriteAllAreaRows(Quorvane& q);
// Instead of the rewrite: every area's total as LogDensityAfterAllAreasChange
// scored it, the per-site rows left for WriteAreaRows.
void KeepAllAreaTotals(Quorvane& q);

}  // namespace mapping

#endif
