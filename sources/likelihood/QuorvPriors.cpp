// The prior energy of a model state and its terms (minus log densities, with
// the constants that do not depend on the state left out where noted).
// Out-of-range values add the large constant InfProb and are counted in the
// run parameters' counters; they never stop the chain.

#include <cmath>
#include <iostream>

#include "CachedPriorTerms.h"
#include "Fatal.h"
#include "GammaCategories.h"
#include "MCParameters.h"
#include "PriorBounds.h"
#include "Quorvane.h"
#include "Random.h"

using priorbounds::CompositionOutOfRange;
using priorbounds::LogOf150;
using priorbounds::ModeStatRatioBound;

// Returns the cached sum unless mLogPrior is -1, the mark for "not computed", so a change to any
// parameter that enters the prior must put the mark back. logPosterior follows the same
// convention.
double Quorvane::logPrior() {
  if (mLogPrior != -1) return mLogPrior;
  MCParameters& p = *mParam;
  mLogPrior = 0;
  mLogPrior = logLengthPrior() + mLogPrior;
  mLogPrior = logMeanLengthPrior() + mLogPrior;
  // With gamma categories the site energies overwrite rate[site] with each category's rate in
  // turn, so the rates are then no free parameters and get no density.
  if (p.GammaNcat == 0) mLogPrior = logRatePrior() + mLogPrior;
  mLogPrior = logGammaPrior() + mLogPrior;
  if (p.RefFastCompute == No) mLogPrior = logRefRRPrior() + mLogPrior;
  mLogPrior = logHPmeanNbBPPrior() + mLogPrior;
  if (p.ModeFastCompute == Yes) mLogPrior = logModeStatPrior() + mLogPrior;
  if (p.BPIModelSwitch != 0) {
    // Under TOPO the second tree carries its own breakpoints and lengths. It is swapped in,
    // charged for both, and swapped back, so the two SwapTree calls must stay paired. The first
    // tree comes last, which leaves totalBranchLenght summed over its branches.
    if (p.MSMode == TOPO) {
      SwapTree();
      mLogPrior = logPriorBPX() + mLogPrior;
      if (p.MarkovOrder == 0) mLogPrior = logPriorBPbeforeRoot() + mLogPrior;
      mLogPrior = logLengthPrior() + mLogPrior;
      SwapTree();
    }
    mLogPrior = logPriorBPX() + mLogPrior;
    // Needed for order 0 only: under order 1 the composition before the root already enters
    // logPriorBPstatMarkov1 as the centre for allBP[0].
    if (p.MarkovOrder == 0) mLogPrior = logPriorBPbeforeRoot() + mLogPrior;
  }
  return mLogPrior;
}

double Quorvane::logLengthPrior() {
  MCParameters& p = *mParam;
  const double L = GetLength();
  switch (p.LengthPrior) {
    case Flat:
      if (L < p.LengthMin || L > p.LengthMax) {
        p.LengthInfCount++;
        return p.InfProb;
      }
      return 0;
    case Exponential:
      // Nnode - 1 independent exponential lengths of mean MeanLength. With 5 nodes, L = 0.8 and a
      // mean of 0.1 this is 8 + 4 log 0.1, about -1.21; energies can be negative.
      return L / MeanLength + (Nnode - 1) * std::log(MeanLength);
    case PowerLaw:
      Fatal("power law deprecated\n");
    default:
      return 0;
  }
}

// An exponential prior of mean 1, whose minus log density is the value itself; logGammaPrior has
// the same form.
double Quorvane::logMeanLengthPrior() { return MeanLength; }

double Quorvane::logRatePrior() {
  MCParameters& p = *mParam;
  const double g = gamma;
  if (p.RatePrior == GammaInv) {
    double total = 0;
    for (int i = 0; i < Nsite; i++) {
      const double r = rate[i];
      // Minus log density of a gamma law with shape and rate both g, hence mean 1. For g = 2 and r
      // = 1 it gives 0 + 2 (1 - log 2) + 0, about 0.61.
      total += Random::logGamma(g) + g * (r - std::log(g)) + (1 - g) * std::log(r);
    }
    return total;
  }
  if (p.RatePrior == Dirichlet) {
    if (g == 1) return 0;
    double T = 0;
    bool outOfRange = false;
    for (int i = 0; i < Nsite; i++) {
      T -= std::log(rate[i]);
      if (rate[i] < p.RateMin || rate[i] > p.RateMax) outOfRange = true;
    }
    const double N = Nsite;
    // Density of N rates constrained to sum to N. Rescaling them from proportions is what brings
    // in the log N term.
    double total = (g - 1) * T + N * Random::logGamma(g) - Random::logGamma(g * N) +
                   (g * N - 1) * std::log(N);
    // One penalty and one count per call, however many rates are out of range.
    if (outOfRange) {
      p.RateInfCount++;
      total += p.InfProb;
    }
    return total;
  }
  return 0;
}

double Quorvane::logRatePrior(int site) {
  MCParameters& p = *mParam;
  const double g = gamma;
  const double r = rate[site];
  if (p.RatePrior == GammaInv) {
    return Random::logGamma(g) + g * (r - std::log(g)) + (1 - g) * std::log(r);
  }
  if (p.RatePrior == Dirichlet) {
    if (r < p.RateMin || r > p.RateMax) {
      p.RateInfCount++;
      return p.InfProb;
    }
    if (g == 1) return 0;
    // Leaves out the terms in g * N of the joint density, so these values do not add up to
    // logRatePrior(); they serve to compare rates of one site at the same gamma.
    return Random::logGamma(g) + (1 - g) * std::log(r);
  }
  return 0;
}

double Quorvane::logGammaPrior() { return gamma; }

double Quorvane::logAlphaPrior() { return 0; }

double Quorvane::logRefRRPrior() {
  double total = 0;
  for (int i = 0; i < Nrr; i++) total += RefRR[i];
  return total;
}

double Quorvane::logHPmeanNbBPPrior() {
  return mParam->HPnbBPprior == Exponential ? HPmeanNbBP : 0;
}

double Quorvane::logModeStatPrior() { return priorterms::LogModeStatPrior(*this); }

double Quorvane::logModeStatPrior(int mode) {
  MCParameters& p = *mParam;
  const double* profile = Stationary[mode];
  double total = 0;
  if (p.ModeStatPrior == MultiGamma) {
    total = logMultiGammaStatPrior(profile, ModeStatCenter.data(), ModeStatAlpha);
  }
  if (CompositionOutOfRange(profile, Nstate, ModeStatRatioBound)) {
    total += p.InfProb;
    p.StatInfCount++;
  }
  return total;
}

double Quorvane::logRefStatPrior() {
  MCParameters& p = *mParam;
  double total = 0;
  if (p.RefStatPrior == MultiGamma) {
    total = logMultiGammaStatPrior(RefStationary.data(), RefStatCenter.data(), RefStatAlpha);
  }
  if (CompositionOutOfRange(RefStationary.data(), Nstate, p.StatMax)) {
    total += p.InfProb;
    p.StatInfCount++;
  }
  return total;
}

// Minus log density of a Dirichlet with parameters center[j] * a. The leading term assumes that
// center sums to 1, and the entries of stat must be positive. With 4 states, a uniform center and
// a = 4, every exponent is 0 and the result is the constant -log 6.
double Quorvane::logMultiGammaStatPrior(const double* stat, const double* center, double a) {
  double total = -Random::logGamma(a);
  for (int j = 0; j < Nstate; j++) {
    total += Random::logGamma(center[j] * a) - (center[j] * a - 1) * std::log(stat[j]);
  }
  return total;
}

// Poisson energy mu - k log mu + log k!, the factorial built from logarithms starting at 2 because
// log 1 is 0.
double Quorvane::logPriorNbBP() {
  const double mu = HPmeanNbBP;
  double total = mu - nbBP * std::log(mu);
  const double* logs = priorterms::CountLogs(nbBP);
  for (int i = 2; i <= nbBP; i++) total += logs[i];
  return total;
}

double Quorvane::logPriorBPstatMarkov0() { return priorterms::BreakpointCompositionsDensity(*this); }

// Returns a log density, not an energy: logPriorBPY subtracts it. Each composition is centred on
// the one just above it on its branch, so every breakpoint from allBP[1] on needs a rank of at
// least 1.
double Quorvane::logPriorBPstatMarkov1() {
  double total = 0;
  if (IsInitBPbeforeRoot == Yes) {
    total = Random::DirichletDensity(allBP[0]->stationary.data(), BPbeforeRoot.data(),
                                     BPhyperParamConcentration, Nstate);
  } else {
    std::cerr << "WARNING in logPriorBPstatMarkov1, non initialzed BPbeforeRoot\n";
    std::cerr.flush();
  }
  for (int i = 1; i <= nbBP; i++) {
    const BP* bp = allBP[i];
    const Branch& branch = branchTree[bp->indexBranch];
    const BP* above = branch.branchBPs[bp->rank - 1];
    total += Random::DirichletDensity(bp->stationary.data(), above->stationary.data(),
                                      BPhyperParamConcentration, Nstate);
  }
  return total;
}

double Quorvane::logPriorBPY() {
  MCParameters& p = *mParam;
  double total = 0;
  if (p.nbBPprior == Uniform) total += LogOf150;
  if (p.nbBPprior == Poisson) total += logPriorNbBP();
  const double* logs = priorterms::CountLogs(nbBP);
  // Takes off log k! for the interchangeable labels of the k breakpoints. Under the Poisson prior
  // this cancels the factorial added by logPriorNbBP.
  for (int i = 2; i <= nbBP; i++) total -= logs[i];
  total -= (p.MarkovOrder == 0) ? logPriorBPstatMarkov0() : logPriorBPstatMarkov1();
  return total;
}

// Adds the density of the positions, uniform over the tree. Since abscisse is a fraction of its
// branch, a breakpoint on a branch of length l costs log(total / l): with lengths 1 and 3 and one
// breakpoint on the second, log 4 - log 3, about 0.29. Also refreshes totalBranchLenght.
double Quorvane::logPriorBPX() {
  double total = logPriorBPY();
  totalBranchLenght = 0;
  for (int i = 0; i < Nnode; i++) totalBranchLenght += *branchTree[i].branchLenght;
  total += nbBP * std::log(totalBranchLenght);
  for (int i = 0; i < Nnode; i++) {
    const double length = *branchTree[i].branchLenght;
    // a branch without breakpoints subtracts 0 x a finite logarithm: nothing
    const int count = branchTree[i].nbBP;
    // Zero lengths are skipped because their logarithm is infinite. An infinite length is let
    // through even without breakpoints, so that it still shows in the total.
    if (length > 0 && (count != 0 || !std::isfinite(length))) {
      total -= count * priorterms::LogOfBranchLength(i, length);
    }
  }
  return total;
}

double Quorvane::logPriorBPbeforeRoot() {
  if (IsInitBPbeforeRoot == No) return 0;
  return priorterms::BeforeRootDensity(*this);
}

// ---- Discrete gamma categories ----

void Quorvane::DiscCateRate() {
  // The site energies read ModeRate directly, so this must run again after gamma changes.
  if (NRateMode > 0) gammacat::DiscreteGammaRates(ModeRate.data(), NRateMode, gamma);
}

double Quorvane::IncompleteGamma(double x, double a, double LnGamma_alpha) {
  return gammacat::IncompleteGamma(x, a, LnGamma_alpha);
}

double Quorvane::LnGamma(double a) { return gammacat::LnGamma(a); }

double Quorvane::PointChi2(double prob, double v) { return gammacat::PointChi2(prob, v); }

double Quorvane::PointNormal(double prob) { return gammacat::PointNormal(prob); }
