// The shared pieces of the move protocol (see MoveProtocol.h).

#include "MoveProtocol.h"

#include <algorithm>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace moves {

// With U between 0 and 1, m stays within delta / 2 of 0: delta = 2 and U = 0.75 give m = 0.5, a
// growth by about 1.65.
double MultiplierExponent(double delta) { return delta * (Random::Uniform() - 0.5); }

double ReflectInto(double x, double low, double high) {
  // Far outside, the reflections are first folded by their period 2 (high -
  // low), so that a huge step ends at once instead of after as many
  // reflections; within two periods the loop runs as is.
  const double width = high - low;
  if (width > 0 && (x < low - 2 * width || x > high + 2 * width)) {
    // With bounds 0 and 1, x = 7.3 folds to 1.3, which the loop reflects once to 0.7, the value
    // that reflecting from 7.3 step by step would reach.
    double y = std::fmod(x - low, 2 * width);
    // std::fmod keeps the sign of x - low, so x = -5.3 in [0, 1] gives -1.3; adding one period
    // makes it 0.7.
    if (y < 0) y += 2 * width;
    x = low + y;
  }
  while (x < low || x > high) {
    if (x < low) x = 2 * low - x;
    if (x > high) x = 2 * high - x;
  }
  return x;
}

// The two Dirichlet densities also carry logGamma of epsilon times the vector's sum; x and y both
// sum to 1, so those terms cancel and are left out. A zero entry makes a logarithm infinite, so
// callers test the new vector with HasZero.
double DirichletResampleTerm(const double* x, const double* y, int n, double epsilon) {
  double h = 0;
  for (int i = 0; i < n; i++) {
    h += Random::logGamma(epsilon * y[i]) - Random::logGamma(epsilon * x[i]) -
         (epsilon * y[i] - 1) * std::log(x[i]) + (epsilon * x[i] - 1) * std::log(y[i]);
  }
  return h;
}

double DirichletResample(const double* x, double* out, int n, double epsilon) {
  // The old vector is copied first because out may be x: the draws and the proposal term both need
  // the old entries after out has been overwritten.
  std::vector<double> old(x, x + n);
  double total = 0;
  for (int i = 0; i < n; i++) {
    out[i] = Random::sGamma(epsilon * old[i]);
    total += out[i];
  }
  for (int i = 0; i < n; i++) out[i] /= total;
  return DirichletResampleTerm(old.data(), out, n, epsilon);
}

bool HasZero(const double* x, int n) {
  for (int i = 0; i < n; i++)
    if (x[i] == 0) return true;
  return false;
}

bool HistoryHeld(const Quorvane& q) { return q.mParam->doMappSamp == Yes && q.isInitFULLmapp == Yes; }

// U is drawn even when the left side is negative or NaN, so each tested step uses one uniform. A
// rise of 0.5 passes when U is below e^-0.5, about 0.61.
bool Accept(double deltaEnergyPlusH) {
  const double u = Random::Uniform();
  return deltaEnergyPlusH < -std::log(u);
}

void CopyBranchLengths(Quorvane& to, const Quorvane& from) {
  for (int i = 0; i < to.Nnode; i++) to.tree[i].branchLength = from.tree[i].branchLength;
  to.totalBranchLenght = from.totalBranchLenght;
}

namespace {
// Slots run from 0 to nbBP inclusive, and those empty in either state are skipped. The copy writes
// into existing storage, so the target's partialL must already be as long as the source's.
void CopyVectorsOfTree(Quorvane& to, const Quorvane& from) {
  for (int k = 0; k <= from.nbBP && k <= to.nbBP; k++) {
    if (to.allBP[k] == nullptr || from.allBP[k] == nullptr) continue;
    std::copy(from.allBP[k]->partialL.begin(), from.allBP[k]->partialL.end(),
              to.allBP[k]->partialL.begin());
  }
}
}  // namespace

void CopyBreakpointVectors(Quorvane& to, Quorvane& from) {
  CopyVectorsOfTree(to, from);
  if (to.mParam->MSMode == TOPO && !to.branchTree2.empty() && !from.branchTree2.empty()) {
    // Both states swap together so that the same helper reaches the other tree's breakpoints; the
    // second pair of swaps puts each state back as it was. This is why `from` cannot be const.
    to.SwapTree();
    from.SwapTree();
    CopyVectorsOfTree(to, from);
    to.SwapTree();
    from.SwapTree();
  }
}

void CopyEnergies(Quorvane& to, Quorvane& from) {
  to.CloneLogProbs(&from);
  to.totalBranchLenght = from.totalBranchLenght;
  CopyBreakpointVectors(to, from);
}

void CopyPriorEnergies(Quorvane& to, const Quorvane& from) {
  to.mLogPrior = from.mLogPrior;
  to.mLogPosterior = from.mLogPosterior;
  to.totalBranchLenght = from.totalBranchLenght;
}

double PriorScalarMultiplierStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value) {
  auto propose = [&] {
    const double m = MultiplierExponent(delta);
    working.*value *= std::exp(m);
    // mLogSampling is left alone, as the likelihood does not read this value. If the step is
    // refused, the copy from the backup replaces the energies changed here, so both states must
    // agree on entry.
    working.mLogPrior = -1;
    working.mLogPosterior = -1;
    return -m;
  };
  auto touched = [value](Quorvane& to, Quorvane& from) {
    to.*value = from.*value;
    CopyPriorEnergies(to, from);
  };
  return MetropolisStep(working, backup, working.logPosterior(), propose, [&] { return working.logPosterior(); },
                        touched);
}

double LikelihoodProportionStep(Quorvane& working, Quorvane& backup, double delta, double Quorvane::*value) {
  auto propose = [&] {
    working.*value = ReflectInto(working.*value + MultiplierExponent(delta), 0, 1);
    working.mLogSampling = -1;
    working.mLogPosterior = -1;
    // The flags are saved after the old energy was evaluated and before the new one is, so they
    // describe what this evaluation recomputes.
    NoteVectorsToRecompute(working);
    return 0.0;
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    CopyRecomputedVectors(to, from, working);
    to.*value = from.*value;
    CopyEnergies(to, from);
  };
  return MetropolisStep(working, backup, working.logPosterior(), propose, [&] { return working.logPosterior(); },
                        touched);
}

namespace {
bool CachedVectors(const Quorvane& q) {
  return q.IsInitPruningWithPartial == Yes && !q.withPartialBranchBuf.empty();
}
}  // namespace

void MarkAllEnergiesStale(Quorvane& q) {
  q.mLogPrior = -1;
  q.mLogSampling = -1;
  q.mLogPosterior = -1;
}

void MarkAllPartialsChanged(Quorvane& q) {
  if (q.IsInitPruningWithPartial != Yes) return;
  // Clearing must come before the backup, because CopyRecomputedVectors reads the backed-up flags
  // and takes a cleared one as a changed vector.
  q.SetPartialFlagToZero();
  q.BackupWithPartialFlag();
}

void NoteVectorsToRecompute(Quorvane& working) {
  if (CachedVectors(working)) working.BackupWithPartialFlag();
}

void CopyRecomputedVectors(Quorvane& to, Quorvane& from, Quorvane& working) {
  if (!CachedVectors(working)) return;
  // the engine recomputes the top vector of every branch at every evaluation;
  // only the breakpoint vectors keep theirs while their flag is set
  std::vector<int> everyBranch(working.Nnode, 0);
  // The breakpoint flags come from the working state in both directions, since that is where
  // NoteVectorsToRecompute saved them.
  to.CloneWithPartialBUFFER(&from, everyBranch.data(), working.withPartialBPflagBK.data());
}

MappingBufferSave::MappingBufferSave(Quorvane& state, int firstArea, int lastArea) {
  // Returning here leaves q null, which turns SaveArea and Restore into no-ops.
  if (state.isInitFULLmapp != Yes || state.FULLmappSiteProba == nullptr) return;
  q = &state;
  const int S = state.Nsite;
  site.assign(state.FULLmappSiteProba, state.FULLmappSiteProba + S);
  root.assign(state.FULLmappBPbeforeRootProba, state.FULLmappBPbeforeRootProba + S);
  for (int k = firstArea; k <= lastArea; k++) SaveArea(k);
}

MappingBufferSave::MappingBufferSave(Quorvane& state, const std::vector<int>& siteList, int firstArea,
                                     int lastArea) {
  // no site: a step on them changes no entry
  if (state.isInitFULLmapp != Yes || state.FULLmappSiteProba == nullptr || siteList.empty()) return;
  q = &state;
  sites = siteList;
  for (int s : sites) {
    site.push_back(state.FULLmappSiteProba[s]);
    root.push_back(state.FULLmappBPbeforeRootProba[s]);
  }
  for (int k = firstArea; k <= lastArea; k++) SaveArea(k);
}

// Each call appends one block to rows, in the order of areas and with one entry per saved site;
// Restore relies on this layout.
void MappingBufferSave::SaveArea(int k) {
  if (q == nullptr) return;
  areas.push_back(k);
  entry.push_back(q->FULLmappBPProba[k]);
  const double* row = q->FULLmappSiteAndBPProba[k];
  if (sites.empty()) {
    rows.insert(rows.end(), row, row + q->Nsite);
  } else {
    for (int s : sites) rows.push_back(row[s]);
  }
}

void MappingBufferSave::Restore() const {
  if (q == nullptr) return;
  const std::size_t n = sites.empty() ? q->Nsite : sites.size();
  auto siteAt = [this](std::size_t i) { return sites.empty() ? static_cast<int>(i) : sites[i]; };
  for (std::size_t i = 0; i < n; i++) {
    q->FULLmappSiteProba[siteAt(i)] = site[i];
    q->FULLmappBPbeforeRootProba[siteAt(i)] = root[i];
  }
  // the earliest save of an area holds its value before the step
  for (std::size_t a = areas.size(); a-- > 0;) {
    q->FULLmappBPProba[areas[a]] = entry[a];
    double* row = q->FULLmappSiteAndBPProba[areas[a]];
    // With 3 saved sites, the last entry of the second saved area (a = 1, i = 2) is rows[5].
    for (std::size_t i = 0; i < n; i++) row[siteAt(i)] = rows[a * n + i];
  }
}

// The save must have been taken before the step changed the buffers, and the backup's
// lastProbaMapping must still be the old density, because a refusal restores from both and ignores
// P.
void SettleMappedStep(Quorvane& working, Quorvane& backup, bool accepted, double P, const MappingBufferSave& saved) {
  if (accepted) {
    working.lastProbaMapping = P;
    backup.lastProbaMapping = P;
  } else {
    saved.Restore();
    working.lastProbaMapping = backup.lastProbaMapping;
  }
}

}  // namespace moves
