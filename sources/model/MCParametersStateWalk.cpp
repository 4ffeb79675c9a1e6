// What the schedule walk asks of the two model states when substitution
// mapping is on: whether a mapping is held, dropping it, drawing one on
// nextState and giving currentState the same, and recomputing the energies
// once the mapping is gone. The move itself comes from the moves.

#include "MCParameters.h"
#include "Quorvane.h"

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
    for (int i = 0; i < Nsite; i++) currentState->rate[i] = nextState->rate[i];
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
  };
  return ops;
}
