#ifndef MAPPINGCATBPSTATISTICS_H
#define MAPPINGCATBPSTATISTICS_H

// Scores of a held compressed CAT+BP history taken from its counts rather than
// site by site, for the moves that change mode profiles or site modes.
//
// In area a (and at the root, under the root law) a site of mode m follows
// pi(a, m) = w_a x S_m / Z(a, m), with w_a the area's composition, S_m the
// profile and Z(a, m) = sum_x w_a[x] S_m[x], compressed to the states that the
// site's leaves show plus one pooled state for all the others. With the
// history fixed, the profile terms of the sites of mode m are
//     sum_x C(m, x) ln S_m[x] - sum_a N(m, a) ln Z(a, m)
//       + sum_{a, U} P(m, a, U) ln sum_{x in U} w_a[x] S_m[x]
// plus sum_{a, x} C(m, a, x) ln w_a[x], which no profile changes. C(m, a, x)
// counts the events of those sites in area a that enter the shown state x
// (C(m, x) over all areas), P(m, a, U) those entering the pooled state of sites
// whose unshown states are U, and N(m, a) all of them. A profile is then scored
// in O(areas x states) plus one logarithm per pooled set, whatever the number
// of sites. The time-scale term of normalised modes needs only the mode's
// number of events and sum of rates.
//
// Freshness: the counts depend on the held history, on the areas (the tree
// and where the breakpoints sit), on the site modes and on the site rates;
// not on any composition or profile, which are read at each score. The store
// forgets the matrix-form statistics (MappingStatistics) whenever a history is
// drawn, copied or dropped, and their count of such changes is part of a key
// read at each use, with the tree, the breakpoints, the modes and the rates;
// the counts are gathered again when the key differs from the one of the last
// gathering. The key costs O(nodes + breakpoints + sites) to read, far less
// than a gathering, and needs no counter bumped by the moves that move,
// create or delete breakpoints or change site modes.

#include <cstdint>
#include <vector>

class Quorvane;

namespace mapping {

class CatBPModeStatistics {
 public:
  // Gathers the counts again unless the key says they are current.
  void Refresh(Quorvane& q);
  void Gather(const Quorvane& q);

  // The profile terms of mode m's sites (root and every area) with `profile` as
  // the mode's profile, less the terms that no profile changes.
  double ProfileLogDensity(const Quorvane& q, int m, const double* profile) const;

  // Events below the root of mode m's sites, and the sum of their rates: the
  // time-scale energy of the mode under rate factor f is
  //     -events ln f + f x rateSum x (tree length).
  double Events(int m) const { return events[m]; }
  double RateSum(int m) const { return rateSum[m]; }

  // The terms of one slot (an area, or RootSlot() for the root) of every site,
  // with laws[m] as mode m's product law in that slot: what a move of that
  // slot's composition changes, in O(modes x states) plus one logarithm per
  // pooled set of each mode.
  double SlotLogDensity(int slot, const std::vector<std::vector<double>>& laws) const;
  int RootSlot() const { return areas; }

  // The site's set of unshown states (-1 for a site that shows them all), and
  // a set's states in increasing order: sites of one set and mode share the
  // pooled entry of every compressed product.
  int UnshownSetOf(int site) const { return siteSet[site]; }
  int UnshownSets() const { return static_cast<int>(unshown.size()); }
  const std::vector<int>& UnshownStates(int set) const { return unshown[set]; }

 private:
  struct Pooled {
    int slot;  // area, or `areas` for the root
    int set;   // index into unshown
    double count;
  };
  int n = 0;
  int areas = 0;  // nbBP + 1
  std::vector<std::vector<double>> shown;  // per mode: C(m, x)
  std::vector<std::vector<double>> total;  // per mode: N(m, slot), slot `areas` the root
  std::vector<std::vector<Pooled>> pooled;
  std::vector<std::vector<int>> unshown;   // distinct sets of unshown states
  std::vector<int> siteSet;                // per site: index into unshown, or -1
  struct SlotPooled {
    int mode;
    int set;
    double count;
  };
  std::vector<std::vector<double>> slotShown;       // per slot: C(m, slot, x) at [m * n + x]
  std::vector<std::vector<SlotPooled>> slotPooled;  // per slot, one entry per (mode, set)
  std::vector<double> events, rateSum;
  std::vector<double> key, scratchKey;
  bool gathered = false;
};

// The statistics kept for a state (made on first use), brought up to date.
CatBPModeStatistics& CatBPStatisticsOf(Quorvane& q);

// Whether a held history is of the compressed CAT+BP form, whose profile and
// composition terms these counts give.
bool CatBPCountsApply(const Quorvane& q);

// The same terms one site at a time under any mode, for a sweep that moves
// sites between modes while profiles and areas stay: ln pi(a, m)[x] is taken
// once per (mode, area, state) for the sweep, when first needed, instead of per
// site. Each entry equals the one of FULLzipCATBPprobaMappingWithBuffForSite,
// bit for bit (the same products, logarithms and order of summation).
class CatBPSiteTerms {
 public:
  explicit CatBPSiteTerms(const Quorvane& q);

  // The site's events with their area, zip state and count, area by area; a
  // shown state carries its place in a mode's logarithms (area x states +
  // state), the pooled state -1.
  struct Entry {
    int area;
    int state;
    int count;
    int place;
  };
  void Entries(int site, std::vector<Entry>& into) const;

  // Area a's term of the site under mode m.
  double AreaTerm(int site, int m, int a) const;
  // The root term of the site under mode m.
  double RootTerm(int site, int m) const;
  // The root term plus the area terms of the site's entries (in their order).
  double SiteTerm(int site, int m, const std::vector<Entry>& entries) const;

 private:
  const Quorvane& q;
  int n;
  int areas;
  double LogOf(int site, int m, int slot, int state) const;
  mutable std::vector<double> logs;  // [(m * (areas + 1) + slot) * n + x], 1 until taken
};

// Rewrites the site's density buffers (its root and per-area entries, its
// total, and the area totals) for mode m, as FULLzipCATBPprobaMappingWithBuffForSite
// writes them once the site's compressed products follow mode m.
void WriteCatBPSiteRows(Quorvane& q, const CatBPSiteTerms& terms, int site, int m);

}  // namespace mapping

#endif
