// The shared proposal on a composition (a probability vector of Nstate
// entries): a slide between two entries, a Dirichlet resampling of the whole
// vector, or of a subset of its entries rescaled to their old total.

#include <iostream>
#include <vector>

#include "Fatal.h"
#include "MCParameters.h"
#include "MoveProtocol.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// Two distinct entries i1 != i2, both uniform.
void DrawTwoEntries(int n, int& i1, int& i2) {
  i1 = static_cast<int>(Random::Uniform() * n);
  i2 = static_cast<int>(Random::Uniform() * (n - 1));
  if (i2 >= i1) i2++;
  if (i1 == n) {
    std::cerr << "?? i1 == Nstate\n";
    FatalExit();
  }
  if (i2 == n) {
    std::cerr << "?? i2 == Nstate\n";
    FatalExit();
  }
}

// Moves mass between two entries, their sum T kept: a window of width
// T / epsilon, reflected into [0, T]. Symmetric, H = 0.
double SlideTwoEntries(double* stat, int n, double epsilon) {
  int i1, i2;
  DrawTwoEntries(n, i1, i2);
  const double T = stat[i1] + stat[i2];
  const double x = moves::ReflectInto(stat[i1] + (Random::Uniform() - 0.5) * T / epsilon, 0, T);
  stat[i1] = x;
  stat[i2] = T - x;
  return 0;
}

// Dirichlet resampling of N entries drawn without replacement, each scaled to
// the share of their total; then the whole vector is normalised again.
double ResampleSubset(double* stat, int n, int N, double epsilon) {
  std::vector<int> index(N);
  Random::DrawFromUrn(index.data(), N, n);
  double T = 0;
  for (int j = 0; j < N; j++) T += stat[index[j]];
  std::vector<double> share(N);
  for (int j = 0; j < N; j++) share[j] = stat[index[j]] / T;
  std::vector<double> next(N);
  const double h = moves::DirichletResample(share.data(), next.data(), N, epsilon);
  for (int j = 0; j < N; j++) stat[index[j]] = next[j] * T;
  double total = 0;
  for (int i = 0; i < n; i++) total += stat[i];
  for (int i = 0; i < n; i++) stat[i] /= total;
  return h;
}

}  // namespace

double Quorvane::ProposeStatMove(double* stat, double epsilon, int N) {
  const int n = Nstate;
  if (N <= 1) {
    std::cerr << "error in propose stat move : N = " << N << "\n";
    FatalExit();
  }
  if (N > mParam->Nstate) {
    std::cerr << "error in propose stat move : N = " << N << "> Nstate\n";
    FatalExit();
  }
  if (N == 2) return SlideTwoEntries(stat, n, epsilon);
  if (N == n) return moves::DirichletResample(stat, stat, n, epsilon);
  return ResampleSubset(stat, n, N, epsilon);
}
