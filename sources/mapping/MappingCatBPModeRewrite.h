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

// The rewrite that profile sweeps left waiting in the working state `q`
// (q.modeRewritePending), done for `q` and `backup` at once; the flags are
// cleared. A walk that lets the sweeps wait (q.deferModeRewrite) calls this
// before every step other than another profile sweep and at its end: the
// repeats of a profile move then pay for one rewrite instead of one each, and
// nothing else ever reads a row that waits.
void SettleModeRewrites(Quorvane& q, Quorvane& backup);

}  // namespace mapping

#endif
