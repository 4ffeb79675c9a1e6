#ifndef MODEL_SWITCH_SCHEDULE_H
#define MODEL_SWITCH_SCHEDULE_H

// The arithmetic of the two schedules a chain can step through, apart from
// the files: the model-switch schedule (burn-in at the initial weight, one
// step per sample until the final weight is passed, then samples at the final
// weight until 2 x burn-in + the number of steps are saved), and the stepping
// of the breakpoint-number hyperparameter. Settings with which a schedule can
// never finish are refused before a chain is made or run.

#include <string>

class MCParameters;

struct SwitchSchedule {
  int BurnIn;
  double InitBeta;
  double FinalBeta;
  double BetaStep;
};

// Burn-in 0, stepping 1, final phase 2 (any other value counts as final).
enum SwitchPhase : int { BurnInPhase = 0, SteppingPhase = 1, FinalPhase = 2 };

struct SwitchPosition {
  double weight;
  int phase;
};

struct SwitchStep {
  bool update = false;        // the weight changed inside [0, 1]: refresh both states
  bool stop = false;          // the schedule is complete
  bool missedBurnIn = false;  // still in burn-in after BurnIn samples: an inconsistent record
};

// The number of steps, |FinalBeta - InitBeta| / |BetaStep| cut toward zero.
double SwitchSteps(const SwitchSchedule& schedule);
// The samples a model-switch chain saves: 2 x BurnIn + the number of steps, or,
// with a burn-in of 1 or 2 and so a short final phase, one save more than the
// burn-in and the steps taken (completion is first looked at one save after the
// stepping has ended).
double SwitchScheduleLength(const SwitchSchedule& schedule);

// Advances the schedule after the save that brought the count to `saved`.
SwitchStep AdvanceSwitchSchedule(const SwitchSchedule& schedule, SwitchPosition& position,
                                 int saved);

// True when a chain in the final phase holding `saved` samples is complete.
bool SwitchScheduleComplete(const SwitchSchedule& schedule, const SwitchPosition& position,
                            int saved);

// Empty when the schedule finishes; otherwise why it never can.
std::string SwitchScheduleRefusal(const SwitchSchedule& schedule);

// The level of the breakpoint-number hyperparameter runs from `step` up to
// past 150 (increment) or from 150 down to 0 or below, `decrementEach`
// samples per level. Empty when it finishes; otherwise why it never can.
std::string BreakpointSteppingRefusal(bool increment, double step, int decrementEach);

// The level at which the stepping starts, and the level after one step;
// `finished` tells that the stepping has run out of its range.
double BreakpointSteppingStart(bool increment, double step);
double BreakpointSteppingNext(bool increment, double step, double level, bool& finished);

// The schedule settings of run parameters, and the weight that their
// model-switch mode switches (Beta, RASModelSwitch, ... ; Beta for None).
SwitchSchedule SwitchScheduleOf(const MCParameters& param);
double& SwitchedWeight(MCParameters& param);

// Ends the process (status 1) when the run parameters' schedules can never
// finish; `what` tells what was being done ("cannot be created", ...).
void RequireFinishingSchedules(const MCParameters& param, const std::string& what);

#endif
