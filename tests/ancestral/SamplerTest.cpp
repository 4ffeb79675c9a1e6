// The ancestral samplers against the exact joint posterior of node and
// breakpoint states, enumerated on a 4-taxon tree with two breakpoints (one of
// them on a leaf branch whose datum is missing), for the Poisson, matrix,
// full-alphabet CAT+BP and compressed CAT+BP forms; the log-probability a
// sampler returns against the independent joint law and the density operation.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "AncestralFixture.h"
#include "Random.h"

namespace {

using anc::Form;

const std::vector<double> kRoot = {0.1, 0.2, 0.3, 0.4};
const std::vector<double> kStatA = {0.4, 0.3, 0.2, 0.1};
const std::vector<double> kStatB = {0.25, 0.15, 0.35, 0.25};
const std::vector<double> kBefore = {0.3, 0.3, 0.2, 0.2};
const std::vector<double> kRR = {1.0, 2.0, 0.5, 0.7, 1.5, 1.2};

// 4 taxa: leaves 0-3, node 4 above (0, 1), node 5 above (2, 3), root 6.
anc::Setup BaseSetup(Form form, const std::vector<int>& column, int nsite) {
  anc::Setup s;
  s.form = form;
  s.data.assign(4, std::vector<int>(nsite));
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < nsite; j++) s.data[i][j] = column[i];
  s.parent = {4, 4, 5, 5, 6, 6, -1};
  s.length = {0.3, 0.5, 0.2, 0.6, 0.25, 0.4, 0};
  s.rootStat = kRoot;
  s.bps = {{4, 0.4, kStatA}, {3, 0.5, kStatB}};
  s.rr = kRR;
  s.profiles = {{0.5, 0.2, 0.2, 0.1}, {0.1, 0.1, 0.4, 0.4}};
  s.rateFactor = {1.3, 0.8};
  s.modes.assign(nsite, 0);
  return s;
}

using anc::Sample;

struct Case {
  const char* name;
  Form form;
  bool beforeRoot;
  int ncat;
  bool coincident = false;  // a second breakpoint at the same position on the leaf branch
};

class PosteriorTest : public ::testing::TestWithParam<Case> {};

TEST_P(PosteriorTest, DrawsFollowTheEnumeratedPosteriorAndReturnTheirLogProbability) {
  const Case c = GetParam();
  const int nsite = 500;
  const int calls = 200;
  anc::Setup setup = BaseSetup(c.form, {0, 1, 1, -1}, nsite);
  setup.beforeRoot = c.beforeRoot;
  setup.beforeRootStat = kBefore;
  setup.ncat = c.ncat;
  setup.shape = 0.7;
  if (c.coincident) setup.bps.push_back({3, 0.5, kStatB});
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;

  // the exact joint law over (category, states)
  const int ncat = c.ncat ? c.ncat : 1;
  std::map<std::vector<int>, double> exact;
  std::vector<anc::SiteModel> perCategory;
  double total = 0;
  for (int k = 0; k < ncat; k++) {
    perCategory.push_back(anc::SiteModelOf(setup, 0, c.ncat ? q.ModeRate[k] : 1.0));
    for (auto& [x, p] : perCategory.back().Enumerate()) {
      std::vector<int> key = x;
      key.push_back(k);
      exact[key] = p;
      total += p;
    }
  }
  for (auto& [key, p] : exact) p /= total;

  class Random seeder(12345);
  std::map<std::vector<int>, long> counts;
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  for (int call = 0; call < calls; call++) {
    const double R = Sample(q, c.form, node, bp);
    double independent = 0;
    for (int j = 0; j < nsite; j++) {
      int k = 0;
      if (c.ncat) {
        while (k < ncat && q.rate[j] != q.ModeRate[k]) k++;
        ASSERT_LT(k, ncat) << "site rate is not a category rate";
      }
      std::vector<int> key = anc::Drawn(q, node, bp, j);
      independent += std::log(perCategory[k].Joint(key));
      key.push_back(k);
      counts[key]++;
    }
    ASSERT_NEAR(R, independent, 1e-9 * std::fabs(independent));
    if (c.form == Form::Poisson || c.form == Form::Matrix) {
      ASSERT_NEAR(q.mornavalProbaMapping(node, bp), R, 1e-9 * std::fabs(R));
    } else if (c.form == Form::CatZip) {
      ASSERT_NEAR(q.mornavalZipCATBPprobaMapping(node, bp), R, 1e-9 * std::fabs(R));
    }
  }
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);

  const auto [stat, df] = anc::ChiSquare(exact, counts, static_cast<long>(nsite) * calls);
  EXPECT_LT(stat, anc::ChiSquareBound(df)) << "df " << df;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PosteriorTest,
    ::testing::Values(Case{"Poisson", Form::Poisson, false, 0},
                      Case{"PoissonBeforeRootGamma", Form::Poisson, true, 3},
                      Case{"Matrix", Form::Matrix, false, 0},
                      Case{"MatrixGamma", Form::Matrix, false, 2},
                      Case{"CatFull", Form::CatFull, false, 0},
                      Case{"CatZip", Form::CatZip, false, 0},
                      Case{"CatZipBeforeRootGamma", Form::CatZip, true, 3},
                      Case{"PoissonCoincident", Form::Poisson, false, 0, true},
                      Case{"CatZipCoincident", Form::CatZip, false, 0, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A fixed seed reproduces node and breakpoint states and the site rates.
TEST(AncestralSamplers, FixedSeedReproducesTheDraws) {
  anc::Setup setup = BaseSetup(Form::Poisson, {0, 1, 2, -1}, 20);
  setup.ncat = 4;
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  double** node1 = q.newMornavalNodeBuffer();
  double** node2 = q.newMornavalNodeBuffer();
  double** bp1 = q.newMornavalBPbuffer();
  double** bp2 = q.newMornavalBPbuffer();
  { class Random seeder(77); }
  const double r1 = q.mornavalPoissonWithBP(node1, bp1);
  const std::vector<double> rates1 = q.rate;
  { class Random seeder(77); }
  const double r2 = q.mornavalPoissonWithBP(node2, bp2);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(rates1, q.rate);
  for (int j = 0; j < q.Nsite; j++) {
    EXPECT_EQ(anc::Drawn(q, node1, bp1, j), anc::Drawn(q, node2, bp2, j));
  }
  q.deleteMornavalBPbuffer(bp1);
  q.deleteMornavalBPbuffer(bp2);
  q.deleteMornavalNodeBuffer(node1);
  q.deleteMornavalNodeBuffer(node2);
}

// Observed leaves always receive their datum; a branch of length 0 copies the
// state above into its node and breakpoint and adds nothing.
TEST(AncestralSamplers, LeavesKeepTheirDataAndZeroLengthBranchesCopy) {
  for (Form form : {Form::Poisson, Form::Matrix, Form::CatFull, Form::CatZip}) {
    anc::Setup setup = BaseSetup(form, {2, 1, 3, 0}, 50);
    setup.length[4] = 0;  // internal branch with a breakpoint, of length 0
    anc::Model model = anc::Build(setup);
    Quorvane& q = *model.state;
    double** node = q.newMornavalNodeBuffer();
    double** bp = q.newMornavalBPbuffer();
    class Random seeder(5);
    Sample(q, form, node, bp);
    for (int j = 0; j < q.Nsite; j++) {
      for (int i = 0; i < 4; i++) {
        const int expected = form == Form::CatZip ? q.ZipData[i][j] : q.Data[i][j];
        EXPECT_EQ(static_cast<int>(node[i][j]), expected);
      }
      EXPECT_EQ(node[4][j], node[6][j]);
      EXPECT_EQ(bp[0][j], node[6][j]);
    }
    q.deleteMornavalBPbuffer(bp);
    q.deleteMornavalNodeBuffer(node);
  }
}

// With post values: a given root state is kept and a given rate is used as is.
TEST(AncestralSamplers, PostValuesKeepTheGivenRootStateAndRate) {
  anc::Setup setup = BaseSetup(Form::Poisson, {-1, -1, -1, -1}, 30);
  setup.ncat = 3;
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  std::vector<int> cat(q.Nsite, 0), root(q.Nsite);
  std::vector<double> rate(q.Nsite);
  for (int j = 0; j < q.Nsite; j++) {
    root[j] = j % 4;
    rate[j] = 0.1 * (j + 1);
  }
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  class Random seeder(9);
  q.mornavalPoissonWithBPwithPostValues(node, bp, Yes, No, No, cat.data(), rate.data(), root.data());
  for (int j = 0; j < q.Nsite; j++) {
    EXPECT_EQ(static_cast<int>(node[6][j]), root[j]);
    EXPECT_EQ(q.rate[j], rate[j]);
  }
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);
}

// Two breakpoints at the same position: the state below the upper one is
// copied to the lower one, and the compressed form consumes no uniform for it,
// so its draws match those of the same tree without the second breakpoint.
TEST(AncestralSamplers, CoincidentBreakpointsCopyTheStateAbove) {
  for (Form form : {Form::Poisson, Form::CatZip}) {
    anc::Setup setup = BaseSetup(form, {0, 1, 1, -1}, 200);
    anc::Setup doubled = setup;
    doubled.bps.push_back({3, 0.5, kStatB});
    anc::Model one = anc::Build(setup);
    anc::Model two = anc::Build(doubled);
    Quorvane& q1 = *one.state;
    Quorvane& q2 = *two.state;
    double** node1 = q1.newMornavalNodeBuffer();
    double** bp1 = q1.newMornavalBPbuffer();
    double** node2 = q2.newMornavalNodeBuffer();
    double** bp2 = q2.newMornavalBPbuffer();
    { class Random seeder(8); }
    const double r1 = Sample(q1, form, node1, bp1);
    { class Random seeder(8); }
    const double r2 = Sample(q2, form, node2, bp2);
    for (int j = 0; j < q2.Nsite; j++) {
      EXPECT_EQ(bp2[1][j], bp2[2][j]);
      if (form == Form::CatZip) {
        for (int n = 0; n < q1.Nnode; n++) EXPECT_EQ(node1[n][j], node2[n][j]);
        EXPECT_EQ(bp1[1][j], bp2[1][j]);
      }
    }
    if (form == Form::CatZip) {
      EXPECT_NEAR(r1, r2, 1e-9 * std::fabs(r1));
      EXPECT_NEAR(q2.mornavalZipCATBPprobaMapping(node2, bp2), r2, 1e-9 * std::fabs(r2));
      bp2[2][0] = bp2[1][0] == 0 ? 1 : 0;  // a copy that does not hold: probability 0
      EXPECT_EQ(q2.mornavalZipCATBPprobaMapping(node2, bp2), -INFINITY);
    } else {
      EXPECT_NEAR(q2.mornavalProbaMapping(node2, bp2), r2, 1e-9 * std::fabs(r2));
    }
    q1.deleteMornavalBPbuffer(bp1);
    q2.deleteMornavalBPbuffer(bp2);
    q1.deleteMornavalNodeBuffer(node1);
    q2.deleteMornavalNodeBuffer(node2);
  }
}

// The variant that keeps no breakpoint states: under Poisson a leaf takes its
// datum, or its parent's state when the datum is missing; under the matrix
// process leaves are drawn and so always receive their datum.
TEST(AncestralSamplers, NodesOnlyVariantFillsEveryNode) {
  for (Form form : {Form::Poisson, Form::Matrix}) {
    anc::Setup setup = BaseSetup(form, {2, 1, 3, -1}, 100);
    anc::Model model = anc::Build(setup);
    Quorvane& q = *model.state;
    double** node = q.newMornavalNodeBuffer();
    for (int n = 0; n < q.Nnode; n++)
      for (int j = 0; j < q.Nsite; j++) node[n][j] = -5;
    class Random seeder(21);
    if (form == Form::Poisson) {
      q.mornavalPoisson(node);
    } else {
      q.mornavalMatrix(node);
    }
    for (int j = 0; j < q.Nsite; j++) {
      for (int n = 0; n < q.Nnode; n++) {
        EXPECT_GE(node[n][j], 0);
        EXPECT_LT(node[n][j], 4);
      }
      for (int i = 0; i < 3; i++) EXPECT_EQ(node[i][j], q.Data[i][j]);
      if (form == Form::Poisson) {
        EXPECT_EQ(node[3][j], node[5][j]);
      }
    }
    q.deleteMornavalNodeBuffer(node);
  }
}

// While the chain simulates its data, the category is drawn from its prior:
// uniform over the categories, whatever the data say.
TEST(AncestralSamplers, SimulationDrawsTheCategoryFromItsPrior) {
  const int nsite = 4000;
  anc::Setup setup = BaseSetup(Form::Matrix, {0, 0, 0, 0}, nsite);
  setup.ncat = 4;
  setup.shape = 0.3;
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  model.param->doSimulation = Yes;
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  class Random seeder(3);
  q.mornavalMatrixWithBP(node, bp);
  std::vector<int> count(4, 0);
  for (int j = 0; j < nsite; j++) {
    for (int k = 0; k < 4; k++) count[k] += q.rate[j] == q.ModeRate[k];
  }
  for (int k = 0; k < 4; k++) EXPECT_NEAR(count[k], nsite / 4.0, 5 * std::sqrt(nsite * 0.1875));
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);
}

// A column that no state can explain (an observed state of probability 0 at a
// leaf) stops the run with a message instead of an index out of range.
TEST(AncestralSamplersDeathTest, ImpossibleColumnEndsWithAMessage) {
  anc::Setup setup = BaseSetup(Form::Poisson, {0, 1, 1, 2}, 3);
  setup.rootStat = {1, 0, 0, 0};
  setup.bps = {};
  setup.length = {0, 0, 0, 0, 0, 0, 0};
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  double** node = q.newMornavalNodeBuffer();
  EXPECT_EXIT(q.mornavalPoissonWithBP(node, nullptr), ::testing::ExitedWithCode(1),
              "no state can be drawn");
  q.deleteMornavalNodeBuffer(node);
}

}  // namespace
