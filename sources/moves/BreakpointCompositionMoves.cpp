// Moves on the compositions of the breakpoint model: the composition of one
// breakpoint and the composition in force above the root. Both are mapped
// moves: with a sampled history held, their energy is the history's energy
// plus the prior energy, and only the breakpoint's area of the history is
// scored again.

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include "BreakpointAreaRewrites.h"
#include "Fatal.h"
#include "MCParameters.h"
#include "MappingCatBPStatistics.h"
#include "MappingProcess.h"
#include "MappingStatistics.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

namespace {

bool GCratioForm(const Quorvane& q) { return q.IsInitBPratioGC == Yes && q.Nstate == 4; }

bool CatModel(const Quorvane& q) { return q.mParam->ModeFastCompute == Yes; }

// A GC proportion moved by a window of width 1 / delta, reflected into (0, 1);
// false when it lands exactly on 0 or 1 (the proposal is then rejected).
bool ProposeGCratio(double& r, double delta) {
  r = moves::ReflectInto(r + (Random::Uniform() - 0.5) / delta, 0, 1);
  return r != 0 && r != 1;
}

// The composition of a GC proportion, in the order A, C, G, T.
void GCcomposition(double r, double* stat) {
  stat[0] = (1 - r) / 2;
  stat[1] = r / 2;
  stat[2] = r / 2;
  stat[3] = (1 - r) / 2;
}

// The timing line of the composition move.
void StopCompositionClock(MCParameters& p) {
  if (p.doChrono != 1) return;
  if (p.ChainName != "noChainName") {
    p.writeChronoLine(p.os_BPstationaryMoveChrono.get(), p.BPstationaryMoveChrono);
  } else {
    p.BPstationaryMoveChrono.Stop();
    ++p.BPstationaryMoveChrono;
  }
}

[[noreturn]] void NoMappedModel() {
  std::cerr << "ERROR in Quorvane::BPstationaryMove, not an available mapped model, must choose "
               "between GTRbp or CATBP\n";
  std::cerr << "please set \"ModeFastCompute Yes\", \"Nmode 1\" and \"ModeStationaries Uniform\"\n";
  std::cerr << "in order to run a stationary or BP MCMC with Poisson prunings\n";
  std::cerr.flush();
  FatalExit();
}

// Breakpoint k's composition, GC proportion, pruning vector, matrix and
// CAT x BP products (the compressed ones too unless `zipped` is false), from
// `from` into `to`.
void CopyBreakpoint(Quorvane& to, Quorvane& from, int k, bool zipped) {
  BP* target = to.allBP[k];
  const BP* source = from.allBP[k];
  target->stationary = source->stationary;
  target->partialL = source->partialL;
  target->BPratioGC = source->BPratioGC;
  if (target->submatrix && source->submatrix) target->submatrix->Copy(source->submatrix.get());
  if (CatModel(to) && !to.CATBPstationary.empty()) {
    to.cloneCATBPstationaryForBP(&from, k);
    if (zipped) to.cloneZipCATBPstationaryForBP(&from, k);
  }
}

// ln of the root law's entry for the root state of the held history at a site:
// the compressed before-root product under CAT x BP (the history holds
// compressed states there), the before-root composition otherwise.
double RootTerm(const Quorvane& q, int site) {
  const int state = q.MAPPstateSub[q.branchRoot->indexTipNode][site][0];
  if (CatModel(q) && q.IsInitMatrixBP != Yes) {
    const double* law =
        q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[site] : q.ZipCATBPstationary[0][site];
    return std::log(law[state]);
  }
  return std::log(mapping::RootComposition(q)[state]);
}

// The energy before a step: with a history held, its mapping energy and the
// prior energy (evaluated when stale); otherwise the posterior energy.
double EnergyBefore(Quorvane& q, bool mapped) {
  if (!mapped) return q.logPosterior();
  if (q.mLogPrior == -1) q.logPrior();
  return q.lastProbaMapping + q.mLogPrior;
}

// A held compressed CAT+BP history is scored from its per-(mode, area) counts:
// a composition step changes the product laws of one area (and of the root),
// so the test needs only those slots' terms before and after. The compressed
// products and the density buffers of every site are rewritten on acceptance
// alone, to what the site-by-site scoring leaves, so a refusal touches no site.
bool CountsScore(const Quorvane& q, bool mapped) {
  return mapped && CatModel(q) && !q.CATBPstationary.empty() && mapping::CatBPCountsApply(q);
}

}  // namespace

double Quorvane::BPstationaryMove(double delta, int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  if (p.doChrono == 1) p.BPstationaryMoveChrono.Start();
  const bool mapped = moves::HistoryHeld(*this);
  const double before = EnergyBefore(*this, mapped);
  const int k = static_cast<int>(Random::Uniform() * (nbBP + 1));
  const bool counted = CountsScore(*this, mapped);
  // scored from the area's statistics, the buffers change on acceptance alone:
  // a refusal has nothing to put back
  const bool fromStatistics = mapped && IsInitMatrixBP == Yes;
  const moves::MappingBufferSave saved = counted || fromStatistics
                                             ? moves::MappingBufferSave()
                                             : moves::MappingBufferSave(*this, k, mapped ? k : -1);
  const mapping::CatBPModeStatistics* statistics = counted ? &mapping::CatBPStatisticsOf(*this) : nullptr;
  // an accepted step may leave its area's per-site rewrite to the walk
  const bool waits = (counted || fromStatistics) && moves::AreaRewriteMayWait(*this, k, counted);
  // area k's terms, and the root's when area 0's products are the root law
  auto slotTerms = [&] {
    double terms = statistics->SlotLogDensity(k, CATBPstationary[k]);
    if (k == 0 && IsInitBPbeforeRoot != Yes) terms += statistics->SlotLogDensity(statistics->RootSlot(), CATBPstationary[0]);
    return terms;
  };
  double termsBefore = 0;
  BP* bp = allBP[k];

  bool valid = true;
  auto propose = [&]() -> std::optional<double> {
    double H = 0;
    if (counted) termsBefore = slotTerms();
    if (GCratioForm(*this)) {
      double r = bp->BPratioGC;
      valid = ProposeGCratio(r, delta);
      bp->BPratioGC = r;
      if (valid) GCcomposition(r, bp->stationary.data());
    } else {
      H = ProposeStatMove(bp->stationary.data(), delta, N);
    }
    if (valid && moves::HasZero(bp->stationary.data(), Nstate)) valid = false;
    if (!valid) return std::nullopt;
    if (CatModel(*this) && !CATBPstationary.empty()) {
      updateCATBPstationaryForBP(k);
      if (!counted) updateZipCATBPstationaryForBP(k);
    }
    if (IsInitMatrixBP == Yes && bp->submatrix) bp->submatrix->ComputeArray();
    if (IsInitPruningWithPartial == Yes) {
      Branch* b = &branchTree[bp->indexBranch];
      updateWithPartialFlagToRoot(b);
      if (bp->rank == b->nbBP) propagateBPupdatePartialFlag(b, bp);
    }
    moves::NoteVectorsToRecompute(*this);
    return H;
  };
  double P = 0;
  auto energy = [&] {
    if (counted) {
      P = lastProbaMapping - (slotTerms() - termsBefore);
      mLogPrior = -1;
      return logPrior() + P;
    }
    if (mapped) {
      double total;
      if (fromStatistics) {
        // from the history's statistics: the buffers change only on acceptance
        total = mapping::LogDensityAfterAreaChange(*this, k);
      } else if (CatModel(*this)) {
        total = FULLzipCATBPprobaMappingWithBuffForBP(k);
      } else {
        NoMappedModel();
      }
      P = -total;
      mLogPrior = -1;
      return logPrior() + P;
    }
    moves::MarkAllEnergiesStale(*this);
    if (p.doChrono == 1) p.BPstationaryMoveChrono.Stop();
    const double after = logPosterior();
    if (p.doChrono == 1) p.BPstationaryMoveChrono.Start();
    return after;
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    const bool accepted = &to == BackUp;
    if (accepted && waits) {
      // the next repeat's score reads the area's total alone
      if (fromStatistics) FULLmappBPProba[k] = mapping::StatisticsOf(*this).AreaLogDensity(*this, k);
      moves::LeaveAreaRewriteWaiting(*this, k);
    } else if (accepted && fromStatistics) {
      mapping::StatisticsOf(*this).WriteAreaRows(*this, k);
    } else if (accepted && counted) {
      // the held density becomes the site-by-site one, as the rewritten buffers sum it
      updateZipCATBPstationaryForBP(k);
      P = -FULLzipCATBPprobaMappingWithBuffForBP(k);
    }
    if (valid && !mapped) moves::CopyRecomputedVectors(to, from, *this);
    if (mapped) moves::SettleMappedStep(*this, *BackUp, &to == BackUp, P, saved);
    CopyBreakpoint(to, from, k, !counted || (accepted && !waits));
    // a step scored from the history leaves the likelihood's energies and vectors as they were
    if (counted || fromStatistics)
      moves::CopyPriorEnergies(to, from);
    else
      moves::CopyEnergies(to, from);
  };
  const bool ok = moves::MetropolisStep(*this, *BackUp, before, propose, energy, touched);
  StopCompositionClock(p);
  return ok ? 1 : 0;
}

double Quorvane::BPbeforeRootMove(double delta, int N, Quorvane* BackUp) {
  const bool mapped = moves::HistoryHeld(*this);
  const bool cat = CatModel(*this) && !CATBPbeforeRoot.empty();
  // only the root terms follow the composition above the root
  const bool counted = cat && IsInitBPbeforeRoot == Yes && CountsScore(*this, mapped);
  // scored from the counts, an accepted step may leave the sites' rewrite to the walk
  const bool waits = counted && deferAreaRewrite;
  // one root law for every site: its logarithms per state score the history,
  // and the root buffer is written on acceptance alone
  const bool oneLaw = mapped && !counted && !(CatModel(*this) && IsInitMatrixBP != Yes);
  const moves::MappingBufferSave saved =
      counted || oneLaw ? moves::MappingBufferSave() : moves::MappingBufferSave(*this, 0, -1);
  std::vector<double> rootLogs;
  const mapping::CatBPModeStatistics* statistics = counted ? &mapping::CatBPStatisticsOf(*this) : nullptr;
  double termsBefore = 0;
  const double before = EnergyBefore(*this, mapped);

  bool valid = true;
  auto propose = [&]() -> std::optional<double> {
    double H = 0;
    if (counted) termsBefore = statistics->SlotLogDensity(statistics->RootSlot(), CATBPbeforeRoot);
    if (GCratioForm(*this)) {
      double r = BPratioGCbeforeRoot;
      valid = ProposeGCratio(r, delta);
      BPratioGCbeforeRoot = r;
      if (valid) GCcomposition(r, BPbeforeRoot.data());
    } else {
      H = ProposeStatMove(BPbeforeRoot.data(), delta, N);
    }
    if (cat) {
      updateCATBPbeforeRoot();
      if (!counted) updateZipCATBPbeforeRootForAllSite();
    }
    if (valid && moves::HasZero(BPbeforeRoot.data(), Nstate)) valid = false;
    if (!valid) return std::nullopt;
    return H;
  };
  // the held density site by site, its root terms rewritten from the compressed products
  auto siteBySite = [&] {
    double total = 0;
    for (int s = 0; s < Nsite; s++) {
      FULLmappBPbeforeRootProba[s] = RootTerm(*this, s);
      total += FULLmappBPbeforeRootProba[s] + FULLmappSiteProba[s];
    }
    return -total;
  };
  // the same sum from the logarithms of the root law's entries, buffers untouched
  const int root = branchRoot->indexTipNode;
  auto fromRootLogs = [&] {
    const double* law = mapping::RootComposition(*this);
    rootLogs.resize(Nstate);
    for (int x = 0; x < Nstate; x++) rootLogs[x] = std::log(law[x]);
    double total = 0;
    for (int s = 0; s < Nsite; s++) total += rootLogs[MAPPstateSub[root][s][0]] + FULLmappSiteProba[s];
    return -total;
  };
  double P = 0;
  auto energy = [&] {
    if (mapped) {
      if (counted) {
        P = lastProbaMapping - (statistics->SlotLogDensity(statistics->RootSlot(), CATBPbeforeRoot) - termsBefore);
      } else {
        P = oneLaw ? fromRootLogs() : siteBySite();
      }
      mLogPrior = -1;
      return logPrior() + P;
    }
    moves::MarkAllEnergiesStale(*this);
    moves::NoteVectorsToRecompute(*this);
    return logPosterior();
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    const bool accepted = &to == BackUp;
    if (counted && accepted && waits) {
      rootRewritePending = true;
    } else if (counted && accepted) {
      updateZipCATBPbeforeRootForAllSite();
      P = siteBySite();
    }
    if (oneLaw && accepted)
      for (int s = 0; s < Nsite; s++) FULLmappBPbeforeRootProba[s] = rootLogs[MAPPstateSub[root][s][0]];
    if (mapped) moves::SettleMappedStep(*this, *BackUp, accepted, P, saved);
    if (valid && !mapped) moves::CopyRecomputedVectors(to, from, *this);
    to.BPbeforeRoot = from.BPbeforeRoot;
    to.BPratioGCbeforeRoot = from.BPratioGCbeforeRoot;
    if (cat) {
      to.updateCATBPbeforeRoot();
      if (!counted || (accepted && !waits)) to.updateZipCATBPbeforeRootForAllSite();
    }
    if (counted || oneLaw)
      moves::CopyPriorEnergies(to, from);
    else
      moves::CopyEnergies(to, from);
  };
  return moves::MetropolisStep(*this, *BackUp, before, propose, energy, touched);
}
