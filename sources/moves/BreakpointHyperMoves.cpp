// Moves on the hyperparameters of the breakpoint model: the mean number of
// breakpoints, the centre and concentration of the breakpoint compositions'
// prior, and the CAT x BP weight.

#include <cmath>

#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// A step on one hyperparameter that only prior terms read (copied by
// `copyParameter`): the posterior evaluated again, and the parameter with the
// prior energies copied in the direction of the outcome.
template <class Propose>
double HyperStep(Quorvane& working, Quorvane& backup, double before, Propose propose,
                 void (*copyParameter)(Quorvane&, Quorvane&)) {
  auto touched = [&](Quorvane& to, Quorvane& from) {
    copyParameter(to, from);
    moves::CopyPriorEnergies(to, from);
  };
  return moves::MetropolisStep(working, backup, before, propose, [&] { return working.logPosterior(); }, touched);
}

}  // namespace

double Quorvane::HPmeanNbBPMove(double delta, Quorvane* BackUp) {
  return moves::PriorScalarMultiplierStep(*this, *BackUp, delta, &Quorvane::HPmeanNbBP);
}

double Quorvane::BPbetaModeBPMove(double delta, int N, Quorvane* BackUp) {
  return moves::LikelihoodProportionStep(*this, *BackUp, delta, &Quorvane::betaModeBP);
}

double Quorvane::BPhyperParamVectorMove(double delta, int N, Quorvane* BackUp) {
  const double before = logPosterior();
  const double* old = BackUp->statBPhyperParam.data();
  Random::Dirichlet(statBPhyperParam.data(), old, delta, Nstate);
  // a centre with a zero entry is refused without a test
  if (moves::HasZero(statBPhyperParam.data(), Nstate)) {
    statBPhyperParam = BackUp->statBPhyperParam;
    return 0;
  }
  auto propose = [&] {
    mLogPrior = -1;
    mLogPosterior = -1;
    return Random::DirichletDensity(statBPhyperParam.data(), old, delta, Nstate) -
           Random::DirichletDensity(old, statBPhyperParam.data(), delta, Nstate);
  };
  return HyperStep(*this, *BackUp, before, propose,
                   [](Quorvane& to, Quorvane& from) { to.statBPhyperParam = from.statBPhyperParam; });
}

double Quorvane::BPhyperParamConcentrationMove(double delta, int N, Quorvane* BackUp) {
  auto propose = [&] {
    BPhyperParamConcentration =
        moves::ReflectInto(BPhyperParamConcentration + moves::MultiplierExponent(delta), 0, 1000);
    mLogPrior = -1;
    mLogPosterior = -1;
    return 0.0;
  };
  return HyperStep(
      *this, *BackUp, logPosterior(), propose,
      [](Quorvane& to, Quorvane& from) { to.BPhyperParamConcentration = from.BPhyperParamConcentration; });
}
