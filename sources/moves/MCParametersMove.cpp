// One pass of the move schedule on the two model states: the walk of the run
// parameters (MCParametersWalk.cpp) with the states' mapping operations, each
// move tried on nextState with currentState as its backup, the rewrites of the
// profile sweeps and breakpoint-composition steps left waiting while the move
// repeats (WaitingModeRewrites.h).

#include "MCParameters.h"
#include "Quorvane.h"
#include "WaitingModeRewrites.h"

void MCParameters::Move() {
  ScheduleOperations ops = StateScheduleOperations();
  ops.runMove = [this](MoveType type, double delta, int n) {
    return nextState->Move(type, delta, n, currentState.get());
  };
  moves::WalkWithWaitingRewrites(*this, ops);
}
