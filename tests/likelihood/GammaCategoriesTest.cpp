// Discrete gamma categories against published values and the defining identities;
// the block product of the site-block energies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BatchKernels.h"
#include "GammaCategories.h"

namespace {

std::vector<double> Rates(int ncat, double shape) {
  std::vector<double> rates(ncat);
  gammacat::DiscreteGammaRates(rates.data(), ncat, shape);
  return rates;
}

TEST(GammaCategories, KnownCategoryMeans) {
  struct Case {
    double shape;
    double expected[4];
  };
  // Mean rates of four equiprobable categories (published tables, four decimals).
  const Case cases[] = {{0.5, {0.0334, 0.2519, 0.8203, 2.8944}},
                        {1.0, {0.1370, 0.4768, 1.0000, 2.3863}}};
  for (const Case& c : cases) {
    const std::vector<double> rates = Rates(4, c.shape);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(rates[k], c.expected[k], 5e-5) << c.shape << " " << k;
  }
}

TEST(GammaCategories, IncreasingWithMeanOneForManyShapes) {
  for (double shape : {0.05, 0.2, 0.5, 1.0, 2.7, 10.0, 100.0}) {
    for (int ncat : {1, 2, 4, 8}) {
      const std::vector<double> rates = Rates(ncat, shape);
      double sum = 0;
      for (int k = 0; k < ncat; k++) {
        sum += rates[k];
        if (k > 0) {
          EXPECT_GT(rates[k], rates[k - 1]) << shape << " " << ncat;
        }
      }
      EXPECT_NEAR(sum / ncat, 1.0, 1e-6) << shape << " " << ncat;
    }
  }
  EXPECT_EQ(Rates(1, 0.7)[0], 1.0);
  for (double r : Rates(4, 100.0)) EXPECT_NEAR(r, 1.0, 0.13);
}

TEST(GammaCategories, NumericalRoutinesAgainstClosedForms) {
  // ln Gamma against the standard library.
  for (double x : {0.1, 0.5, 1.0, 2.5, 7.0, 33.3}) EXPECT_NEAR(gammacat::LnGamma(x), std::lgamma(x), 1e-10);
  // P(1, x) = 1 - exp(-x) on both sides of the series / fraction switch.
  for (double x : {0.3, 1.0, 2.0, 9.0}) {
    EXPECT_NEAR(gammacat::IncompleteGamma(x, 1.0, 0.0), 1 - std::exp(-x), 1e-7) << x;
  }
  EXPECT_EQ(gammacat::IncompleteGamma(0.0, 2.0, 0.0), 0.0);
  EXPECT_EQ(gammacat::IncompleteGamma(-1.0, 2.0, 0.0), -1.0);
  EXPECT_EQ(gammacat::IncompleteGamma(1.0, 0.0, 0.0), -1.0);
  // Chi-square with 2 degrees of freedom is exponential of mean 2.
  for (double p : {0.01, 0.25, 0.5, 0.9}) {
    EXPECT_NEAR(gammacat::PointChi2(p, 2.0), -2 * std::log(1 - p), 1e-5) << p;
  }
  EXPECT_EQ(gammacat::PointChi2(0.000001, 2.0), -1.0);
  EXPECT_EQ(gammacat::PointChi2(0.5, 0.0), -1.0);
  EXPECT_NEAR(gammacat::PointNormal(0.975), 1.959964, 1e-3);
  EXPECT_NEAR(gammacat::PointNormal(0.5), 0.0, 1e-6);
  EXPECT_EQ(gammacat::PointNormal(1e-30), -9999.0);
}

}  // namespace

// The block product of the breakpoint forms runs in place; every alphabet size
// (the fixed 4 and 20 and any other) gives the product of the transposed matrix
// with each site's vector, and the multiplying form scales what was there.
TEST(BlockKernels, MatrixBlockInPlaceEqualsTheProduct) {
  for (int n : {3, 4, 5, 20}) {
    const int count = 3;
    std::vector<double> T(n * n), in(count * n), scale(count * n);
    for (int k = 0; k < n * n; k++) T[k] = 0.01 * ((k * 7) % 13 + 1);
    for (int k = 0; k < count * n; k++) {
      in[k] = 0.1 * ((k * 5) % 11 + 1);
      scale[k] = 0.5 + 0.05 * (k % 7);
    }
    std::vector<double> expected(count * n, 0);
    for (int s = 0; s < count; s++)
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) expected[s * n + i] += T[j * n + i] * in[s * n + j];
    std::vector<double> block = in;
    batch::MatrixBlock(block.data(), T.data(), block.data(), count, n, false);
    std::vector<double> scaled = scale;
    batch::MatrixBlock(scaled.data(), T.data(), in.data(), count, n, true);
    for (int k = 0; k < count * n; k++) {
      EXPECT_NEAR(block[k], expected[k], 1e-14) << "n " << n << " entry " << k;
      EXPECT_NEAR(scaled[k], scale[k] * expected[k], 1e-14) << "n " << n << " entry " << k;
    }
  }
}
