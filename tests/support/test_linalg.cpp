// LU inverse and real eigen decomposition.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <random>
#include <string>

#include "MatrixHelpers.h"
#include "linalg.h"

namespace {

// Exercises InvertMatrix, LUDecompose and EigenRealGeneral on matrices whose answers are known in
// advance or can be checked by multiplying back. Inverse and the Eigen struct hand the library a
// working copy, so a test still has its input when it checks the result. The helpers build on a
// fresh Square being all zero: Identity fills just the diagonal, and Product adds straight into
// its result. Tests of failures also look at what is printed on standard output, so the capture
// has to begin before the library is called.
Square Identity(int n) {
  Square m(n);
  for (int i = 0; i < n; i++) m[i][i] = 1;
  return m;
}

Square Product(const Square& x, const Square& y) {
  int n = x.size();
  Square p(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      for (int k = 0; k < n; k++) p[i][j] += x[i][k] * y[k][j];
  return p;
}

double MaxDifference(const Square& x, const Square& y) {
  double worst = 0;
  for (int i = 0; i < x.size(); i++)
    for (int j = 0; j < x.size(); j++) worst = std::max(worst, std::fabs(x[i][j] - y[i][j]));
  return worst;
}

// Inverse of m through InvertMatrix, leaving m untouched.
int Inverse(const Square& m, Square& inverse) {
  Square work(m);
  std::vector<double> col(m.size());
  std::vector<int> indx(m.size());
  return InvertMatrix(work.rows(), m.size(), col.data(), indx.data(), inverse.rows());
}

// Runs the solver on construction and keeps its results: v and vi are the real and imaginary parts
// of the eigenvalues, and column k of u is the eigenvector for v[k]. The tests expect code 0 for a
// real spectrum, 1 for a failure and 2 when complex eigenvalues occur, so code is checked before u
// is used.
struct Eigen {
  std::vector<double> v, vi;
  Square u;
  int code;
  explicit Eigen(const Square& m) : v(m.size()), vi(m.size()), u(m.size()) {
    Square work(m);
    std::vector<int> iwork(m.size());
    std::vector<double> fwork(m.size());
    code = EigenRealGeneral(m.size(), work.rows(), v.data(), vi.data(), u.rows(), iwork.data(),
                            fwork.data());
  }
};

// Largest |A u_k - lambda_k u_k| over the real eigenpairs, relative to |u_k|.
double EigenResidual(const Square& a, const Eigen& e) {
  int n = a.size();
  double worst = 0;
  for (int k = 0; k < n; k++) {
    double norm = 0;
    // Dividing by the largest component makes the result independent of how the solver scales its
    // eigenvectors: an error of 1e-9 on a vector whose largest entry is 2 counts as 5e-10. Column
    // k must therefore not be all zero.
    for (int i = 0; i < n; i++) norm = std::max(norm, std::fabs(e.u[i][k]));
    for (int i = 0; i < n; i++) {
      double au = 0;
      for (int j = 0; j < n; j++) au += a[i][j] * e.u[j][k];
      worst = std::max(worst, std::fabs(au - e.v[k] * e.u[i][k]) / norm);
    }
  }
  return worst;
}

TEST(LinearAlgebra, InverseTimesMatrixIsTheIdentity) {
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  // The sizes include the 1 x 1 case, and the product is tested on both sides of the inverse.
  for (int n : {1, 2, 4, 20, 45}) {
    Square m(n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) m[i][j] = entry(engine);
    Square inverse(n);
    ASSERT_EQ(Inverse(m, inverse), 0);
    EXPECT_LT(MaxDifference(Product(inverse, m), Identity(n)), 1e-10) << n;
    EXPECT_LT(MaxDifference(Product(m, inverse), Identity(n)), 1e-10) << n;
  }
  Square inverse(3);
  ASSERT_EQ(Inverse(Identity(3), inverse), 0);
  EXPECT_EQ(MaxDifference(inverse, Identity(3)), 0.0);
}

TEST(LinearAlgebra, ZeroRowIsRefusedAndLeavesTheTargetAlone) {
  Square m(3);
  m[0][0] = 1;
  m[2][1] = 2;  // row 1 stays zero
  Square inverse(3);
  // A marker that shows whether the refused inversion wrote to this element of the target.
  inverse[1][1] = 42;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Inverse(m, inverse), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "singular matrix in routine LUDecompose");
  EXPECT_EQ(inverse[1][1], 42);
}

// Elimination on the rows (1, 0) and (1, 0.5) swaps them once, so indx[0] is 1 and the parity -1.
// The upper factor then has the diagonal 1 and 0 - 1 * 0.5 = -0.5, and -1 * 1 * -0.5 gives the
// determinant 0.5.
TEST(LinearAlgebra, LUPivotTiesGoToTheLaterRowAndParityIsCounted) {
  Square m(2);
  m[0][0] = 1;
  m[0][1] = 0;
  m[1][0] = 1;
  m[1][1] = 0.5;  // both rows give the pivot candidate 1
  std::vector<double> vv(2);
  std::vector<int> indx(2);
  double parity = 0;
  ASSERT_EQ(LUDecompose(m.rows(), 2, vv.data(), indx.data(), &parity), 0);
  EXPECT_EQ(indx[0], 1);
  EXPECT_EQ(parity, -1.0);
  // The determinant from the factors: parity times the diagonal of U.
  EXPECT_DOUBLE_EQ(parity * m[0][0] * m[1][1], 0.5 * 1 - 0 * 1);
}

TEST(LinearAlgebra, SmallAndDiagonalEigenSystems) {
  Square one(1);
  one[0][0] = -2.5;
  Eigen e1(one);
  EXPECT_EQ(e1.code, 0);
  EXPECT_EQ(e1.v[0], -2.5);
  EXPECT_EQ(e1.vi[0], 0.0);
  EXPECT_EQ(e1.u[0][0], 1.0);

  Square diagonal(4);
  const double values[] = {3, -1, 0.5, 7};
  for (int i = 0; i < 4; i++) diagonal[i][i] = values[i];
  Eigen e4(diagonal);
  EXPECT_EQ(e4.code, 0);
  std::vector<double> found = e4.v;
  // The order of the eigenvalues is left open, so a copy is sorted. e4.v itself must keep its
  // order, because EigenResidual pairs v[k] with column k of u.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<double>{-1, 0.5, 3, 7}));
  EXPECT_EQ(EigenResidual(diagonal, e4), 0.0);
}

// A quarter turn has the characteristic polynomial x^2 + 1, hence the eigenvalues i and -i. Which
// of the two comes first is left open, but they must be exact conjugates.
TEST(LinearAlgebra, ComplexEigenvaluesAreReported) {
  Square rotation(2);
  rotation[0][1] = -1;
  rotation[1][0] = 1;
  Eigen e(rotation);
  EXPECT_EQ(e.code, 2);
  EXPECT_NEAR(e.v[0], 0.0, 1e-15);
  EXPECT_NEAR(std::fabs(e.vi[0]), 1.0, 1e-15);
  EXPECT_EQ(e.vi[0], -e.vi[1]);
}

// basis * diag(0, -0.5, -1, ...) * basis^-1 for a random well-conditioned
// basis whose rows are scaled by 0.1, 1 and 10 in turn, so that the
// balancing has work to do.
Square KnownSpectrum(int n, std::mt19937& engine) {
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  Square basis = Identity(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) basis[i][j] += 0.3 * entry(engine);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) basis[i][j] *= std::pow(10.0, (i % 3) - 1);
  Square inverse(n);
  // ASSERT_EQ returns without a value and so cannot be used in a function that returns a Square;
  // EXPECT_EQ records the failure and goes on.
  EXPECT_EQ(Inverse(basis, inverse), 0);
  Square diag(n);
  for (int i = 0; i < n; i++) diag[i][i] = -0.5 * i;
  // A similarity transform keeps the eigenvalues, so the result has those of diag: 0, -0.5 and -1
  // for n = 3.
  return Product(Product(basis, diag), inverse);
}

std::vector<double> Sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

TEST(LinearAlgebra, NonSymmetricMatricesWithRealEigenvalues) {
  std::mt19937 engine(9);
  for (int n : {3, 4, 8, 20}) {
    Square a = KnownSpectrum(n, engine);
    Eigen e(a);
    ASSERT_EQ(e.code, 0) << n;
    std::vector<double> found = Sorted(e.v);
    // The known values in ascending order: n = 4 gives -1.5, -1, -0.5, 0.
    for (int i = 0; i < n; i++) EXPECT_NEAR(found[i], -0.5 * (n - 1 - i), 1e-9) << n;
    EXPECT_LT(EigenResidual(a, e), 1e-9) << n;
  }
}

TEST(LinearAlgebra, IsolatedEigenvaluesArePermutedOutAndBack) {
  // Eigenvalue -3 isolated by a column, 4 by a row, around a block of known
  // spectrum; a symmetric permutation then hides where they are.
  std::mt19937 engine(21);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  for (int n : {4, 7, 12}) {
    Square inner = KnownSpectrum(n - 2, engine);
    Square block(n);
    // The block is upper triangular in blocks: below -3 and to the left of 4 everything stays
    // zero, so the random couplings in the first row and last column do not change the
    // eigenvalues. These are -3, 4 and the spectrum of inner.
    block[0][0] = -3;
    block[n - 1][n - 1] = 4;
    for (int j = 1; j < n; j++) block[0][j] = entry(engine);
    for (int i = 1; i < n - 1; i++) block[i][n - 1] = entry(engine);
    for (int i = 1; i < n - 1; i++)
      for (int j = 1; j < n - 1; j++) block[i][j] = inner[i - 1][j - 1];
    std::vector<int> order(n);
    for (int i = 0; i < n; i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), engine);
    Square a(n);
    // Rows and columns move by the same order, which keeps the eigenvalues; permuting only one of
    // them would change the spectrum.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) a[order[i]][order[j]] = block[i][j];
    Eigen e(a);
    ASSERT_EQ(e.code, 0) << n;
    std::vector<double> expected = {-3, 4};
    for (int i = 0; i < n - 2; i++) expected.push_back(-0.5 * i);
    std::vector<double> found = Sorted(e.v);
    expected = Sorted(expected);
    for (int i = 0; i < n; i++) EXPECT_NEAR(found[i], expected[i], 1e-9) << n;
    EXPECT_LT(EigenResidual(a, e), 1e-9) << n;
  }
}

TEST(LinearAlgebra, NonFiniteEntriesFailTheIterationInsteadOfHanging) {
  for (double bad : {NAN, INFINITY}) {
    Square m(3);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i][j] = 1.0 + i - j;
    m[1][2] = bad;
    testing::internal::CaptureStdout();
    // The solver runs inside this constructor, so its message falls between the start and the end
    // of the capture.
    Eigen e(m);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.code, 1);
    const std::string head = "\nInternal error in 'EigenRealGeneral'.\nrc = ";
    // This has to be an ASSERT: if the text were shorter than head, the substr below would throw
    // instead of reporting a plain failure.
    ASSERT_EQ(printed.substr(0, head.size()), head);
    EXPECT_GT(std::stoi(printed.substr(head.size())), 0);
    EXPECT_EQ(printed.back(), '\n');
  }
  // A matrix of nothing but NaN is refused before any iteration.
  Square m(3);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[i][j] = NAN;
  testing::internal::CaptureStdout();
  Eigen e(m);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nInternal error in 'EigenRealGeneral'.\nrc = 4\n");
  EXPECT_EQ(e.code, 1);
}

// Finite entries near the top of the double range (a composition of 6.4e307
// read from a damaged record) once made the balancing's scaling loops spin for
// ever on an overflowed norm.
TEST(LinearAlgebra, EntriesNearTheTopOfTheRangeEndTheBalancing) {
  // Two of these add up to 1.28e308, still a finite double, but three make 1.92e308 and overflow
  // to infinity.
  const double huge = 6.4e307;
  const std::vector<std::vector<double>> cases[] = {
      {{-1, huge, 0.5}, {0.5, -huge, 0.5}, {0.5, 0.5, -1}},
      {{-huge, huge, huge}, {huge, -huge, huge}, {huge, huge, -huge}},
      {{-1, 1e-300, 1}, {huge, -huge, 1}, {1, 1, -2}},
      // a column norm that overflows when scaled up against a row norm
      // whose double overflows too
      {{-1, 1.2e308, 0}, {5.5e307, -1, 1}, {0, 1, -1}},
  };
  for (const auto& rows : cases) {
    Square m(3);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) m[i][j] = rows[i][j];
    testing::internal::CaptureStdout();
    Eigen e(m);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Either outcome is accepted, since the point is that the call returns at all; a report of
    // complex eigenvalues (2) would fail.
    EXPECT_TRUE(e.code == 1 || e.code == 0) << e.code;
    if (e.code == 1) {
      EXPECT_NE(printed.find("Internal error in 'EigenRealGeneral'."), std::string::npos);
    }
  }
}

TEST(LinearAlgebra, RepeatedAndDefectiveEigenvalues) {
  // A Jordan block: one eigenvalue twice, one eigenvector.
  Square jordan(2);
  jordan[0][0] = 2;
  jordan[0][1] = 1;
  jordan[1][1] = 2;
  Eigen e(jordan);
  EXPECT_EQ(e.code, 0);
  // The matrix is already triangular, so its diagonal gives both eigenvalues and they are compared
  // exactly.
  EXPECT_EQ(e.v[0], 2.0);
  EXPECT_EQ(e.v[1], 2.0);
}

}  // namespace
