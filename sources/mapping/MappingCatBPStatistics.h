#ifndef MAPPINGCATBPSTATISTICS_H
#define MAPPINGCATBPSTATISTICS_H

// Scores of a held compressed CAT+BP history taken from its counts rather than
// site by site, for the moves that change mode profiles or site modes.
//
// In area a (and at the root, under the root law) a site of mode m follows
// pi(a, m) = composition(a) x profile(m), normalised, compressed to the states
// that the site's leaves show plus one pooled state for all the others. With
// the history fixed, the profile terms of the sites of mode m add up to
//     sum_a [ sum_x C(m, a, x) ln pi(a, m)[x] + sum_U P(m, a, U) ln sum_{x in U} pi(a, m)[x] ]
// where C(m, a, x) counts the events of those sites in area a that enter the
// shown state x, and P(m, a, U) those entering the pooled state of sites whose
// unshown states are U. A mode's profile is then scored in O(areas x (states +
// pooled sets)) whatever its number of sites. The time-scale term of
// normalised modes needs only the mode's number of events and sum of rates.
//
// Freshness: Gather reads the count rows (FULLmappSubCount), the root states,
// the site modes and rates in one pass, and nothing is kept beyond the move
// that gathered: the mode-profile move gathers once before its sweep over the
// modes, during which none of these change. So the history's draws, the
// breakpoints' births, deaths and moves and the site mode changes need not
// tell the statistics anything.

#include <vector>

class Quorvane;

namespace mapping {

class CatBPModeStatistics {
 public:
  void Gather(const Quorvane& q);

  // The profile terms (root and every area) of mode m's sites under the current
  // profile products CATBPstationary[a][m] (and CATBPbeforeRoot[m]).
  double ModeLogDensity(const Quorvane& q, int m) const;

  // Events below the root of mode m's sites, and the sum of their rates: the
  // time-scale energy of the mode under rate factor f is
  //     -events ln f + f x rateSum x (tree length).
  double Events(int m) const { return events[m]; }
  double RateSum(int m) const { return rateSum[m]; }

 private:
  struct Pooled {
    int slot;  // area, or `areas` for the root
    int set;   // index into unshown
    double count;
  };
  int n = 0;
  int areas = 0;  // nbBP + 1
  // per mode: C at [slot * n + x], slot `areas` being the root
  std::vector<std::vector<double>> shown;
  std::vector<std::vector<Pooled>> pooled;
  std::vector<std::vector<int>> unshown;  // distinct sets of unshown states
  std::vector<double> events, rateSum;
};

// The same terms one site at a time under any mode, for a sweep that moves
// sites between modes while profiles and areas stay: ln pi(a, m)[x] is taken
// once per (mode, area, state) for the sweep instead of per site. Each entry
// equals the one of FULLzipCATBPprobaMappingWithBuffForSite, bit for bit (the
// same products, logarithms and order of summation).
class CatBPSiteTerms {
 public:
  explicit CatBPSiteTerms(const Quorvane& q);

  // Area a's term of the site under mode m.
  double AreaTerm(int site, int m, int a) const;
  // The root term of the site under mode m.
  double RootTerm(int site, int m) const;

 private:
  const Quorvane& q;
  int n;
  int areas;
  const double* Law(int m, int slot) const;
  std::vector<double> logs;  // [(m * (areas + 1) + slot) * n + x]
};

// Rewrites the site's density buffers (its root and per-area entries, its
// total, and the area totals) for mode m, as FULLzipCATBPprobaMappingWithBuffForSite
// writes them once the site's compressed products follow mode m.
void WriteCatBPSiteRows(Quorvane& q, const CatBPSiteTerms& terms, int site, int m);

}  // namespace mapping

#endif
