// The ancestral samplers on trees large enough that the partial likelihoods
// must be rescaled: on 1000 taxa (every site far below the smallest double)
// every sampler, and the substitution-history store built on them, draws
// without error, leaves keep their data and the result is the density of what
// was drawn; on a tree where the vectors are rescaled but
// would not underflow without it, the draws from one seed are the same with
// and without scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engines.h"
#include "MCParameters.h"
#include "LargeAlignment.h"
#include "Random.h"
#include "Scaling.h"

namespace {

enum class Sampler { Matrix, Poisson, CatFull, CatZip };

const char* Name(Sampler s) {
  switch (s) {
    case Sampler::Matrix: return "matrix";
    case Sampler::Poisson: return "Poisson";
    case Sampler::CatFull: return "CAT+BP full";
    case Sampler::CatZip: return "CAT+BP compressed";
  }
  return "";
}

large::Spec SpecOf(Sampler s) {
  large::Spec spec;
  spec.ncat = 4;  // the rate category is drawn from the scaled posterior too
  spec.bpi = 1;
  spec.nbp = 30;
  spec.normalise = false;
  if (s == Sampler::Matrix) {
    spec.matrixBP = true;
  } else {
    spec.refFast = Yes;
  }
  if (s == Sampler::CatFull || s == Sampler::CatZip) spec.sub = 1;
  return spec;
}

struct Draws {
  double result;
  std::vector<double> nodes;  // [node][site]
  std::vector<double> bps;    // [breakpoint][site]
};

Draws Sample(Quorvane& q, Sampler s, unsigned seed) {
  { class Random seeder(seed); }
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  Draws d;
  switch (s) {
    case Sampler::Matrix: d.result = q.mornavalMatrixWithBP(node, bp); break;
    case Sampler::Poisson: d.result = q.mornavalPoissonWithBP(node, bp); break;
    case Sampler::CatFull: d.result = q.mornavalCatBP(node, bp); break;
    case Sampler::CatZip: d.result = q.mornavalZipCATBP(node, bp); break;
  }
  for (int i = 0; i < q.Nnode; i++) d.nodes.insert(d.nodes.end(), node[i], node[i] + q.Nsite);
  for (int k = 0; k < q.nbBP; k++) d.bps.insert(d.bps.end(), bp[k], bp[k] + q.Nsite);
  // The density of the drawn states, where the library has one.
  if (s == Sampler::Matrix || s == Sampler::Poisson) {
    EXPECT_NEAR(q.mornavalProbaMapping(node, bp), d.result, 1e-9 * std::fabs(d.result)) << Name(s);
  } else if (s == Sampler::CatZip) {
    EXPECT_NEAR(q.mornavalZipCATBPprobaMapping(node, bp), d.result, 1e-9 * std::fabs(d.result))
        << Name(s);
  }
  q.deleteMornavalBPbuffer(bp);
  q.deleteMornavalNodeBuffer(node);
  return d;
}

void DrawOnAThousandTaxa(int nstate) {
  const large::Alignment a = large::Simulate(1000, large::Sites(200), nstate, 40 + nstate);
  for (Sampler s : {Sampler::Matrix, Sampler::Poisson, Sampler::CatFull, Sampler::CatZip}) {
    large::Built b = large::Build(a, SpecOf(s));
    Quorvane& q = *b.state;
    testing::internal::CaptureStderr();
    const Draws d = Sample(q, s, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << Name(s);  // no leaf drawn against its datum
    EXPECT_TRUE(std::isfinite(d.result)) << Name(s);
    const std::vector<std::vector<int>>& codes = s == Sampler::CatZip ? q.ZipData : q.Data;
    int mismatches = 0;
    for (int leaf = 0; leaf < q.Ntaxa; leaf++)
      for (int site = 0; site < q.Nsite; site++) {
        const int datum = codes[leaf][site];
        if (datum >= 0 && d.nodes[static_cast<size_t>(leaf) * q.Nsite + site] != datum) mismatches++;
      }
    EXPECT_EQ(mismatches, 0) << Name(s);
  }
}

TEST(LargeTreeSamplers, DrawOnAThousandTaxaDna) { DrawOnAThousandTaxa(4); }
TEST(LargeTreeSamplers, DrawOnAThousandTaxaProtein) { DrawOnAThousandTaxa(20); }

// The sampled-mapping store draws node states, then histories between them.
void HistoriesOnAThousandTaxa(int nstate) {
  const large::Alignment a = large::Simulate(1000, large::Sites(80), nstate, 60 + nstate);
  for (Sampler s : {Sampler::Matrix, Sampler::Poisson, Sampler::CatZip}) {
    large::Spec spec = SpecOf(s);
    if (s == Sampler::Poisson) spec.modeFast = No;  // the store's Poisson form
    large::Built b = large::Build(a, spec);
    b.param->doMappSamp = Yes;
    Quorvane& q = *b.state;
    { class Random seeder(5); }
    const double minusLog = q.computeCurrentFULLmapp();
    EXPECT_TRUE(std::isfinite(minusLog)) << Name(s);
    EXPECT_NEAR(q.FULLmappProba(), minusLog, 1e-9 * std::fabs(minusLog)) << Name(s);
    const std::vector<std::vector<int>>& codes = s == Sampler::CatZip ? q.ZipData : q.Data;
    int mismatches = 0;
    for (int leaf = 0; leaf < q.Ntaxa; leaf++)
      for (int site = 0; site < q.Nsite; site++) {
        const int datum = codes[leaf][site];
        if (datum >= 0 && static_cast<int>(q.MAPPnodeState[leaf][site]) != datum) mismatches++;
      }
    EXPECT_EQ(mismatches, 0) << Name(s);
    q.deleteFULLmapp();
    q.deleteFULLmappProbaBuffers();
  }
}

TEST(LargeTreeSamplers, HistoriesOnAThousandTaxaDna) { HistoriesOnAThousandTaxa(4); }
TEST(LargeTreeSamplers, HistoriesOnAThousandTaxaProtein) { HistoriesOnAThousandTaxa(20); }

TEST(LargeTreeSamplers, ScalingLeavesTheDrawsOfASeedUnchanged) {
  // 300 taxa: site probabilities far below the scaling threshold, far above
  // the smallest double.
  const large::Alignment a = large::Simulate(300, large::Sites(40), 4, 9);
  for (Sampler s : {Sampler::Matrix, Sampler::Poisson, Sampler::CatFull, Sampler::CatZip}) {
    large::Built b = large::Build(a, SpecOf(s));
    Quorvane& q = *b.state;
    const int before = b.param->LogProbInfCount;
    scaling::enabled = false;
    const Draws plain = Sample(q, s, 11);
    const double plainEnergy = large::Energy(q);
    scaling::enabled = true;
    EXPECT_EQ(b.param->LogProbInfCount, before) << Name(s);  // nothing underflowed
    const Draws scaled = Sample(q, s, 11);
    // The vectors were rescaled (the last site's, as the sampler left them).
    EXPECT_GT(engines::BranchScale(q, q.branchRoot), 0) << Name(s);
    EXPECT_EQ(scaled.nodes, plain.nodes) << Name(s);
    EXPECT_EQ(scaled.bps, plain.bps) << Name(s);
    EXPECT_NEAR(scaled.result, plain.result, 1e-12 * std::fabs(plain.result)) << Name(s);
    EXPECT_NEAR(large::Energy(q), plainEnergy, 1e-12 * plainEnergy) << Name(s);
  }
}

}  // namespace
