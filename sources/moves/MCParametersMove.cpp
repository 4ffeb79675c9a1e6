// One pass of the move schedule on the two model states: the walk of the run
// parameters (MCParametersWalk.cpp) with the states' mapping operations, each
// move tried on nextState with currentState as its backup.

#include "MCParameters.h"
#include "Quorvane.h"

void MCParameters::Move() {
  ScheduleOperations ops = StateScheduleOperations();
  ops.runMove = [this](MoveType type, double delta, int n) {
    return nextState->Move(type, delta, n, currentState.get());
  };
  MoveWith(ops);
}
