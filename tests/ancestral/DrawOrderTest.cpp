// The exact order of the random draws of the ancestral samplers and of the
// simulation, and the value they return: the uniforms of a seeded generator are
// replayed here by an independent walk over the tree that applies the
// categorical rule (first index whose running sum of normalised weights is
// strictly greater than U), site by site: rate category, root state, then the
// tree from the top down, left child first, each branch segment by segment.
// Data are missing everywhere, so every partial likelihood is 1 and the
// weights are the transition probabilities alone. The log-probability is
// formed in the documented order and compared bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AncestralFixture.h"
#include "Random.h"
#include "SubMatrix.h"

namespace {

using anc::Form;

// The categorical rule, one uniform per call.
int DrawIndex(const std::vector<double>& w) {
  double W = 0;
  for (double x : w) W += x;
  const double U = Random::Uniform();
  double running = 0;
  for (size_t i = 0; i < w.size(); i++) {
    running += w[i] / W;
    if (running > U) return static_cast<int>(i);
  }
  return -1;
}

struct Replay {
  const anc::Setup& s;
  const Quorvane& q;  // read only for its compositions and eigen systems
  std::vector<std::vector<int>> children;  // left child first
  std::vector<std::vector<int>> bpsOn;     // per node: breakpoint numbers (1-based) by abscisse
  std::vector<std::vector<int>> node;      // [node][site]
  std::vector<std::vector<int>> bp;        // [breakpoint - 1][site]
  int site = 0;
  int mode = 0;
  double rate = 1;

  Replay(const anc::Setup& setup, const Quorvane& state, int nsite) : s(setup), q(state) {
    const int nnode = static_cast<int>(s.parent.size());
    children.assign(nnode, {});
    bpsOn.assign(nnode, {});
    for (int i = 0; i < nnode; i++)
      if (s.parent[i] >= 0) children[s.parent[i]].push_back(i);
    for (size_t k = 0; k < s.bps.size(); k++) bpsOn[s.bps[k].branch].push_back(static_cast<int>(k) + 1);
    // by abscisse; among equal abscisses the branch lists the later one first
    for (auto& list : bpsOn)
      std::sort(list.begin(), list.end(), [&](int a, int b) {
        const double xa = s.bps[a - 1].abscisse, xb = s.bps[b - 1].abscisse;
        return xa < xb || (xa == xb && a > b);
      });
    node.assign(nnode, std::vector<int>(nsite, -9));
    bp.assign(s.bps.size(), std::vector<int>(nsite, -9));
  }

  bool Cat() const { return s.form == Form::CatFull; }

  const std::vector<double>& StatOf(int area) const {
    return area == 0 ? s.rootStat : s.bps[area - 1].stat;
  }

  // P(x -> .) over a segment of area `area` and fraction `fraction` of a branch
  // of length L; n is the number of breakpoints on the branch (CAT+BP only).
  std::vector<double> Row(int area, int x, double fraction, double L, int n) const {
    const int N = s.nstate;
    std::vector<double> p(N);
    if (s.form == Form::Matrix) {
      const SubMatrix& m = *q.allBP[area]->submatrix;
      const double mu = rate * L * fraction;
      for (int y = 0; y < N; y++) {
        double sum = 0;
        for (int i = 0; i < N; i++) sum += m.u[y][i] * std::exp(m.v[i] * mu) * m.invu[i][x];
        p[y] = sum;
      }
      return p;
    }
    double e;
    const double* pi;
    if (Cat()) {
      const double f = s.rateFactor[mode];
      e = n == 0 ? std::exp(-f * L * rate) : std::exp(-fraction * f * L * rate);
      pi = q.CATBPstationary[area][mode].data();
    } else {
      e = std::exp(-(rate * L * fraction));
      pi = StatOf(area).data();
    }
    for (int y = 0; y < N; y++) p[y] = pi[y] * (1 - e);
    p[x] += e;
    return p;
  }

  // The states below `nodeIndex`'s branch, given x at its top in area `area`;
  // returns the branch's terms plus its children's.
  double Branch(int nodeIndex, int x, int area) {
    const double L = s.length[nodeIndex];
    const std::vector<int>& list = bpsOn[nodeIndex];
    const int n = static_cast<int>(list.size());
    double own = 0;
    if (L == 0 && !Cat()) {
      for (int k : list) bp[k - 1][site] = x;
      area = n ? list.back() : area;
    } else {
      for (int k = 0; k <= n; k++) {
        const double top = k == 0 ? 0 : s.bps[list[k - 1] - 1].abscisse;
        const double bottom = k == n ? 1 : s.bps[list[k] - 1].abscisse;
        int y;
        if (Cat() && n > 0 && bottom - top == 0) {
          y = x;
        } else {
          const std::vector<double> p = Row(area, x, bottom - top, L, n);
          y = DrawIndex(p);
          own += std::log(p[y]);
        }
        if (k < n) {
          bp[list[k] - 1][site] = y;
          area = list[k];
        }
        x = y;
      }
    }
    node[nodeIndex][site] = x;
    double result = own;
    for (int child : children[nodeIndex]) result = result + Branch(child, x, area);
    return result;
  }

  // One site: category (prior draw when ncat), root state (drawn unless
  // given), then the tree. Returns R updated in the documented order.
  double Site(double R, int j, const int* givenRoot) {
    site = j;
    mode = Cat() ? s.modes[j] : 0;
    rate = 1;
    if (s.ncat) rate = q.ModeRate[static_cast<int>(Random::Uniform() * s.ncat)];
    std::vector<double> rootLaw;
    if (Cat()) {
      rootLaw = s.beforeRoot ? q.CATBPbeforeRoot[mode] : q.CATBPstationary[0][mode];
    } else {
      rootLaw = s.beforeRoot ? s.beforeRootStat : s.rootStat;
    }
    const int rootNode = static_cast<int>(std::find(s.parent.begin(), s.parent.end(), -1) - s.parent.begin());
    const int x = givenRoot ? givenRoot[j] : DrawIndex(rootLaw);
    node[rootNode][j] = x;
    double siteProba = 0;
    bool first = true;
    for (int child : children[rootNode]) {
      const double term = Branch(child, x, 0);
      siteProba = first ? term : siteProba + term;
      first = false;
    }
    return R + std::log(rootLaw[x]) + siteProba;
  }
};

anc::Setup MissingEverywhere(Form form, int nsite) {
  anc::Setup s;
  s.form = form;
  s.data.assign(4, std::vector<int>(nsite, -1));
  // 4 taxa: leaves 0-3, node 4 above (0, 1), node 5 above (2, 3), root 6;
  // node 5's branch has length 0 and a breakpoint, leaf 3's branch two
  // breakpoints at the same position and one at its bottom.
  s.parent = {4, 4, 5, 5, 6, 6, -1};
  s.length = {0.3, 0.5, 0.2, 0.6, 0.25, 0, 0};
  s.rootStat = {0.1, 0.2, 0.3, 0.4};
  s.bps = {{4, 0.4, {0.4, 0.3, 0.2, 0.1}},
           {3, 0.5, {0.25, 0.15, 0.35, 0.25}},
           {3, 0.5, {0.3, 0.3, 0.2, 0.2}},
           {5, 0.7, {0.2, 0.2, 0.3, 0.3}},
           {0, 1.0, {0.1, 0.6, 0.2, 0.1}}};
  s.rr = {1.0, 2.0, 0.5, 0.7, 1.5, 1.2};
  s.profiles = {{0.5, 0.2, 0.2, 0.1}, {0.1, 0.1, 0.4, 0.4}};
  s.rateFactor = {1.3, 0.8};
  s.modes.assign(nsite, 0);
  for (int j = 0; j < nsite; j += 3) s.modes[j] = 1;
  s.ncat = 3;
  s.shape = 0.6;
  return s;
}

void ExpectSameDraws(const Replay& r, const Quorvane& q, double** node, double** bp) {
  for (int j = 0; j < q.Nsite; j++) {
    for (int n = 0; n < q.Nnode; n++) ASSERT_EQ(static_cast<int>(node[n][j]), r.node[n][j]) << "node " << n << " site " << j;
    for (int k = 0; k < q.nbBP; k++) ASSERT_EQ(static_cast<int>(bp[k][j]), r.bp[k][j]) << "breakpoint " << k + 1 << " site " << j;
  }
}

struct OrderCase {
  const char* name;
  Form form;
  bool beforeRoot;
  bool givenRoot;  // with post values: prior rate, given root states
};

class DrawOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DrawOrderTest, UniformsAreConsumedInTheDocumentedOrder) {
  const OrderCase c = GetParam();
  const int nsite = 60;
  anc::Setup setup = MissingEverywhere(c.form, nsite);
  setup.beforeRoot = c.beforeRoot;
  setup.beforeRootStat = {0.3, 0.3, 0.2, 0.2};
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  model.param->doSimulation = Yes;  // prior category draw for the plain samplers
  std::vector<int> cat(nsite, 0), root(nsite);
  std::vector<double> rate(nsite, 1);
  for (int j = 0; j < nsite; j++) root[j] = (j * 7) % 4;

  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  { class Random seeder(4242); }
  double R;
  if (c.givenRoot) {
    switch (c.form) {
      case Form::Poisson:
        R = q.mornavalPoissonWithBPwithPostValues(node, bp, Yes, Yes, No, cat.data(), rate.data(), root.data());
        break;
      case Form::Matrix:
        R = q.mornavalMatrixWithBPwithPostValues(node, bp, Yes, Yes, No, cat.data(), rate.data(), root.data());
        break;
      default:
        R = q.mornavalCatBPwithPostValues(node, bp, Yes, Yes, No, cat.data(), rate.data(), root.data());
    }
  } else {
    switch (c.form) {
      case Form::Poisson: R = q.mornavalPoissonWithBP(node, bp); break;
      case Form::Matrix: R = q.mornavalMatrixWithBP(node, bp); break;
      default: R = q.mornavalCatBP(node, bp);
    }
  }
  const double after = Random::Uniform();

  Replay replay(setup, q, nsite);
  { class Random seeder(4242); }
  double expected = 0;
  for (int j = 0; j < nsite; j++) expected = replay.Site(expected, j, c.givenRoot ? root.data() : nullptr);
  EXPECT_EQ(Random::Uniform(), after) << "the sampler consumed a different number of uniforms";
  ExpectSameDraws(replay, q, node, bp);
  EXPECT_EQ(R, expected);
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);
}

INSTANTIATE_TEST_SUITE_P(
    Samplers, DrawOrderTest,
    ::testing::Values(OrderCase{"Poisson", Form::Poisson, false, false},
                      OrderCase{"PoissonGivenRoot", Form::Poisson, true, true},
                      OrderCase{"Matrix", Form::Matrix, false, false},
                      OrderCase{"MatrixGivenRoot", Form::Matrix, false, true},
                      OrderCase{"CatFull", Form::CatFull, true, false},
                      OrderCase{"CatFullGivenRoot", Form::CatFull, false, true}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The simulation with every quantity from its prior under CAT+BP: mode weights
// from the Dirichlet first, one uniform per site for its mode (the first mode
// whose running weight is at least U), then the forward draws; the leaves are
// the new alignment.
TEST(SimulationDrawOrder, ModesThenCategoriesRootsAndTheTree) {
  const int nsite = 50;
  anc::Setup setup = MissingEverywhere(Form::CatFull, nsite);
  for (auto& row : setup.data)
    for (int j = 0; j < nsite; j++) row[j] = j % 4;  // data the simulation wipes out
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  { class Random seeder(99); }
  double** node = q.simulateData(Yes, Yes, Yes);
  const double after = Random::Uniform();

  // askforsim No: Dirichlet centred on the current counts plus one
  { class Random seeder(99); }
  const int M = 2;
  int count[M] = {0, 0};
  for (int m : setup.modes) count[m]++;
  const double conc = M + nsite;
  const double centre[M] = {(count[0] + 1) / conc, (count[1] + 1) / conc};
  double w[M];
  Random::Dirichlet(w, centre, conc, M);
  w[1] += w[0];
  anc::Setup drawn = setup;
  for (int j = 0; j < nsite; j++) {
    const double u = Random::Uniform();
    drawn.modes[j] = u <= w[0] ? 0 : 1;
  }
  for (auto& row : drawn.data) row.assign(nsite, -1);
  Replay replay(drawn, q, nsite);
  double R = 0;
  for (int j = 0; j < nsite; j++) R = replay.Site(R, j, nullptr);
  EXPECT_EQ(Random::Uniform(), after);
  EXPECT_EQ(q.Mode, drawn.modes);
  for (int j = 0; j < nsite; j++) {
    for (int n = 0; n < q.Nnode; n++) ASSERT_EQ(static_cast<int>(node[n][j]), replay.node[n][j]);
    for (int i = 0; i < q.Ntaxa; i++) ASSERT_EQ(q.Data[i][j], replay.node[i][j]);
  }
  q.deleteMornavalNodeBuffer(node);
}

}  // namespace
