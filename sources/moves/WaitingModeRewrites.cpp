// See WaitingModeRewrites.h.

#include "WaitingModeRewrites.h"

#include <functional>
#include <utility>

#include "MappingCatBPModeRewrite.h"
#include "Quorvane.h"

namespace moves {

void WalkWithWaitingRewrites(MCParameters& p, MCParameters::ScheduleOperations ops) {
  auto settle = [&p] { mapping::SettleModeRewrites(*p.nextState, *p.currentState); };
  auto settled = [settle](std::function<void()> step) {
    return [settle, step = std::move(step)] {
      settle();
      step();
    };
  };
  ops.deleteMappings = settled(std::move(ops.deleteMappings));
  ops.drawMapping = settled(std::move(ops.drawMapping));
  ops.refreshEnergies = settled(std::move(ops.refreshEnergies));
  ops.runMove = [settle, run = std::move(ops.runMove)](MoveType type, double delta, int n) {
    if (type != ModeStationary) settle();
    return run(type, delta, n);
  };
  p.nextState->deferModeRewrite = true;
  p.MoveWith(ops);
  settle();
  p.nextState->deferModeRewrite = false;
}

}  // namespace moves
