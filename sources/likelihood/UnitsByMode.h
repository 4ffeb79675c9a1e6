#ifndef UNITSBYMODE_H
#define UNITSBYMODE_H

#include <vector>

#include "SitePatterns.h"

namespace batch {

// SplitByClass(columns, mode, nmode), remembered: while the grouping of the
// columns is the same (its generation) and so is every site's mode, the
// earlier split is returned without being made again, as most moves change
// neither. The reference stays valid until the next call on this thread.
const SitePatterns& UnitsByModeRemembered(const SitePatterns& columns,
                                          const std::vector<int>& mode, int nmode);

}  // namespace batch

#endif
