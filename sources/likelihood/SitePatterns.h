#ifndef SITEPATTERNS_H
#define SITEPATTERNS_H

#include <cstddef>
#include <vector>

// The sites 0 .. nsite-1 of an alignment grouped by their columns, for the
// block forms whose model is the same at every site: a column is computed once
// for all the sites that carry it. With grouping off, every site is its own
// pattern (in site order).
namespace batch {

// On unless a benchmark turns it off to compare with and without.
extern bool groupColumns;

struct SitePatterns {
  int count = 0;              // number of patterns
  std::vector<int> ofSite;    // the pattern of each site
  std::vector<int> firstSite; // the first site of each pattern
  // Per taxon, the pattern's state with missing cells (any negative code)
  // mapped to `missing`: codes[taxon * count + pattern].
  std::vector<int> codes;
  // A number given when the grouping was made (GroupSites), never reused: two
  // groupings with the same number are the same.
  unsigned long generation = 0;
  const int* CodesOf(int taxon) const { return codes.data() + static_cast<std::size_t>(taxon) * count; }
};

// data[taxon][site]; grouping follows groupColumns unless `group` is false.
SitePatterns GroupSites(const std::vector<std::vector<int>>& data, int ntaxa, int nsite,
                        int missing, bool group = true);

// The same, remembered: while the alignment's cells are those of an earlier
// call with the same arguments (checked cell by cell, which costs far less
// than grouping), the earlier result is returned. The alignment may change
// between calls (simulated data, imputed cells): it is then grouped anew.
// The reference stays valid until the next call on this thread.
const SitePatterns& GroupSitesRemembered(const std::vector<std::vector<int>>& data, int ntaxa,
                                         int nsite, int missing);

// The patterns split further by a class of each site (for CAT, its mode,
// 0 <= class < nclass): out groups the sites whose columns and classes are
// both equal; its codes are left empty.
void SplitByClass(const SitePatterns& columns, const std::vector<int>& classOf, int nclass,
                  SitePatterns& out);

}  // namespace batch

#endif
