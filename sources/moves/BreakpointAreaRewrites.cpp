// See BreakpointAreaRewrites.h.

#include "BreakpointAreaRewrites.h"

#include <algorithm>
#include <cmath>

#include "MappingStatistics.h"
#include "Quorvane.h"

namespace moves {

// Area 0 is the special case: when its step is not counted it may wait only if IsInitBPbeforeRoot
// is Yes, while areas 1 and up need just deferAreaRewrite.
bool AreaRewriteMayWait(const Quorvane& q, int k, bool counted) {
  if (!q.deferAreaRewrite) return false;
  return counted || k != 0 || q.IsInitBPbeforeRoot == Yes;
}

void LeaveAreaRewriteWaiting(Quorvane& q, int k) {
  // The list grows on demand: marking k = 3 on an empty list gives 0, 0, 0, 1. Marking an area
  // twice still costs one rewrite.
  if (static_cast<int>(q.areaRewritePending.size()) <= k) q.areaRewritePending.resize(k + 1, 0);
  q.areaRewritePending[k] = 1;
}

void SettleAreaRewrites(Quorvane& q, Quorvane& backup) {
  std::vector<char>& pending = q.areaRewritePending;
  // Slots run from 0 to nbBP, so with nbBP = 2 and five marks only the first three are read; the
  // clear below drops the rest.
  const int areas = std::min(static_cast<int>(pending.size()), q.nbBP + 1);
  const bool held = q.isInitFULLmapp == Yes && q.FULLmappSiteProba != nullptr;
  bool rescored = false;
  double total = 0;
  // every area waiting (after exchangeability steps): one freshness check for all
  if (q.IsInitMatrixBP == Yes && held && areas == q.nbBP + 1 &&
      std::count(pending.begin(), pending.begin() + areas, 1) == areas) {
    mapping::WriteAllAreaRows(q);
    pending.clear();
    return;
  }
  for (int k = 0; k < areas; k++) {
    if (!pending[k]) continue;
    if (q.IsInitMatrixBP == Yes) {
      if (held) mapping::StatisticsOf(q).WriteAreaRows(q, k);
      continue;
    }
    // The products are remade in both states even with no history held; only the rescoring needs
    // one.
    q.updateZipCATBPstationaryForBP(k);
    backup.cloneZipCATBPstationaryForBP(&q, k);
    if (held) {
      // Assigned, not added: the value from the last area rescored is the one kept.
      total = q.FULLzipCATBPprobaMappingWithBuffForBP(k);
      rescored = true;
    }
  }
  // as after the last accepted step: the held density as the rows sum it
  if (rescored) q.lastProbaMapping = backup.lastProbaMapping = -total;
  pending.clear();
}

void SettleRootRewrite(Quorvane& q, Quorvane& backup) {
  if (!q.rootRewritePending) return;
  q.rootRewritePending = false;
  q.updateZipCATBPbeforeRootForAllSite();
  backup.updateZipCATBPbeforeRootForAllSite();
  if (q.isInitFULLmapp != Yes || q.FULLmappSiteProba == nullptr) return;
  const int root = q.branchRoot->indexTipNode;
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) {
    // Reads the products remade above, so the update has to come first.
    q.FULLmappBPbeforeRootProba[s] = std::log(q.ZipCATBPbeforeRoot[s][q.MAPPstateSub[root][s][0]]);
    // The area part is taken from FULLmappSiteProba as it stands; only the root term is recomputed
    // here.
    total += q.FULLmappBPbeforeRootProba[s] + q.FULLmappSiteProba[s];
  }
  q.lastProbaMapping = backup.lastProbaMapping = -total;
}

}  // namespace moves
