// What the schedule walk asks of the two model states when substitution
// mapping is on: whether a mapping is held, dropping it, drawing one on
// nextState and giving currentState the same, and recomputing the energies
// once the mapping is gone. The move itself comes from the moves.
//
// Both operations run the pruning on nextState only, which leaves its site
// rates (under discrete gamma: the category drawn with the history, or the
// last category evaluated) and the vectors its breakpoints carry changed; they
// are copied to currentState so that the two states stay equal, records
// included.

#include <algorithm>

#include "MCParameters.h"
#include "Quorvane.h"

namespace {

void CopyPruningLeftovers(Quorvane& to, const Quorvane& from) {
  std::copy(from.rate.begin(), from.rate.end(), to.rate.begin());
  for (int k = 0; k <= from.nbBP && k <= to.nbBP; k++) {
    if (to.allBP[k] && from.allBP[k]) to.allBP[k]->partialL = from.allBP[k]->partialL;
  }
  to.totalBranchLenght = from.totalBranchLenght;
}

}  // namespace

MCParameters::ScheduleOperations MCParameters::StateScheduleOperations() {
  ScheduleOperations ops;
  ops.holdsMapping = [this] { return nextState->isInitFULLmapp == Yes; };
  ops.deleteMappings = [this] {
    nextState->deleteFULLmapp();
    currentState->deleteFULLmapp();
  };
  ops.drawMapping = [this] {
    nextState->computeCurrentFULLmapp();
    currentState->CloneFULLmapp(*nextState);
    CopyPruningLeftovers(*currentState, *nextState);
  };
  ops.refreshEnergies = [this] {
    nextState->mLogPrior = -1;
    nextState->mLogPosterior = -1;
    nextState->mLogSampling = -1;
    nextState->logPosterior();
    currentState->mLogPrior = nextState->mLogPrior;
    currentState->mLogSampling = nextState->mLogSampling;
    currentState->mLogPosterior = nextState->mLogPosterior;
    for (int i = 0; i < Nsite; i++) currentState->mSiteLogSampling[i] = nextState->mSiteLogSampling[i];
    CopyPruningLeftovers(*currentState, *nextState);
  };
  return ops;
}
