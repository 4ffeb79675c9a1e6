#ifndef BREAKPOINT_MOVE_STEPS_H
#define BREAKPOINT_MOVE_STEPS_H

// Steps shared by the breakpoint birth/death and position moves: which form of
// the substitution-mapping density a state uses, the composition of a new
// breakpoint and its density, and the births and deaths themselves (their
// place in the structure, their score under a held history, and the rewrite of
// the mapping-density buffers once accepted).

#include <memory>
#include <vector>

#include "MCParameters.h"
#include "BreakpointRescore.h"
#include "MoveProtocol.h"
#include "Quorvane.h"

namespace bpmoves {

// The mapping-density form of a state in mapped mode.
enum class MappedForm { Matrix, CatBP, None };
MappedForm FormOf(const Quorvane& q);

// Prints the three-line message of a mapped breakpoint move on a model for
// which no mapping density exists ("ERROR in Quorvane::<operation>, not an
// available mapped model, ...") and ends the process.
[[noreturn]] void UnavailableMappedModel(const char* operation);

// The CAT x breakpoint profile products and their compressed forms, rebuilt
// for the current breakpoints (after a breakpoint was added or removed).
void RefreshCatBPcaches(Quorvane& q);

// Gives bp a composition drawn for a birth (above: the breakpoint in force just
// above it, used under a Markov order above 0 with the given concentration).
// Returns false, leaving the composition at zero, when no draw is possible
// (a concentration or centre entry that is not positive and finite).
bool DrawBirthComposition(Quorvane& q, BP* bp, const BP* above, double concentration);

// Log density of bp's composition under the draw above.
double BirthCompositionLogDensity(const Quorvane& q, const BP* bp, const BP* above,
                                  double concentration);

bool HasZeroEntry(const std::vector<double>& v);

// The energies, every per-site energy, and the pruning vectors that the
// breakpoints and branches carry (the chain record holds them), copied in the
// direction of a move's outcome.
void CopyEnergiesAndVectors(Quorvane& to, const Quorvane& from);

// The held history's log-density as the buffers hold it (per-site sums and root terms).
double MappingTotal(const Quorvane& q);

// The energy after a breakpoint birth, death or shift: in mapped mode the
// prior energy evaluated again minus the new mapping log density P, otherwise
// every energy evaluated in full (with `paused`, when given, stopped around
// the evaluation so that the move's timer leaves the likelihood out).
double EnergyAfterMove(Quorvane& q, bool mapped, double P, Chrono* paused);

// Ends a timed breakpoint operation: with timing on, the timer is stopped and
// counted, and its line appended unless the chain has no name.
void FinishTiming(MCParameters& p, std::ofstream* os, Chrono& timer);

// The birth (createBP): a breakpoint placed on a branch drawn in proportion to
// its length, with a composition drawn for it. *usable is false when the
// composition could not be drawn or has a zero entry: the birth is then refused
// by the caller. No mapping buffer is touched.
struct BirthPlace {
  int slot = 0;    // the new breakpoint's
  int branch = 0;  // its branch
  int up = 0;      // the area it cuts (the breakpoint in force just above it)
};
BirthPlace InsertBirth(Quorvane& q, double concentration, bool* usable);
// With a history held: what a usable birth changed on its branch (its score is
// change.Score), and the rewrite of the buffers of the two areas once accepted
// (returns the new density).
void ReadBirth(const Quorvane& q, const BirthPlace& place, BranchChange& change);
double WriteBirthAreas(Quorvane& q, const BirthPlace& place, const BranchChange& change);
// Both in one: the new mapping log density in mapped mode, otherwise 0 (0 too
// for an unusable birth, the buffers left as they were).
double CreateBreakpoint(Quorvane& q, double concentration, bool* usable);

// The death (deleteBP) of the breakpoint in slot d, drawn uniformly by
// DrawDeath, with the density of its composition under a birth and the length
// of its branch. No mapping buffer is touched.
struct DeathPlace {
  int d = 0;             // the dead breakpoint's slot
  int up = 0;            // the area taking its area back, in the slots after the death
  int last = 0;          // the last slot before the death
  bool shifted = false;  // the profile products moved down past d
  std::unique_ptr<BP> dead;  // the breakpoint itself, out of the structure
};
int DrawDeath(Quorvane& q);
// With a history held, before the death: what it changes on its branch.
void ReadDeath(const Quorvane& q, int d, BranchChange& change);
DeathPlace RemoveBreakpoint(Quorvane& q, int d, double concentration, double* density, double* bl);
// After the death: the rewrite of the buffers (returns the new density).
double WriteDeathAreas(Quorvane& q, const DeathPlace& place, const BranchChange& change);
// The undo of a refused death: every breakpoint object back in its slot, the
// dead one included, and the profile products back in theirs; the links and
// ranks are the caller's to copy back.
void PutBackSlots(Quorvane& q, DeathPlace& place);
// Draw, death and rewrite in one: the new mapping log density in mapped mode,
// otherwise 0.
double DeleteBreakpoint(Quorvane& q, double concentration, double* density, double* bl);

}  // namespace bpmoves

#endif
