#ifndef SUBMATRIX_H
#define SUBMATRIX_H

// A reversible rate matrix built from a stationary distribution and
// exchangeabilities, with its eigen system.
//
// The generator is stored transposed: Q[j][i] is the rate from state i to
// state j (i != j) and Q[i][i] minus the total rate out of i, so each column
// of Q sums to zero. The probability of going from a to b in time t is
//     sum over k of u[b][k] * exp(v[k] * t) * invu[k][a].
// Q, the work matrix a, u and invu are four consecutive row-major blocks of
// N*N doubles in mArray, followed by v and vi (N each); the pruning code
// walks u and invu as flat arrays.
//
// The stationaries and exchangeabilities are the matrix's own arrays until a
// model state plugs its arrays in (PlugStationaries, PlugRelativeRates); the
// matrix then neither copies into nor frees them, and the state must keep
// them alive.

#include <vector>

#include "QuorvStream.h"

class MCParameters;

class SubMatrix {
 public:
  double* mArray;  // the block: Q, a, u, invu, v, vi
  double** Q;
  double** a;  // work copy; after Diagonalise, the LU factors of u
  double** u;
  double** invu;
  double* v;
  double* vi;
  double* mStationary;
  double* mRelativeRate;  // packed upper triangle, pair (i, j) at RelativeRateIndex
  int RelRatePushed;
  int StatPushed;
  int Nstate;
  int NstateNstate;
  MCParameters* mParam;  // not owned; null when built from a state count
  Switch Normalise;

  // Takes the number of states and the Normalise switch from the run
  // parameters. Defined with the run parameters (SubMatrixFromParameters.cpp
  // in sources/model), so that this library does not depend on them.
  explicit SubMatrix(MCParameters* p);
  // Uniform owned stationaries, owned exchangeabilities set to 0; nothing
  // computed yet.
  SubMatrix(int nstate, Switch normalise);

  SubMatrix(const SubMatrix&) = delete;
  SubMatrix& operator=(const SubMatrix&) = delete;

  void PlugStationaries(double* s);
  void PlugRelativeRates(double* r);

  double& Stationary(int i) { return mStationary[i]; }
  // Exchangeability of the pair (i, j), i != j, in either order.
  double& RelativeRate(int i, int j);

  // The rate from i to j (stored at Q[j][i]).
  double& operator()(int i, int j) { return mArray[i + j * Nstate]; }
  double operator()(int i, int j) const { return mArray[i + j * Nstate]; }

  // Normalises the stationaries in place (a plugged array too), rebuilds the
  // generator and diagonalises it. Returns the code of Diagonalise.
  int ComputeArray();
  // Eigen system of Q: 0 real eigenvalues, 1 iteration failed, 2 complex.
  int Diagonalise();

  // Makes this matrix equal to from (same N); plugged arrays are not written.
  void Copy(const SubMatrix* from);
  void Copy(const SubMatrix& from) { Copy(&from); }

  // expo[j][i] = probability of going from i to j in time t.
  void ComputeExponential(double t, double** expo) const;
  // Diagnostic print of the matrix and its decomposition on standard output.
  void CheckDiag();

 private:
  void Allocate(int nstate);

  std::vector<double> mBlock;
  std::vector<double*> mRows;  // row pointers of the four matrices
  std::vector<double> mOwnStationary;
  std::vector<double> mOwnRelativeRate;
};

#endif
