// The branch-length moves on three taxa under F81 (one unrooted topology, a few
// sites, the mean length fixed): the posterior mean and variance of the tree
// length from the chain equal those of a numerical integration over the three
// branch lengths of the unrooted tree.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "SamplerStatistics.h"

namespace {

using movefixture::Line;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPasses = 8000;
#else
constexpr int kPasses = 120000;
#endif

// F81 transition probability from z to y in time t, composition pi.
double F81(int z, int y, double t, const std::vector<double>& pi) {
  const double e = std::exp(-t);
  return (z == y ? e : 0) + (1 - e) * pi[y];
}

// Simpson weights of n intervals (n even) on [0, top], with the nodes.
void Simpson(int n, double top, std::vector<double>& x, std::vector<double>& w) {
  const double h = top / n;
  x.resize(n + 1);
  w.resize(n + 1);
  for (int i = 0; i <= n; i++) {
    x[i] = i * h;
    w[i] = h / 3 * (i == 0 || i == n ? 1 : (i % 2 ? 4 : 2));
  }
}

struct Moments {
  double mean, second;
};

// Posterior moments of T = s + c + d, where s is the leaf branch through the
// root (the sum of the two root branches, Gamma(2, mean mu) a priori), c and d
// the other two leaf branches (exponential, mean mu): data columns[site] =
// states of the leaves (through the root, then the two below).
Moments Integrate(const std::vector<std::vector<int>>& columns, const std::vector<double>& pi, double mu) {
  std::vector<double> x, w;
  const int n = 240;
  Simpson(n, 30 * mu, x, w);
  const int S = static_cast<int>(columns.size());
  // P[leaf][grid][site][z]
  std::vector<double> P[3];
  for (int leaf = 0; leaf < 3; leaf++) {
    P[leaf].resize((n + 1) * S * 4);
    for (int i = 0; i <= n; i++)
      for (int s = 0; s < S; s++)
        for (int z = 0; z < 4; z++) P[leaf][(i * S + s) * 4 + z] = F81(z, columns[s][leaf], x[i], pi);
  }
  double z0 = 0, z1 = 0, z2 = 0;
  std::vector<double> partial(S * 4);
  for (int i = 0; i <= n; i++) {
    const double ps = w[i] * x[i] * std::exp(-x[i] / mu) / (mu * mu);
    for (int j = 0; j <= n; j++) {
      const double pc = w[j] * std::exp(-x[j] / mu) / mu;
      for (int q = 0; q < S * 4; q++) partial[q] = pi[q % 4] * P[0][i * S * 4 + q] * P[1][j * S * 4 + q];
      for (int k = 0; k <= n; k++) {
        const double pd = w[k] * std::exp(-x[k] / mu) / mu;
        double L = 1;
        const double* pk = &P[2][k * S * 4];
        for (int s = 0; s < S; s++) {
          const double* a = &partial[s * 4];
          const double* b = pk + s * 4;
          L *= a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        }
        const double weight = ps * pc * pd * L;
        const double T = x[i] + x[j] + x[k];
        z0 += weight;
        z1 += weight * T;
        z2 += weight * T * T;
      }
    }
  }
  return {z1 / z0, z2 / z0};
}

TEST(TreeLengthPosterior, BranchLengthMovesSampleTheExactPosteriorOnThreeTaxa) {
  const std::vector<std::string> rows = {"ACGTACGAAT", "ACGTTCGAGT", "ACCTACTAAC"};
  const double mu = 0.5;
  const std::string settings = "RefFastCompute Yes\nModeFastCompute No\nDiscreteGamma 0\nRatePrior GammaInv\n"
                               "LengthPrior Exponential\nBPmodel No\nSUBModelSwitch 0\nBPIModelSwitch 0\n";
  const std::string schedule = Line("OneBranchLength", 3, 1.5, 1) + Line("AllBranchLength", 1, 0.5, 1) +
                               Line("TreeLength", 1, 0.8, 1) + "End\n";
  auto p = movefixture::Chain(settings + schedule, "RefStationaries Empirical\nMeanLength 0.5\nGamma 1\n", rows);
  for (Quorvane* q : {p->currentState.get()}) {
    q->rate.assign(q->Nsite, 1.0);
    q->pconst = 0;
    q->MeanLength = mu;
  }
  p->Update();
  Quorvane& q = *p->nextState;
  ASSERT_EQ(q.Nnode, 5);

  // The leaf below the root, and the two leaves below the root's other child.
  const AmphiNode* root = q.root;
  const AmphiNode* top = root->Left()->isLeaf() ? root->Left() : root->Right();
  const AmphiNode* inner = top == root->Left() ? root->Right() : root->Left();
  ASSERT_TRUE(inner->Left()->isLeaf() && inner->Right()->isLeaf());
  const int leaves[3] = {top->label, inner->Left()->label, inner->Right()->label};
  std::vector<std::vector<int>> columns(p->Nsite, std::vector<int>(3));
  for (int s = 0; s < p->Nsite; s++)
    for (int l = 0; l < 3; l++) columns[s][l] = p->Data[leaves[l]][s];
  const Moments exact = Integrate(columns, q.RefStationary, mu);

  auto s = samplerstats::Run(*p, 2000, kPasses, {"T", "T^2"}, [&] {
    const double T = q.GetLength();
    return std::vector<double>{T, T * T};
  });
  EXPECT_EQ(samplerstats::Agrees(samplerstats::BatchMeans(s.values[0]), exact.mean), "") << "tree length";
  EXPECT_EQ(samplerstats::Agrees(samplerstats::BatchMeans(s.values[1]), exact.second), "") << "its square";
  // the data pull the tree length away from its prior mean 4 mu
  EXPECT_GT(std::fabs(exact.mean - 4 * mu), 0.1);
}

}  // namespace
