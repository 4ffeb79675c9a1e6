// Moves on the hyperparameters of the breakpoint model: the mean number of
// breakpoints, the centre and concentration of the breakpoint compositions'
// prior, and the CAT x BP weight.

#include <cmath>

#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

double Conclude(Quorvane& working, Quorvane& backup, bool ok, void (*copyParameter)(Quorvane&, Quorvane&),
                bool likelihoodChanged) {
  Quorvane& to = ok ? backup : working;
  Quorvane& from = ok ? working : backup;
  copyParameter(to, from);
  if (likelihoodChanged) {
    moves::CopyEnergies(to, from);
  } else {
    moves::CopyPriorEnergies(to, from);
  }
  return ok ? 1 : 0;
}

}  // namespace

double Quorvane::HPmeanNbBPMove(double delta, Quorvane* BackUp) {
  return moves::PriorScalarMultiplierStep(*this, *BackUp, delta, &Quorvane::HPmeanNbBP);
}

double Quorvane::BPbetaModeBPMove(double delta, int N, Quorvane* BackUp) {
  const double before = logPosterior();
  betaModeBP = moves::ReflectInto(betaModeBP + moves::MultiplierExponent(delta), 0, 1);
  mLogSampling = -1;
  mLogPosterior = -1;
  moves::NoteVectorsToRecompute(*this);
  const double after = logPosterior();
  const bool ok = moves::Accept(after - before);
  moves::CopyRecomputedVectors(ok ? *BackUp : *this, ok ? *this : *BackUp, *this);
  return Conclude(*this, *BackUp, ok, [](Quorvane& to, Quorvane& from) { to.betaModeBP = from.betaModeBP; }, true);
}

double Quorvane::BPhyperParamVectorMove(double delta, int N, Quorvane* BackUp) {
  const double before = logPosterior();
  const double* old = BackUp->statBPhyperParam.data();
  Random::Dirichlet(statBPhyperParam.data(), old, delta, Nstate);
  if (moves::HasZero(statBPhyperParam.data(), Nstate)) {
    statBPhyperParam = BackUp->statBPhyperParam;
    return 0;
  }
  const double H = Random::DirichletDensity(statBPhyperParam.data(), old, delta, Nstate) -
                   Random::DirichletDensity(old, statBPhyperParam.data(), delta, Nstate);
  mLogPrior = -1;
  mLogPosterior = -1;
  const double after = logPosterior();
  return Conclude(*this, *BackUp, moves::Accept(after - before + H),
                  [](Quorvane& to, Quorvane& from) { to.statBPhyperParam = from.statBPhyperParam; },
                  false);
}

double Quorvane::BPhyperParamConcentrationMove(double delta, int N, Quorvane* BackUp) {
  const double before = logPosterior();
  BPhyperParamConcentration =
      moves::ReflectInto(BPhyperParamConcentration + moves::MultiplierExponent(delta), 0, 1000);
  mLogPrior = -1;
  mLogPosterior = -1;
  const double after = logPosterior();
  return Conclude(
      *this, *BackUp, moves::Accept(after - before),
      [](Quorvane& to, Quorvane& from) { to.BPhyperParamConcentration = from.BPhyperParamConcentration; },
      false);
}
