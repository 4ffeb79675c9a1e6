// See WaitingModeRewrites.h.

#include "WaitingModeRewrites.h"

#include <functional>
#include <utility>

#include "BreakpointAreaRewrites.h"
#include "MappingCatBPModeRewrite.h"
#include "Quorvane.h"

namespace moves {

void WalkWithWaitingRewrites(MCParameters& p, MCParameters::ScheduleOperations ops) {
  auto settleModes = [&p] { mapping::SettleModeRewrites(*p.nextState, *p.currentState); };
  auto settleAreas = [&p] { SettleAreaRewrites(*p.nextState, *p.currentState); };
  auto settleRoot = [&p] { SettleRootRewrite(*p.nextState, *p.currentState); };
  auto settle = [settleModes, settleAreas, settleRoot] {
    settleModes();
    settleAreas();
    settleRoot();
  };
  // Wraps a step so that all three kinds of waiting rewrite are settled just before it runs. The
  // step is moved into the closure, which then owns it.
  auto settled = [settle](std::function<void()> step) {
    return [settle, step = std::move(step)] {
      settle();
      step();
    };
  };
  ops.deleteMappings = settled(std::move(ops.deleteMappings));
  ops.drawMapping = settled(std::move(ops.drawMapping));
  ops.refreshEnergies = settled(std::move(ops.refreshEnergies));
  // the area rewrites wait through the steps of the type that left them
  // (breakpoint compositions or exchangeabilities), not through the other's
  int lastType = -1;
  ops.runMove = [settleModes, settleAreas, settleRoot, &lastType, run = std::move(ops.runMove)](
                    MoveType type, double delta, int n) {
    // A run of ModeStationary moves keeps its mode rewrites waiting, and a move of another type
    // settles them before it starts.
    if (type != ModeStationary) settleModes();
    if (type != lastType) settleAreas();
    // The root rewrite follows the same rule, with beforeRoot as the one type that may leave it
    // waiting.
    if (type != beforeRoot) settleRoot();
    lastType = type;
    return run(type, delta, n);
  };
  p.nextState->deferModeRewrite = true;
  p.nextState->deferAreaRewrite = true;
  p.MoveWith(ops);
  // The last move of the pass has no successor to settle what it left, so this call does it.
  settle();
  p.nextState->deferModeRewrite = false;
  p.nextState->deferAreaRewrite = false;
}

}  // namespace moves
