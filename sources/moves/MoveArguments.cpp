// The checks of the values a schedule entry hands to its move. A zero
// concentration makes the Dirichlet proposals draw Gamma(0) variates, a zero
// divisor sends the two-entry slide to infinity, and a count outside its range
// makes the draws without replacement impossible: each would hang or corrupt
// the state, so the run stops with a message instead.

#include "MoveArguments.h"

#include <cmath>
#include <sstream>

#include "Fatal.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace moves {

namespace {

enum class Tuning { Unused, Any, Positive };
enum class Count { Unused, Sites, CompositionEntries };

struct ArgumentRule {
  Tuning tuning;
  Count count;
};

// What each move does with its two values. Moves whose tuning value scales a
// symmetric step take any finite value (0 proposes the state itself).
ArgumentRule RuleOf(MoveType type) {
  switch (type) {
    case DirRate: return {Tuning::Positive, Count::Sites};
    case RefStationaryM:
    case RefStatCenterM:
    case ModeStatCenterM:
    case BPmoveHPVector: return {Tuning::Positive, Count::Unused};
    case BPmoveStationary:
    case beforeRoot:
    case ModeStationary: return {Tuning::Positive, Count::CompositionEntries};
    case SwitchMode: return {Tuning::Unused, Count::Unused};
    default: return {Tuning::Any, Count::Unused};
  }
}

[[noreturn]] void Refuse(MoveType type, const std::string& what) {
  std::ostringstream message;
  message << "error in move schedule: move " << MoveTypeName[type] << ": " << what << "\n";
  Fatal(message.str());
}

// The GC-ratio form of the breakpoint compositions ignores the count.
bool CountUnusedByGCratio(const Quorvane& state, MoveType type) {
  return (type == BPmoveStationary || type == beforeRoot) && state.IsInitBPratioGC == Yes &&
         state.Nstate == 4;
}

}  // namespace

void CheckMoveArguments(const Quorvane& state, MoveType type, double delta, int N) {
  if (type < 0 || type >= back) return;  // the dispatcher refuses these itself
  const ArgumentRule rule = RuleOf(type);
  if (rule.tuning != Tuning::Unused && !std::isfinite(delta)) {
    std::ostringstream what;
    what << "tuning value " << delta << " is refused: it must be a finite number";
    Refuse(type, what.str());
  }
  if (rule.tuning == Tuning::Positive && !(delta > 0)) {
    std::ostringstream what;
    what << "tuning value " << delta << " is refused: it must be greater than 0";
    Refuse(type, what.str());
  }
  if (rule.count == Count::Sites && (N < 1 || N > state.Nsite)) {
    std::ostringstream what;
    what << "count " << N << " is refused: it must be between 1 and the number of sites ("
         << state.Nsite << ")";
    Refuse(type, what.str());
  }
  if (rule.count == Count::CompositionEntries && !CountUnusedByGCratio(state, type) &&
      (N < 2 || N > state.Nstate)) {
    std::ostringstream what;
    what << "count " << N << " is refused: it must be between 2 and the number of states ("
         << state.Nstate << ")";
    Refuse(type, what.str());
  }
}

}  // namespace moves
