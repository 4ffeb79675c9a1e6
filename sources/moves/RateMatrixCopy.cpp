// See RateMatrixCopy.h.

#include "RateMatrixCopy.h"

#include <algorithm>

#include "SubMatrix.h"

namespace moves {

void CopyRateMatrix(SubMatrix& to, const SubMatrix& from) {
  // If only `to` is fresh, the short copy would leave its decomposition paired with a generator it
  // no longer matches.
  if (!to.EigenStale() || !from.EigenStale()) {
    to.Copy(from);
    return;
  }
  const int n = to.Nstate;
  if (!to.StatPushed) std::copy(from.mStationary, from.mStationary + n, to.mStationary);
  // One entry per unordered pair of states, so n = 4 copies 6.
  if (!to.RelRatePushed) std::copy(from.mRelativeRate, from.mRelativeRate + n * (n - 1) / 2, to.mRelativeRate);
  std::copy(from.mArray, from.mArray + to.NstateNstate, to.mArray);
}

}  // namespace moves
