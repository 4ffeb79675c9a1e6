// Runs at tempering power 0 must sample the prior: each continuous move, or a
// group of them, against the exact moments of its prior (or of its conditional
// prior, computed here by numerical integration or importance sampling).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "MoveFixture.h"
#include "Random.h"
#include "SamplerStatistics.h"

namespace {

using movefixture::Line;
using samplerstats::Agrees;
using samplerstats::BatchMeans;

#if defined(__SANITIZE_ADDRESS__)
// A tenth of the full count, for builds under the address sanitizer, which run several times
// slower.
constexpr int kPasses = 4000;
#else
constexpr int kPasses = 40000;
#endif

// A chain at power 0 on a tiny alignment, with the schedule given; `adjust`
// sets parameters on the current state before both states are refreshed.
std::unique_ptr<MCParameters> PriorChain(const std::string& settings, const std::string& schedule,
                                         const std::string& state,
                                         const std::function<void(Quorvane&)>& adjust = {}) {
  // "End" is appended here and closes the schedule, so callers pass their settings and schedule
  // without it. The 4 by 6 alignment keeps passes cheap; at power 0 its letters carry no weight in
  // the moments.
  return movefixture::PriorOnlyChain(settings + schedule + "End\n", state, movefixture::SmallDna(4, 6), 1, adjust);
}

// Series and exact values are paired by position, so `exact` must follow the order of the names
// given to Run and must not be longer than them. Agrees gives an empty string on agreement;
// otherwise its text shows up in the failure message beside the series name.
void ExpectMoments(const samplerstats::Series& s, const std::vector<double>& exact) {
  for (std::size_t k = 0; k < exact.size(); k++) {
    EXPECT_EQ(Agrees(BatchMeans(s.values[k]), exact[k]), "") << s.names[k];
  }
}

// The lengths and their mean are moved together, so each length is divided by the current mean
// before averaging. That ratio has a fixed law whatever value the mean takes, which gives exact
// moments for a chain where both vary.
TEST(PriorRecovery, BranchLengthsAreExponentialAroundTheMeanLength) {
  // no breakpoint: their positions would weigh the lengths
  auto p = PriorChain(movefixture::BpSettings(4),
                      Line("OneBranchLength", 4, 1, 1) + Line("AllBranchLength", 1, 0.5, 1) +
                          Line("TreeLength", 1, 0.5, 1) + Line("MeanLength", 2, 1, 1),
                      movefixture::BpState(false, 0));
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 1000, kPasses, {"mean length", "length / mean", "(length / mean)^2", "log mean length"}, [&] {
    double ratio = 0, square = 0;
    for (int i = 0; i < q.Nnode; i++) {
      // The root has no branch above it, so it is left out here and the averages divide by Nnode -
      // 1.
      if (&q.tree[i] == q.root) continue;
      const double x = q.tree[i].branchLength / q.MeanLength;
      ratio += x;
      square += x * x;
    }
    const int n = q.Nnode - 1;
    // The logarithm weighs values near zero, which hardly show in the plain mean. For an Exp(1)
    // variable its expectation is minus Euler's constant, the last value expected below.
    return std::vector<double>{q.MeanLength, ratio / n, square / n, std::log(q.MeanLength)};
  });
  // mean length ~ Exp(1); each length / mean length ~ Exp(1), independent of it
  ExpectMoments(s, {1, 1, 2, -0.5772156649015329});
}

TEST(PriorRecovery, GammaShapeIsExponential) {
  auto p = PriorChain(movefixture::BpSettings(4), Line("Gamma", 1, 1, 1) + Line("Gamma", 1, 0.3, 1),
                      movefixture::BpState(false, 2));
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 1000, kPasses, {"gamma", "gamma^2"}, [&] {
    return std::vector<double>{q.gamma, q.gamma * q.gamma};
  });
  // An Exp(1) variable has mean 1 and second moment 2, that is, variance 1 plus the squared mean.
  ExpectMoments(s, {1, 2});
}

TEST(PriorRecovery, SiteRatesAreGammaAroundOne) {
  auto p = PriorChain(movefixture::BpSettings(0), Line("Rate", 1, 1.5, 1) + Line("DirRate", 1, 5, 3),
                      movefixture::BpState(false, 2) + "Gamma 2\n");
  Quorvane& q = *p->nextState;
  // BpState already ends with "Gamma 1", and the line appended after it has to win. The expected
  // second moment of 1.5 holds for shape 2 alone, and no scheduled move changes the shape, so
  // checking it once before the run is enough.
  ASSERT_EQ(q.gamma, 2);
  auto s = samplerstats::Run(*p, 200, kPasses / 4, {"rate", "rate^2"}, [&] {
    double m = 0, m2 = 0;
    for (double r : q.rate) {
      m += r;
      m2 += r * r;
    }
    return std::vector<double>{m / q.Nsite, m2 / q.Nsite};
  });
  // Gamma(2, rate 2): mean 1, second moment 1 + 1/2
  ExpectMoments(s, {1, 1.5});
}

// Moments of the Gamma(2, rate 2) law truncated below at `floor`, and the
// probability of lying within 0.2 of the floor, by quadrature.
std::vector<double> TruncatedGammaMoments(double floor) {
  // Midpoint rule. The step h and the density's constant factor are left out of the sums because
  // they cancel when each is divided by z.
  double z = 0, m1 = 0, m2 = 0, near = 0;
  const int n = 400000;
  // Cutting the integral at 30 loses nothing visible: x exp(-2x) is there about 30 exp(-60), near
  // 3e-25.
  const double top = 30, h = (top - floor) / n;
  for (int i = 0; i < n; i++) {
    const double x = floor + (i + 0.5) * h;
    const double d = x * std::exp(-2 * x);
    z += d;
    m1 += x * d;
    m2 += x * x * d;
    if (x < floor + 0.2) near += d;
  }
  return {m1 / z, m2 / z, near / z};
}

TEST(PriorRecovery, RateMoveReflectedAtTheFloorSamplesTheTruncatedPrior) {
  // All rates start at 1, above the floor of 0.5 that is set only after the chain is built, so no
  // site begins outside the truncated range.
  auto p = PriorChain(movefixture::BpSettings(0), Line("Rate", 1, 2, 1), movefixture::BpState(false, 2) + "Gamma 2\n",
                      [](Quorvane& q) { q.rate.assign(q.Nsite, 1.0); });
  p->RateMin = 0.5;
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 200, kPasses, {"rate", "rate^2", "near the floor"}, [&] {
    double m = 0, m2 = 0, near = 0;
    for (double r : q.rate) {
      m += r;
      m2 += r * r;
      // 0.7 is the floor of 0.5 plus the 0.2 used in TruncatedGammaMoments; change one and the
      // other must follow. This share reacts to a wrong reflection, which piles up or thins out
      // rates next to the floor, more sharply than the two moments do.
      near += r < 0.7;
    }
    return std::vector<double>{m / q.Nsite, m2 / q.Nsite, near / q.Nsite};
  });
  ExpectMoments(s, TruncatedGammaMoments(0.5));
}

TEST(PriorRecovery, InvariableProportionAndBreakpointWeightAreUniform) {
  auto p = PriorChain(movefixture::BpSettings(4), Line("Pconst", 1, 0.8, 1) + Line("BPmoveBetaModeBP", 1, 0.8, 1),
                      movefixture::BpState(false, 2));
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 100, kPasses, {"pconst", "pconst^2", "betaModeBP", "betaModeBP^2"}, [&] {
    return std::vector<double>{q.pconst, q.pconst * q.pconst, q.betaModeBP, q.betaModeBP * q.betaModeBP};
  });
  // A uniform variable on (0, 1) has mean 1/2 and second moment 1/3.
  ExpectMoments(s, {0.5, 1.0 / 3, 0.5, 1.0 / 3});
}

TEST(PriorRecovery, ExchangeabilitiesAreExponentialAndTheCompositionFlat) {
  auto p = PriorChain(movefixture::BpSettings(4), Line("RefRelativeRate", 1, 1, 1) + Line("RefStationary", 1, 20, 1),
                      movefixture::BpState(false, 2));
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 500, kPasses, {"RefRR", "RefRR^2", "RefStationary[0]", "RefStationary[3]^2"}, [&] {
    double m = 0, m2 = 0;
    for (int j = 0; j < q.Nrr; j++) {
      m += q.RefRR[j];
      m2 += q.RefRR[j] * q.RefRR[j];
    }
    // Exchangeabilities share one law and are averaged together, while single entries of the
    // composition are watched. Under the flat Dirichlet on four states an entry has mean 1/4 and
    // second moment (1 * 2) / (4 * 5) = 0.1.
    return std::vector<double>{m / q.Nrr, m2 / q.Nrr, q.RefStationary[0], q.RefStationary[3] * q.RefStationary[3]};
  });
  // RefRR ~ Exp(1) each; the composition's move is not weighed by any prior
  // term, so it is flat on the simplex: Dirichlet(1, 1, 1, 1)
  ExpectMoments(s, {1, 2, 0.25, 0.1});
}

// The composition prior's concentration, given the composition and the centre:
// density proportional to Dirichlet(stationary | alpha centre) on
// [StatAlphaMin, StatAlphaMax], by quadrature.
TEST(PriorRecovery, CompositionConcentrationFollowsItsConditional) {
  // a composition far from the centre, whose density favours small concentrations
  const std::vector<double> stat = {0.05, 0.1, 0.25, 0.6}, centre = {0.25, 0.25, 0.25, 0.25};
  // RefStatAlpha is the one move scheduled, so the composition and centre set here stay fixed and
  // the chain samples the concentration given them.
  auto p = PriorChain(movefixture::BpSettings(4) + "RefStatPrior MultiGamma\n", Line("RefStatAlpha", 1, 3, 1), movefixture::BpState(false, 2),
                      [&](Quorvane& q) {
                        q.RefStationary = stat;
                        q.RefStatCenter = centre;
                        q.RefStatAlpha = 2;
                      });
  // The bound is lowered before the run and read back for the quadrature, so chain and integral
  // cover the same interval. The starting value of 2 lies below it.
  p->StatAlphaMax = 40;
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 500, kPasses, {"alpha"}, [&] { return std::vector<double>{q.RefStatAlpha}; });
  double z = 0, m = 0;
  const int n = 200000;
  const double lo = p->StatAlphaMin, hi = p->StatAlphaMax, h = (hi - lo) / n;
  for (int i = 0; i < n; i++) {
    const double a = lo + (i + 0.5) * h;
    // DirichletDensity returns a logarithm, hence the exponential. Its arguments are the
    // composition, the centre, the concentration and the number of states.
    const double d = std::exp(Random::DirichletDensity(stat.data(), centre.data(), a, 4));
    z += d;
    m += a * d;
  }
  ExpectMoments(s, {m / z});
}

// The centre given the composition: flat prior times Dirichlet(stationary |
// alpha centre); its mean by importance sampling from the flat Dirichlet.
TEST(PriorRecovery, CompositionCentreFollowsItsConditional) {
  const std::vector<double> stat = {0.1, 0.2, 0.3, 0.4};
  const double alpha = 6;
  auto p = PriorChain(movefixture::BpSettings(4) + "RefStatPrior MultiGamma\n", Line("RefStatCenter", 1, 15, 1), movefixture::BpState(false, 2),
                      [&](Quorvane& q) {
                        q.RefStationary = stat;
                        q.RefStatAlpha = alpha;
                      });
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 500, kPasses, {"centre[0]", "centre[3]"}, [&] {
    return std::vector<double>{q.RefStatCenter[0], q.RefStatCenter[3]};
  });
  // The reference value draws from its own fixed-seed engine, so it is reproducible and shares no
  // random numbers with the chain it is compared with.
  std::mt19937_64 engine(5);
  std::exponential_distribution<double> unit(1.0);
  double z = 0, m0 = 0, m3 = 0;
  for (int i = 0; i < 400000; i++) {
    double c[4], t = 0;
    // Independent unit exponentials divided by their sum are a draw from the flat Dirichlet, which
    // is the centre's prior.
    for (double& x : c) t += (x = unit(engine));
    for (double& x : c) x /= t;
    // Since the proposals come from the prior, the weight is just the density of the fixed
    // composition around the drawn centre. Dividing by the sum of weights removes any constant
    // factor.
    const double w = std::exp(Random::DirichletDensity(stat.data(), c, alpha, 4));
    z += w;
    m0 += w * c[0];
    m3 += w * c[3];
  }
  ExpectMoments(s, {m0 / z, m3 / z});
}

TEST(PriorRecovery, BreakpointCompositionsAreDirichletAroundTheirCentre) {
  const std::vector<double> centre = {0.1, 0.2, 0.3, 0.4};
  const double c = 6;
  auto p = PriorChain(movefixture::BpSettings(4),
                      Line("BPmoveStationary", 3, 2, 2) + Line("BPmoveStationary", 3, 10, 4) +
                          Line("BPmoveStationary", 3, 10, 3) + Line("BPbeforeRoot", 1, 2, 2) +
                          Line("BPbeforeRoot", 1, 10, 4),
                      movefixture::BpState(false, 2), [&](Quorvane& q) {
                        q.statBPhyperParam = centre;
                        q.BPhyperParamConcentration = c;
                      });
  Quorvane& q = *p->nextState;
  auto s = samplerstats::Run(*p, 500, kPasses, {"bp[0]", "bp[3]", "bp[1]^2", "before root[0]", "before root[2]^2"}, [&] {
    double a = 0, b = 0, sq = 0;
    // The bound is inclusive: entry 0 holds a composition too, so nbBP breakpoints give nbBP + 1
    // compositions, the divisor used below.
    for (int k = 0; k <= q.nbBP; k++) {
      a += q.allBP[k]->stationary[0];
      b += q.allBP[k]->stationary[3];
      sq += q.allBP[k]->stationary[1] * q.allBP[k]->stationary[1];
    }
    const int n = q.nbBP + 1;
    return std::vector<double>{a / n, b / n, sq / n, q.BPbeforeRoot[0], q.BPbeforeRoot[2] * q.BPbeforeRoot[2]};
  });
  // Second moment of a Dirichlet entry with parameter c * centre[i]. For i = 1 that is 1.2 * 2.2 /
  // 42, about 0.063; for i = 2 it is 1.8 * 2.8 / 42 = 0.12.
  auto second = [&](int i) { return c * centre[i] * (c * centre[i] + 1) / (c * (c + 1)); };
  ExpectMoments(s, {0.1, 0.4, second(1), 0.1, second(2)});
}

TEST(PriorRecovery, MeanBreakpointNumberFollowsItsConditional) {
  auto p = PriorChain(movefixture::BpSettings(4), Line("HPmeanNBBP", 1, 1, 1) + Line("HPmeanNBBP", 1, 0.2, 1),
                      movefixture::BpState(false, 3));
  Quorvane& q = *p->nextState;
  // The shape of the expected law is the breakpoint number plus one, so the moments below hold for
  // 3 breakpoints only. Mean 4 / 2 = 2 and variance 4 / 4 = 1 give the second moment 5.
  ASSERT_EQ(q.nbBP, 3);
  auto s = samplerstats::Run(*p, 500, kPasses, {"mu", "mu^2"}, [&] {
    return std::vector<double>{q.HPmeanNbBP, q.HPmeanNbBP * q.HPmeanNbBP};
  });
  // exponential hyperprior times Poisson(3 | mu): Gamma(4, rate 2)
  ExpectMoments(s, {2, 5});
}

// The centre and concentration of the breakpoint compositions' prior, the
// compositions held fixed: the flat priors times the Dirichlet densities of
// the compositions, by quadrature (concentration) and importance sampling
// (centre).
TEST(PriorRecovery, BreakpointHyperparametersFollowTheirConditionals) {
  auto p = PriorChain(movefixture::BpSettings(4), Line("BPmoveHPConcentration", 1, 8, 1), movefixture::BpState(false, 2),
                      [](Quorvane& q) { q.statBPhyperParam = {0.25, 0.25, 0.25, 0.25}; });
  Quorvane& q = *p->nextState;
  // Copied before the run, which is valid because the schedule moves the concentration alone. The
  // composition before the root follows the same prior and must be counted: with 2 breakpoints
  // there are 3 + 1 compositions.
  std::vector<std::vector<double>> comps;
  for (int k = 0; k <= q.nbBP; k++) comps.push_back(q.allBP[k]->stationary);
  comps.push_back(q.BPbeforeRoot);
  auto logDensity = [&](const double* centre, double conc) {
    double t = 0;
    for (auto& x : comps) t += Random::DirichletDensity(x.data(), centre, conc, 4);
    return t;
  };
  auto s = samplerstats::Run(*p, 500, kPasses, {"concentration"}, [&] {
    return std::vector<double>{q.BPhyperParamConcentration};
  });
  const double flat[4] = {0.25, 0.25, 0.25, 0.25};
  double z = 0, m = 0, peak = -1e300;
  const int n = 200000;
  // Steps of 0.005 over (0, 1000). Midpoints start at 0.0025, so the density is never evaluated at
  // concentration 0, where it is undefined.
  const double h = 1000.0 / n;
  // The summed log densities can be large, so a first sweep finds their maximum and the second
  // subtracts it before exponentiating. The largest term becomes 1, and the shift cancels in m /
  // z.
  for (int i = 0; i < n; i++) peak = std::max(peak, logDensity(flat, (i + 0.5) * h));
  for (int i = 0; i < n; i++) {
    const double a = (i + 0.5) * h, d = std::exp(logDensity(flat, a) - peak);
    z += d;
    m += a * d;
  }
  ExpectMoments(s, {m / z});

  // the centre, with the concentration fixed
  auto p2 = PriorChain(movefixture::BpSettings(4), Line("BPmoveHPVector", 1, 20, 1), movefixture::BpState(false, 2),
                       [](Quorvane& q2) { q2.BPhyperParamConcentration = 3; });
  Quorvane& q2 = *p2->nextState;
  // logDensity captures `comps` by reference, so refilling the vector makes it score the second
  // chain's compositions. The first chain's result must therefore be checked before this point.
  comps.clear();
  for (int k = 0; k <= q2.nbBP; k++) comps.push_back(q2.allBP[k]->stationary);
  comps.push_back(q2.BPbeforeRoot);
  auto s2 = samplerstats::Run(*p2, 500, kPasses, {"centre[0]", "centre[2]"}, [&] {
    return std::vector<double>{q2.statBPhyperParam[0], q2.statBPhyperParam[2]};
  });
  std::mt19937_64 engine(9);
  std::exponential_distribution<double> unit(1.0);
  double wz = 0, w0 = 0, w2 = 0;
  for (int i = 0; i < 400000; i++) {
    double c[4], t = 0;
    for (double& x : c) t += (x = unit(engine));
    for (double& x : c) x /= t;
    // The 3 must equal the concentration set on the second chain, which its schedule leaves
    // untouched.
    const double w = std::exp(logDensity(c, 3));
    wz += w;
    w0 += w * c[0];
    w2 += w * c[2];
  }
  ExpectMoments(s2, {w0 / wz, w2 / wz});
}

}  // namespace
