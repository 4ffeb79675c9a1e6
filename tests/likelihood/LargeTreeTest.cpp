// Likelihoods on an alignment so large that the probability of every site lies
// far below the smallest double (1000 taxa x 200 sites, DNA and protein,
// simulated here). Without scaling every site would get the underflow penalty;
// with it, the reference-matrix energy equals IQ-TREE's, and every breakpoint
// and CAT form equals its reference through identities that hold exactly in
// the model: no breakpoints (or breakpoints that change nothing) = node tree,
// compressed alphabet = full alphabet, F81 = the matrix with unit
// exchangeabilities, cached buffers = recomputation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Iqtree.h"
#include "KeptPartials.h"
#include "LargeAlignment.h"
#include "Scaling.h"

namespace {

using large::Build;
using large::Energy;
using large::Spec;

const large::Alignment& Dna() {
  static const large::Alignment a = large::Simulate(1000, large::Sites(200), 4, 31);
  return a;
}
const large::Alignment& Protein() {
  static const large::Alignment a = large::Simulate(1000, large::Sites(200), 20, 32);
  return a;
}
const large::Alignment& Of(int nstate) { return nstate == 4 ? Dna() : Protein(); }

// Sum of the site energies of the full-alphabet CAT x BP form, the
// reference of the compressed CAT forms.
double FullAlphabetCatBP(Quorvane& q) {
  double total = 0;
  for (int site = 0; site < q.Nsite; site++) total += q.SiteLogSamplingModePoissonBP(site);
  return total;
}

void ExpectSameEnergy(double a, double b, const std::string& what) {
  EXPECT_NEAR(a, b, 1e-9 * std::fabs(b)) << what;
}

TEST(LargeTree, EverySiteUnderflowsWithoutScalingAndNoneIsPenalisedWithIt) {
  for (int nstate : {4, 20}) {
    Spec s;  // the reference matrix under gamma: the block form
    large::Built b = Build(Of(nstate), s);
    MCParameters& p = *b.param;
    const int before = p.LogProbInfCount;
    const double energy = Energy(*b.state);
    EXPECT_EQ(p.LogProbInfCount, before);
    EXPECT_TRUE(std::isfinite(energy));
    for (int site = 0; site < b.state->Nsite; site++) {
      // -ln of a probability below the smallest double, and no penalty
      EXPECT_GT(b.state->mSiteLogSampling[site], 745);
      EXPECT_LT(b.state->mSiteLogSampling[site], p.InfProb);
    }
    scaling::enabled = false;
    testing::internal::CaptureStderr();
    Energy(*b.state);
    testing::internal::GetCapturedStderr();
    scaling::enabled = true;
    EXPECT_EQ(p.LogProbInfCount, before + b.state->Nsite) << nstate;
  }
}

TEST(LargeTree, ImpossibleSiteStillGetsThePenalty) {
  // A state of composition 0, observed at every leaf of site 3 and nowhere
  // else: that site's probability is exactly 0, every other site's is tiny.
  large::Alignment a = Dna();
  for (auto& row : a.data) {
    for (int& cell : row) cell = cell == 2 ? 0 : cell;
    row[3] = 2;
  }
  for (int ncat : {0, 4}) {  // site by site, and in blocks
    Spec s;
    s.refFast = Yes;
    s.ncat = ncat;
    large::Built b = Build(a, s);
    Quorvane& q = *b.state;
    q.RefStationary = {0.5, 0.3, 0.0, 0.2};
    const int before = b.param->LogProbInfCount;
    testing::internal::CaptureStderr();
    Energy(q);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.param->LogProbInfCount, before + 1);
    EXPECT_EQ(err, "SiteLogSamplingRefPoisson LogProbInfCount++ !!!!!!!!!! site 3\n");
    for (int site = 0; site < q.Nsite; site++) {
      if (site == 3) {
        EXPECT_EQ(q.mSiteLogSampling[site], b.param->InfProb);
      } else {
        EXPECT_GT(q.mSiteLogSampling[site], 300);
        EXPECT_LT(q.mSiteLogSampling[site], b.param->InfProb);
      }
    }
  }
}

TEST(LargeTree, ReferenceMatrixEqualsIqtree) {
  const std::string program = iqtree::FindProgram();
  if (program.empty()) GTEST_SKIP() << "IQ-TREE is not installed";
  for (int nstate : {4, 20}) {
    const large::Alignment& a = Of(nstate);
    Spec s;
    s.unitRR = nstate == 20;  // protein: equal exchangeabilities, IQ-TREE's Poisson+F
    s.pconst = 0.1;
    large::Built b = Build(a, s);
    Quorvane& q = *b.state;
    const double ours = -Energy(q);

    std::vector<std::string> rows;
    // IQ-TREE orders the amino acids ARNDCQEGHILKMFPSTWYV; ours ACDEFGHIKLMNPQRSTVWY.
    const std::string ourOrder = handbuilt::AlphabetOf(nstate);
    for (const auto& row : a.data) {
      std::string text;
      for (int cell : row) text += cell < 0 ? '-' : ourOrder[cell];
      rows.push_back(text);
    }
    const std::vector<double> pi(q.RefStationary.begin(), q.RefStationary.end());
    std::string model;
    if (nstate == 4) {
      std::vector<double> gtr(q.RefRR.begin(), q.RefRR.begin() + 5);  // AC AG AT CG CT over GT
      for (double& x : gtr) x /= q.RefRR[5];
      model = "GTR{" + iqtree::Join(gtr) + "}+F{" + iqtree::Join(pi) + "}";
    } else {
      const std::string iqOrder = "ARNDCQEGHILKMFPSTWYV";
      std::vector<double> piIq(20);
      for (int k = 0; k < 20; k++) piIq[k] = pi[ourOrder.find(iqOrder[k])];
      model = "Poisson+F{" + iqtree::Join(piIq) + "}";
    }
    model += "+I{" + iqtree::Join({s.pconst}) + "}+G4{0.7}";
    // IQ-TREE rescales the rates of variable sites by 1 / (1 - pinv); ours
    // does not, so its lengths are scaled by 1 - pinv.
    large::Alignment scaled = a;
    for (double& l : scaled.length) l *= 1 - s.pconst;
    const double theirs =
        iqtree::LogLikelihood(program, rows, nstate == 20, model, large::UnrootedNewick(scaled));
    EXPECT_NEAR(ours, theirs, 1e-6 * std::fabs(theirs)) << model;
    EXPECT_LT(theirs, -745.0 * q.Nsite);  // every site below the smallest double on average
  }
}

// The reference matrix on the node tree against every breakpoint-matrix form:
// without breakpoints, and with breakpoints whose matrices are the reference
// one; block (gamma) and site-by-site paths, plain and cached buffers.
void MatrixBreakpointForms(int nstate) {
  const large::Alignment& a = Of(nstate);
  for (int ncat : {4, 0}) {
    Spec node;
    node.ncat = ncat;
    large::Built reference = Build(a, node);
    const double expected = Energy(*reference.state);
    for (int nbp : {0, 40}) {
      for (bool cached : {false, true}) {
        if (cached && ncat != 0) continue;  // the buffers serve the form without categories
        Spec s = node;
        s.bpi = 1;
        s.matrixBP = true;
        s.nbp = nbp;
        s.bpsOfReference = true;
        s.cached = cached;
        large::Built b = Build(a, s);
        const std::string what = "matrix breakpoints, " + std::to_string(nstate) + " states, " +
                                 std::to_string(ncat) + " categories, " + std::to_string(nbp) +
                                 " breakpoints" + (cached ? ", cached" : "");
        ExpectSameEnergy(Energy(*b.state), expected, what);
        if (cached) {
          // Buffers valid, one leaf branch and the path above it stale.
          Quorvane& q = *b.state;
          q.updateWithPartialFlagToRoot(&q.branchTree[5]);
          ExpectSameEnergy(Energy(q), expected, what + ", one branch stale");
        }
      }
    }
  }
}

TEST(LargeTree, MatrixBreakpointFormsEqualTheNodeTreeDna) { MatrixBreakpointForms(4); }
TEST(LargeTree, MatrixBreakpointFormsEqualTheNodeTreeProtein) { MatrixBreakpointForms(20); }

// F81 forms: node tree = breakpoints without any; F81 segments with breakpoints
// of their own compositions = per-breakpoint matrices of unit exchangeabilities
// (not normalised, that matrix is the F81 process).
void F81Forms(int nstate) {
  const large::Alignment& a = Of(nstate);
  for (int ncat : {4, 0}) {
    Spec node;
    node.refFast = Yes;
    node.ncat = ncat;
    node.normalise = false;
    large::Built f81 = Build(a, node);
    Spec bp = node;
    bp.bpi = 1;
    large::Built f81bp = Build(a, bp);
    const std::string what = std::to_string(nstate) + " states, " + std::to_string(ncat) + " categories";
    ExpectSameEnergy(Energy(*f81bp.state), Energy(*f81.state), "F81 breakpoints, none, " + what);

    bp.nbp = 40;
    large::Built segments = Build(a, bp);
    Spec matrix = bp;
    matrix.refFast = No;
    matrix.matrixBP = true;
    matrix.unitRR = true;
    large::Built matrices = Build(a, matrix);
    ExpectSameEnergy(Energy(*segments.state), Energy(*matrices.state),
                     "F81 segments = unit matrices, " + what);
  }
}

TEST(LargeTree, F81FormsDna) { F81Forms(4); }
TEST(LargeTree, F81FormsProtein) { F81Forms(20); }

// Compressed CAT and CAT x BP against the same process on the full alphabet
// (with a flat root breakpoint and no breakpoints, CAT x BP is plain CAT).
void CompressedCatForms(int nstate) {
  const large::Alignment& a = Of(nstate);
  for (int ncat : {4, 0}) {
    const std::string what = std::to_string(nstate) + " states, " + std::to_string(ncat) + " categories";
    Spec cat;
    cat.sub = 1;
    cat.ncat = ncat;
    cat.flatRootBP = true;
    large::Built zip = Build(a, cat);
    ExpectSameEnergy(Energy(*zip.state), FullAlphabetCatBP(*zip.state), "compressed CAT, " + what);

    Spec catbp = cat;
    catbp.bpi = 1;
    catbp.nbp = 40;
    catbp.flatRootBP = false;
    large::Built bpzip = Build(a, catbp);
    ExpectSameEnergy(Energy(*bpzip.state), FullAlphabetCatBP(*bpzip.state),
                     "compressed CAT x BP, " + what);
  }
}

TEST(LargeTree, CompressedCatFormsDna) { CompressedCatForms(4); }
TEST(LargeTree, CompressedCatFormsProtein) { CompressedCatForms(20); }

// Kept partials where every vector is rescaled: after one leaf branch, then one
// internal branch, changes length, the kept evaluation equals a full one bit
// for bit, on the node tree, with breakpoint matrices and under CAT x BP.
TEST(LargeTree, KeptPartialsEqualAFullEvaluation) {
  for (int nstate : {4, 20})
    for (const char* form : {"node tree", "breakpoints", "CAT x BP"}) {
      Spec s;
      if (form != std::string("node tree")) {
        s.bpi = 1;
        s.nbp = 40;
        s.matrixBP = form == std::string("breakpoints");
        s.sub = form == std::string("CAT x BP") ? 1 : 0;
      }
      large::Built b = Build(Of(nstate), s);
      Quorvane& q = *b.state;
      partials::Keep(q, true);
      Energy(q);
      for (int label : {3, q.Nnode - 5}) {
        q.tree[label].branchLength *= 1.5;
        const double kept = Energy(q);
        EXPECT_GT(partials::NodesRecomputed(q), 0);
        partials::Keep(q, false);
        EXPECT_EQ(kept, Energy(q)) << nstate << " states, label " << label << ", " << form;
        partials::Keep(q, true);
        Energy(q);
      }
    }
}

// One matrix per mode: with one mode carrying the reference profile and
// exchangeabilities it is the reference matrix; with stored partials, a
// recomputation from one node up gives the same site energies.
TEST(LargeTree, CatMatrixFormEqualsTheReferenceMatrix) {
  for (int nstate : {4, 20}) {
    Spec ref;
    ref.ncat = 0;
    large::Built reference = Build(Of(nstate), ref);
    const double expected = Energy(*reference.state);
    Spec s = ref;
    s.sub = 1;
    s.modeFast = No;
    s.nmode = 1;
    large::Built b = Build(Of(nstate), s);
    Quorvane& q = *b.state;
    ExpectSameEnergy(Energy(q), expected, "CAT matrices, " + std::to_string(nstate));
    q.CreatePartialLikelihoods();
    q.StorePartialLikelihoods = 1;
    ExpectSameEnergy(Energy(q), expected, "CAT matrices, stored partials");
    double upwards = 0;
    for (int site = 0; site < q.Nsite; site++) upwards += q.SiteLogSampling(site, &q.tree[7]);
    ExpectSameEnergy(upwards, expected, "CAT matrices, from one node up");
  }
}

}  // namespace
