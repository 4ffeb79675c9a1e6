#include "ModelSwitchSchedule.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Fatal.h"
#include "MCParameters.h"

namespace {

const double MaxLevel = 150;  // the largest mean number of breakpoints

bool InUnitRange(double w) {
  return w >= 0 && w <= 1;
}

}  // namespace

double SwitchSteps(const SwitchSchedule& s) {
  return std::trunc(std::fabs((s.FinalBeta - s.InitBeta) / s.BetaStep));
}

namespace {

bool PastFinal(const SwitchSchedule& s, double weight) {
  return (s.InitBeta - s.FinalBeta) * (weight - s.FinalBeta) < 0;
}

// The saves of the stepping phase: one step each, the weight summed as the
// chain sums it, until it has gone past the final weight.
double SteppingSaves(const SwitchSchedule& s) {
  double weight = s.InitBeta;
  double saves = 0;
  do {
    weight += s.BetaStep;
    saves++;
  } while (!PastFinal(s, weight));
  return saves;
}

}  // namespace

double SwitchScheduleLength(const SwitchSchedule& s) {
  const double planned = 2.0 * s.BurnIn + SwitchSteps(s);
  // Completion is first looked at one save after the stepping has ended. Only a
  // burn-in below 3 can be shorter than that (the stepping takes at most two
  // steps more than it counts); the walk is summed only then.
  if (s.BurnIn >= 3 || !SwitchScheduleRefusal(s).empty()) return planned;
  return std::max(planned, s.BurnIn + SteppingSaves(s) + 1);
}

SwitchStep AdvanceSwitchSchedule(const SwitchSchedule& s, SwitchPosition& p, int saved) {
  SwitchStep step;
  if (p.phase == BurnInPhase) {
    if (saved == s.BurnIn) p.phase = SteppingPhase;
    if (saved > s.BurnIn) step.missedBurnIn = true;
  } else if (p.phase == SteppingPhase) {
    p.weight += s.BetaStep;
    if (InUnitRange(p.weight)) step.update = true;
    if (PastFinal(s, p.weight)) {
      // Gone past the final weight: it is taken exactly.
      p.weight = s.FinalBeta;
      p.phase = FinalPhase;
      step.update = true;
    }
  } else {
    step.stop = SwitchScheduleComplete(s, p, saved);
  }
  return step;
}

bool SwitchScheduleComplete(const SwitchSchedule& s, const SwitchPosition& p, int saved) {
  if (p.phase == BurnInPhase || p.phase == SteppingPhase) return false;
  return saved >= SwitchScheduleLength(s);
}

std::string SwitchScheduleRefusal(const SwitchSchedule& s) {
  if (s.BurnIn < 1) {
    return "a burn-in of " + std::to_string(s.BurnIn) +
           " samples is passed by the first save before it can be noticed (at least 1 is needed)";
  }
  if (!InUnitRange(s.InitBeta) || !InUnitRange(s.FinalBeta)) {
    return "the initial weight " + std::to_string(s.InitBeta) + " and the final weight " +
           std::to_string(s.FinalBeta) + " must both lie between 0 and 1";
  }
  if (s.InitBeta == s.FinalBeta) {
    return "the initial and the final weight are both " + std::to_string(s.InitBeta) +
           ", so the stepping never goes past the final one";
  }
  if (s.BetaStep == 0 || (s.BetaStep > 0) != (s.FinalBeta > s.InitBeta)) {
    return "a step of " + std::to_string(s.BetaStep) + " never leads from " +
           std::to_string(s.InitBeta) + " to " + std::to_string(s.FinalBeta);
  }
  if (1.0 + std::fabs(s.BetaStep) == 1.0) {
    return "a step of " + std::to_string(s.BetaStep) + " is too small to change the weight";
  }
  // Two samples of slack for the rounding of the running weight and the save
  // after the stepping.
  const double planned = 2.0 * s.BurnIn + SwitchSteps(s);
  if (planned + 2 > INT_MAX) {
    return "the schedule would need more samples than a chain can count (" +
           std::to_string(planned) + ")";
  }
  return "";
}

std::string BreakpointSteppingRefusal(bool increment, double step, int decrementEach) {
  if (decrementEach < 1) {
    return "the breakpoint-number stepping must average at least 1 sample per level (changeEach " +
           std::to_string(decrementEach) + ")";
  }
  if (!(step > 0) || MaxLevel + step == MaxLevel) {
    return std::string("the breakpoint-number level never ") +
           (increment ? "passes 150" : "reaches 0") + " with a step of " + std::to_string(step);
  }
  return "";
}

double BreakpointSteppingStart(bool increment, double step) {
  return increment ? step : MaxLevel;
}

double BreakpointSteppingNext(bool increment, double step, double level, bool& finished) {
  if (increment) {
    level += step;
    finished = level > MaxLevel;
  } else {
    level -= step;
    finished = level <= 0;
  }
  return level;
}

SwitchSchedule SwitchScheduleOf(const MCParameters& p) {
  return {p.BurnIn, p.InitBeta, p.FinalBeta, p.BetaStep};
}

double& SwitchedWeight(MCParameters& p) {
  switch (p.MSMode) {
    case RAS:
      return p.RASModelSwitch;
    case SUB:
      return p.SUBModelSwitch;
    case BPI:
      return p.BPIModelSwitch;
    case TOPO:
      return p.TOPOModelSwitch;
    case Thermo:
    case None:
      break;
  }
  return p.Beta;
}

void RequireFinishingSchedules(const MCParameters& p, const std::string& what) {
  std::string why;
  if (p.MSMode != None) {
    why = SwitchScheduleRefusal(SwitchScheduleOf(p));
    if (!why.empty()) why = "its model-switch schedule can never finish: " + why;
  }
  if (why.empty() && p.loopOverHPmeanNbBP == Yes) {
    why = BreakpointSteppingRefusal(p.HPmeanNbBPincrement == Yes, p.HPmeanNbBPstep,
                                    p.HPmeanNbBPdecrementEach);
    if (!why.empty()) why = "its breakpoint-number stepping can never finish: " + why;
  }
  if (!why.empty()) Fatal("error : chain " + p.ChainName + " " + what + ": " + why + "\n");
}
