// The CAT moves that touch no site allocation: the exchangeabilities shared by
// the mode matrices, the centre and concentration of the profile prior, and
// the concentration of the allocation prior.

#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

double Quorvane::modeRelRateMove(double epsilon, int N, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  if (p.ModeFastCompute == Yes) {
    std::cerr << "error : relratmove called in a context of fast computation\n";
    FatalExit();
  }
  auto propose = [&]() -> std::optional<double> {
    std::vector<int> index(N);
    Random::DrawFromUrn(index.data(), N, Nrr);
    double T = 0;
    for (int j : index) T += ModeRR[j];
    std::vector<double> x(N);
    std::vector<double> y(N);
    for (int j = 0; j < N; j++) x[j] = ModeRR[index[j]] / T;
    const double H = moves::DirichletResample(x.data(), y.data(), N, epsilon);
    for (int j = 0; j < N; j++) ModeRR[index[j]] = y[j] * T;
    double total = 0;
    for (int i = 0; i < Nrr; i++) total += ModeRR[i];
    for (int i = 0; i < Nrr; i++) ModeRR[i] /= total;
    for (int m = 0; m < Nmode; m++) mMatrixArray[m]->ComputeArray();
    // an exchangeability at exactly 0 gives a singular matrix: refused at once
    if (moves::HasZero(ModeRR.data(), Nrr)) return std::nullopt;
    return H;
  };
  auto energy = [&] {
    mLogPosterior = -1;
    mLogSampling = -1;
    return logPosterior();
  };
  auto touched = [&](Quorvane& to, Quorvane& from) {
    for (int i = 0; i < Nrr; i++) to.ModeRR[i] = from.ModeRR[i];
    // building a matrix normalises the profile it reads, which can move its last bits
    for (int m = 0; m < Nmode; m++) {
      for (int k = 0; k < Nstate; k++) to.Stationary[m][k] = from.Stationary[m][k];
      to.mMatrixArray[m]->Copy(from.mMatrixArray[m].get());
    }
    moves::CopyEnergies(to, from);
  };
  return moves::MetropolisStep(*this, *BackUp, logPosterior(), propose, energy, touched);
}

namespace {

// The prior energy counts the mode profiles only in the compressed form (the
// moves weigh them in their test in both forms).
void AddProfilePriorChange(Quorvane& q, double dE) {
  if (q.mParam->ModeFastCompute != Yes) return;
  q.mLogPosterior += dE;
  q.mLogPrior += dE;
}

// A step on the profiles' prior: the prior of the profiles evaluated after
// the proposal (its change added to the cached energies where they count it),
// and `copyParameter` with the prior energies copied in the direction of the
// outcome.
template <class Propose>
double ProfilePriorStep(Quorvane& working, Quorvane& backup, Propose propose,
                        void (*copyParameter)(Quorvane&, const Quorvane&)) {
  const double before = working.logModeStatPrior();
  auto energy = [&] {
    const double after = working.logModeStatPrior();
    AddProfilePriorChange(working, after - before);
    return after;
  };
  auto touched = [copyParameter](Quorvane& to, const Quorvane& from) {
    copyParameter(to, from);
    to.mLogPrior = from.mLogPrior;
    to.mLogPosterior = from.mLogPosterior;
  };
  return moves::MetropolisStep(working, backup, before, propose, energy, touched);
}

}  // namespace

double Quorvane::modeStatCenterMove(double epsilon, int /*N*/, Quorvane* BackUp) {
  auto propose = [&]() -> std::optional<double> {
    const double H =
        moves::DirichletResample(BackUp->ModeStatCenter.data(), ModeStatCenter.data(), Nstate, epsilon);
    // A centre entry at 0 would later feed a gamma draw of shape 0: refused at once.
    if (moves::HasZero(ModeStatCenter.data(), Nstate)) return std::nullopt;
    return H;
  };
  return ProfilePriorStep(*this, *BackUp, propose,
                          [](Quorvane& to, const Quorvane& from) { to.ModeStatCenter = from.ModeStatCenter; });
}

double Quorvane::modeStatAlphaMove(double epsilon, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  auto propose = [&]() -> std::optional<double> {
    double a = ModeStatAlpha + (Random::Uniform() - 0.5) * epsilon;
    if (a < p.StatAlphaMin) a = 2 * p.StatAlphaMin - a;
    if (a > p.StatAlphaMax) a = 2 * p.StatAlphaMax - a;
    ModeStatAlpha = a;
    // One reflection at each bound can leave a large step outside the interval
    // (or at a concentration of 0): such a value is refused at once.
    if (!(a >= p.StatAlphaMin && a <= p.StatAlphaMax && a > 0)) return std::nullopt;
    return 0.0;
  };
  return ProfilePriorStep(*this, *BackUp, propose,
                          [](Quorvane& to, const Quorvane& from) { to.ModeStatAlpha = from.ModeStatAlpha; });
}

namespace {

// Minus the log probability of an allocation of n sites into K modes under a
// Dirichlet process of concentration a, without the terms free of a.
double AllocationEnergy(double a, int K, int n) {
  double e = -K * std::log(a);
  for (int i = 0; i < n; i++) e += std::log(i + a);
  return e;
}

}  // namespace

double Quorvane::alphaMove(double delta, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const int K = Nmode;
  const double A = AllocationEnergy(alpha, K, Nsite);
  double dLP = -logAlphaPrior();
  auto propose = [&]() -> std::optional<double> {
    alpha = moves::ReflectInto(alpha + (Random::Uniform() - 0.5) * delta, p.AlphaMin, p.AlphaMax);
    // a lower bound at 0 could give a concentration of 0, whose allocation
    // probability is not defined: refused at once
    if (!(alpha > 0)) return std::nullopt;
    return 0.0;
  };
  // the step scores the energy change as a whole (from 0)
  auto change = [&] {
    dLP += logAlphaPrior();
    mLogPrior += dLP;
    mLogPosterior += dLP;
    return dLP + AllocationEnergy(alpha, K, Nsite) - A;
  };
  auto touched = [](Quorvane& to, const Quorvane& from) {
    to.alpha = from.alpha;
    to.mLogPrior = from.mLogPrior;
    to.mLogPosterior = from.mLogPosterior;
  };
  return moves::MetropolisStep(*this, *BackUp, 0.0, propose, change, touched);
}
