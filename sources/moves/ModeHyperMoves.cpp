// The CAT moves that touch no site allocation: the exchangeabilities shared by
// the mode matrices, the centre and concentration of the profile prior, and
// the concentration of the allocation prior.

#include <cmath>
#include <iostream>
#include <sstream>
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
  if (!(epsilon > 0) || !std::isfinite(epsilon)) {
    std::ostringstream message;
    message << "error in ModeRelativeRate: the tuning value is a concentration and must be positive and finite, got "
            << epsilon << "\n";
    Fatal(message.str());
  }
  if (N < 1 || N > Nrr) {
    std::ostringstream message;
    message << "error in ModeRelativeRate: the count must lie between 1 and " << Nrr << ", got " << N << "\n";
    Fatal(message.str());
  }
  const double Eold = logPosterior();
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
  bool accepted = false;
  if (!moves::HasZero(ModeRR.data(), Nrr)) {
    mLogPosterior = -1;
    mLogSampling = -1;
    const double Enew = logPosterior();
    accepted = moves::Accept(Enew - Eold + H);
  }
  Quorvane& to = accepted ? *BackUp : *this;
  Quorvane& from = accepted ? *this : *BackUp;
  for (int i = 0; i < Nrr; i++) to.ModeRR[i] = from.ModeRR[i];
  // building a matrix normalises the profile it reads, which can move its last bits
  for (int m = 0; m < Nmode; m++) {
    for (int k = 0; k < Nstate; k++) to.Stationary[m][k] = from.Stationary[m][k];
    to.mMatrixArray[m]->Copy(from.mMatrixArray[m].get());
  }
  moves::CopyEnergies(to, from);
  return accepted ? 1 : 0;
}

namespace {

// The prior energy counts the mode profiles only in the compressed form (the
// moves weigh them in their test in both forms).
void AddProfilePriorChange(Quorvane& q, double dE) {
  if (q.mParam->ModeFastCompute != Yes) return;
  q.mLogPosterior += dE;
  q.mLogPrior += dE;
}

}  // namespace

double Quorvane::modeStatCenterMove(double epsilon, int /*N*/, Quorvane* BackUp) {
  const double before = logModeStatPrior();
  const double H = moves::DirichletResample(BackUp->ModeStatCenter.data(), ModeStatCenter.data(), Nstate, epsilon);
  // A centre entry at 0 would later feed a gamma draw of shape 0: refused at once.
  bool accepted = false;
  if (!moves::HasZero(ModeStatCenter.data(), Nstate)) {
    const double dE = logModeStatPrior() - before;
    AddProfilePriorChange(*this, dE);
    accepted = moves::Accept(dE + H);
  }
  Quorvane& to = accepted ? *BackUp : *this;
  const Quorvane& from = accepted ? *this : *BackUp;
  to.ModeStatCenter = from.ModeStatCenter;
  to.mLogPrior = from.mLogPrior;
  to.mLogPosterior = from.mLogPosterior;
  return accepted ? 1 : 0;
}

double Quorvane::modeStatAlphaMove(double epsilon, Quorvane* BackUp) {
  MCParameters& p = *mParam;
  const double before = logModeStatPrior();
  double a = ModeStatAlpha + (Random::Uniform() - 0.5) * epsilon;
  if (a < p.StatAlphaMin) a = 2 * p.StatAlphaMin - a;
  if (a > p.StatAlphaMax) a = 2 * p.StatAlphaMax - a;
  ModeStatAlpha = a;
  // One reflection at each bound can leave a large step outside the interval
  // (or at a concentration of 0): such a value is refused at once.
  bool accepted = false;
  if (a >= p.StatAlphaMin && a <= p.StatAlphaMax && a > 0) {
    const double dE = logModeStatPrior() - before;
    AddProfilePriorChange(*this, dE);
    accepted = moves::Accept(dE);
  }
  Quorvane& to = accepted ? *BackUp : *this;
  const Quorvane& from = accepted ? *this : *BackUp;
  to.ModeStatAlpha = from.ModeStatAlpha;
  to.mLogPrior = from.mLogPrior;
  to.mLogPosterior = from.mLogPosterior;
  return accepted ? 1 : 0;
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
  const double a = moves::ReflectInto(alpha + (Random::Uniform() - 0.5) * delta, p.AlphaMin, p.AlphaMax);
  alpha = a;
  // a lower bound at 0 could give a concentration of 0, whose allocation
  // probability is not defined: refused at once
  bool accepted = false;
  if (a > 0) {
    dLP += logAlphaPrior();
    mLogPrior += dLP;
    mLogPosterior += dLP;
    const double dE = dLP + AllocationEnergy(a, K, Nsite) - A;
    accepted = moves::Accept(dE);
  }
  Quorvane& to = accepted ? *BackUp : *this;
  const Quorvane& from = accepted ? *this : *BackUp;
  to.alpha = from.alpha;
  to.mLogPrior = from.mLogPrior;
  to.mLogPosterior = from.mLogPosterior;
  return accepted ? 1 : 0;
}
