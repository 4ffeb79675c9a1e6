// Every likelihood engine against an independent brute-force sum over all
// ancestral and breakpoint states on a four-taxon tree, with and without
// discrete gamma categories and invariable sites.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BruteForce.h"
#include "StateBuilder.h"

namespace {

using build::BreakpointSpec;

// Four taxa, seven sites: a constant site, a constant site with a gap, a site
// with all four states, sites with two or three states and missing cells.
const std::vector<std::vector<int>> kDna = {
    {0, 1, 2, 3, 0, -1, 1},
    {0, 1, 0, 3, 1, 2, -1},
    {0, 2, 0, 1, 2, 2, 3},
    {0, 1, 3, -1, 3, 2, 3},
};
// ((0,1)4,(2,3)5)6 and the same unrooted tree rooted on the branch of taxon 0.
const std::vector<int> kParentA = {4, 4, 5, 5, 6, 6, -1};
// Indexed by node: each entry is the length of the branch above that node, so the root's entry is
// 0.
const std::vector<double> kLengthA = {0.1, 0.25, 0.3, 0.05, 0.2, 0.15, 0};
const std::vector<int> kParentB = {6, 4, 5, 5, 6, 4, -1};
// The same unrooted tree as A: taxon 0's branch of 0.1 is split by the root into 0.04 (branch 0)
// and 0.06 (branch 4), and A's two root branches 0.2 + 0.15 merge into the 0.35 of branch 5. Keep
// these sums when changing a length, or the comparison of the two rootings no longer holds.
const std::vector<double> kLengthB = {0.04, 0.25, 0.3, 0.05, 0.06, 0.35, 0};

const std::vector<double> kRefPi = {0.1, 0.2, 0.3, 0.4};
// Upper triangle of the exchangeabilities, row by row: 01, 02, 03, 12, 13, 23.
const std::vector<double> kRR = {1.0, 2.0, 0.5, 1.5, 3.0, 0.8};
const std::vector<std::vector<double>> kProfiles = {{0.4, 0.3, 0.2, 0.1}, {0.25, 0.25, 0.1, 0.4}};
const std::vector<double> kRootBP = {0.3, 0.2, 0.2, 0.3};
const std::vector<double> kBeforeRoot = {0.15, 0.35, 0.35, 0.15};
// Breakpoints, among them one at the top and one at the bottom of a branch and
// two at the same position.
const std::vector<BreakpointSpec> kBPs = {
    {1, 0.4, {0.7, 0.1, 0.1, 0.1}},  {2, 0.0, {0.1, 0.6, 0.2, 0.1}},
    {4, 0.3, {0.2, 0.2, 0.5, 0.1}},  {4, 0.3, {0.25, 0.25, 0.25, 0.25}},
    {3, 1.0, {0.1, 0.1, 0.1, 0.7}},
};

// Position of the unordered pair in kRR. For (3, 1), a = 1 and b = 3 give 6 * 1 / 2 + 3 - 1 - 1 =
// 4, the entry 3.0. The two states must differ: (0, 0) would give index -1. GtrRates asks only for
// i != j.
double Rho(int i, int j) {
  const int a = std::min(i, j), b = std::max(i, j);
  return kRR[(2 * 4 - a - 1) * a / 2 + b - a - 1];
}

// One configuration, read by both Build and Expected, so the engine and the brute force describe
// the same model. The defaults are one rate, no invariable sites, normalised rates, tree A and the
// breakpoints of kBPs.
struct Options {
  int ncat = 0;
  double shape = 0.7;
  double pconst = 0;
  bool normalise = true;
  bool withBPs = true;
  bool beforeRoot = false;
  bool cachedPartials = false;
  bool treeB = false;
  // Expected does not look at this option and keeps kRootBP, so it suits comparisons between two
  // engines, not those with the brute force.
  bool flatRootBP = false;
  std::string Name() const {
    return "ncat " + std::to_string(ncat) + " pconst " + std::to_string(pconst) +
           (normalise ? " normalised" : "") + (withBPs ? " bps" : "") +
           (beforeRoot ? " beforeRoot" : "") + (cachedPartials ? " cached" : "") +
           (treeB ? " treeB" : "");
  }
};

// Failure messages print these as numbers, from 0 for RefF81 to 7 for CatBPfull, so the order here
// is the key to reading them.
enum class Engine { RefF81, RefMatrix, CatZip, CatMatrix, RefF81BP, RefMatrixBP, CatBPzip, CatBPfull };

bool UsesBPs(Engine e) {
  return e == Engine::RefF81BP || e == Engine::RefMatrixBP || e == Engine::CatBPzip ||
         e == Engine::CatBPfull;
}

// The state keeps a pointer to the parameters. Members are destroyed in reverse order, so param
// has to stay declared first to outlive the state.
struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

// Sets up a state by hand for one engine. The order matters: parameters before the state built
// from them, tree before breakpoints, and compositions and breakpoints before the compressed laws
// derived from them.
Built Build(Engine e, const Options& o) {
  Built b;
  const bool ref = e == Engine::RefF81 || e == Engine::RefMatrix || e == Engine::RefF81BP ||
                   e == Engine::RefMatrixBP;
  b.param = build::Parameters(4, kDna, [&](MCParameters& p) {
    p.GammaNcat = o.ncat;
    p.Normalise = o.normalise ? Yes : No;
    p.RefFastCompute = (e == Engine::RefF81 || e == Engine::RefF81BP) ? Yes : No;
    // Yes for the reference engines as well, so the compressed tables further down are filled for
    // them too; CatMatrix alone goes without.
    p.ModeFastCompute = (e == Engine::CatMatrix) ? No : Yes;
    p.SUBModelSwitch = ref ? 0 : 1;
    p.BPIModelSwitch = UsesBPs(e) ? 1 : 0;
    p.RASModelSwitch = 1;
  });
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  MCParameters& p = *b.param;
  q.IsInitMatrixBP = (e == Engine::RefMatrixBP) ? Yes : No;
  q.IsInitBPbeforeRoot = o.beforeRoot ? Yes : No;
  q.BPbeforeRoot = kBeforeRoot;
  build::SetTree(q, o.treeB ? kParentB : kParentA, o.treeB ? kLengthB : kLengthA);
  q.RefStationary = kRefPi;
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = kRR[i];
  for (int i = 0; i < q.Nrr; i++) q.ModeRR[i] = kRR[i];
  // The matrix depends on the composition and exchangeabilities assigned just above, so it is
  // computed after them. Anyone who changes RefRR later has to call ComputeArray again.
  if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
  q.Nmode = 2;
  for (int m = 0; m < 2; m++)
    for (int s = 0; s < 4; s++) q.Stationary[m][s] = kProfiles[m][s];
  // Modes alternate along the sites: 0, 1, 0, 1 and so on. Expected picks its profile by the same
  // site % 2, and the two must stay in step.
  for (int site = 0; site < q.Nsite; site++) q.Mode[site] = site % 2;
  if (e == Engine::CatMatrix) {
    for (int m = 0; m < 2; m++) q.mMatrixArray[m]->ComputeArray();
  }
  build::SetRootBP(q, o.flatRootBP ? std::vector<double>(4, 0.25) : kRootBP);
  if (o.withBPs) {
    // Slot 0 belongs to the root breakpoint, so those on branches start at 1.
    int k = 1;
    for (const auto& bp : kBPs) build::AddBP(q, k++, bp.branch, bp.abscisse, bp.stat);
  }
  if (p.ModeFastCompute == Yes) {
    // Expected multiplies branch lengths by this same factor for the CAT forms that run on F81.
    for (int m = 0; m < 2; m++) q.ModeRateFactor[m] = build::RateFactor(kProfiles[m], o.normalise);
    for (int site = 0; site < q.Nsite; site++) {
      const auto zipped = build::Zip(p, site, q.Stationary[q.Mode[site]]);
      for (size_t j = 0; j < zipped.size(); j++) q.ZipStationary[site][j] = zipped[j];
    }
    // Compressed CAT x BP laws of every breakpoint slot and site, and above the root.
    q.ZipCATBPstationary.resize(BPslotNumber);
    // Up to and including nbBP, because slot 0 is the root breakpoint. This is why the breakpoints
    // have to be added before this block.
    for (int k = 0; k <= q.nbBP; k++) {
      q.ZipCATBPstationary[k].assignRagged(p.ZipSize.data(), q.Nsite);
      for (int site = 0; site < q.Nsite; site++) {
        const auto law = build::ProductLaw(kProfiles[q.Mode[site]], q.allBP[k]->stationary);
        const auto zipped = build::Zip(p, site, law.data());
        for (size_t j = 0; j < zipped.size(); j++) q.ZipCATBPstationary[k][site][j] = zipped[j];
      }
    }
    // Filled whether or not beforeRoot is set; that option only decides if the law is used.
    q.ZipCATBPbeforeRoot.assignRagged(p.ZipSize.data(), q.Nsite);
    for (int site = 0; site < q.Nsite; site++) {
      const auto law = build::ProductLaw(kProfiles[q.Mode[site]], kBeforeRoot);
      const auto zipped = build::Zip(p, site, law.data());
      for (size_t j = 0; j < zipped.size(); j++) q.ZipCATBPbeforeRoot[site][j] = zipped[j];
    }
  }
  q.pconst = o.pconst;
  q.gamma = o.shape;
  q.DiscCateRate();
  if (o.cachedPartials) {
    q.IsInitPruningWithPartial = Yes;
    q.SetWithPartialBUFFER();
  }
  q.mLogPrior = q.mLogSampling = q.mLogPosterior = -1;
  return b;
}

// The expected energy of one site by brute force.
double Expected(Engine e, const Options& o, const Quorvane& q, int site) {
  const std::vector<double>& profile = kProfiles[site % 2];
  // Build adds breakpoints whenever withBPs is set, even for engines that work on the node tree.
  // Those engines ignore them, so the brute force has to leave them out as well.
  const bool bps = UsesBPs(e) && o.withBPs;
  const std::vector<BreakpointSpec> none;
  const auto& parent = o.treeB ? kParentB : kParentA;
  const auto& length = o.treeB ? kLengthB : kLengthA;
  // The switch fills in these pieces for the engine: the transition matrix of a segment, the map
  // from a breakpoint's composition to the law of its segment, the composition that holds from the
  // root on, and the law of the root state. The last two differ when beforeRoot is set.
  build::SegmentLaw transition;
  std::function<std::vector<double>(const std::vector<double>&)> lawOf = [](const auto& s) { return s; };
  std::vector<double> rootStat = kRootBP;
  std::vector<double> rootLaw;
  double factor = 1;
  switch (e) {
    // Plain exp(-t) with no rate factor, so the expected energy of the reference F81 forms is the
    // same with and without normalise.
    case Engine::RefF81:
      rootStat = kRefPi;
      rootLaw = kRefPi;
      transition = [](const auto& law, double t) { return brute::F81(law, t); };
      break;
    case Engine::RefMatrix:
    case Engine::RefMatrixBP:
      rootStat = e == Engine::RefMatrix ? kRefPi : kRootBP;
      rootLaw = e == Engine::RefMatrix ? kRefPi : (o.beforeRoot ? kBeforeRoot : kRootBP);
      // GtrRates scales by the law it is given, so with breakpoints each segment is normalised by
      // its own composition rather than by a common one.
      transition = [&](const auto& law, double t) {
        return brute::Expm(brute::GtrRates(law, Rho, o.normalise), t);
      };
      break;
    case Engine::CatZip:
      rootStat = profile;
      rootLaw = profile;
      factor = build::RateFactor(profile, o.normalise);
      transition = [&](const auto& law, double t) { return brute::F81(law, factor * t); };
      break;
    case Engine::CatMatrix:
      rootStat = profile;
      rootLaw = profile;
      transition = [&](const auto& law, double t) {
        return brute::Expm(brute::GtrRates(law, Rho, o.normalise), t);
      };
      break;
    case Engine::RefF81BP:
      rootLaw = o.beforeRoot ? kBeforeRoot : kRootBP;
      transition = [](const auto& law, double t) { return brute::F81(law, t); };
      break;
    case Engine::CatBPzip:
    case Engine::CatBPfull:
      // Both forms run time at the mode's rate factor.
      factor = build::RateFactor(profile, o.normalise);
      // rootStat stays the bare kRootBP while rootLaw is already multiplied by the profile; lawOf
      // does that multiplication for compositions.
      lawOf = [&](const auto& s) { return build::ProductLaw(profile, s); };
      rootLaw = build::ProductLaw(profile, o.beforeRoot ? kBeforeRoot : kRootBP);
      transition = [&](const auto& law, double t) { return brute::F81(law, factor * t); };
      break;
  }
  // Without categories a single rate of 1 leaves the branch lengths unchanged. CatMatrix keeps
  // that one rate whatever ncat says. The category rates come from gammacat itself, which
  // GammaCategoriesTest checks on its own.
  std::vector<double> rates = {1.0};
  if (o.ncat > 0 && e != Engine::CatMatrix) {
    rates.assign(o.ncat, 0);
    gammacat::DiscreteGammaRates(rates.data(), o.ncat, o.shape);
  }
  double L = 0;
  for (double r : rates) {
    L += build::Network(q, site, r, parent, length, rootStat, bps ? kBPs : none, transition, lawOf, rootLaw)
             .Probability();
  }
  // The categories are equally probable, so the site probability is the plain mean over the rates.
  L /= rates.size();
  // Returns before pconst comes in, as this form has no invariable sites.
  if (e == Engine::CatMatrix) return -std::log(L);
  const MCParameters& p = *q.mParam;
  // A site with a single observed state can also be invariable, with the root law's probability of
  // that state. For site 0 under RefF81 and pconst 1 this is -ln(0.1 * 1 + 0) = 2.3026. A variable
  // site keeps only the second term: pconst 0.3 adds -ln 0.7 = 0.357 to its energy.
  if (p.OrbitSize[site] == 1) {
    return -std::log(rootLaw[p.Indices[site][0]] * o.pconst + (1 - o.pconst) * L);
  }
  return -std::log((1 - o.pconst) * L);
}

// The full-alphabet CAT x BP form is called by name, since Build gives it the same parameters as
// CatBPzip.
double SiteEnergy(Engine e, Quorvane& q, int site) {
  if (e == Engine::CatBPfull) return q.SiteLogSamplingModePoissonBP(site);
  return q.SiteLogSampling(site, nullptr);
}

// Compares site by site first, so that a failure names its site, then compares the sum with
// logSampling(). CatBPfull skips the sum because logSampling() would not run that form.
void ExpectEngineMatchesBruteForce(Engine e, const Options& o) {
  Built b = Build(e, o);
  Quorvane& q = *b.state;
  double total = 0;
  for (int site = 0; site < q.Nsite; site++) {
    const double expected = Expected(e, o, q, site);
    const double got = SiteEnergy(e, q, site);
    // The small absolute term keeps the tolerance above zero for energies close to 0.
    EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected) + 1e-11)
        << "engine " << static_cast<int>(e) << " " << o.Name() << " site " << site;
    total += expected;
  }
  if (e != Engine::CatBPfull) {
    EXPECT_NEAR(q.logSampling(), total, 1e-9 * std::fabs(total)) << o.Name();
  }
}

// The eight combinations of categories, invariable sites and normalisation. All else keeps its
// default, withBPs = true included.
std::vector<Options> FrameVariants() {
  std::vector<Options> v;
  for (int ncat : {0, 4})
    for (double pconst : {0.0, 0.3})
      for (bool normalise : {true, false}) {
        Options o;
        o.ncat = ncat;
        o.pconst = pconst;
        o.normalise = normalise;
        v.push_back(o);
      }
  return v;
}

TEST(Engines, NodeTreeFormsMatchBruteForce) {
  for (Engine e : {Engine::RefF81, Engine::RefMatrix, Engine::CatZip}) {
    for (const Options& o : FrameVariants()) ExpectEngineMatchesBruteForce(e, o);
  }
  // The CAT-matrix energy has neither categories nor invariable sites.
  for (bool normalise : {true, false}) {
    Options o;
    o.normalise = normalise;
    ExpectEngineMatchesBruteForce(Engine::CatMatrix, o);
  }
}

TEST(Engines, BreakpointFormsMatchBruteForce) {
  // The brute force sums over every breakpoint state too, so fewer variants here.
  std::vector<Options> variants(3);
  // variants[0] keeps the defaults. Three internal nodes and five breakpoints already make 4^8 =
  // 65536 assignments per site and rate, and a missing cell multiplies that by four.
  variants[1].ncat = 4;
  variants[1].pconst = 0.3;
  variants[1].normalise = false;
  variants[2].pconst = 0.3;
  variants[2].beforeRoot = true;
  for (Engine e : {Engine::RefF81BP, Engine::RefMatrixBP, Engine::CatBPzip, Engine::CatBPfull}) {
    for (const Options& o : variants) ExpectEngineMatchesBruteForce(e, o);
  }
}

TEST(Engines, CachedBreakpointMatrixFormMatchesBruteForce) {
  // Taken by value because the loop body changes its copy.
  for (Options o : FrameVariants()) {
    if (o.ncat != 0) continue;  // the cached engine runs without categories only
    o.cachedPartials = true;
    ExpectEngineMatchesBruteForce(Engine::RefMatrixBP, o);
  }
}

TEST(Engines, RootPositionMattersOnlyWithBreakpoints) {
  for (Engine e : {Engine::RefF81, Engine::RefMatrix, Engine::CatZip, Engine::RefF81BP,
                   Engine::RefMatrixBP, Engine::CatBPzip}) {
    Options a;
    // Leaves the node-tree engines without breakpoints, so the two rootings differ in nothing but
    // the place of the root.
    a.withBPs = UsesBPs(e);
    Options b = a;
    b.treeB = true;
    // Both rootings agree with the brute force on their own tree...
    ExpectEngineMatchesBruteForce(e, b);
    Built x = Build(e, a);
    Built y = Build(e, b);
    const double ex = x.state->logSampling();
    const double ey = y.state->logSampling();
    // Breakpoints are placed by branch number, and branch 4 leads to taxa 0 and 1 in tree A but to
    // taxa 1, 2 and 3 in tree B. The difference thus comes from the moved breakpoints as well as
    // from the root.
    if (UsesBPs(e)) {
      // ...and the non-stationary model tells them apart.
      EXPECT_GT(std::fabs(ex - ey), 1e-3) << static_cast<int>(e);
    } else {
      // A reversible process that starts in its stationary law has the same likelihood wherever
      // the root lies.
      EXPECT_NEAR(ex, ey, 1e-9 * std::fabs(ex)) << static_cast<int>(e);
    }
  }
}

TEST(Engines, BreakpointFormsWithoutBreakpointsEqualNodeTreeForms) {
  // Without breakpoints and with the root breakpoint carrying the reference
  // composition, the branch-tree engines reduce to the node-tree ones.
  struct Pair {
    Engine bp, node;
  };
  for (Pair pair : {Pair{Engine::RefF81BP, Engine::RefF81}, Pair{Engine::RefMatrixBP, Engine::RefMatrix}}) {
    for (const Options& base : FrameVariants()) {
      Options o = base;
      o.withBPs = false;
      Built with = Build(pair.bp, o);
      Built without = Build(pair.node, o);
      // Replaces the kRootBP that Build installed. The matrix of this breakpoint, where there is
      // one, then has to be recomputed, and both steps must come before the first logSampling().
      with.state->allBP[0]->stationary = kRefPi;
      if (with.state->allBP[0]->submatrix) with.state->allBP[0]->submatrix->ComputeArray();
      const double a = with.state->logSampling();
      const double b = without.state->logSampling();
      EXPECT_NEAR(a, b, 1e-10 * std::fabs(b)) << o.Name();
    }
  }
  // CAT x BP with a flat root breakpoint and no other one is the CAT model.
  for (const Options& base : FrameVariants()) {
    Options o = base;
    o.withBPs = false;
    // A flat law drops out of the product: 0.4 * 0.25 = 0.1, divided by the sum 0.25, is the
    // profile's 0.4 again.
    o.flatRootBP = true;
    Built with = Build(Engine::CatBPzip, o);
    Built without = Build(Engine::CatZip, o);
    const double a = with.state->logSampling();
    const double b = without.state->logSampling();
    EXPECT_NEAR(a, b, 1e-10 * std::fabs(b)) << o.Name();
  }
}

TEST(Engines, CatBreakpointFullAlphabetEqualsCompressedAlphabet) {
  // F81 on the compressed alphabet is exact, so the two CAT x BP forms give the
  // same site energies, rate factors of the modes included (normalised: 1.43
  // and 1.38 here), with and without categories and a law above the root.
  for (const Options& base : FrameVariants()) {
    for (bool beforeRoot : {false, true}) {
      Options o = base;
      o.beforeRoot = beforeRoot;
      Built full = Build(Engine::CatBPfull, o);
      Built zip = Build(Engine::CatBPzip, o);
      // Compared per site through the two site functions directly, as the full form is not reached
      // through logSampling().
      for (int site = 0; site < full.state->Nsite; site++) {
        const double a = full.state->SiteLogSamplingModePoissonBP(site);
        const double b = zip.state->SiteLogSamplingModeBPzip(site);
        EXPECT_NEAR(a, b, 1e-11 * std::fabs(b) + 1e-13) << o.Name() << " site " << site;
      }
    }
  }
}

TEST(Engines, F81FastFormEqualsMatrixFormWithFlatExchangeabilities) {
  for (int ncat : {0, 4}) {
    Options o;
    o.ncat = ncat;
    // Flat exchangeabilities give exp(-t) exactly only without scaling. Normalising would divide
    // the rates by 1 - (0.01 + 0.04 + 0.09 + 0.16) = 0.7 and so run the matrix form 1.43 times
    // faster than the F81 form.
    o.normalise = false;
    Built fast = Build(Engine::RefF81, o);
    Built matrix = Build(Engine::RefMatrix, o);
    for (int i = 0; i < matrix.state->Nrr; i++) matrix.state->RefRR[i] = 1;
    matrix.state->mSubMatrix->ComputeArray();
    EXPECT_NEAR(fast.state->logSampling(), matrix.state->logSampling(),
                1e-10 * std::fabs(fast.state->logSampling()));
    // The same identity on the branch tree.
    o.withBPs = true;
    Built fastBP = Build(Engine::RefF81BP, o);
    Built matrixBP = Build(Engine::RefMatrixBP, o);
    for (int i = 0; i < matrixBP.state->Nrr; i++) matrixBP.state->RefRR[i] = 1;
    // Every breakpoint, the root's in slot 0 included, has its own matrix built on the shared
    // RefRR, so all of them need recomputing after the change.
    for (int k = 0; k <= matrixBP.state->nbBP; k++) matrixBP.state->allBP[k]->submatrix->ComputeArray();
    EXPECT_NEAR(fastBP.state->logSampling(), matrixBP.state->logSampling(),
                1e-10 * std::fabs(fastBP.state->logSampling()));
  }
}

TEST(Engines, NonFiniteProbabilityGivesThePenaltyAndIsCounted) {
  Options o;
  o.withBPs = false;
  Built b = Build(Engine::RefF81, o);
  b.state->pconst = std::nan("");  // no site has a finite probability
  // The counter lives in the parameters, so the test checks its increase rather than a fixed
  // value.
  const int before = b.param->LogProbInfCount;
  // Capture has to start before the energy call, which writes the message checked below.
  testing::internal::CaptureStderr();
  const double energy = b.state->SiteLogSampling(2, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(energy, b.param->InfProb);
  EXPECT_EQ(b.param->LogProbInfCount, before + 1);
  EXPECT_EQ(err, "SiteLogSamplingRefPoisson LogProbInfCount++ !!!!!!!!!! site 2\n");
}

TEST(Engines, ConstantSiteWithAllInvariableHasEnergyOfItsState) {
  Options o;
  o.withBPs = false;
  // The variable part has weight 1 - pconst = 0, which leaves the root probability of state 0: -ln
  // 0.1 = 2.3026.
  o.pconst = 1;
  Built b = Build(Engine::RefF81, o);
  EXPECT_NEAR(b.state->SiteLogSampling(0, nullptr), -std::log(kRefPi[0]), 1e-14);
}

// The breakpoint model on the second tree of a model-switch run between two
// topologies: weight 1 gives the second tree's energy, weights in between blend.
TEST(Engines, SecondTreeOfTopologySwitch) {
  // Energy of a fresh state: topo turns on the switch between two trees with the given weight, and
  // secondAsMain puts tree B in the main place for a run on that tree alone.
  auto energyOn = [](bool topo, double weight, bool secondAsMain) {
    auto p = build::Parameters(4, kDna, [&](MCParameters& s) {
      s.RefFastCompute = Yes;
      s.SUBModelSwitch = 0;
      s.BPIModelSwitch = 1;
      s.MSMode = topo ? TOPO : None;
      s.TOPOModelSwitch = weight;
    });
    Quorvane q(p.get());
    // Works on whichever tree is current, so SwapTree decides which of the two it fills.
    auto install = [&](bool treeB) {
      build::SetTree(q, treeB ? kParentB : kParentA, treeB ? kLengthB : kLengthA);
      build::SetRootBP(q, kRootBP);
      int k = 1;
      // Tree B goes without the two breakpoints of branch 4. k advances only when one is added, so
      // its slots stay contiguous: 1 to 3, against 1 to 5 on tree A.
      for (const auto& bp : kBPs)
        if (!treeB || bp.branch != 4) build::AddBP(q, k++, bp.branch, bp.abscisse, bp.stat);
    };
    install(secondAsMain);
    if (topo) {
      // Brings the second tree forward to be filled; the swap after install(true) puts the first
      // one back in the main place before the energy is read.
      q.SwapTree();
      install(true);
      q.SwapTree();
    }
    q.mLogSampling = -1;
    return q.logSampling();
  };
  const double first = energyOn(false, 0, false);
  const double second = energyOn(false, 0, true);
  // If the two energies were equal, the weight checks below would pass whatever the weight did.
  EXPECT_GT(std::fabs(first - second), 1e-3);
  EXPECT_NEAR(energyOn(true, 0, false), first, 1e-12 * std::fabs(first));
  EXPECT_NEAR(energyOn(true, 1, false), second, 1e-12 * std::fabs(second));
  // The blend is linear in the energies, that is in log probabilities, not in the probabilities
  // themselves.
  EXPECT_NEAR(energyOn(true, 0.25, false), 0.25 * second + 0.75 * first, 1e-10 * std::fabs(first));
}

}  // namespace
