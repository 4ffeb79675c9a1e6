#ifndef MAPPINGCATBPMODEREWRITE_H
#define MAPPINGCATBPMODEREWRITE_H

// After mode profiles change under a held compressed CAT+BP history: the
// compressed products of the sites of those modes (every area, and above the
// root) in a state and its backup, and the state's density buffers of those
// sites, rewritten in one pass per area.
//
// A site's compressed product copies its shown states' entries from the mode's
// product and pools the others; sites of one mode that leave the same states
// unshown share the pooled entry, so it is summed once per (area, mode, set),
// and each logarithm is taken once per (area, mode, state) or pooled set. Every
// entry written is the one that ZipComposition and the per-site scorer
// (FULLzipCATBPprobaMappingWithBuffForSite) give, bit for bit; the area totals
// take each site's change in site order, as a site-by-site rewrite does.

#include <vector>

class Quorvane;

namespace mapping {

class CatBPModeStatistics;

// The full products of `q` must already follow the new profiles; `changed[m]`
// flags the modes to rewrite. The backup takes the same compressed products
// (its density buffers are not kept).
void RewriteModeSites(Quorvane& q, Quorvane& backup, const CatBPModeStatistics& statistics,
                      const std::vector<char>& changed);

}  // namespace mapping

#endif
