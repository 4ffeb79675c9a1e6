/*
 * Builds a rate matrix from stationaries and exchangeabilities, decomposes it and turns the result
 * into transition probabilities. Allocate lays out the storage once, and the later steps write
 * into it in place. After a change to either input, ComputeArray must run again: it rebuilds the
 * generator and sets the stale flag that Diagonalise clears. ComputeExponential and CheckDiag call
 * EnsureEigenSystem before they read the raw eigen storage.
 */
#include "SubMatrix.h"

#include <cmath>
#include <iomanip>
#include <iostream>

#include "Constants.h"
#include "linalg.h"

std::atomic<long> SubMatrix::sDecompositions{0};

SubMatrix::SubMatrix(int nstate, Switch normalise) : mParam(nullptr), Normalise(normalise) {
  Allocate(nstate);
}

void SubMatrix::Allocate(int nstate) {
  Nstate = nstate;
  NstateNstate = nstate * nstate;
  // For 20 states this is 4 * 400 + 2 * 20 = 1640 doubles.
  mBlock.assign(4 * static_cast<std::size_t>(NstateNstate) + 2 * static_cast<std::size_t>(nstate),
                0.0);
  mArray = mBlock.data();
  mRows.resize(4 * static_cast<std::size_t>(nstate));
  for (int m = 0; m < 4; m++) {
    // With 4 states, row 2 of block 3 (invu) starts at 3 * 16 + 2 * 4 = 56.
    for (int r = 0; r < nstate; r++) mRows[m * nstate + r] = mArray + m * NstateNstate + r * nstate;
  }
  Q = mRows.data();
  a = Q + nstate;
  mU = a + nstate;
  mInvu = mU + nstate;
  mV = mArray + 4 * NstateNstate;
  mVi = mV + nstate;
  u = EigenRows(this, mU);
  invu = EigenRows(this, mInvu);
  v = EigenValues(this, mV);
  vi = EigenValues(this, mVi);
  mEigenStale = false;

  mOwnStationary.assign(nstate, 1.0 / nstate);
  mStationary = mOwnStationary.data();
  // One entry per unordered pair: 20 states need 20 * 19 / 2 = 190.
  mOwnRelativeRate.assign(static_cast<std::size_t>(nstate) * (nstate - 1) / 2, 0.0);
  mRelativeRate = mOwnRelativeRate.data();
  StatPushed = 0;
  RelRatePushed = 0;
}

// The own array is released and the flag makes Copy skip this one. The new values reach the
// generator at the next ComputeArray.
void SubMatrix::PlugStationaries(double* s) {
  mOwnStationary.clear();
  mOwnStationary.shrink_to_fit();
  mStationary = s;
  StatPushed = 1;
}

void SubMatrix::PlugRelativeRates(double* r) {
  mOwnRelativeRate.clear();
  mOwnRelativeRate.shrink_to_fit();
  mRelativeRate = r;
  RelRatePushed = 1;
}

double& SubMatrix::RelativeRate(int i, int j) {
  return mRelativeRate[RelativeRateIndex(i, j, Nstate)];
}

int SubMatrix::ComputeArray() {
  double total = 0;
  for (int i = 0; i < Nstate; i++) total += mStationary[i];
  for (int i = 0; i < Nstate; i++) mStationary[i] /= total;

  // The expected rate of the unscaled process at equilibrium.
  double norm = 1;
  if (Normalise == Yes) {
    norm = 0;
    for (int i = 0; i < Nstate; i++) {
      for (int j = i + 1; j < Nstate; j++) {
        // Flow from i to j equals flow from j to i, hence the factor 2. Two states at 0.5 with
        // exchangeability 1 give norm 0.5, so both rates become 0.5 / 0.5 = 1 and the expected
        // rate is 1.
        norm += 2 * mStationary[i] * mStationary[j] * RelativeRate(i, j);
      }
    }
  }

  for (int i = 0; i < Nstate; i++) {
    double out = 0;
    for (int j = 0; j < Nstate; j++) {
      if (j == i) continue;
      (*this)(i, j) = mStationary[j] * RelativeRate(i, j) / norm;
      // Summed unscaled and divided by norm once after the loop, so the diagonal balances the
      // scaled rates.
      out += RelativeRate(i, j) * mStationary[j];
    }
    (*this)(i, i) = -out / norm;
  }
  mEigenStale = true;
  return 0;
}

int SubMatrix::Diagonalise() {
  // The solver gets a copy, so Q stays intact whatever happens to its input. Indexing past row 0
  // works because the rows of a block are contiguous.
  for (int k = 0; k < NstateNstate; k++) a[0][k] = Q[0][k];
  std::vector<double> work(Nstate);
  std::vector<int> iwork(Nstate);
  int code = EigenRealGeneral(Nstate, a, mV, mVi, mU, iwork.data(), work.data());
  // The inversion overwrites its input with LU factors, so it works on a copy and u stays
  // readable.
  for (int k = 0; k < NstateNstate; k++) a[0][k] = mU[0][k];
  InvertMatrix(a, Nstate, work.data(), iwork.data(), mInvu);
  mEigenStale = false;
  // Relaxed order is enough for a tally through which no other data is published.
  sDecompositions.fetch_add(1, std::memory_order_relaxed);
  return code;
}

void SubMatrix::Copy(const SubMatrix* from) {
  if (!StatPushed) {
    for (int i = 0; i < Nstate; i++) mStationary[i] = from->mStationary[i];
  }
  if (!RelRatePushed) {
    for (int i = 0; i < Nstate; i++) {
      for (int j = i + 1; j < Nstate; j++) {
        int k = RelativeRateIndex(i, j, Nstate);
        mRelativeRate[k] = from->mRelativeRate[k];
      }
    }
  }
  // Only numbers are copied: the row pointers and the u, invu, v and vi views keep pointing into
  // this matrix's own block.
  const int blockSize = 4 * NstateNstate + 2 * Nstate;
  for (int k = 0; k < blockSize; k++) mArray[k] = from->mArray[k];
  mEigenStale = from->mEigenStale;
}

// Only the real parts of the eigenvalues enter. At t = 0 every factor is 1, and the result is u
// times invu, the identity up to rounding.
void SubMatrix::ComputeExponential(double t, double** expo) const {
  EnsureEigenSystem();
  std::vector<double> scaled(NstateNstate);  // u[j][l] e^(v[l] t)
  for (int j = 0; j < Nstate; j++) {
    // Folding the exponentials into u first takes N * N calls to exp, where the triple loop below
    // would take N * N * N.
    for (int l = 0; l < Nstate; l++) scaled[j * Nstate + l] = mU[j][l] * std::exp(mV[l] * t);
  }
  for (int j = 0; j < Nstate; j++) {
    for (int k = 0; k < Nstate; k++) {
      double sum = 0;
      for (int l = 0; l < Nstate; l++) sum += scaled[j * Nstate + l] * mInvu[l][k];
      expo[j][k] = sum;
    }
  }
}

namespace {

// One number of the diagnostic print: cut toward zero to three decimals,
// right-aligned in ten characters. Adding 0 turns a cut -0 into 0, as a cut
// through an integer gives.
void PrintCut(double x) {
  // The width applies to one output only, so it is set for each number: 0.12378 prints as 0.123.
  std::cout << std::setw(10) << std::trunc(1000.0 * x) / 1000.0 + 0.0;
}

void PrintRows(int n, const std::vector<double>& m) {
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) PrintCut(m[i * n + j]);
    std::cout << '\n';
  }
}

std::vector<double> Product(int n, double** x, double** y) {
  std::vector<double> result(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      double sum = 0;
      for (int k = 0; k < n; k++) sum += x[i][k] * y[k][j];
      result[i * n + j] = sum;
    }
  }
  return result;
}

}  // namespace

void SubMatrix::CheckDiag() {
  EnsureEigenSystem();
  const int n = Nstate;
  std::cout << "checking matrix diagonalisation\n\n";
  std::cout << "initial matrix\n\n";
  std::cout << "stationaries\n";
  for (int i = 0; i < n; i++) PrintCut(mStationary[i]);
  std::cout << '\n';
  std::cout << "relative rates\n";
  for (int i = 0; i < n; i++) {
    for (int j = i + 1; j < n; j++) PrintCut(RelativeRate(i, j));
    std::cout << '\n';
  }
  std::cout << "initial matrix : \n";
  // Printed as stored, so it is the columns that sum to zero, not the rows.
  PrintRows(n, std::vector<double>(Q[0], Q[0] + NstateNstate));
  std::cout << "eigenvalues (real and imaginary part, the latter should be zero)\n";
  for (int k = 0; k < n; k++) {
    PrintCut(mV[k]);
    PrintCut(mVi[k]);
    std::cout << '\n';
  }
  std::cout << '\n';
  std::cout << "check inverse\n";
  // This should be the identity, though the cut can show 0.999 for a value just below 1.
  PrintRows(n, Product(n, mU, mInvu));
  std::cout << "comput P-1 * Q * P \n\n";
  std::vector<double> qu = Product(n, Q, mU);
  // Product takes row pointers, so the flat Q * u needs its own set before invu multiplies it from
  // the left. The result should be diagonal and hold the eigenvalues printed above.
  std::vector<double*> rows(n);
  for (int i = 0; i < n; i++) rows[i] = qu.data() + i * n;
  PrintRows(n, Product(n, mInvu, rows.data()));
}
