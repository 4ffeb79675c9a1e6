// The run-time-selected (wide) and portable (plain) kernel paths, and columns
// computed once per pattern: both give the energies of the site-by-site
// definition, on the test fixtures, the bench alignments and a tree large
// enough to need scaling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "BatchLikelihood.h"
#include "KernelPaths.h"
#include "LargeAlignment.h"
#include "MCParameters.h"
#include "Random.h"
#include "SitePatterns.h"
#include "PruningKernels.h"
#include "StateBuilder.h"
#include "SubMatrix.h"

namespace {

using batch::KernelPath;

// Puts the automatic choice back whatever a test forced.
struct PathGuard {
  ~PathGuard() {
    batch::ChooseKernelPathAutomatically();
    batch::groupColumns = true;
  }
};

std::vector<double> SiteEnergies(Quorvane& q) {
  q.mLogSampling = -1;
  q.logSampling();
  return q.mSiteLogSampling;
}

// Every site's energy on both paths, equal to 1e-12 relative (the wide path
// rounds a fused multiply-add once).
void ExpectPathsAgree(Quorvane& q, const std::string& what) {
  PathGuard guard;
  batch::ForceKernelPath(KernelPath::Plain);
  ASSERT_EQ(batch::ActiveKernelPath(), KernelPath::Plain);
  const std::vector<double> plain = SiteEnergies(q);
  batch::ForceKernelPath(KernelPath::Wide);
  const std::vector<double> wide = SiteEnergies(q);
  double total = 0, totalWide = 0;
  for (int site = 0; site < q.Nsite; site++) {
    ASSERT_TRUE(std::isfinite(plain[site])) << what << " site " << site;
    EXPECT_NEAR(wide[site], plain[site], 1e-12 * std::fabs(plain[site])) << what << " site " << site;
    total += plain[site];
    totalWide += wide[site];
  }
  EXPECT_NEAR(totalWide, total, 1e-12 * std::fabs(total)) << what;
}

// An alignment with few states per site, gaps, and many repeated columns.
std::vector<std::vector<int>> Alignment(int ntaxa, int nsite, int nstate, std::mt19937_64& g) {
  std::uniform_real_distribution<double> U(0, 1);
  std::vector<std::vector<int>> data(ntaxa, std::vector<int>(nsite));
  for (int site = 0; site < nsite; site++) {
    if (site > 0 && U(g) < 0.4) {  // a copy of an earlier column
      const int from = static_cast<int>(U(g) * site);
      for (int t = 0; t < ntaxa; t++) data[t][site] = data[t][from];
      continue;
    }
    const int a = static_cast<int>(U(g) * nstate), b = static_cast<int>(U(g) * nstate);
    for (int t = 0; t < ntaxa; t++) {
      const double u = U(g);
      data[t][site] = u < 0.05 ? -1 : u < 0.6 ? a : u < 0.9 ? b : static_cast<int>(U(g) * nstate);
    }
  }
  return data;
}

struct Fixture {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

// The reference matrix under four gamma categories, on the node tree or with
// per-breakpoint matrices (nbp breakpoints).
Fixture Make(int ntaxa, int nsite, int nstate, unsigned seed, int nbp) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> U(0, 1);
  Fixture f;
  f.param = build::Parameters(nstate, Alignment(ntaxa, nsite, nstate, g), [&](MCParameters& p) {
    p.GammaNcat = 4;
    p.RefFastCompute = No;
    p.SUBModelSwitch = 0;
    p.BPIModelSwitch = nbp > 0 ? 1 : 0;
  });
  f.state = std::make_unique<Quorvane>(f.param.get());
  Quorvane& q = *f.state;
  std::vector<int> parent(2 * ntaxa - 1, -1), pool;
  std::vector<double> length(2 * ntaxa - 1, 0);
  for (int i = 0; i < ntaxa; i++) pool.push_back(i);
  for (int next = ntaxa; next < 2 * ntaxa - 1; next++) {
    for (int c = 0; c < 2; c++) {
      const int pick = static_cast<int>(U(g) * pool.size());
      parent[pool[pick]] = next;
      length[pool[pick]] = 0.01 + 0.3 * U(g);
      pool.erase(pool.begin() + pick);
    }
    pool.push_back(next);
  }
  build::SetTree(q, parent, length);
  auto composition = [&]() {
    std::vector<double> v(nstate);
    double s = 0;
    for (double& x : v) s += (x = 0.2 + U(g));
    for (double& x : v) x /= s;
    return v;
  };
  const std::vector<double> pi = composition();
  for (int k = 0; k < nstate; k++) q.RefStationary[k] = pi[k];
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 0.3 + 2 * U(g);
  q.mSubMatrix->ComputeArray();
  if (nbp > 0) q.IsInitMatrixBP = Yes;
  build::SetRootBP(q, composition());
  for (int k = 1; k <= nbp; k++) {
    int branch;
    do branch = static_cast<int>(U(g) * q.Nnode);
    while (&q.branchTree[branch] == q.branchRoot);
    build::AddBP(q, k, branch, U(g), composition());
  }
  q.gamma = 0.6;
  q.pconst = 0.2;
  q.DiscCateRate();
  return f;
}

TEST(KernelPaths, PlainAndWideGiveTheSameEnergiesOnTheFixtures) {
  if (!batch::WidePathAvailable()) {
    std::printf("this processor has no AVX2+FMA: both runs take the plain path\n");
  }
  for (int nstate : {4, 20})
    for (int nbp : {0, 6}) {
      Fixture f = Make(13, 400, nstate, 3 + nstate + nbp, nbp);
      ExpectPathsAgree(*f.state, std::to_string(nstate) + " states, " + std::to_string(nbp) + " bp");
    }
}

// The bench's init file with the form's settings put before its state section,
// read as a new chain reads it.
void ExpectPathsAgreeOnInit(const std::string& name, const std::string& settings) {
  const std::string dir = std::string(QUORV_TEST_DATA) + "../../bench/";
  std::ifstream in(dir + name);
  ASSERT_TRUE(in) << dir + name;
  std::ostringstream text;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("InitState", 0) == 0) text << settings;
    if (line.rfind("DataFile", 0) == 0) {
      std::istringstream words(line);
      std::string key, file;
      words >> key >> file;
      line = "DataFile " + dir + file;
    }
    text << line << "\n";
  }
  char temp[] = "/tmp/kernel_path_init_XXXXXX";
  const int fd = mkstemp(temp);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream out(temp);
    out << text.str();
  }
  class Random seeder(1);
  MCParameters p;
  p.SetPath("");  // both names are absolute
  p.InitFromFile(temp);
  unlink(temp);
  p.currentState->Initialise();
  p.Update();
  ExpectPathsAgree(*p.currentState, name + " " + settings);
}

TEST(KernelPaths, PlainAndWideGiveTheSameEnergiesOnTheBenchAlignments) {
  for (const char* init : {"init_dna", "init_protein"}) {
    ExpectPathsAgreeOnInit(init, "RefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 0\n");
    ExpectPathsAgreeOnInit(init, "BPmodel Yes\nRefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 1\n");
  }
}

// On 1000 taxa every vector is rescaled many times over.
TEST(KernelPaths, PlainAndWideGiveTheSameEnergiesWhenVectorsAreRescaled) {
  for (int nstate : {4, 20}) {
    const large::Alignment a = large::Simulate(1000, large::Sites(nstate == 4 ? 160 : 48), nstate, 5);
    std::unique_ptr<MCParameters> p = handbuilt::Parameters(nstate, a.data);
    p->GammaNcat = 4;
    p->RefFastCompute = No;
    p->SUBModelSwitch = 0;
    p->BPIModelSwitch = 0;
    Quorvane q(p.get());
    handbuilt::InstallTree(q, a.parent, a.length);
    const std::vector<double> pi = large::Composition(nstate, 9);
    for (int k = 0; k < nstate; k++) q.RefStationary[k] = pi[k];
    for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 1 + 0.1 * (i % 7);
    q.mSubMatrix->ComputeArray();
    build::SetRootBP(q, pi);
    q.gamma = 0.5;
    q.pconst = 0;
    q.DiscCateRate();
    int below = 0;  // sites whose probability is below the smallest double
    for (double e : SiteEnergies(q)) below += e > 745;
    ASSERT_GT(below, q.Nsite / 2);
    ExpectPathsAgree(q, "1000 taxa, " + std::to_string(nstate) + " states");
  }
}

// The kernels themselves against the definition, on every path and for a
// number of states without a fixed-size kernel: leaves (with a missing cell)
// and internal children, and the transition matrix of an eigen system.
TEST(KernelPaths, KernelsComputeTheDefinition) {
  std::mt19937_64 g(17);
  std::uniform_real_distribution<double> U(0.01, 1);
  for (int n : {4, 20, 6}) {
    const int count = 37;
    std::vector<double> TA((n + 1) * n), TB((n + 1) * n), inA(count * n), inB(count * n);
    for (double& x : TA) x = U(g);
    for (double& x : TB) x = U(g);
    for (int i = 0; i < n; i++) TA[n * n + i] = TB[n * n + i] = 1;
    for (double& x : inA) x = U(g);
    for (double& x : inB) x = U(g);
    std::vector<int> codes(count);
    for (int s = 0; s < count; s++) codes[s] = s % 5 == 0 ? n : static_cast<int>(U(g) * n) % n;
    for (KernelPath path : {KernelPath::Plain, KernelPath::Wide}) {
      const batch::KernelSet& k = batch::KernelsOf(path);
      for (int leaves = 0; leaves < 4; leaves++) {
        const bool leafA = leaves & 1, leafB = leaves & 2;
        std::vector<double> out(count * n);
        const double lowest = k.node(n, out.data(), TA.data(), leafA ? nullptr : inA.data(),
                                     leafA ? codes.data() : nullptr, TB.data(),
                                     leafB ? nullptr : inB.data(), leafB ? codes.data() : nullptr, count);
        double expectLowest = INFINITY;
        for (int s = 0; s < count; s++) {
          for (int i = 0; i < n; i++) {
            double a = 0, b = 0;
            for (int j = 0; j < n; j++) {
              a += TA[j * n + i] * inA[s * n + j];
              b += TB[j * n + i] * inB[s * n + j];
            }
            if (leafA) a = codes[s] == n ? 1 : TA[codes[s] * n + i];
            if (leafB) b = codes[s] == n ? 1 : TB[codes[s] * n + i];
            EXPECT_NEAR(out[s * n + i], a * b, 1e-13 * a * b) << n << " " << leaves << " " << s;
          }
          expectLowest = std::min(expectLowest, out[s * n]);
        }
        EXPECT_EQ(lowest, expectLowest);
      }
      // A segment in place.
      std::vector<double> v = inA;
      std::vector<double> sums(n);
      k.segment(n, v.data(), TA.data(), v.data(), count, sums.data());
      for (int s = 0; s < count; s++)
        for (int i = 0; i < n; i++) {
          double a = 0;
          for (int j = 0; j < n; j++) a += TA[j * n + i] * inA[s * n + j];
          EXPECT_NEAR(v[s * n + i], a, 1e-13 * a);
        }
    }
  }
  // The transition matrix against the site-by-site kernel's.
  for (int n : {4, 20, 6}) {
    SubMatrix m(n, Yes);
    for (int i = 0; i < n; i++) m.Stationary(i) = U(g);
    for (int i = 0; i < n; i++)
      for (int j = i + 1; j < n; j++) m.RelativeRate(i, j) = U(g);
    ASSERT_EQ(m.ComputeArray(), 0);
    std::vector<double> P(n * n), T(n * n), scratch(n);
    kernels::EigenTransition(P.data(), m.u[0], m.invu[0], m.v, 0.37, n, scratch.data());
    for (KernelPath path : {KernelPath::Plain, KernelPath::Wide}) {
      batch::KernelsOf(path).transition(T.data(), m.u[0], m.invu[0], m.v, 0.37, n, scratch.data());
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) EXPECT_NEAR(T[j * n + i], P[i * n + j], 1e-14) << n;
    }
  }
}

TEST(KernelPaths, TheEnvironmentForcesThePlainPath) {
  PathGuard guard;
  setenv("QUORV_PLAIN_KERNELS", "1", 1);
  batch::ChooseKernelPathAutomatically();
  EXPECT_EQ(batch::ActiveKernelPath(), KernelPath::Plain);
  unsetenv("QUORV_PLAIN_KERNELS");
  batch::ChooseKernelPathAutomatically();
  EXPECT_EQ(batch::ActiveKernelPath(),
            batch::WidePathAvailable() ? KernelPath::Wide : KernelPath::Plain);
}

// Grouped and ungrouped columns give every site the same energy, bit for bit,
// and a changed alignment is grouped anew.
TEST(SitePatterns, GroupedColumnsGiveEverySiteItsEnergy) {
  PathGuard guard;
  for (int nbp : {0, 5}) {
    Fixture f = Make(11, 300, 4, 21 + nbp, nbp);
    Quorvane& q = *f.state;
    batch::groupColumns = true;
    const batch::SitePatterns grouped = batch::GroupSites(q.Data, q.Ntaxa, q.Nsite, 4);
    ASSERT_LT(grouped.count, q.Nsite * 3 / 4) << "the fixture repeats columns";
    for (int site = 0; site < q.Nsite; site++) {
      const int first = grouped.firstSite[grouped.ofSite[site]];
      ASSERT_LE(first, site);
      for (int t = 0; t < q.Ntaxa; t++)
        ASSERT_EQ(std::max(q.Data[t][site], -1), std::max(q.Data[t][first], -1));
    }
    for (int round = 0; round < 2; round++) {
      batch::groupColumns = true;
      const std::vector<double> once = SiteEnergies(q);
      batch::groupColumns = false;
      const std::vector<double> every = SiteEnergies(q);
      EXPECT_EQ(once, every) << nbp << " " << round;
      // Change one cell of a repeated column: only that site may change.
      int site = 1;
      while (grouped.firstSite[grouped.ofSite[site]] == site) site++;
      q.Data[0][site] = (std::max(q.Data[0][site], 0) + 1) % 4;
      batch::groupColumns = true;
      const std::vector<double> after = SiteEnergies(q);
      batch::groupColumns = false;
      EXPECT_EQ(after, SiteEnergies(q)) << "the grouping follows the alignment";
      EXPECT_NE(after[site], once[site]);
    }
  }
}

// The F81 forms on the node tree group columns too (compressed CAT per column
// and mode): the same energies, bit for bit, as every site on its own.
TEST(SitePatterns, GroupedColumnsAndModesGiveEverySiteItsEnergy) {
  PathGuard guard;
  for (int nstate : {4, 20})
    for (bool cat : {false, true}) {
      std::mt19937_64 g(40 + nstate);
      std::uniform_real_distribution<double> U(0, 1);
      Fixture f;
      f.param = build::Parameters(nstate, Alignment(10, 300, nstate, g), [&](MCParameters& p) {
        p.GammaNcat = 4;
        p.RefFastCompute = Yes;
        p.ModeFastCompute = Yes;
        p.SUBModelSwitch = cat ? 1 : 0;
        p.BPIModelSwitch = 0;
      });
      f.state = std::make_unique<Quorvane>(f.param.get());
      Quorvane& q = *f.state;
      std::vector<int> parent = {10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18, -1};
      std::vector<double> length(19);
      for (double& x : length) x = 0.02 + 0.3 * U(g);
      build::SetTree(q, parent, length);
      for (int k = 0; k < nstate; k++) q.RefStationary[k] = 1.0 / nstate;
      q.Nmode = 3;
      for (int m = 0; m < q.Nmode; m++) {
        double sum = 0;
        for (int k = 0; k < nstate; k++) sum += (q.Stationary[m][k] = 0.1 + U(g));
        for (int k = 0; k < nstate; k++) q.Stationary[m][k] /= sum;
      }
      for (int site = 0; site < q.Nsite; site++) q.Mode[site] = U(g) < 0.7 ? 0 : 1 + (site % 2);
      build::SetRootBP(q, std::vector<double>(nstate, 1.0 / nstate));
      q.UpdateZipForAllSites();
      q.ComputeRateFactorForAllModes();
      q.UpdateRefZipForAllSites();
      q.ComputeRefRateFactor();
      q.gamma = 0.7;
      q.pconst = 0.1;
      q.DiscCateRate();
      batch::groupColumns = true;
      const std::vector<double> once = SiteEnergies(q);
      batch::groupColumns = false;
      const std::vector<double> every = SiteEnergies(q);
      EXPECT_EQ(once, every) << nstate << " " << cat;
      for (double e : once) ASSERT_TRUE(std::isfinite(e));
      // One site moved to another mode: only its energy may change.
      if (cat) {
        int site = 0;
        while (q.Mode[site] != 0) site++;
        q.Mode[site] = 2;
        q.UpdateZipForAllSites();
        batch::groupColumns = true;
        const std::vector<double> after = SiteEnergies(q);
        batch::groupColumns = false;
        EXPECT_EQ(after, SiteEnergies(q));
        EXPECT_NE(after[site], once[site]);
      }
    }
}

}  // namespace

namespace {

// Distance in units in the last place between two positive or two negative doubles.
long long UlpDistance(double a, double b) {
  long long ia, ib;
  std::memcpy(&ia, &a, sizeof ia);
  std::memcpy(&ib, &b, sizeof ib);
  if ((ia < 0) != (ib < 0)) return a == b ? 0 : (1LL << 62);
  return ia > ib ? ia - ib : ib - ia;
}

}  // namespace

// The vectorised logarithm of the block forms, on both paths, against the long-double
// logarithm: within one ulp over the normal range, including the counts that leave a
// tail shorter than a vector, and exact where the logarithm is exact.
// A block function of the kernels (chosen by of) against the exact one (in
// long double) on both paths, over all of x and over short tails.
template <class Of, class Exact>
void ExpectBlockFunctionWithinUlps(const std::vector<double>& x, Of of, Exact exact, int ulps) {
  for (batch::KernelPath path : {batch::KernelPath::Plain, batch::KernelPath::Wide}) {
    std::vector<double> out(x.size());
    for (int count : {static_cast<int>(x.size()), 1, 2, 3, 5, 7}) {
      of(batch::KernelsOf(path))(out.data(), x.data(), count);
      for (int i = 0; i < count; i++) {
        const double expected = static_cast<double>(exact(static_cast<long double>(x[i])));
        ASSERT_LE(UlpDistance(out[i], expected), ulps)
            << "x = " << x[i] << " path " << static_cast<int>(path);
      }
    }
  }
}

TEST(KernelPaths, BlockLogarithmIsWithinAnUlp) {
  std::mt19937_64 draws(17);
  std::vector<double> x;
  for (double v : {1.0, 2.0, 0.5, 1.0 + 1e-15, 1.0 - 1e-16, 0.999999, 1.000001, 2.2250738585072014e-308,
                   1.7976931348623157e308, 1e-300, 1e300, std::exp(1.0), 0.1, 3.0, 7.5})
    x.push_back(v);
  std::uniform_real_distribution<double> exponent(-1020, 1020), mantissa(1.0, 2.0);
  for (int i = 0; i < 200000; i++) x.push_back(std::ldexp(mantissa(draws), static_cast<int>(exponent(draws))));
  std::uniform_real_distribution<double> nearOne(0.99, 1.01);
  for (int i = 0; i < 50000; i++) x.push_back(nearOne(draws));
  ExpectBlockFunctionWithinUlps(
      x, [](const batch::KernelSet& k) { return k.logs; },
      [](long double v) { return std::log(v); }, 1);
  for (batch::KernelPath path : {batch::KernelPath::Plain, batch::KernelPath::Wide}) {
    std::vector<double> out(2);
    batch::KernelsOf(path).logs(out.data(), x.data(), 2);
    EXPECT_EQ(out[0], 0.0);  // ln 1
    EXPECT_EQ(out[1], std::log(2.0));
  }
}

namespace {

// The block exponential within two ulps of the exact one on both paths, over
// the range the eigen steps meet (and beyond it, where each value goes through
// the library's), tails of every length included.
TEST(KernelPaths, BlockExponentialIsWithinTwoUlps) {
  std::mt19937_64 draws(19);
  std::vector<double> x = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-20, 0.34657359027997264,
                           -0.34657359027997264, -708.0, 709.0, -708.5, 709.5, -745.0, -800.0,
                           std::log(2.0), -std::log(2.0), 50 * std::log(2.0)};
  std::uniform_real_distribution<double> wide(-710, 710), narrow(-3, 0.5);
  for (int i = 0; i < 200000; i++) x.push_back(wide(draws));
  for (int i = 0; i < 200000; i++) x.push_back(narrow(draws));
  ExpectBlockFunctionWithinUlps(
      x, [](const batch::KernelSet& k) { return k.exps; },
      [](long double v) { return std::exp(v); }, 2);
  for (batch::KernelPath path : {batch::KernelPath::Plain, batch::KernelPath::Wide}) {
    std::vector<double> out(3);
    batch::KernelsOf(path).exps(out.data(), x.data(), 3);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.0);
  }
}

}  // namespace
