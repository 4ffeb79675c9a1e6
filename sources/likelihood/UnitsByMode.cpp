/*
 * Keeps one split per thread in function-local statics and hands out a reference to it until the
 * generation, the mode count or a site's mode differs.
 */
#include "UnitsByMode.h"

#include <algorithm>

namespace batch {

const SitePatterns& UnitsByModeRemembered(const SitePatterns& columns,
                                          const std::vector<int>& mode, int nmode) {
  static thread_local SitePatterns units;
  static thread_local unsigned long generation = 0;  // 0: nothing remembered
  static thread_local int classes = 0;
  static thread_local std::vector<int> modes;
  const size_t nsite = columns.ofSite.size();
  // Generation 0 is not reused, and the length check comes before the comparison so that it stays
  // inside mode.
  const bool same = columns.generation != 0 && generation == columns.generation &&
                    classes == nmode && mode.size() >= nsite &&
                    std::equal(modes.begin(), modes.end(), mode.begin(), mode.begin() + nsite);
  if (same) return units;
  SplitByClass(columns, mode, nmode, units);
  generation = columns.generation;
  classes = nmode;
  modes.assign(mode.begin(), mode.begin() + std::min(nsite, mode.size()));
  return units;
}

}  // namespace batch
