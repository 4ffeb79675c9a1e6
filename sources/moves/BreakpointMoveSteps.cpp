// Steps shared by the breakpoint birth/death and position moves.

#include "BreakpointMoveSteps.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "Fatal.h"
#include "MappingForms.h"
#include "MoveProtocol.h"
#include "Random.h"

namespace bpmoves {

// Whether area terms exist is tested first, so a row without them gives None whatever its form.
// With them, each form other than Matrix counts as CatBP.
MappedForm FormOf(const Quorvane& q) {
  const MappingFormRow& row = MappingFormRowOf(q);
  if (!row.areaTerms) return MappedForm::None;
  return row.form == MappingForm::Matrix ? MappedForm::Matrix : MappedForm::CatBP;
}

void UnavailableMappedModel(const char* operation) {
  std::cerr << "ERROR in Quorvane::" << operation
            << ", not an available mapped model, must choose between GTR-BP or CAT-BP\n"
            << "please set \"ModeFastCompute Yes\", \"Nmode 1\" and \"ModeStationaries Uniform\"\n"
            << "in order to run a stationary or BP MCMC with Poisson prunings\n";
  std::cerr.flush();
  FatalExit();
}

// Does nothing unless both the fast computation and the breakpoint model are on, so callers need
// not test the model. The order matters: storage is created and resized before the products are
// computed, and the compressed tables come last because they are built from those products.
void RefreshCatBPcaches(Quorvane& q) {
  if (q.mParam->ModeFastCompute != Yes || q.mParam->BPmodel != Yes) return;
  if (q.ZipCATBPstationary.empty()) q.createZipCATBPstationary();
  q.resizeCATBPstationary();
  q.updateCATBPstationary();
  q.UpdateZipForAllSites();
}

namespace {

bool GCratioModel(const Quorvane& q) { return q.IsInitBPratioGC == Yes && q.Nstate == 4; }

// Every shape concentration x centre[i] positive and finite: a gamma draw of
// shape 0 would give 0 and a composition with a zero entry.
bool DrawableShapes(const double* centre, double concentration, int n) {
  for (int i = 0; i < n; i++) {
    const double shape = concentration * centre[i];
    // Written as a negation so that a NaN shape is refused too. A concentration of 50 with a
    // centre entry of 0 gives shape 0 and refuses the whole draw.
    if (!(shape > 0) || !std::isfinite(shape)) return false;
  }
  return true;
}

}  // namespace

bool DrawBirthComposition(Quorvane& q, BP* bp, const BP* above, double concentration) {
  double* stat = bp->stationary.data();
  if (GCratioModel(q)) {
    q.SetNewBPstationary(bp);
    return true;
  }
  const bool markov0 = q.mParam->MarkovOrder == 0;
  const double* centre = markov0 ? q.statBPhyperParam.data() : above->stationary.data();
  const double c = markov0 ? q.BPhyperParamConcentration : concentration;
  // Tested before the draw, so a refusal leaves bp's composition as it was and uses no random
  // number.
  if (!DrawableShapes(centre, c, q.Nstate)) return false;
  Random::Dirichlet(stat, centre, c, q.Nstate);
  return true;
}

double BirthCompositionLogDensity(const Quorvane& q, const BP* bp, const BP* above,
                                  double concentration) {
  // the GC ratio is drawn uniformly on [0, 1]: density 1
  if (GCratioModel(q)) return 0;
  // The centre and concentration must be chosen as in DrawBirthComposition, or the density would
  // not be that of the draw.
  if (q.mParam->MarkovOrder == 0) {
    return Random::DirichletDensity(bp->stationary.data(), q.statBPhyperParam.data(),
                                    q.BPhyperParamConcentration, q.Nstate);
  }
  return Random::DirichletDensity(bp->stationary.data(), above->stationary.data(), concentration,
                                  q.Nstate);
}

bool HasZeroEntry(const std::vector<double>& v) {
  for (double x : v)
    if (x == 0) return true;
  return false;
}

void CopyEnergiesAndVectors(Quorvane& to, const Quorvane& from) {
  to.mLogPrior = from.mLogPrior;
  to.mLogSampling = from.mLogSampling;
  to.mLogPosterior = from.mLogPosterior;
  to.mSiteLogSampling = from.mSiteLogSampling;
  // Slots 0 to nbBP inclusive are copied by index, so both states must already hold the same
  // breakpoints in the same slots.
  for (int k = 0; k <= to.nbBP; k++) to.allBP[k]->partialL = from.allBP[k]->partialL;
  for (int j = 0; j < to.Nnode; j++) to.branchTree[j].partialL = from.branchTree[j].partialL;
}

double MappingTotal(const Quorvane& q) {
  double total = 0;
  // Sums the buffers without recomputing them, so rewrites left waiting must be settled first.
  for (int s = 0; s < q.Nsite; s++) total += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
  return total;
}

double EnergyAfterMove(Quorvane& q, bool mapped, double P, Chrono* paused) {
  if (mapped) {
    // The value -1 marks the prior energy as stale, so it is evaluated for the changed
    // breakpoints. Energies are negated logs: a prior energy of 120 with P = -300 gives 420.
    q.mLogPrior = -1;
    q.logPrior();
    return q.mLogPrior - P;
  }
  moves::MarkAllEnergiesStale(q);
  if (paused) paused->Stop();
  const double energy = q.logPosterior();
  if (paused) paused->Start();
  return energy;
}

}  // namespace bpmoves
