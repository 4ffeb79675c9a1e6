// Reversible rate matrices: generator layout, normalisation, eigen system and
// transition probabilities, against closed forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Constants.h"
#include "MatrixHelpers.h"
#include "SubMatrix.h"

namespace {

// Probability of going from a to b in time t, as the pruning code reads it.
double Transition(const SubMatrix& m, int a, int b, double t) {
  // Q holds the rate from a to b in row b, column a, so u * exp(v t) * invu is the transpose of
  // the usual P. That is why the destination b indexes u and the origin a indexes invu. Only the
  // real parts v are used, which is enough while vi is zero.
  double p = 0;
  for (int k = 0; k < m.Nstate; k++) p += m.u[b][k] * std::exp(m.v[k] * t) * m.invu[k][a];
  return p;
}

// Frequencies spanning several orders of magnitude, down to 1e-7.
std::vector<double> SkewedFrequencies(int n, std::mt19937& engine) {
  std::uniform_real_distribution<double> exponent(-7.0, 0.0);
  std::vector<double> pi(n);
  for (double& p : pi) p = std::pow(10.0, exponent(engine));
  // Fixing both ends guarantees a ratio of 1e7 between two frequencies in every draw, whatever the
  // random exponents give.
  pi[0] = 1e-7;
  pi[n - 1] = 1.0;
  return pi;
}

// The frequencies passed in don't sum to one; the tests read mStationary after ComputeArray. Only
// pairs with i < j are set, because (i, j) and (j, i) share one stored rate.
void FillRandom(SubMatrix& m, std::mt19937& engine) {
  std::uniform_real_distribution<double> rate(0.01, 10.0);
  std::vector<double> pi = SkewedFrequencies(m.Nstate, engine);
  for (int i = 0; i < m.Nstate; i++) m.Stationary(i) = pi[i];
  for (int i = 0; i < m.Nstate; i++)
    for (int j = i + 1; j < m.Nstate; j++) m.RelativeRate(i, j) = rate(engine);
}

TEST(SubstitutionMatrix, EigenSystemRebuildsRandomReversibleGenerators) {
  std::mt19937 engine(3);
  for (int n : {4, 20}) {
    for (int trial = 0; trial < 20; trial++) {
      // Odd trials are normalised and even ones are not, so both modes meet the same checks.
      SubMatrix m(n, trial % 2 ? Yes : No);
      FillRandom(m, engine);
      m.ComputeArray();
      EXPECT_EQ(m.Diagonalise(), 0);
      double scale = 0;
      // The largest diagonal entry sets the size of the matrix. The error is divided by it only
      // when it exceeds 1, so small matrices are held to an absolute bound.
      for (int i = 0; i < n; i++) scale = std::max(scale, std::fabs(m.Q[i][i]));
      double worst = 0;
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
          double rebuilt = 0;
          for (int k = 0; k < n; k++) rebuilt += m.u[i][k] * m.v[k] * m.invu[k][j];
          worst = std::max(worst, std::fabs(rebuilt - m.Q[i][j]));
        }
        EXPECT_EQ(m.vi[i], 0.0);
      }
      EXPECT_LT(worst / std::max(1.0, scale), 1e-10) << "n " << n << " trial " << trial;
      // Transition probabilities: rows of P sum to one and satisfy detailed balance.
      for (double t : {0.01, 0.5, 3.0}) {
        for (int a = 0; a < n; a++) {
          double total = 0;
          for (int b = 0; b < n; b++) {
            double p = Transition(m, a, b, t);
            total += p;
            // Rounding can push a probability near zero slightly below it, hence the small
            // negative bound.
            EXPECT_GT(p, -1e-10);
            // Detailed balance asks that pi_a * P(a to b) equal pi_b * P(b to a). Swapping the two
            // indices of u and invu in Transition would break it when frequencies are this uneven.
            double balance = m.mStationary[a] * p - m.mStationary[b] * Transition(m, b, a, t);
            EXPECT_NEAR(balance, 0.0, 1e-11);
          }
          EXPECT_NEAR(total, 1.0, 1e-10);
        }
      }
    }
  }
}

// Equal relative rates with unequal frequencies make the matrix asymmetric, so a transposed layout
// can't pass unnoticed. With norm = 1 - 0.30 = 0.70, the rate from 0 to 1 is 0.2 / 0.7, about
// 0.286, while the rate from 1 to 0 is 0.1 / 0.7, about 0.143.
TEST(SubstitutionMatrix, F81ShowsTheOrientationOfTheStoredRates) {
  const double pi[] = {0.1, 0.2, 0.3, 0.4};
  SubMatrix m(4, Yes);
  for (int i = 0; i < 4; i++) m.Stationary(i) = pi[i];
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) m.RelativeRate(i, j) = 1.0;
  m.ComputeArray();
  double sumSquares = 0;
  for (double p : pi) sumSquares += p * p;
  const double norm = 1 - sumSquares;  // expected rate of the unscaled process
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      if (i == j) continue;
      // The rate from i to j is pi_j / norm, stored in row j, column i.
      EXPECT_NEAR(m(i, j), pi[j] / norm, 1e-15);
      EXPECT_EQ(m.Q[j][i], m(i, j));
      // The origin i is the fast index of the flat array: the rate from 1 to 2 sits at 1 + 4 * 2 =
      // 9.
      EXPECT_EQ(&m.Q[j][i], &m.mArray[i + 4 * j]);
    }
  }
  for (double t : {0.0, 0.2, 1.0, 5.0}) {
    double decay = std::exp(-t / norm);
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++) {
        // At t = 0 the decay is 1 and this is the identity; as t grows it tends to pi[j] whatever
        // the origin.
        double expected = (i == j ? decay : 0.0) + (1 - decay) * pi[j];
        EXPECT_NEAR(Transition(m, i, j, t), expected, 1e-12) << i << "->" << j << " t " << t;
      }
    }
  }
  // ComputeExponential gives the same matrix, expo[j][i] being i -> j.
  Square expo(4);
  m.ComputeExponential(0.7, expo.rows());
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(expo[j][i], Transition(m, i, j, 0.7), 1e-14);
}

TEST(SubstitutionMatrix, NormalisationGivesOneSubstitutionPerUnitTime) {
  std::mt19937 engine(8);
  for (int n : {4, 20}) {
    SubMatrix m(n, Yes);
    FillRandom(m, engine);
    m.ComputeArray();
    double rate = 0, columnWorst = 0, scale = 0;
    for (int i = 0; i < n; i++) scale = std::max(scale, std::fabs(m(i, i)));
    for (int i = 0; i < n; i++) {
      // The diagonal is minus the rate of leaving state i, so weighting by the frequencies gives
      // the expected number of substitutions per unit time.
      rate -= m.mStationary[i] * m(i, i);
      double column = 0;
      // The rates out of state i, with its diagonal, fill column i of Q, so it is the columns that
      // sum to zero and not the rows.
      for (int j = 0; j < n; j++) column += m.Q[j][i];
      columnWorst = std::max(columnWorst, std::fabs(column));
    }
    EXPECT_NEAR(rate, 1.0, 1e-12);
    EXPECT_LT(columnWorst, 1e-13 * scale);
  }
}

TEST(SubstitutionMatrix, UniformFourStates) {
  SubMatrix m(4, Yes);
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) m.RelativeRate(i, j) = 1.0;
  m.ComputeArray();  // owned stationaries start uniform
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(m.Stationary(i), 0.25);
    for (int j = 0; j < 4; j++) EXPECT_NEAR(m(i, j), i == j ? -1.0 : 1.0 / 3, 1e-15);
  }
  // The eigenvalues are sorted because their order is not part of what is checked. Here the norm
  // is 1 - 4 * 0.0625 = 0.75, which gives -1 / 0.75 = -4/3 three times and a single 0 for the
  // stationary state.
  std::vector<double> eigen(m.v.data(), m.v.data() + 4);
  std::sort(eigen.begin(), eigen.end());
  EXPECT_NEAR(eigen[0], -4.0 / 3, 1e-14);
  EXPECT_NEAR(eigen[2], -4.0 / 3, 1e-14);
  EXPECT_NEAR(eigen[3], 0.0, 1e-14);
  for (double t : {0.1, 1.0}) {
    EXPECT_NEAR(Transition(m, 2, 2, t), 0.25 + 0.75 * std::exp(-4 * t / 3), 1e-14);
  }
}

TEST(SubstitutionMatrix, WithoutNormalisationRatesAreUnscaled) {
  SubMatrix m(4, No);
  const double pi[] = {0.1, 0.2, 0.3, 0.4};
  for (int i = 0; i < 4; i++) m.Stationary(i) = pi[i];
  // The formula gives the six pairs the distinct values 3, 5, 7, 6, 8 and 9, so a mix-up between
  // two pairs changes a result.
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) m.RelativeRate(i, j) = 1.0 + i + 2 * j;
  m.ComputeArray();
  for (int i = 0; i < 4; i++) {
    double out = 0;
    for (int j = 0; j < 4; j++) {
      if (i == j) continue;
      // The rate was written as (i, j) with i < j and is read here as (j, i), which also checks
      // that both orders reach the same entry.
      EXPECT_DOUBLE_EQ(m(i, j), pi[j] * m.RelativeRate(j, i));
      out += m(i, j);
    }
    EXPECT_DOUBLE_EQ(m(i, i), -out);
  }
}

TEST(SubstitutionMatrix, DiagnosticPrintCutsToThreeDecimals) {
  SubMatrix m(2, No);
  m.Stationary(0) = 0.25;
  m.Stationary(1) = 0.75;
  m.RelativeRate(0, 1) = 2.0;
  m.ComputeArray();
  // Changed after ComputeArray, this alters only the printed relative rate. The printed matrix
  // still comes from the rate 2: 0.75 * 2 = 1.5 out of state 0 and 0.25 * 2 = 0.5 out of state 1.
  m.RelativeRate(0, 1) = -0.0004;  // cut toward zero: printed as 0, never -0
  testing::internal::CaptureStdout();
  m.CheckDiag();
  std::string printed = testing::internal::GetCapturedStdout();
  const std::string head =
      "checking matrix diagonalisation\n\n"
      "initial matrix\n\n"
      "stationaries\n      0.25      0.75\n"
      "relative rates\n         0\n\n"
      "initial matrix : \n      -1.5       0.5\n       1.5      -0.5\n"
      "eigenvalues (real and imaginary part, the latter should be zero)\n";
  ASSERT_EQ(printed.substr(0, head.size()), head);
  EXPECT_NE(printed.find("\n\ncheck inverse\n"), std::string::npos);
  EXPECT_NE(printed.find("comput P-1 * Q * P \n\n"), std::string::npos);
  std::istringstream words(printed);
  // Whole words are compared, so entries such as -0.5 remain allowed.
  for (std::string word; words >> word;) EXPECT_NE(word, "-0");
}

TEST(SubstitutionMatrix, PluggedArraysAreNormalisedButNeverCopiedIntoOrFreed) {
  std::vector<double> stationaries = {0.2, 0.4, 0.6, 0.8};  // sums to 2
  std::vector<double> rates(6, 1.0);
  {
    SubMatrix m(4, Yes);
    m.PlugStationaries(stationaries.data());
    m.PlugRelativeRates(rates.data());
    EXPECT_EQ(m.StatPushed, 1);
    EXPECT_EQ(m.RelRatePushed, 1);
    // The write goes through to the caller's array, as the check on rates below confirms.
    m.RelativeRate(3, 1) = 2.0;  // the pair (1, 3)
    m.ComputeArray();
    // Normalising happens in the caller's array. Division by the sum 2 is exact in binary, so
    // exact equality can be asked for.
    EXPECT_EQ(stationaries, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(rates[RelativeRateIndex(1, 3, 4)], 2.0);

    SubMatrix other(4, Yes);
    for (int i = 0; i < 4; i++)
      for (int j = i + 1; j < 4; j++) other.RelativeRate(i, j) = 3.0;
    other.ComputeArray();
    // After this, the matrix and eigen system of m come from other, while its frequencies and
    // rates are still its own plugged ones. The two disagree until ComputeArray runs again.
    m.Copy(other);  // eigen system copied, plugged arrays untouched
    EXPECT_EQ(stationaries, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(rates[0], 1.0);
    EXPECT_EQ(m(0, 1), other(0, 1));
    EXPECT_EQ(m.v[2], other.v[2]);
    EXPECT_EQ(m.invu[3][1], other.invu[3][1]);

    SubMatrix owned(4, Yes);
    // The copy takes parameters from the arrays plugged into m and the eigen system that m itself
    // got from other.
    owned.Copy(&m);  // owned arrays take the values
    for (int i = 0; i < 4; i++) EXPECT_EQ(owned.Stationary(i), stationaries[i]);
    EXPECT_EQ(owned.RelativeRate(1, 3), 2.0);
    EXPECT_EQ(owned.v[1], other.v[1]);
  }
  // The matrices are gone; the plugged arrays are intact.
  EXPECT_EQ(stationaries, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(rates[RelativeRateIndex(1, 3, 4)], 2.0);
}

// The eigen system waits for its first read, which gives the bytes an
// immediate decomposition gives; a copy carries the matrix's staleness.
TEST(SubstitutionMatrix, EigenSystemIsComputedAtItsFirstRead) {
  std::mt19937 engine(5);
  for (int n : {4, 20}) {
    SubMatrix lazy(n, Yes), eager(n, Yes);
    FillRandom(lazy, engine);
    // Copying before ComputeArray gives both matrices the same parameters, so any later difference
    // comes from when they decompose.
    eager.Copy(lazy);
    // The counter is shared by all matrices and earlier tests may have raised it, so only
    // differences from this value mean anything.
    const long before = SubMatrix::Decompositions();
    lazy.ComputeArray();
    eager.ComputeArray();
    eager.Diagonalise();
    EXPECT_TRUE(lazy.EigenStale());
    EXPECT_EQ(SubMatrix::Decompositions(), before + 1);

    SubMatrix copied(n, Yes);
    copied.Copy(lazy);  // stale stays stale: no decomposition copied or made
    EXPECT_TRUE(copied.EigenStale());
    EXPECT_EQ(SubMatrix::Decompositions(), before + 1);

    const double first = lazy.v[0];  // the first read decomposes, once
    EXPECT_FALSE(lazy.EigenStale());
    EXPECT_EQ(first, eager.v[0]);
    for (int r = 0; r < n; r++) EXPECT_EQ(lazy.vi[r], 0.0);
    EXPECT_EQ(SubMatrix::Decompositions(), before + 2);
    // The block holds the four n by n matrices Q, a, u and invu, then v and vi: 4 * 16 + 8 = 72
    // doubles for n = 4 and 1640 for n = 20.
    const int block = 4 * n * n + 2 * n;
    EXPECT_TRUE(std::equal(lazy.mArray, lazy.mArray + block, eager.mArray));

    Square fromCopy(n), fromEager(n);
    copied.ComputeExponential(0.4, fromCopy.rows());  // reads, so decomposes
    eager.ComputeExponential(0.4, fromEager.rows());
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) EXPECT_EQ(fromCopy[i][j], fromEager[i][j]);
    // The three decompositions are those of eager, lazy and copied. The second exponential adds
    // none, since eager was already decomposed.
    EXPECT_EQ(SubMatrix::Decompositions(), before + 3);

    // new rates: the old decomposition is never read again
    for (int i = 0; i < n; i++) lazy.Stationary(i) = 1.0 + i;
    lazy.ComputeArray();
    eager.Copy(lazy);
    eager.Diagonalise();
    EXPECT_TRUE(lazy.EigenStale());
    // This read of u brings the eigen part of lazy up to date, so it must come before the whole
    // blocks are compared.
    EXPECT_EQ(lazy.u[n - 1][n - 1], eager.u[n - 1][n - 1]);
    EXPECT_TRUE(std::equal(lazy.mArray, lazy.mArray + block, eager.mArray));
  }
}

TEST(SubstitutionMatrix, BlockLayoutIsContiguous) {
  SubMatrix m(20, Yes);
  const int nn = 400;
  EXPECT_EQ(m.NstateNstate, nn);
  for (int r = 0; r < 20; r++) {
    EXPECT_EQ(m.Q[r], m.mArray + r * 20);
    EXPECT_EQ(m.a[r], m.mArray + nn + r * 20);
    EXPECT_EQ(m.u[r], m.mArray + 2 * nn + r * 20);
    EXPECT_EQ(m.invu[r], m.mArray + 3 * nn + r * 20);
  }
  // For 20 states v starts at 1600 and vi at 1620, right behind the four matrices.
  EXPECT_EQ(m.v, m.mArray + 4 * nn);
  EXPECT_EQ(m.vi, m.v + 20);
  EXPECT_EQ(m.mParam, nullptr);
}

TEST(SubstitutionMatrix, EmpiricalMatricesDiagonalise) {
  // The published amino-acid matrices with their own frequencies.
  const double* rates[] = {JTT_RR, WAG_RR};
  const double* freqs[] = {JTT_Stat, WAG_Stat};
  for (int k = 0; k < 2; k++) {
    SubMatrix m(20, Yes);
    for (int i = 0; i < 20; i++) m.Stationary(i) = freqs[k][i];
    // There are 20 * 19 / 2 = 190 pairs. The flat copy relies on the tables listing them in the
    // same order as mRelativeRate.
    for (int p = 0; p < 190; p++) m.mRelativeRate[p] = rates[k][p];
    m.ComputeArray();
    EXPECT_EQ(m.Diagonalise(), 0);
    double total = 0;
    // The sum runs over destinations from the one origin 5, so it is a row of P in the usual
    // sense.
    for (int b = 0; b < 20; b++) total += Transition(m, 5, b, 0.3);
    EXPECT_NEAR(total, 1.0, 1e-12);
    double rate = 0;
    for (int i = 0; i < 20; i++) rate -= m.mStationary[i] * m(i, i);
    EXPECT_NEAR(rate, 1.0, 1e-12);
  }
}

}  // namespace
