#ifndef MOVEPROTOCOL_H
#define MOVEPROTOCOL_H

// What every Metropolis-Hastings move of the sampler shares: the proposal
// kinds with their proposal terms, the acceptance test, and the copies that
// make the working state and its backup equal again after a step.
//
// Sign convention: energies are minus log densities and the proposal term is
// H = log q(new | old) - log q(old | new), so a step is accepted when
//     (E_new - E_old) + H < -ln U
// (strict: equality rejects). A NaN on the left always rejects.

#include <cmath>
#include <optional>
#include <vector>

class Quorvane;

namespace moves {

// ---- proposal kinds ----

// The multiplier exponent m = delta (U - 0.5): x becomes x e^m, H = -m.
double MultiplierExponent(double delta);

// x reflected into [low, high] (repeatedly: below low it becomes 2 low - x,
// above high 2 high - x), for the sliding-window proposals (H = 0). Values
// more than two periods away are folded first, so no step can loop for long.
double ReflectInto(double x, double low, double high);

// Dirichlet resampling of the probability vector x (n entries) with
// concentration epsilon: y_i ~ Gamma(epsilon x_i), x'_i = y_i / sum y, written
// into out (which may be x itself). Returns H.
double DirichletResample(const double* x, double* out, int n, double epsilon);

// H of a Dirichlet resampling from x to y (n entries, concentration epsilon).
double DirichletResampleTerm(const double* x, const double* y, int n, double epsilon);

// True when some entry of the vector is exactly 0.
bool HasZero(const double* x, int n);

// ---- the energy a step scores ----

// True when the working state holds a sampled history that the schedule walk
// drew for the mapped moves: they then score the history's density plus the
// prior; otherwise (no mapping, or a tempered or blended chain, for which the
// walk holds none) the likelihood form.
bool HistoryHeld(const Quorvane& q);

// ---- the test ----

// Draws U and returns (deltaEnergy + H) < -ln U.
bool Accept(double deltaEnergyPlusH);

// ---- the step ----

// One Metropolis-Hastings step, in the order of the protocol: `before` is the
// working state's energy before the step; `propose` changes the working state
// (and the caches derived from it) and returns its proposal term H, or no
// value for a proposal refused without a test (no energy, no U); `energy`
// evaluates the new energy; the test draws U; then `copy(to, from)` copies
// what the proposal touched in the direction of the outcome (from the working
// state into the backup when accepted, back from the backup otherwise).
// Returns whether the step was accepted.
inline std::optional<double> ProposalTerm(double H) { return H; }
inline std::optional<double> ProposalTerm(std::optional<double> H) { return H; }

template <class Propose, class Energy, class Copy>
bool MetropolisStep(Quorvane& working, Quorvane& backup, double before, Propose propose, Energy energy,
                    Copy copy) {
  const std::optional<double> H = ProposalTerm(propose());
  const bool accepted = H && Accept(energy() - before + *H);
  copy(accepted ? backup : working, accepted ? working : backup);
  return accepted;
}

// ---- copies between the two states ----

// Branch lengths of every node, and the total of the branch lengths.
void CopyBranchLengths(Quorvane& to, const Quorvane& from);

// The pruning vectors that the breakpoints carry (the chain record holds them):
// every live breakpoint's partialL, on both trees under the topology switch.
void CopyBreakpointVectors(Quorvane& to, Quorvane& from);

// The energies, every per-site energy and the stored partial likelihoods
// (CloneLogProbs), the total branch length and the breakpoint vectors: what a
// step that recomputed the likelihood copies in the direction of its outcome.
void CopyEnergies(Quorvane& to, Quorvane& from);

// The prior and posterior energies only (and the total branch length, which
// the prior rewrites): what a step that changed prior terms alone copies.
void CopyPriorEnergies(Quorvane& to, const Quorvane& from);

// Marks the prior, likelihood and posterior energies stale, so that the next
// evaluation computes each of them in full.
void MarkAllEnergiesStale(Quorvane& q);

// With cached partial vectors, a change that reaches every site (a branch
// length, a site rate) leaves every branch's vector stale: all the flags are
// cleared and backed up. Does nothing without cached vectors.
void MarkAllPartialsChanged(Quorvane& q);

// With cached partial vectors (the breakpoint-matrix engine), a full
// evaluation recomputes the top vector of every branch and every breakpoint
// vector flagged as changed, not only those the move flagged:
// NoteVectorsToRecompute, called just before the evaluation, backs the flags
// up, and CopyRecomputedVectors copies every branch vector and the breakpoint
// vectors so flagged in the direction of the outcome. Both do nothing without
// cached vectors.
void NoteVectorsToRecompute(Quorvane& working);
void CopyRecomputedVectors(Quorvane& to, Quorvane& from, Quorvane& working);

// ---- whole steps ----

// A multiplier step on a scalar parameter of the state that only prior terms
// read (`value` names it): it becomes x e^m (H = -m), the prior and posterior
// energies are evaluated again, and the parameter and those energies are
// copied in the direction of the outcome. Returns 1 when accepted, else 0.
double PriorScalarMultiplierStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value);

// A sliding step on a proportion of the state that the likelihood reads: it
// becomes x + delta (U - 0.5) reflected into [0, 1] (H = 0), the likelihood
// is evaluated again, and the proportion, the recomputed vectors and every
// energy are copied in the direction of the outcome. Returns 1 when accepted.
double LikelihoodProportionStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value);

// Saves and puts back the mapping-density buffers of the working state that a
// mapped step overwrites: the per-site entries (of every site, or of the sites
// given), the areas first..last, and any area added with SaveArea before it is
// changed (its total and its entries of the saved sites). Nothing is kept when
// no mapping is held (or for a save made empty).
class MappingBufferSave {
 public:
  MappingBufferSave() = default;
  MappingBufferSave(Quorvane& state, int firstArea, int lastArea);
  MappingBufferSave(Quorvane& state, const std::vector<int>& sites, int firstArea, int lastArea);
  void SaveArea(int k);
  void Restore() const;

 private:
  Quorvane* q = nullptr;
  std::vector<int> sites;  // empty: every site
  std::vector<double> site, root;
  std::vector<int> areas;
  std::vector<double> entry, rows;  // per saved area: its total, its entries of the saved sites
};

// The end of a mapped step: an accepted step's mapping density P becomes
// both states'; a refused one puts the saved buffers back and takes the
// backup's density again.
void SettleMappedStep(Quorvane& working, Quorvane& backup, bool accepted, double P, const MappingBufferSave& saved);

}  // namespace moves

#endif
