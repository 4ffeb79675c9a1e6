#ifndef BREAKPOINT_MOVE_STEPS_H
#define BREAKPOINT_MOVE_STEPS_H

// Steps shared by the breakpoint birth/death and position moves: which form of
// the substitution-mapping density a state uses, the composition of a new
// breakpoint and its density, and the saved copies of the mapping-density
// buffers that an undo writes back.

#include <vector>

#include "MCParameters.h"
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

// The event counts of one area (Nsite rows of ZipSize[site] ints), by value.
std::vector<std::vector<int>> CopyCounts(const Quorvane& q, int area);
void RestoreCounts(Quorvane& q, int area, const std::vector<std::vector<int>>& counts);

// Adds (sign +1) or removes (sign -1) a per-site density of area k: its total
// to the area entry and to the running total P, its values to the area's row
// and to the per-site sums.
void AddAreaDensity(Quorvane& q, int k, const double* perSite, double sum, double sign, double& P);

// The energies, every per-site energy, and the pruning vectors that the
// breakpoints and branches carry (the chain record holds them), copied in the
// direction of a move's outcome.
void CopyEnergiesAndVectors(Quorvane& to, const Quorvane& from);

// The energy after a breakpoint birth, death or shift: in mapped mode the
// prior energy evaluated again minus the new mapping log density P, otherwise
// every energy evaluated in full (with `paused`, when given, stopped around
// the evaluation so that the move's timer leaves the likelihood out).
double EnergyAfterMove(Quorvane& q, bool mapped, double P, Chrono* paused);

// Ends a timed breakpoint operation: with timing on, the timer is stopped and
// counted, and its line appended unless the chain has no name.
void FinishTiming(MCParameters& p, std::ofstream* os, Chrono& timer);

// The birth (createBP): returns the new mapping log density in mapped mode,
// otherwise 0. *usable is false when the new composition could not be drawn or
// has a zero entry: the birth is then refused by the caller, and the mapping
// buffers and caches are left for its undo. With `saved`, the two area rows the
// birth writes (the area it cuts and the new slot) are added to it first.
double CreateBreakpoint(Quorvane& q, double concentration, bool* usable,
                        moves::MappingBufferSave* saved = nullptr);

// The death (deleteBP): returns the new mapping log density in mapped mode,
// otherwise 0, with the density of the dead composition under a birth and the
// length of its branch. With `saved`, the area row the death writes (the area
// taking the dead one's back) is added to it first; *closed receives the slot
// whose row went to the end of the rows (ReopenAreaGap undoes that).
double DeleteBreakpoint(Quorvane& q, double concentration, double* density, double* bl,
                        moves::MappingBufferSave* saved = nullptr, int* closed = nullptr);

// Undoes the closing of slot d's row and total (rows d..last moved down by one,
// d's to last), so that rows saved by slot before a death are found again.
void ReopenAreaGap(Quorvane& q, int d, int last);

}  // namespace bpmoves

#endif
