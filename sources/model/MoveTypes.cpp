// The table of move types. A zero concentration makes the Dirichlet proposals
// draw Gamma(0) variates, a zero divisor sends the two-entry slide to
// infinity, a count outside its range makes the draws without replacement
// impossible, and a birth cannot be balanced by a death when the new
// composition is fixed: each would hang or corrupt the state, so such values
// are refused, by the schedule reader when a chain is created and again by
// the dispatcher before a move runs.

#include "MoveTypes.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

namespace {

using Q = Quorvane;
// These short names keep each table row on one line. A row's tuning rule decides what
// TuningRefusal tests, and its count rule what CountRefusal tests; a wrong rule in a row lets a
// bad value reach the move.
constexpr TuningRule kUnused = TuningRule::Unused;
constexpr TuningRule kFinite = TuningRule::Finite;
constexpr TuningRule kPositive = TuningRule::Positive;
// For moves whose count goes unchecked. Some of these rows still pass n on to the move, so this
// means no limit is applied, not that the argument is ignored.
constexpr CountRule kNoCount = CountRule::Unused;
constexpr CountRule kSites = CountRule::Sites;
constexpr CountRule kEntries = CountRule::CompositionEntries;

// clang-format off
const MoveTypeRow kRows[ConstMoveTypeNumber] = {
    {Global, "Global", [](Q& q, double d, int, Q* c) { return q.globalMove(d, c); }, kFinite, kNoCount, false, false},
    {Local, "Local", [](Q& q, double d, int, Q* c) { return q.localMove(d, c); }, kFinite, kNoCount, false, false},
    {NodeSliding, "NodeSliding", [](Q& q, double d, int, Q* c) { return q.nodeSlidingMove(d, c); }, kFinite, kNoCount, false, false},
    {TreeLength, "TreeLength", [](Q& q, double d, int, Q* c) { return q.TreeLengthMove(d, c); }, kFinite, kNoCount, false, false},
    {OneBranchLength, "OneBranchLength", [](Q& q, double d, int, Q* c) { return q.OneBranchMove(d, c); }, kFinite, kNoCount, true, false},
    {AllBranchLength, "AllBranchLength", [](Q& q, double d, int, Q* c) { return q.AllBranchMove(d, c); }, kFinite, kNoCount, true, false},
    {DirRate, "DirRate", [](Q& q, double d, int n, Q* c) { return q.dirRateMove(d, n, c); }, kPositive, kSites, false, false},
    {Rate, "Rate", [](Q& q, double d, int n, Q* c) { return q.RateMove(d, n, c); }, kFinite, kNoCount, false, false},
    {Gamma, "Gamma", [](Q& q, double d, int, Q* c) { return q.gammaMove(d, c); }, kFinite, kNoCount, false, false},
    {Pconst, "Pconst", [](Q& q, double d, int, Q* c) { return q.pconstMove(d, c); }, kFinite, kNoCount, false, false},
    {RefStationaryM, "RefStationary", [](Q& q, double d, int n, Q* c) { return q.refStationaryMove(d, n, c); }, kPositive, kNoCount, false, false},
    {RefStatCenterM, "RefStatCenter", [](Q& q, double d, int n, Q* c) { return q.refStatCenterMove(d, n, c); }, kPositive, kNoCount, false, false},
    {RefStatAlphaM, "RefStatAlpha", [](Q& q, double d, int, Q* c) { return q.refStatAlphaMove(d, c); }, kFinite, kNoCount, false, false},
    {ModeStationary, "ModeStationary", [](Q& q, double d, int n, Q* c) { return q.modeStationaryMove(d, n, c); }, kPositive, kEntries, false, true},
    {ModeStatCenterM, "ModeStatCenter", [](Q& q, double d, int n, Q* c) { return q.modeStatCenterMove(d, n, c); }, kPositive, kNoCount, false, false},
    {ModeStatAlphaM, "ModeStatAlpha", [](Q& q, double d, int, Q* c) { return q.modeStatAlphaMove(d, c); }, kFinite, kNoCount, false, false},
    {ModeRelativeRate, "ModeRelativeRate", [](Q& q, double d, int n, Q* c) { return q.modeRelRateMove(d, n, c); }, kPositive, CountRule::Exchangeabilities, false, false},
    {SwitchMode, "SwitchMode", [](Q& q, double, int, Q* c) { return q.switchModeMove(c); }, kUnused, kNoCount, false, true},
    {Alpha, "Alpha", [](Q& q, double d, int, Q* c) { return q.alphaMove(d, c); }, kFinite, kNoCount, false, false},
    {RefRelativeRate, "RefRelativeRate", [](Q& q, double d, int n, Q* c) { return q.refRelRateMove(d, n, c); }, kFinite, kNoCount, false, true},
    {BPcreateDelete, "BPcreateDelete", [](Q& q, double d, int n, Q* c) { return q.BPcreateDeleteMove(d, n, c); }, TuningRule::BirthConcentration, kNoCount, true, true},
    {BPmoveAbscisse, "BPmoveAbscisse", [](Q& q, double d, int n, Q* c) { return q.BPAbscisseMove(d, n, c); }, kFinite, kNoCount, true, true},
    {BPmoveStationary, "BPmoveStationary", [](Q& q, double d, int n, Q* c) { return q.BPstationaryMove(d, n, c); }, kPositive, kEntries, true, true},
    {beforeRoot, "BPbeforeRoot", [](Q& q, double d, int n, Q* c) { return q.BPbeforeRootMove(d, n, c); }, kPositive, kEntries, true, true},
    {BPmoveHPVector, "BPmoveHPVector", [](Q& q, double d, int n, Q* c) { return q.BPhyperParamVectorMove(d, n, c); }, kPositive, kNoCount, false, false},
    {BPmoveHPConcentration, "BPmoveHPConcentration", [](Q& q, double d, int n, Q* c) { return q.BPhyperParamConcentrationMove(d, n, c); }, kFinite, kNoCount, false, false},
    {BPmoveBetaModeBP, "BPmoveBetaModeBP", [](Q& q, double d, int n, Q* c) { return q.BPbetaModeBPMove(d, n, c); }, kFinite, kNoCount, false, false},
    {MeanLengthHP, "MeanLength", [](Q& q, double d, int, Q* c) { return q.meanLengthMove(d, c); }, kFinite, kNoCount, false, false},
    {BPnodeSliding, "BPnodeSliding", [](Q& q, double d, int n, Q* c) { return q.BPnodeSlidingMove(d, n, c); }, kFinite, kNoCount, false, false},
    {BPspr, "BPspr", [](Q& q, double d, int n, Q* c) { return q.BPsprMove(d, n, c); }, kFinite, kNoCount, false, false},
    {BProot, "BProot", [](Q& q, double d, int n, Q* c) { return q.BProotMove(d, n, c); }, kFinite, kNoCount, false, false},
    {BProotSliding, "BProotSliding", [](Q& q, double d, int n, Q* c) { return q.BProotSlidingMove(d, n, c); }, kFinite, kNoCount, false, false},
    {HPmeanNBBP, "HPmeanNBBP", [](Q& q, double d, int, Q* c) { return q.HPmeanNbBPMove(d, c); }, kFinite, kNoCount, false, false},
    {back, "back", nullptr, kUnused, kNoCount, false, false},
};
// clang-format on

// The GC-ratio form of the breakpoint compositions: one drawn ratio, no count.
bool GCratioForm(const Quorvane& q) { return q.IsInitBPratioGC == Yes && q.Nstate == 4; }

// Checked before every move a chain makes: the message stream is made only for
// a refusal (making one costs as much as a small move).
std::string TuningRefusal(TuningRule rule, const Quorvane& state, double delta) {
  // The value is not looked at, so even a NaN passes for SwitchMode and back.
  if (rule == TuningRule::Unused) return "";
  // Comes before the sign test because positive infinity is greater than 0 and would pass it. It
  // covers the birth rule as well, whatever the form of the compositions.
  if (!std::isfinite(delta)) {
    std::ostringstream what;
    what << "tuning value " << delta << " is refused: it must be a finite number";
    return what.str();
  }
  if (rule == TuningRule::Positive && !(delta > 0)) {
    std::ostringstream what;
    what << "tuning value " << delta << " is refused: it must be greater than 0";
    return what.str();
  }
  // Finite and Positive are settled at this point; what follows concerns BPcreateDelete, the one
  // row with the birth rule, and depends on the state's settings as well as on the value.
  if (rule != TuningRule::BirthConcentration) return "";
  // The GC form is decided completely here. With a drawn ratio any finite value is accepted,
  // negative ones included, and the Markov order below is not consulted.
  if (GCratioForm(state)) {
    if (state.InitBPratioGC == Random) return "";
    return "the GC ratio of a new breakpoint is a fixed value (BPratioGC Uniform or Empirical); "
           "breakpoint births and deaths need it drawn (BPratioGC Random)";
  }
  // Tested before the tuning value, since no value could make births and deaths balance while the
  // composition is fixed.
  if (state.InitBPstationaries != Random) {
    return "the composition of a new breakpoint is a fixed value (BPstationaries other than Random); "
           "breakpoint births and deaths need it drawn (BPstationaries Random)";
  }
  // The sign matters just when the order is above 0: a value of 0 passes at order 0 and is refused
  // at order 1.
  if (state.mParam->MarkovOrder != 0 && !(delta > 0)) {
    std::ostringstream what;
    what << "with a Markov order above 0 the tuning value is the concentration of a new composition "
            "and must be positive and finite, got "
         << delta;
    return what.str();
  }
  return "";
}

// Returns the reason for refusing N, or an empty string. The limits come from the state, so the
// same schedule entry can be valid for one alignment and refused for another. Rows without a count
// rule fall through all three tests.
std::string CountRefusal(const MoveTypeRow& row, const Quorvane& state, int N) {
  // Both ends are allowed: with 200 sites, 1 and 200 pass while 0 and 201 are refused.
  if (row.count == CountRule::Sites && (N < 1 || N > state.Nsite)) {
    std::ostringstream what;
    what << "count " << N << " is refused: it must be between 1 and the number of sites (" << state.Nsite << ")";
    return what.str();
  }
  if (row.count == CountRule::Exchangeabilities && (N < 1 || N > state.Nrr)) {
    std::ostringstream what;
    what << "count " << N << " is refused: it must be between 1 and the number of exchangeabilities ("
         << state.Nrr << ")";
    return what.str();
  }
  // In the GC form these two moves draw a single ratio and have no use for N, so any count is
  // accepted. ModeStationary has the same count rule but no such exemption.
  const bool countUsed = !((row.type == BPmoveStationary || row.type == beforeRoot) && GCratioForm(state));
  // The minimum is 2 because the entries of a composition sum to one, so a single entry cannot
  // change alone. With 20 states, 2 to 20 pass.
  if (row.count == CountRule::CompositionEntries && countUsed && (N < 2 || N > state.Nstate)) {
    std::ostringstream what;
    what << "count " << N << " is refused: it must be between 2 and the number of states (" << state.Nstate
         << ")";
    return what.str();
  }
  return "";
}

}  // namespace

// A direct index with no range check: the rows must stand in the order of the enumeration, and the
// caller must pass a valid type. A new move type needs its row at the matching position, or every
// later type gets its neighbour's function and rules.
const MoveTypeRow& MoveTypeRowOf(MoveType type) { return kRows[type]; }

// Compares the whole word, case included, and returns ConstMoveTypeNumber when nothing matches.
// That result is one past the last row, so callers must test for it before using it as a type. The
// words are those of the table, which can differ from the enumerators: beforeRoot is found as
// "BPbeforeRoot".
int MoveTypeNamed(const std::string& name) {
  int type = 0;
  while (type < ConstMoveTypeNumber && kRows[type].name != name) type++;
  return type;
}

// An empty result means both values are accepted. The tuning value is judged first and hides a bad
// count: with both wrong, the count is reported only after the tuning value has been corrected.
std::string MoveValueRefusal(const MoveTypeRow& row, const Quorvane& state, double delta, int N) {
  const std::string tuning = TuningRefusal(row.tuning, state, delta);
  return tuning.empty() ? CountRefusal(row, state, N) : tuning;
}

namespace {
// Unlike MoveTypeRowOf this checks the range, and gives an empty word for an unknown value, so the
// stream operators below never index outside the table.
const char* WordOf(MoveType m) {
  const int k = static_cast<int>(m);
  return (k >= 0 && k < ConstMoveTypeNumber) ? kRows[k].name : "";
}
}  // namespace

// Without these overloads a move type would convert to int and print as its number. An unknown
// type writes nothing and leaves the stream as it was.
otstream& operator<<(otstream& os, MoveType m) {
  const std::string word = WordOf(m);
  if (!word.empty()) os << word;
  return os;
}

// The same words for standard streams; an unknown type adds an empty string.
std::ostream& operator<<(std::ostream& os, MoveType m) { return os << WordOf(m); }
