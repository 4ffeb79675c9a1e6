#ifndef SUBMATRIX_H
#define SUBMATRIX_H

// A reversible rate matrix built from a stationary distribution and
// exchangeabilities, with its eigen system.
//
// The eigen system is computed on demand. ComputeArray builds the generator
// and marks the decomposition stale; the first read of u, invu, v or vi
// diagonalises it. A move scored from the generator alone (a mapped move) and
// then refused thus never pays for a decomposition, and one accepted pays for
// it once, when a likelihood or a draw first reads it. The decomposition
// depends only on Q, so its values are those an immediate one would give.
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

#include <atomic>
#include <vector>

#include "QuorvStream.h"

class MCParameters;
class SubMatrix;

// Rows of u or invu: reading a row brings a stale eigen system up to date.
class EigenRows {
 public:
  EigenRows() = default;
  EigenRows(const SubMatrix* owner, double** rows) : mOwner(owner), mRows(rows) {}
  inline double* operator[](int r) const;

 private:
  const SubMatrix* mOwner = nullptr;
  double** mRows = nullptr;
};

// The eigenvalues v (or vi), read as an array: reading brings a stale eigen
// system up to date.
class EigenValues {
 public:
  EigenValues() = default;
  EigenValues(const SubMatrix* owner, double* values) : mOwner(owner), mValues(values) {}
  inline double& operator[](int k) const;
  inline operator double*() const;
  double* data() const { return *this; }

 private:
  const SubMatrix* mOwner = nullptr;
  double* mValues = nullptr;
};

class SubMatrix {
 public:
  double* mArray;  // the block: Q, a, u, invu, v, vi
  double** Q;
  double** a;  // work copy; after Diagonalise, the LU factors of u
  EigenRows u;
  EigenRows invu;
  EigenValues v;
  EigenValues vi;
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

  // Normalises the stationaries in place (a plugged array too) and rebuilds
  // the generator; its eigen system is left stale until first read. Returns 0
  // (a decomposition's code is Diagonalise's).
  int ComputeArray();
  // Eigen system of Q now: 0 real eigenvalues, 1 iteration failed, 2 complex.
  int Diagonalise();
  // Diagonalises if the generator changed since the last decomposition.
  void EnsureEigenSystem() const {
    if (mEigenStale) const_cast<SubMatrix*>(this)->Diagonalise();
  }
  bool EigenStale() const { return mEigenStale; }
  // Decompositions made by every matrix of the process so far.
  static long Decompositions() { return sDecompositions.load(std::memory_order_relaxed); }

  // Makes this matrix equal to from (same N), a stale eigen system staying
  // stale; plugged arrays are not written.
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
  // the eigen system's storage, read unchecked inside this class
  double** mU = nullptr;
  double** mInvu = nullptr;
  double* mV = nullptr;
  double* mVi = nullptr;
  bool mEigenStale = false;
  static std::atomic<long> sDecompositions;
};

double* EigenRows::operator[](int r) const {
  mOwner->EnsureEigenSystem();
  return mRows[r];
}

double& EigenValues::operator[](int k) const {
  mOwner->EnsureEigenSystem();
  return mValues[k];
}

EigenValues::operator double*() const {
  mOwner->EnsureEigenSystem();
  return mValues;
}

#endif
