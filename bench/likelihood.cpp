// Likelihood benchmark: evaluates the full likelihood energy of a model state
// repeatedly for each model form and prints, per form, the energy, the
// evaluations per second, the site-branch-category updates per second
// (sites x non-root branches x rate categories x evaluations / seconds) and
// the cost of keeping the conditional vectors in range (scaling): the time of
// an evaluation with it over the time without it, measured in the same run.
//
// Two ways to get the states (see README.md), one thread:
//   bench_likelihood [taxa] [sites] [seconds per form] [forms whose names contain this]
//     states built here on a synthetic alignment simulated along a random tree;
//   bench_likelihood --init <init file> [seconds per form]
//     states read from an init file and its alignment, as a new chain reads
//     them, once per form: the form's settings are put in front of the state
//     section of a temporary copy of the init file.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltState.h"
#include "MCParameters.h"
#include "InitFileState.h"
#include "KeptPartials.h"
#include "Quorvane.h"
#include "RandomTreeF81.h"
#include "Random.h"
#include "Scaling.h"
#include "SubMatrix.h"

namespace {

struct Synthetic {
  int ntaxa;
  int nsite;
  int nstate;
  std::vector<int> parent;     // per node, -1 at the root
  std::vector<double> length;  // per node
  std::vector<std::vector<int>> data;
};

// A random rooted tree (random joins) and an alignment simulated along it
// under F81 with a skewed composition, so sites see few states as real ones do.
Synthetic Simulate(int ntaxa, int nsite, int nstate, unsigned seed) {
  std::mt19937_64 g(seed);
  randomtree::TreeAlignment t =
      randomtree::SimulateF81(ntaxa, nsite, randomtree::HarmonicComposition(nstate), 0.02, 0.2, g);
  return Synthetic{ntaxa, nsite, nstate, std::move(t.parent), std::move(t.length), std::move(t.data)};
}

enum class Form { F81, Matrix, CatZip, F81BP, MatrixBP, MatrixBPcached, CatBPzip };

struct Case {
  std::string name;
  Form form;
  int nstate;
  int breakpoints = -1;     // besides the root's; -1: one on every fourth branch
  bool categories = true;   // false: free per-site rates (all 1), no categories
  bool drawnRates = false;  // without categories: rates drawn, every site its own
};

struct Built {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

std::vector<double> Composition(int nstate, std::mt19937_64& g) {
  std::gamma_distribution<double> ga(2.0);
  std::vector<double> v(nstate);
  double sum = 0;
  for (double& x : v) sum += (x = ga(g));
  for (double& x : v) x /= sum;
  return v;
}

Built Build(const Synthetic& s, Form form, int ncat, int breakpoints, bool drawnRates) {
  Built b;
  b.param = handbuilt::Parameters(s.nstate, s.data);
  MCParameters& p = *b.param;
  const bool bp = form == Form::F81BP || form == Form::MatrixBP || form == Form::MatrixBPcached ||
                  form == Form::CatBPzip;
  const bool cat = form == Form::CatZip || form == Form::CatBPzip;
  p.GammaNcat = form == Form::MatrixBPcached ? 0 : ncat;
  p.Normalise = Yes;
  p.RefFastCompute = (form == Form::F81 || form == Form::F81BP) ? Yes : No;
  p.ModeFastCompute = Yes;
  p.SUBModelSwitch = cat ? 1 : 0;
  p.BPIModelSwitch = bp ? 1 : 0;
  b.state = std::make_unique<Quorvane>(b.param.get());
  Quorvane& q = *b.state;
  std::mt19937_64 g(7);
  q.IsInitMatrixBP = (form == Form::MatrixBP || form == Form::MatrixBPcached) ? Yes : No;

  handbuilt::InstallTree(q, s.parent, s.length);

  // Element by element: the reference matrix has this array plugged in.
  const std::vector<double> refPi = Composition(q.Nstate, g);
  for (int k = 0; k < q.Nstate; k++) q.RefStationary[k] = refPi[k];
  std::uniform_real_distribution<double> U(0.2, 2.0);
  for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = U(g);
  if (q.mSubMatrix) q.mSubMatrix->ComputeArray();
  if (p.RefFastCompute == Yes) {
    q.UpdateRefZipForAllSites();
    q.ComputeRefRateFactor();
  }

  // Modes: ten profiles, sites affiliated in turn.
  q.Nmode = 10;
  for (int m = 0; m < q.Nmode; m++) {
    const std::vector<double> profile = Composition(q.Nstate, g);
    for (int k = 0; k < q.Nstate; k++) q.Stationary[m][k] = profile[k];
  }
  for (int site = 0; site < q.Nsite; site++) q.Mode[site] = site % q.Nmode;
  q.UpdateModes();

  // Breakpoints: the root one and one on every fourth branch.
  handbuilt::AddBreakpoint(q, 0, q.branchRoot->indexTipNode, 0, Composition(q.Nstate, g));
  if (bp) {
    int k = 1;
    const int most = breakpoints < 0 ? MAXBP : std::min(breakpoints, MAXBP);
    for (int branch = 0; branch < q.Nnode && k <= most; branch += 4) {
      if (&q.branchTree[branch] == q.branchRoot) continue;
      handbuilt::AddBreakpoint(q, k++, branch, std::uniform_real_distribution<double>(0, 1)(g),
                    Composition(q.Nstate, g));
    }
  }
  if (cat && bp) {
    q.createZipCATBPstationary();
    q.resizeCATBPstationary();
    q.updateCATBPstationary();
  }
  if (cat) {
    q.UpdateZipForAllSites();
    q.ComputeRateFactorForAllModes();
  }
  q.gamma = 0.5;
  q.DiscCateRate();
  if (drawnRates) {
    std::gamma_distribution<double> rates(2.0, 0.5);
    for (int site = 0; site < q.Nsite; site++) q.rate[site] = rates(g);
  }
  if (form == Form::MatrixBPcached) {
    q.IsInitPruningWithPartial = Yes;
    q.SetWithPartialBUFFER();
  }
  return b;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double energy = 0;     // the last value computed
  double perSecond = 0;  // full evaluations per second
};

// Evaluations for at least `seconds`, each after change(n) (n counts them).
template <class Change>
Timing TimeEvaluations(Quorvane& q, double seconds, const Change& change) {
  Timing result;
  long n = 0;
  const double start = Now();
  double elapsed = 0;
  do {
    change(n);
    q.mLogSampling = -1;
    result.energy = q.logSampling();
    n++;
    elapsed = Now() - start;
  } while (elapsed < seconds);
  result.perSecond = n / elapsed;
  return result;
}

// Evaluates the whole likelihood again and again for at least `seconds`;
// with `throughBuffers` every evaluation first marks all the stored partial
// likelihoods stale, so that it is a full recomputation through them.
Timing TimeFullEvaluations(Quorvane& q, bool throughBuffers, double seconds) {
  return TimeEvaluations(q, seconds, [&q, throughBuffers](long) {
    if (throughBuffers) q.SetPartialFlagToZero();
  });
}

// Time of one evaluation with scaling over the time without it (which also
// skips its range checks). Single evaluations with and without alternate, so
// that load from elsewhere falls on both alike, and the tenth percentile of
// each side's times counts: on a busy machine the quick evaluations are the
// ones that ran undisturbed.
double ScalingCost(Quorvane& q, bool throughBuffers, double seconds) {
  std::vector<double> with, without;
  const double start = Now();
  while (Now() - start < seconds || with.size() < 10) {
    for (int side = 0; side < 2; side++) {
      scaling::enabled = side == 0;
      if (throughBuffers) q.SetPartialFlagToZero();
      q.mLogSampling = -1;
      const double t0 = Now();
      q.logSampling();
      (side == 0 ? with : without).push_back(Now() - t0);
    }
  }
  scaling::enabled = true;
  auto low = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 10];
  };
  return low(with) / low(without);
}

void Run(const Case& c, const Synthetic& s, int ncat, double seconds) {
  Built b = Build(s, c.form, c.categories ? ncat : 0, c.breakpoints, c.drawnRates);
  Quorvane& q = *b.state;
  const int categories = b.param->GammaNcat > 0 ? b.param->GammaNcat : 1;
  const bool cached = c.form == Form::MatrixBPcached;
  const Timing full = TimeFullEvaluations(q, cached, seconds);
  const double energy = full.energy;
  const double perSecond = full.perSecond;
  const double updates = perSecond * q.Nsite * (q.Nnode - 1) * categories;
  const double cost = ScalingCost(q, cached, seconds);
  std::printf("%-34s %2d states %d cat  energy %.6f  %10.1f eval/s  %8.1f M updates/s  scaling x%.3f\n",
              c.name.c_str(), q.Nstate, categories, energy, perSecond, updates / 1e6, cost);

  const bool keepable = c.categories && (c.form == Form::Matrix || c.form == Form::F81 ||
                                         c.form == Form::MatrixBP || c.form == Form::F81BP ||
                                         c.form == Form::CatBPzip);
  if (keepable) {
    // Kept partials (KeptPartials.h): one leaf branch's length changed per
    // evaluation, so that only its path to the root is recomputed.
    partials::Keep(q, true);
    const Timing t = TimeEvaluations(q, seconds, [&q](long n) {
      q.tree[n % q.Ntaxa].branchLength *= (n / q.Ntaxa) % 2 == 0 ? 1.25 : 0.8;
    });
    std::printf("%-34s %2d states %d cat  energy %.6f  %10.1f eval/s  (kept partials, one leaf branch changed)\n",
                (c.name + ", kept").c_str(), q.Nstate, categories, t.energy, t.perSecond);
    partials::Keep(q, false);
  }
  if (cached) {
    // The case the buffers are for: one leaf branch changed per evaluation.
    const Timing t = TimeEvaluations(
        q, seconds, [&q](long n) { q.updateWithPartialFlagToRoot(&q.branchTree[n % q.Ntaxa]); });
    std::printf("%-34s %2d states %d cat  energy %.6f  %10.1f eval/s  (one leaf branch stale)\n",
                (c.name + ", one branch").c_str(), q.Nstate, categories, t.energy, t.perSecond);
  }
  std::fflush(stdout);
}

// ---- States from an init file ----

struct InitForm {
  std::string name;
  std::string settings;  // lines put before the state section
  std::string state;     // lines put at the head of the state section
};

void RunInitForm(const std::string& path, const InitForm& form, double seconds) {
  std::unique_ptr<MCParameters> param = benchinit::LoadInit("bench_likelihood", path, form.settings, form.state);
  MCParameters& p = *param;
  Quorvane& q = *p.currentState;
  const int categories = p.GammaNcat > 0 ? p.GammaNcat : 1;
  const Timing full = TimeFullEvaluations(q, q.IsInitPruningWithPartial == Yes, seconds);
  const double energy = full.energy, perSecond = full.perSecond;
  const double updates = perSecond * q.Nsite * (q.Nnode - 1) * categories;
  const double cost = ScalingCost(q, q.IsInitPruningWithPartial == Yes, seconds);
  std::printf("%-30s %2d states %d cat %3d bp %4d modes  energy %.6f  %8.1f eval/s  %7.1f M updates/s  scaling x%.3f\n",
              form.name.c_str(), q.Nstate, categories, q.nbBP, q.Nmode, energy, perSecond,
              updates / 1e6, cost);
  std::fflush(stdout);
}

int RunInitFile(const std::string& path, double seconds) {
  const std::vector<InitForm> forms = {
      {"F81, node tree", "RefFastCompute Yes\nSUBModelSwitch 0\nBPIModelSwitch 0\n", ""},
      {"matrix, node tree", "RefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 0\n", ""},
      {"compressed CAT", "ModeFastCompute Yes\nSUBModelSwitch 1\nBPIModelSwitch 0\n", ""},
      {"breakpoints, F81 segments",
       "BPmodel Yes\nRefFastCompute Yes\nSUBModelSwitch 0\nBPIModelSwitch 1\n", ""},
      {"breakpoints, matrices",
       "BPmodel Yes\nRefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 1\n", ""},
      {"breakpoints, matrices, cached",
       "BPmodel Yes\nRefFastCompute No\nSUBModelSwitch 0\nBPIModelSwitch 1\nDiscreteGamma 0\n",
       "withPartial\n"},
      {"CAT+BP compressed",
       "BPmodel Yes\nModeFastCompute Yes\nSUBModelSwitch 1\nBPIModelSwitch 1\n", ""},
  };
  std::printf("%s, %.1f s per form\n", path.c_str(), seconds);
  for (const InitForm& form : forms) RunInitForm(path, form, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--init") {
    if (argc < 3) {
      std::fprintf(stderr, "usage: bench_likelihood --init <init file> [seconds > 0]\n");
      return 1;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 1.0;
    if (!(seconds > 0)) {
      std::fprintf(stderr, "usage: bench_likelihood --init <init file> [seconds > 0]\n");
      return 1;
    }
    return RunInitFile(argv[2], seconds);
  }
  const int ntaxa = argc > 1 ? std::atoi(argv[1]) : 32;
  const int nsite = argc > 2 ? std::atoi(argv[2]) : 1000;
  const double seconds = argc > 3 ? std::atof(argv[3]) : 1.0;
  if (ntaxa < 3 || nsite < 1 || !(seconds > 0)) {
    std::fprintf(stderr, "usage: bench_likelihood [taxa >= 3] [sites >= 1] [seconds > 0]\n");
    return 1;
  }
  const int ncat = 4;
  std::printf("%d taxa, %d sites, %.1f s per form, gamma with %d categories unless said\n", ntaxa,
              nsite, seconds, ncat);
  const Synthetic dna = Simulate(ntaxa, nsite, 4, 11);
  const Synthetic protein = Simulate(ntaxa, nsite, 20, 12);
  const std::vector<Case> cases = {
      {"F81, node tree", Form::F81, 4},
      {"F81, node tree", Form::F81, 20},
      {"matrix, node tree", Form::Matrix, 4},
      {"matrix, node tree", Form::Matrix, 20},
      {"compressed CAT", Form::CatZip, 4},
      {"compressed CAT", Form::CatZip, 20},
      {"breakpoints, F81 segments", Form::F81BP, 4},
      {"breakpoints, matrices", Form::MatrixBP, 4},
      {"breakpoints, matrices", Form::MatrixBP, 20},
      {"breakpoints, matrices, cached", Form::MatrixBPcached, 4},
      {"breakpoints, matrices, cached", Form::MatrixBPcached, 20},
      {"CAT+BP compressed", Form::CatBPzip, 4},
      {"CAT+BP compressed", Form::CatBPzip, 20},
      {"breakpoints, matrices, 0 bp", Form::MatrixBP, 4, 0},
      {"breakpoints, matrices, 1 bp", Form::MatrixBP, 4, 1},
      {"breakpoints, matrices, 0 bp", Form::MatrixBP, 20, 0},
      {"breakpoints, matrices, 1 bp", Form::MatrixBP, 20, 1},
      {"F81, node tree, no cat", Form::F81, 4, -1, false},
      {"matrix, node tree, no cat", Form::Matrix, 4, -1, false},
      {"matrix, node tree, no cat", Form::Matrix, 20, -1, false},
      {"compressed CAT, no cat", Form::CatZip, 4, -1, false},
      {"compressed CAT, no cat", Form::CatZip, 20, -1, false},
      {"breakpoints, F81 segments, no cat", Form::F81BP, 4, -1, false},
      {"breakpoints, matrices, no cat", Form::MatrixBP, 4, -1, false},
      {"breakpoints, matrices, no cat", Form::MatrixBP, 20, -1, false},
      {"CAT+BP compressed, no cat", Form::CatBPzip, 4, -1, false},
      {"matrix, node tree, drawn rates", Form::Matrix, 4, -1, false, true},
      {"matrix, node tree, drawn rates", Form::Matrix, 20, -1, false, true},
      {"breakpoints, matrices, drawn rates", Form::MatrixBP, 4, -1, false, true},
      {"compressed CAT, drawn rates", Form::CatZip, 4, -1, false, true},
  };
  // An optional fourth argument keeps the forms whose names contain it.
  const std::string only = argc > 4 ? argv[4] : "";
  for (const Case& c : cases) {
    if (c.name.find(only) == std::string::npos) continue;
    Run(c, c.nstate == 4 ? dna : protein, ncat, seconds);
  }
  return 0;
}
