// Identities between evaluation paths, the switch tree over models, and the
// cached partial likelihoods against a full recomputation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <random>
#include <vector>

#include "BatchLikelihood.h"
#include "KeptPartials.h"
#include "KernelPaths.h"
#include "LikelihoodWork.h"
#include "StateBuilder.h"

namespace {

struct Random {
  std::mt19937_64 g;
  explicit Random(unsigned seed) : g(seed) {}
  double U() { return std::uniform_real_distribution<double>(0, 1)(g); }
  std::vector<double> Composition(int n) {
    std::vector<double> v(n);
    double s = 0;
    for (double& x : v) s += (x = 0.2 + U());
    for (double& x : v) x /= s;
    return v;
  }
};

// A random rooted tree of ntaxa leaves: parent labels and lengths.
void RandomTree(int ntaxa, Random& r, std::vector<int>& parent, std::vector<double>& length) {
  const int nnode = 2 * ntaxa - 1;
  parent.assign(nnode, -1);
  length.assign(nnode, 0);
  std::vector<int> pool;
  for (int i = 0; i < ntaxa; i++) pool.push_back(i);
  for (int next = ntaxa; next < nnode; next++) {
    for (int c = 0; c < 2; c++) {
      const int pick = static_cast<int>(r.U() * pool.size());
      parent[pool[pick]] = next;
      length[pool[pick]] = 0.01 + 0.3 * r.U();
      pool.erase(pool.begin() + pick);
    }
    pool.push_back(next);
  }
}

// An alignment with few states per site, some gaps and constant sites.
std::vector<std::vector<int>> RandomAlignment(int ntaxa, int nsite, int nstate, Random& r) {
  std::vector<std::vector<int>> data(ntaxa, std::vector<int>(nsite));
  for (int site = 0; site < nsite; site++) {
    const int a = static_cast<int>(r.U() * nstate), b = static_cast<int>(r.U() * nstate);
    const bool constant = site % 7 == 0;
    for (int t = 0; t < ntaxa; t++) {
      const double u = r.U();
      data[t][site] = u < 0.05 ? -1 : (constant || u < 0.6) ? a : (u < 0.9 ? b : static_cast<int>(r.U() * nstate));
    }
  }
  return data;
}

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
  std::vector<int> parent;
  std::vector<double> length;
};

// A state with random values for every model form, ready for any switch setting.
Built Make(int ntaxa, int nsite, int nstate, unsigned seed,
           const std::function<void(MCParameters&)>& settings, int nbp = 0, bool matrixBP = false) {
  Random r(seed);
  Built s;
  RandomTree(ntaxa, r, s.parent, s.length);
  s.param = build::Parameters(nstate, RandomAlignment(ntaxa, nsite, nstate, r), settings);
  s.state = std::make_unique<Quorvane>(s.param.get());
  Quorvane& q = *s.state;
  MCParameters& p = *s.param;
  build::SetTree(q, s.parent, s.length);
  const auto refPi = r.Composition(nstate);
  for (int k = 0; k < nstate; k++) q.RefStationary[k] = refPi[k];
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = q.ModeRR[i] = 0.3 + 2 * r.U();
  if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
  q.Nmode = 3;
  for (int m = 0; m < q.Nmode; m++) {
    const auto profile = r.Composition(nstate);
    for (int k = 0; k < nstate; k++) q.Stationary[m][k] = profile[k];
  }
  for (int site = 0; site < q.Nsite; site++) q.Mode[site] = static_cast<int>(r.U() * q.Nmode);
  if (p.ModeFastCompute == No)
    for (int m = 0; m < q.Nmode; m++) q.mMatrixArray[m]->ComputeArray();
  if (matrixBP) q.IsInitMatrixBP = Yes;
  build::SetRootBP(q, r.Composition(nstate));
  for (int k = 1; k <= nbp; k++) {
    int branch;
    do branch = static_cast<int>(r.U() * q.Nnode);
    while (&q.branchTree[branch] == q.branchRoot);
    build::AddBP(q, k, branch, r.U(), r.Composition(nstate));
  }
  if (p.ModeFastCompute == Yes) {
    if (p.BPIModelSwitch != 0) {
      q.createZipCATBPstationary();
      q.resizeCATBPstationary();
      q.updateCATBPstationary();
    }
    q.UpdateZipForAllSites();
    q.ComputeRateFactorForAllModes();
  }
  if (p.RefFastCompute == Yes) {
    q.UpdateRefZipForAllSites();
    q.ComputeRefRateFactor();
  }
  for (int site = 0; site < q.Nsite; site++) q.rate[site] = 0.5 + r.U();
  q.gamma = 0.6;
  q.pconst = 0.2;
  q.DiscCateRate();
  return s;
}

double SumOfSites(Quorvane& q) {
  double total = 0;
  for (int site = 0; site < q.Nsite; site++) total += q.SiteLogSampling(site, nullptr);
  return total;
}

// Site rates for the forms without categories: most sites share one of a few
// rates (those units are computed in blocks), every tenth has its own (through
// the site energy).
void ShareRates(Quorvane& q, Random& r) {
  const double shared[] = {0.6, 1.0, 1.7};
  for (int site = 0; site < q.Nsite; site++) {
    q.rate[site] = site % 10 == 9 ? 0.5 + r.U() : shared[site % 3];
  }
}

// Moves breakpoints 1 and 2 to the top and the bottom of their branches: segments
// of length 0.
void BreakpointsAtBranchEnds(Quorvane& q) {
  q.allBP[1]->abscisse = 0;
  q.allBP[2]->abscisse = 1;
  for (Branch& b : q.branchTree) {
    b.sortBranchBPs();
    if (b.nbBP > 0) q.propagateBP(&b, b.branchBPs[b.nbBP]);
  }
  q.SetLastBranchBP();
}

// The sites the block path takes (the others go through the site energy).
int BlockSites(Quorvane& q) {
  LikelihoodPass pass(q);
  return BatchSiteEnergies(q);
}

// Every site's energy of the whole evaluation against its own site energy.
void ExpectSitesAgree(Quorvane& q, const std::string& what) {
  q.mLogSampling = -1;
  const double whole = q.logSampling();
  const std::vector<double> blocked = q.mSiteLogSampling;
  for (int site = 0; site < q.Nsite; site++) {
    const double single = q.SiteLogSampling(site, nullptr);
    EXPECT_NEAR(blocked[site], single, 1e-12 * std::fabs(single)) << what << " site " << site;
  }
  EXPECT_NEAR(whole, SumOfSites(q), 1e-10 * std::fabs(whole)) << what;
}

TEST(Identities, SiteBlocksEqualSiteBySiteEnergies) {
  for (int nstate : {4, 20}) {
    // The reference matrix, reference F81 and compressed CAT on the node tree.
    for (int cat : {0, 1, 2}) {
      Built s = Make(9, 300, nstate, 5 + nstate, [&](MCParameters& p) {
        p.GammaNcat = 4;
        p.RefFastCompute = cat == 1 ? Yes : No;
        p.ModeFastCompute = Yes;
        p.SUBModelSwitch = cat == 2 ? 1 : 0;
      });
      Quorvane& q = *s.state;
      q.mLogSampling = -1;
      const double whole = q.logSampling();
      const std::vector<double> blocked = q.mSiteLogSampling;
      for (int site = 0; site < q.Nsite; site++) {
        EXPECT_EQ(q.rate[site], q.ModeRate[3]) << "the frame leaves the last category's rate";
        const double single = q.SiteLogSampling(site, nullptr);
        EXPECT_NEAR(blocked[site], single, 1e-12 * std::fabs(single)) << nstate << cat << site;
      }
      EXPECT_NEAR(whole, SumOfSites(q), 1e-10 * std::fabs(whole));
    }
  }
  // The reference matrix with one matrix per breakpoint, under categories.
  for (int nstate : {4, 20}) {
    Built s = Make(9, 300, nstate, 60 + nstate, [&](MCParameters& p) {
      p.GammaNcat = 4;
      p.RefFastCompute = No;
      p.SUBModelSwitch = 0;
      p.BPIModelSwitch = 1;
    }, 8, true);
    Quorvane& q = *s.state;
    // A breakpoint at the top and one at the bottom of a branch: zero-time segments.
    BreakpointsAtBranchEnds(q);
    ExpectSitesAgree(q, std::to_string(nstate) + " states");
  }
  // CAT x BP on compressed alphabets, with categories and with free rates,
  // with and without a composition above the root.
  for (int nstate : {4, 20})
    for (int ncat : {0, 4})
      for (bool beforeRoot : {false, true}) {
        Built s = Make(9, 300, nstate, 40 + nstate + ncat, [&](MCParameters& p) {
          p.GammaNcat = ncat;
          p.ModeFastCompute = Yes;
          p.SUBModelSwitch = 1;
          p.BPIModelSwitch = 1;
        }, 8);
        Quorvane& q = *s.state;
        if (beforeRoot) {
          q.IsInitBPbeforeRoot = Yes;
          q.BPbeforeRoot = {};
          for (double x : Random(3).Composition(nstate)) q.BPbeforeRoot.push_back(x);
          q.updateZipCATBPbeforeRootForAllSite();
        }
        const std::vector<double> rates = q.rate;
        q.mLogSampling = -1;
        const double whole = q.logSampling();
        const std::vector<double> blocked = q.mSiteLogSampling;
        if (ncat == 0) {
          EXPECT_EQ(q.rate, rates);
        }
        for (int site = 0; site < q.Nsite; site++) {
          const double single = q.SiteLogSampling(site, nullptr);
          EXPECT_NEAR(blocked[site], single, 1e-12 * std::fabs(single))
              << nstate << " " << ncat << " " << beforeRoot << " " << site;
        }
        EXPECT_NEAR(whole, SumOfSites(q), 1e-10 * std::fabs(whole));
      }
}

// The reference block forms against the site-by-site engine on random states
// (gaps and constant sites included): the matrix and F81, on the node tree and
// with breakpoints (0; 1 with a root branch of its own length; 7, two at the
// ends of their branches, with a composition above the root), under
// categories, with free rates shared by many sites, and with every site at a
// rate of its own (a chain's free rates once they have moved; one of them 0,
// one saturated), on both kernel paths.
TEST(Identities, ReferenceBlockFormsEqualSiteBySiteEnergies) {
  for (bool f81 : {false, true})
    for (int nstate : {4, 20})
      for (int nbp : {-1, 0, 1, 7})  // -1: the node tree
        for (int ncat : {4, 0, -1})  // -1: no categories, every site its own rate
          for (batch::KernelPath path : {batch::KernelPath::Plain, batch::KernelPath::Wide}) {
            Built s = Make(9, 300, nstate, 70 + nstate + nbp, [&](MCParameters& p) {
              p.GammaNcat = std::max(ncat, 0);
              p.RefFastCompute = f81 ? Yes : No;
              p.SUBModelSwitch = 0;
              p.BPIModelSwitch = nbp >= 0 ? 1 : 0;
            }, std::max(nbp, 0), !f81 && nbp >= 0);
            Quorvane& q = *s.state;
            Random r(nstate + nbp);
            if (nbp >= 2) BreakpointsAtBranchEnds(q);
            if (nbp == 1) q.root->branchLength = 0.07;  // the root branch's own segment
            if (nbp == 7) {  // a composition above the root
              q.IsInitBPbeforeRoot = Yes;
              q.BPbeforeRoot = r.Composition(nstate);
            }
            if (ncat == 0) ShareRates(q, r);
            if (ncat < 0) {
              q.rate[7] = 0;
              q.rate[8] = 40;
            }
            batch::ForceKernelPath(path);
            const std::string what = std::string(f81 ? "F81, " : "matrix, ") +
                                     std::to_string(nstate) + " states, " + std::to_string(nbp) +
                                     " breakpoints, " + std::to_string(ncat) + " categories, " +
                                     (path == batch::KernelPath::Plain ? "plain" : "wide");
            EXPECT_GE(BlockSites(q), q.Nsite - 1) << what;
            ExpectSitesAgree(q, what);
          }
  batch::ChooseKernelPathAutomatically();
}

// The compressed CAT block forms without categories, the sites sharing a few
// rates (grouped by column, mode and rate) or each its own.
TEST(Identities, CatBlockFormsWithoutCategoriesEqualSiteBySiteEnergies) {
  for (int nstate : {4, 20})
    for (int nbp : {-1, 0, 4})  // -1: the node tree
      for (bool shared : {true, false}) {
        Built s = Make(9, 300, nstate, 30 + nstate + nbp, [&](MCParameters& p) {
          p.GammaNcat = 0;
          p.ModeFastCompute = Yes;
          p.SUBModelSwitch = 1;
          p.BPIModelSwitch = nbp >= 0 ? 1 : 0;
        }, std::max(nbp, 0));
        Quorvane& q = *s.state;
        Random r(nstate + nbp);
        if (shared) ShareRates(q, r);
        const std::vector<double> rates = q.rate;
        const std::string what = "CAT, " + std::to_string(nstate) + " states, " +
                                 std::to_string(nbp) + " breakpoints" + (shared ? ", shared rates" : "");
        EXPECT_GE(BlockSites(q), q.Nsite - 1) << what;
        ExpectSitesAgree(q, what);
        EXPECT_EQ(q.rate, rates) << what;
      }
}

// The underflow rule holds in the block forms as site by site: every site below
// TooSmall gets InfProb, is counted once and named once, in site order, across
// a block boundary.
TEST(Identities, SiteBlocksKeepThePenaltyRule) {
  struct Case {
    const char* message;
    int ncat, nbp;
    Switch refFast;
    double sub, bpi;
    bool matrixBP;
  };
  const Case cases[] = {
      {"SiteLogSamplingRefMatrix LogProbInfCount++ !!!!!!!!!!!! site ", 4, 0, No, 0, 0, false},
      {"SiteLogSamplingRefPoisson LogProbInfCount++ !!!!!!!!!! site ", 4, 0, Yes, 0, 0, false},
      {"SiteLogSamplingModeZip  LogProbInfCount++ !!!!!!!! site ", 4, 0, Yes, 1, 0, false},
      {"SiteLogSamplingRefPoissonBP LogProbInfCount++ !!!!!!!!!!!!!!!!!!!!!!!!! site ", 4, 3, Yes, 0, 1, false},
      {"SiteLogSamplingRefMatrix LogProbInfCount++ !!!!!!!!!!!! site ", 0, 0, No, 0, 0, false},
      {"SiteLogSamplingRefMatrixBP LogProbInfCount++ !!!!!!!!!!!!!!!!!! site ", 0, 3, No, 0, 1, true},
      {"SiteLogSamplingRefMatrixBP LogProbInfCount++ !!!!!!!!!!!!!!!!!! site ", 4, 3, No, 0, 1, true},
      {"SiteLogSamplingModeBPzip LogProbInfCount++ !!!!!!!!! site ", 0, 3, Yes, 1, 1, false},
      {"SiteLogSamplingModeBPzip LogProbInfCount++ !!!!!!!!! site ", 4, 3, Yes, 1, 1, false},
  };
  for (const Case& c : cases) {
    Built s = Make(5, 140, 4, 11, [&](MCParameters& p) {
      p.GammaNcat = c.ncat;
      p.RefFastCompute = c.refFast;
      p.ModeFastCompute = Yes;
      p.SUBModelSwitch = c.sub;
      p.BPIModelSwitch = c.bpi;
    }, c.nbp, c.matrixBP);
    Quorvane& q = *s.state;
    MCParameters& p = *s.param;
    q.pconst = std::nan("");  // no site has a finite probability
    const int before = p.LogProbInfCount;
    std::string expected;
    for (int site = 0; site < q.Nsite; site++) expected += c.message + std::to_string(site) + "\n";
    q.mLogSampling = -1;
    testing::internal::CaptureStderr();
    const double energy = q.logSampling();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(energy, q.Nsite * p.InfProb) << c.message;
    EXPECT_EQ(p.LogProbInfCount, before + q.Nsite) << c.message;
    EXPECT_EQ(err, expected) << c.message;
    for (int site = 0; site < q.Nsite; site++) EXPECT_EQ(q.mSiteLogSampling[site], p.InfProb);
  }
}

TEST(Identities, SwitchWeightsBlendTheTwoSides) {
  Built s = Make(6, 40, 4, 3, [](MCParameters& p) {
    p.RefFastCompute = No;
    p.ModeFastCompute = Yes;
  });
  Quorvane& q = *s.state;
  MCParameters& p = *s.param;
  p.SUBModelSwitch = 1;
  const double mode = SumOfSites(q);
  p.SUBModelSwitch = 0;
  const double ref = SumOfSites(q);
  p.SUBModelSwitch = 0.3;
  q.mLogSampling = -1;
  EXPECT_NEAR(q.logSampling(), 0.3 * mode + 0.7 * ref, 1e-10 * std::fabs(mode));
  // Uniform rates: the other side of the rates-across-sites switch.
  p.SUBModelSwitch = 0;
  p.RASModelSwitch = 0;
  const double uniform = SumOfSites(q);
  std::vector<double> saved = q.rate;
  for (double& r : q.rate) r = 1;
  p.RASModelSwitch = 1;
  EXPECT_NEAR(uniform, SumOfSites(q), 1e-12 * std::fabs(uniform));
  EXPECT_EQ(q.unirate, std::vector<double>(q.Nsite, 1.0));
  q.rate = saved;
}

TEST(Identities, UniformSideUnderGammaIsTheSameCategoryAverage) {
  Built s = Make(6, 40, 4, 4, [](MCParameters& p) {
    p.GammaNcat = 4;
    p.RefFastCompute = Yes;
    p.SUBModelSwitch = 0;
  });
  Quorvane& q = *s.state;
  MCParameters& p = *s.param;
  const double ras = SumOfSites(q);
  p.RASModelSwitch = 0.4;
  EXPECT_NEAR(SumOfSites(q), ras, 1e-12 * std::fabs(ras));
}

TEST(Identities, LikelihoodIsTrueAtEveryTemperingPower) {
  Built s = Make(6, 40, 4, 6, [](MCParameters& p) {
    p.RefFastCompute = Yes;
    p.SUBModelSwitch = 0;
  });
  Quorvane& q = *s.state;
  q.mLogSampling = q.mLogPrior = q.mLogPosterior = -1;
  const double atOne = q.logPosterior();
  const double likelihood = q.mLogSampling;
  const double prior = q.mLogPrior;
  EXPECT_NEAR(atOne, likelihood + prior, 1e-12 * std::fabs(atOne));
  q.SetBeta(0);
  q.mLogSampling = q.mLogPrior = q.mLogPosterior = -1;
  EXPECT_EQ(q.logPosterior(), prior);
  EXPECT_EQ(q.mLogSampling, likelihood);
  EXPECT_EQ(q.SiteLogSampling(3, nullptr), q.mSiteLogSampling[3]);
  EXPECT_GT(q.mSiteLogSampling[3], 0);
  q.SetBeta(0.25);
  q.mLogPosterior = -1;
  EXPECT_NEAR(q.logPosterior(), 0.25 * likelihood + prior, 1e-12 * std::fabs(likelihood));
}

// Full recomputation of the breakpoint matrix energy without the buffers.
double Uncached(Quorvane& q) {
  q.IsInitPruningWithPartial = No;
  const double total = SumOfSites(q);
  q.IsInitPruningWithPartial = Yes;
  return total;
}

TEST(Identities, CachedPartialsFollowChangesAndInvalidations) {
  Built s = Make(8, 60, 4, 9, [](MCParameters& p) {
    p.RefFastCompute = No;
    p.SUBModelSwitch = 0;
    p.BPIModelSwitch = 1;
  });
  Quorvane& q = *s.state;
  // Rebuild with matrices per breakpoint and the buffers.
  q.IsInitMatrixBP = Yes;
  build::SetRootBP(q, {0.3, 0.2, 0.2, 0.3});
  Random r(21);
  for (int k = 1; k <= 6; k++) {
    int branch;
    do branch = static_cast<int>(r.U() * q.Nnode);
    while (&q.branchTree[branch] == q.branchRoot);
    build::AddBP(q, k, branch, r.U(), r.Composition(4));
  }
  q.IsInitPruningWithPartial = Yes;
  q.SetWithPartialBUFFER();
  q.SetPartialFlagToZero();
  q.mLogSampling = -1;
  EXPECT_NEAR(q.logSampling(), Uncached(q), 1e-10 * std::fabs(q.mLogSampling));
  for (int step = 0; step < 30; step++) {
    const int kind = step % 3;
    if (kind == 0) {  // a branch length
      int b;
      do b = static_cast<int>(r.U() * q.Nnode);
      while (&q.branchTree[b] == q.branchRoot);
      q.tree[b].branchLength = 0.01 + 0.4 * r.U();
      q.updateWithPartialFlagToRoot(&q.branchTree[b]);
    } else {  // a breakpoint's composition or position
      const int k = 1 + static_cast<int>(r.U() * q.nbBP);
      BP* bp = q.allBP[k];
      Branch* b = &q.branchTree[bp->indexBranch];
      if (kind == 1) {
        const auto stat = r.Composition(4);
        for (int j = 0; j < 4; j++) bp->stationary[j] = stat[j];
        bp->submatrix->ComputeArray();
      } else {
        bp->abscisse = r.U();
        b->sortBranchBPs();
        q.propagateBP(b, b->branchBPs[b->nbBP]);
        q.SetLastBranchBP();
        // Every breakpoint of the branch may have moved: its whole column is stale.
        for (int j = 1; j <= b->nbBP; j++) q.propagateBPupdatePartialFlag(b, b->branchBPs[j]);
      }
      q.updateWithPartialFlagToRoot(b);
      if (bp->rank == b->nbBP) q.propagateBPupdatePartialFlag(b, bp);
    }
    q.mLogSampling = -1;
    const double cached = q.logSampling();
    EXPECT_NEAR(cached, Uncached(q), 1e-10 * std::fabs(cached)) << "step " << step;
  }
}

// The breakpoint areas passed down the branch tree anew from the root (after
// its shape changed): a branch's top follows the breakpoint in force above it.
void PassBreakpointsDown(Quorvane& q, Branch* b, BP* above) {
  if (b != q.branchRoot) b->branchBPs[0] = above;
  BP* below = b->nbBP > 0 ? b->branchBPs[b->nbBP] : b->branchBPs[0];
  if (b->leftB != nullptr) {
    PassBreakpointsDown(q, b->leftB, below);
    PassBreakpointsDown(q, b->rightB, below);
  }
}

// Nearest-neighbour interchange around internal node x (not the root): its
// first child and its sibling trade places, on the node tree (by parent labels)
// or on the branch tree (breakpoints travel with their branches).
void Interchange(Built& s, int x, bool branchTree) {
  Quorvane& q = *s.state;
  if (branchTree) {
    Branch* bx = &q.branchTree[x];
    Branch* p = bx->upB;
    Branch* sibling = p->leftB == bx ? p->rightB : p->leftB;
    Branch* c = bx->leftB;
    (p->leftB == sibling ? p->leftB : p->rightB) = c;
    bx->leftB = sibling;
    c->upB = p;
    sibling->upB = bx;
    PassBreakpointsDown(q, q.branchRoot, q.branchRoot->branchBPs[0]);
    q.SetLastBranchBP();
    return;
  }
  for (int i = 0; i < q.Nnode; i++) s.length[i] = q.tree[i].branchLength;
  const int p = s.parent[x];
  int sibling = -1, child = -1;
  for (int i = 0; i < q.Nnode; i++) {
    if (s.parent[i] == p && i != x) sibling = i;
    if (s.parent[i] == x && child < 0) child = i;
  }
  s.parent[child] = p;
  s.parent[sibling] = x;
  build::SetTree(q, s.parent, s.length);
}

// The energy with every vector recomputed (the kept ones left alone).
double FullEnergy(Quorvane& q) {
  batch::KeptBlocks& kept = q.Work().kept;
  kept.on = false;
  q.mLogSampling = -1;
  const double energy = q.logSampling();
  kept.on = true;
  return energy;
}

// Partial updates: after random changes of every kind that the reference
// forms read (a branch length, a subtree moved, a breakpoint's composition or
// position, the exchangeabilities, the gamma shape), an evaluation through the
// kept vectors gives exactly the energy of a full one; a leaf branch's length
// recomputes only the nodes on its path to the root.
TEST(Identities, KeptPartialsGiveTheFullEnergyAfterRandomChanges) {
  for (bool f81 : {false, true})
    for (int nbp : {-1, 5})  // -1: the node tree
      for (int nstate : {4, 20}) {
        const bool bp = nbp >= 0;
        Built s = Make(12, 400, nstate, 90 + nstate + nbp, [&](MCParameters& p) {
          p.GammaNcat = 4;
          p.RefFastCompute = f81 ? Yes : No;
          p.SUBModelSwitch = 0;
          p.BPIModelSwitch = bp ? 1 : 0;
        }, std::max(nbp, 0), !f81 && bp);
        Quorvane& q = *s.state;
        const std::string what = std::string(f81 ? "F81" : "matrix") + (bp ? " breakpoints, " : ", ") +
                                 std::to_string(nstate) + " states";
        partials::Keep(q, true);
        const int nblocks = (batch::GroupSites(q.Data, q.Ntaxa, q.Nsite, nstate).count + 127) / 128;
        Random r(7 + nstate + nbp);
        for (int step = 0; step < 36; step++) {
          const int kind = step % 6;
          int leaf = -1;
          if (kind == 0 || kind == 1) {  // a branch length (a leaf's on even steps)
            int label;
            do label = static_cast<int>(r.U() * (kind == 0 ? q.Ntaxa : q.Nnode));
            while (q.tree[label].isRoot());
            q.tree[label].branchLength = 0.01 + 0.4 * r.U();
            if (kind == 0) leaf = label;
          } else if (kind == 2) {  // a subtree moved
            int x;
            do x = q.Ntaxa + static_cast<int>(r.U() * (q.Nnode - q.Ntaxa));
            while (bp ? q.branchTree[x].upB == nullptr : q.tree[x].isRoot());
            Interchange(s, x, bp);
          } else if (kind == 3 && bp) {  // a breakpoint's composition
            BP* b = q.allBP[1 + static_cast<int>(r.U() * q.nbBP)];
            const auto stat = r.Composition(nstate);
            for (int j = 0; j < nstate; j++) b->stationary[j] = stat[j];
            if (b->submatrix) b->submatrix->ComputeArray();
          } else if (kind == 4 && bp) {  // a breakpoint's position
            BP* b = q.allBP[1 + static_cast<int>(r.U() * q.nbBP)];
            b->abscisse = r.U();
            Branch* branch = &q.branchTree[b->indexBranch];
            branch->sortBranchBPs();
            PassBreakpointsDown(q, q.branchRoot, q.branchRoot->branchBPs[0]);
            q.SetLastBranchBP();
          } else if (kind == 3 || kind == 4) {  // the exchangeabilities
            for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = 0.3 + 2 * r.U();
            if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
          } else {  // the gamma shape
            q.gamma = 0.3 + r.U();
            q.DiscCateRate();
          }
          q.mLogSampling = -1;
          const double kept = q.logSampling();
          const long recomputed = partials::NodesRecomputed(q);
          EXPECT_EQ(kept, FullEnergy(q)) << what << ", step " << step;
          if (leaf >= 0 && step > 0 && !bp) {
            int path = 0;
            for (const AmphiNode* node = q.tree[leaf].Up(); node != nullptr; node = node->Up()) path++;
            EXPECT_EQ(recomputed, path * nblocks * 4L) << what << ", step " << step;
          }
        }
        // A cell of the alignment changed (simulated data, an imputed cell): the
        // columns are grouped anew and every node recomputed.
        q.Data[0][5] = (q.Data[0][5] + 1) % nstate;
        q.mLogSampling = -1;
        const double newCell = q.logSampling();
        EXPECT_EQ(partials::NodesRecomputed(q), static_cast<long>(q.Ntaxa - 1) *
                                                    ((batch::GroupSites(q.Data, q.Ntaxa, q.Nsite,
                                                                        nstate).count + 127) / 128) * 4)
            << what;
        EXPECT_EQ(newCell, FullEnergy(q)) << what;
        // Marked stale: the same energy, recomputed above the mark.
        partials::MarkBranchStale(q, 0);
        q.mLogSampling = -1;
        const double marked = q.logSampling();
        EXPECT_GT(partials::NodesRecomputed(q), 0) << what;
        EXPECT_EQ(marked, FullEnergy(q)) << what;
        q.mLogSampling = -1;
        q.logSampling();
        EXPECT_EQ(partials::NodesRecomputed(q), 0) << what << ": nothing changed";
        ExpectSitesAgree(q, what);
      }
}

TEST(Identities, SecondCallReturnsTheCacheUntilMarkedStale) {
  Built s = Make(5, 20, 4, 2, [](MCParameters& p) { p.RefFastCompute = Yes; p.SUBModelSwitch = 0; });
  Quorvane& q = *s.state;
  q.mLogSampling = q.mLogPrior = q.mLogPosterior = -1;
  const double first = q.logPosterior();
  const double prior = q.mLogPrior;
  q.tree[0].branchLength *= 3;
  EXPECT_EQ(q.logPosterior(), first);
  EXPECT_EQ(q.logPrior(), prior);
  q.mLogSampling = q.mLogPosterior = -1;
  EXPECT_NE(q.logPosterior(), first);
}

TEST(Identities, OneTimingLinePerComputedLikelihood) {
  Built s = Make(5, 20, 4, 8, [](MCParameters& p) { p.RefFastCompute = Yes; p.SUBModelSwitch = 0; });
  Quorvane& q = *s.state;
  MCParameters& p = *s.param;
  char pattern[] = "/tmp/quorv_timing_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string file = std::string(pattern) + "/chain.pruningChrono";
  p.doChrono = 1;
  p.ChainName = std::string(pattern) + "/chain";
  p.pruningChrono.Reset();
  p.os_pruningChrono = std::make_unique<std::ofstream>(file);
  q.mLogSampling = -1;
  q.logSampling();
  q.logSampling();  // cached: no second line
  p.os_pruningChrono->close();
  std::ifstream in(file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    lines++;
    EXPECT_EQ(line.rfind("1 ", 0), 0u) << line;
  }
  EXPECT_EQ(lines, 1);
  p.os_pruningChrono.reset();
  unlink(file.c_str());
  rmdir(pattern);
}

}  // namespace
