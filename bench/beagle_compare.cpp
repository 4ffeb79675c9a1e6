// Our reference-matrix likelihood against BEAGLE's on the same tree, model and
// alignment, in one run and one thread: prints both log-likelihoods and the
// speed ratio (BEAGLE's time over ours: above 1 means we are faster), without
// column compression (every site computed) and with it (ours grouping identical
// columns, BEAGLE given the distinct patterns and their weights).
//
//   bench_beagle_compare [taxa] [sites] [seconds] [dna|protein|both]
//                                                     synthetic alignments
//   bench_beagle_compare --init <init file> [seconds] a chain's starting state
//
// BEAGLE runs on the CPU in double precision with its SSE code, one thread and
// no scaling; ours runs as the chains do (the block form of the reference
// matrix, scaling on, the kernel path chosen for this processor; the variable
// QUORV_PLAIN_KERNELS=1 forces the portable one). Evaluations of the four
// kinds alternate so that load from other jobs falls on all alike; the figures
// are tenth percentiles (the evaluations that ran undisturbed) and medians.
// Invariable sites are turned off, as BEAGLE has none. Each case runs twice:
// under the gamma categories, then without categories (free per-site rates,
// all 1, against BEAGLE with one category).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <libhmsbeagle/beagle.h>

#include "HandBuiltState.h"
#include "InitFileState.h"
#include "KernelPaths.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "RandomTreeF81.h"
#include "Random.h"
#include "SitePatterns.h"
#include "SubMatrix.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- BEAGLE on the state's tree and model ----

class Beagle {
 public:
  // All sites (weights 1) or, when grouped, one pattern per distinct column.
  // Without categories every site has the rate 1 (Compare sees to it): one
  // category of rate 1.
  Beagle(const Quorvane& q, bool grouped) : q_(q) {
    const int n = q.Nstate;
    const bool categories = q.mParam->GammaNcat > 0;
    const int K = categories ? q.NRateMode : 1;
    const std::vector<double> rates =
        categories ? std::vector<double>(q.ModeRate.begin(), q.ModeRate.begin() + K)
                   : std::vector<double>{1.0};
    const batch::SitePatterns patterns = batch::GroupSites(q.Data, q.Ntaxa, q.Nsite, n, grouped);
    patternCount_ = patterns.count;
    std::vector<double> weights(patterns.count, 0);
    for (int site = 0; site < q.Nsite; site++) weights[patterns.ofSite[site]] += 1;
    BeagleInstanceDetails details;
    const long flags = BEAGLE_FLAG_PROCESSOR_CPU | BEAGLE_FLAG_PRECISION_DOUBLE |
                       BEAGLE_FLAG_VECTOR_SSE | BEAGLE_FLAG_THREADING_NONE;
    instance_ = beagleCreateInstance(q.Ntaxa, q.Nnode, q.Ntaxa, n, patterns.count, 1, q.Nnode, K, 0,
                                     nullptr, 0, flags, BEAGLE_FLAG_PROCESSOR_CPU | BEAGLE_FLAG_PRECISION_DOUBLE,
                                     &details);
    if (instance_ < 0) {
      std::fprintf(stderr, "bench_beagle_compare: BEAGLE instance not created (%d)\n", instance_);
      std::exit(1);
    }
    implementation_ = details.implName;
    for (int taxon = 0; taxon < q.Ntaxa; taxon++) beagleSetTipStates(instance_, taxon, patterns.CodesOf(taxon));
    beagleSetPatternWeights(instance_, weights.data());
    // P(i -> j) = sum_m invu[m][i] e^{v_m t} u[j][m] (SubMatrix.h): BEAGLE's
    // eigenvectors are invu transposed, its inverse u transposed.
    const SubMatrix& m = *q.mSubMatrix;
    std::vector<double> evec(n * n), ivec(n * n);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < n; k++) {
        evec[i * n + k] = m.invu[k][i];
        ivec[k * n + i] = m.u[i][k];
      }
    beagleSetEigenDecomposition(instance_, 0, evec.data(), ivec.data(), m.v);
    beagleSetStateFrequencies(instance_, 0, m.mStationary);
    std::vector<double> categoryWeights(K, 1.0 / K);
    beagleSetCategoryWeights(instance_, 0, categoryWeights.data());
    beagleSetCategoryRates(instance_, rates.data());
    for (int label = 0; label < q.Nnode; label++) {
      if (q.tree[label].isRoot()) continue;
      branches_.push_back(label);
    }
    Postorder(q.root);
  }
  ~Beagle() { beagleFinalizeInstance(instance_); }

  // Transition matrices, partials and the root: one full evaluation.
  double LogLikelihood() {
    std::vector<double> lengths;
    for (int label : branches_) lengths.push_back(q_.tree[label].branchLength);
    beagleUpdateTransitionMatrices(instance_, 0, branches_.data(), nullptr, nullptr, lengths.data(),
                                   static_cast<int>(branches_.size()));
    beagleUpdatePartials(instance_, operations_.data(), static_cast<int>(operations_.size()),
                         BEAGLE_OP_NONE);
    const int root = q_.root->label, weights = 0, frequencies = 0, scale = BEAGLE_OP_NONE;
    double logL = 0;
    beagleCalculateRootLogLikelihoods(instance_, &root, &weights, &frequencies, &scale, 1, &logL);
    return logL;
  }
  const std::string& Implementation() const { return implementation_; }
  int Patterns() const { return patternCount_; }

 private:
  void Postorder(const AmphiNode* node) {
    if (node->isLeaf()) return;
    Postorder(node->Left());
    Postorder(node->Right());
    operations_.push_back({node->label, BEAGLE_OP_NONE, BEAGLE_OP_NONE, node->Left()->label,
                           node->Left()->label, node->Right()->label, node->Right()->label});
  }
  const Quorvane& q_;
  int instance_ = -1;
  int patternCount_ = 0;
  std::string implementation_;
  std::vector<int> branches_;
  std::vector<BeagleOperation> operations_;
};

// ---- The comparison ----

double Low(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 10];
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Compare(const std::string& name, Quorvane& q, double seconds) {
  q.pconst = 0;
  if (q.mParam->GammaNcat == 0) std::fill(q.rate.begin(), q.rate.begin() + q.Nsite, 1.0);
  Beagle full(q, false), grouped(q, true);
  auto ours = [&](bool group) {
    batch::groupColumns = group;
    q.mLogSampling = -1;
    const double energy = q.logSampling();
    batch::groupColumns = true;
    return -energy;
  };
  std::vector<std::function<double()>> runs = {[&] { return ours(false); },
                                               [&] { return full.LogLikelihood(); },
                                               [&] { return ours(true); },
                                               [&] { return grouped.LogLikelihood(); }};
  std::vector<std::vector<double>> times(runs.size());
  std::vector<double> logL(runs.size());
  const double start = Now();
  while (Now() - start < seconds || times[0].size() < 10) {
    for (size_t r = 0; r < runs.size(); r++) {
      const double t0 = Now();
      logL[r] = runs[r]();
      times[r].push_back(Now() - t0);
    }
  }
  const char* path = batch::ActiveKernelPath() == batch::KernelPath::Wide ? "wide" : "plain";
  std::printf("%s: %d taxa, %d sites (%d patterns), %d states, %d categories; BEAGLE %s, ours %s path\n",
              name.c_str(), q.Ntaxa, q.Nsite, grouped.Patterns(), q.Nstate,
              q.mParam->GammaNcat > 0 ? q.NRateMode : 0,
              full.Implementation().c_str(), path);
  std::printf("  every site:  logL ours %.10f  BEAGLE %.10f  (rel. diff %.1e)  ms ours %.3f BEAGLE %.3f  ratio %.2f (median %.2f)\n",
              logL[0], logL[1], std::fabs(logL[0] - logL[1]) / std::fabs(logL[1]), Low(times[0]) * 1e3,
              Low(times[1]) * 1e3, Low(times[1]) / Low(times[0]), Median(times[1]) / Median(times[0]));
  std::printf("  compressed:  logL ours %.10f  BEAGLE %.10f  (rel. diff %.1e)  ms ours %.3f BEAGLE %.3f  ratio %.2f (median %.2f)\n",
              logL[2], logL[3], std::fabs(logL[2] - logL[3]) / std::fabs(logL[3]), Low(times[2]) * 1e3,
              Low(times[3]) * 1e3, Low(times[3]) / Low(times[2]), Median(times[3]) / Median(times[2]));
  std::fflush(stdout);
}

// ---- Synthetic states ----

// A random rooted tree and an alignment simulated along it under F81 with a
// skewed composition (as bench_likelihood makes them).
struct Synthetic {
  std::vector<int> parent;
  std::vector<double> length;
  std::vector<std::vector<int>> data;
};

Synthetic Simulate(int ntaxa, int nsite, int nstate, unsigned seed) {
  std::mt19937_64 g(seed);
  randomtree::TreeAlignment t =
      randomtree::SimulateF81(ntaxa, nsite, randomtree::HarmonicComposition(nstate), 0.02, 0.2, g);
  return Synthetic{std::move(t.parent), std::move(t.length), std::move(t.data)};
}

void RunSynthetic(int ntaxa, int nsite, int nstate, double seconds) {
  const Synthetic s = Simulate(ntaxa, nsite, nstate, nstate == 4 ? 11 : 12);
  std::unique_ptr<MCParameters> p = handbuilt::Parameters(nstate, s.data);
  p->GammaNcat = 4;
  p->Normalise = Yes;
  p->RefFastCompute = No;
  p->SUBModelSwitch = 0;
  p->BPIModelSwitch = 0;
  Quorvane q(p.get());
  handbuilt::InstallTree(q, s.parent, s.length);
  std::mt19937_64 g(7);
  std::gamma_distribution<double> ga(2.0);
  double sum = 0;
  for (int k = 0; k < q.Nstate; k++) sum += (q.RefStationary[k] = ga(g));
  for (int k = 0; k < q.Nstate; k++) q.RefStationary[k] /= sum;
  std::uniform_real_distribution<double> U(0.2, 2.0);
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = U(g);
  q.mSubMatrix->ComputeArray();
  BP* bp = q.allBP.create(0, &q);
  for (int j = 0; j < q.Nstate; j++) bp->stationary[j] = q.RefStationary[j];
  bp->indexBranch = q.branchRoot->indexTipNode;
  bp->indexBPall = 0;
  bp->rank = 0;
  bp->abscisse = 0;
  handbuilt::HangBreakpoint(q, bp);
  q.nbBP = 0;
  q.gamma = 0.5;
  q.DiscCateRate();
  const std::string name = nstate == 4 ? "synthetic DNA" : "synthetic protein";
  Compare(name, q, seconds);
  // The same without categories: per-site rates, all 1.
  p->GammaNcat = 0;
  Compare(name + ", no categories", q, seconds);
}

// ---- A chain's starting state ----

int RunInit(const std::string& path, double seconds) {
  // The reference-matrix settings go before the state section.
  std::unique_ptr<MCParameters> param = benchinit::LoadInit(
      "bench_beagle_compare", path, "RefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 0\n", "");
  MCParameters& p = *param;
  Quorvane& q = *p.currentState;
  if (p.GammaNcat <= 0 || !q.mSubMatrix) {
    std::fprintf(stderr, "bench_beagle_compare: the state needs discrete gamma categories\n");
    return 1;
  }
  Compare(path, q, seconds);
  p.GammaNcat = 0;
  Compare(path + ", no categories", q, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--init") {
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    if (argc < 3 || !(seconds > 0)) {
      std::fprintf(stderr, "usage: bench_beagle_compare --init <init file> [seconds > 0]\n");
      return 1;
    }
    return RunInit(argv[2], seconds);
  }
  const int ntaxa = argc > 1 ? std::atoi(argv[1]) : 32;
  const int nsite = argc > 2 ? std::atoi(argv[2]) : 1000;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
  if (ntaxa < 3 || nsite < 2 || !(seconds > 0)) {
    std::fprintf(stderr, "usage: bench_beagle_compare [taxa >= 3] [sites >= 2] [seconds > 0] [dna|protein|both]\n");
    return 1;
  }
  const std::string which = argc > 4 ? argv[4] : "both";
  if (which != "protein") RunSynthetic(ntaxa, nsite, 4, seconds);
  if (which != "dna") RunSynthetic(ntaxa, nsite, 20, seconds);
  return 0;
}
