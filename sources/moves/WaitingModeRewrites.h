#ifndef WAITINGMODEREWRITES_H
#define WAITINGMODEREWRITES_H

// One pass of the move schedule in which the mapped CAT+BP profile sweeps
// leave their sites' rewrite waiting while the same move repeats
// (MappingCatBPModeRewrite.h), the mapped breakpoint-composition steps their
// areas' and the mapped exchangeability steps every area's
// (BreakpointAreaRewrites.h): the walk settles them before any other step
// (another move type, a mapping drawn or dropped, the energies recomputed) and
// at the end of the pass, so that no other reader ever meets a waiting row.

#include "MCParameters.h"

namespace moves {

// MCParameters::MoveWith over `ops` (whose runMove tries a move on nextState
// with currentState as backup), with the rewrites of the profile sweeps and
// composition steps left waiting and settled.
void WalkWithWaitingRewrites(MCParameters& p, MCParameters::ScheduleOperations ops);

}  // namespace moves

#endif
