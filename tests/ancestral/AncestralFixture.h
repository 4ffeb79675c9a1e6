#ifndef ANCESTRAL_TEST_FIXTURE_H
#define ANCESTRAL_TEST_FIXTURE_H

// Small model states built by hand for the ancestral-state and simulation
// tests, and an independent description of the same model: the hidden
// variables of one site (nodes and breakpoints), the segments between them with
// their transition laws, computed here from first principles (F81 closed form,
// matrix exponential by scaling and squaring), so that the joint law of the
// states can be enumerated without the library's pruning or samplers.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Compositions.h"
#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace anc {

enum class Form { Poisson, Matrix, CatFull, CatZip };

struct BreakpointSpec {
  int branch;
  double abscisse;
  std::vector<double> stat;
};

struct Setup {
  Form form = Form::Poisson;
  int nstate = 4;
  std::vector<std::vector<int>> data;  // [taxon][site], -1 missing
  std::vector<int> parent;             // by node, -1 for the root; first child listed is left
  std::vector<double> length;          // by node
  std::vector<double> rootStat;        // composition of the root breakpoint
  std::vector<BreakpointSpec> bps;     // one per branch at most, added in order
  bool beforeRoot = false;
  std::vector<double> beforeRootStat;
  std::vector<double> rr;                    // exchangeabilities (matrix form), packed
  std::vector<std::vector<double>> profiles; // CAT modes
  std::vector<double> rateFactor;            // CAT modes
  std::vector<int> modes;                    // CAT: mode of each site
  int ncat = 0;
  double shape = 1;
};

struct Model {
  std::unique_ptr<MCParameters> param;
  std::unique_ptr<Quorvane> state;
};

inline void PlaceBreakpoint(Quorvane& q, BP* bp, bool ownMatrix) {
  if (ownMatrix) q.GiveBPownMatrix(bp);
}

inline Model Build(const Setup& s) {
  Model m;
  m.param = handbuilt::Parameters(s.nstate, s.data);
  MCParameters& p = *m.param;
  p.GammaNcat = s.ncat;
  p.Normalise = No;
  p.RefFastCompute = s.form == Form::Matrix ? No : Yes;
  p.ModeFastCompute = (s.form == Form::CatFull || s.form == Form::CatZip) ? Yes : No;
  m.state = std::make_unique<Quorvane>(m.param.get());
  Quorvane& q = *m.state;
  q.IsInitMatrixBP = s.form == Form::Matrix ? Yes : No;
  q.IsInitBPbeforeRoot = s.beforeRoot ? Yes : No;
  if (s.beforeRoot) q.BPbeforeRoot = s.beforeRootStat;
  if (!s.rr.empty()) {
    for (int i = 0; i < q.Nrr; i++) q.RefRR[i] = s.rr[i];
  }

  // the tree
  handbuilt::InstallTree(q, s.parent, s.length);

  // the breakpoints
  BP* root = q.allBP.create(0, &q);
  root->stationary = s.rootStat;
  root->rank = 0;
  root->indexBranch = q.branchRoot->indexTipNode;
  root->indexBPall = 0;
  root->abscisse = 0;
  PlaceBreakpoint(q, root, s.form == Form::Matrix);
  handbuilt::HangBreakpoint(q, root);
  q.nbBP = 0;
  int k = 1;
  for (const BreakpointSpec& spec : s.bps) {
    BP* bp = q.allBP.create(k, &q);
    bp->stationary = spec.stat;
    bp->indexBranch = spec.branch;
    bp->indexBPall = k;
    bp->abscisse = spec.abscisse;
    PlaceBreakpoint(q, bp, s.form == Form::Matrix);
    handbuilt::HangBreakpoint(q, bp);
    q.nbBP = k;
    k++;
  }

  // the CAT modes and their caches
  if (s.form == Form::CatFull || s.form == Form::CatZip) {
    q.Nmode = static_cast<int>(s.profiles.size());
    for (int md = 0; md < q.Nmode; md++) {
      for (int x = 0; x < q.Nstate; x++) q.Stationary[md][x] = s.profiles[md][x];
      q.ModeRateFactor[md] = s.rateFactor[md];
    }
    for (int site = 0; site < q.Nsite; site++) q.Mode[site] = s.modes[site];
    q.UpdateModes();
    q.resizeCATBPstationary();
    q.updateCATBPstationary();
    q.resizeCATBPbeforeRoot();
    q.updateCATBPbeforeRoot();
    q.createZipCATBPstationary();
    for (int md = 0; md < q.Nmode; md++) q.updateZipCATBPstationaryForMode(md);
    q.createZipCATBPbeforeRoot();
    q.updateZipCATBPbeforeRootForAllSite();
  }
  q.gamma = s.shape;
  if (s.ncat != 0) q.DiscCateRate();
  return m;
}

// ---- the independent description ----

using Matrix = std::vector<std::vector<double>>;  // P[from][to]

inline Matrix F81(const std::vector<double>& law, double t) {
  const int n = static_cast<int>(law.size());
  const double e = std::exp(-t);
  Matrix P(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) P[i][j] = (1 - e) * law[j] + (i == j ? e : 0);
  return P;
}

inline Matrix Multiply(const Matrix& A, const Matrix& B) {
  const int n = static_cast<int>(A.size());
  Matrix C(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++)
    for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++) C[i][j] += A[i][k] * B[k][j];
  return C;
}

// exp(Q t) for the reversible generator with rate pi_j rr(i, j) from i to j.
inline Matrix MatrixExponential(const std::vector<double>& pi, const std::vector<double>& rr, double t) {
  const int n = static_cast<int>(pi.size());
  auto rrAt = [&](int i, int j) {
    const int a = std::min(i, j), b = std::max(i, j);
    return rr[(2 * n - a - 1) * a / 2 + b - a - 1];
  };
  Matrix Q(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++) {
    double out = 0;
    for (int j = 0; j < n; j++) {
      if (j == i) continue;
      Q[i][j] = pi[j] * rrAt(i, j) * t;
      out += Q[i][j];
    }
    Q[i][i] = -out;
  }
  int squarings = 0;
  double norm = 0;
  for (int i = 0; i < n; i++) norm = std::max(norm, std::fabs(Q[i][i]) * 2);
  while (norm > 0.05) {
    norm /= 2;
    squarings++;
  }
  const double scale = std::ldexp(1.0, -squarings);
  Matrix A(n, std::vector<double>(n));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) A[i][j] = Q[i][j] * scale;
  Matrix P(n, std::vector<double>(n, 0.0)), term(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; i++) P[i][i] = term[i][i] = 1;
  for (int order = 1; order <= 20; order++) {
    term = Multiply(term, A);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) term[i][j] /= order;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) P[i][j] += term[i][j];
  }
  for (int s = 0; s < squarings; s++) P = Multiply(P, P);
  return P;
}

using compositions::Normalised;
using compositions::ProductLaw;

// The compressed alphabet of one site, rebuilt here: the states seen in taxon
// order of first appearance, then one pooled state when some state is unseen.
struct SiteAlphabet {
  std::vector<int> seen;
  int size = 0;
  int nstate = 0;
  int Zip(int state) const {
    if (state < 0) return -1;
    for (size_t k = 0; k < seen.size(); k++)
      if (seen[k] == state) return static_cast<int>(k);
    return static_cast<int>(seen.size());
  }
  std::vector<double> ZipLaw(const std::vector<double>& law) const {
    std::vector<double> out(size, 0.0);
    for (int x = 0; x < nstate; x++) out[Zip(x)] += law[x];
    return out;
  }
};

inline SiteAlphabet AlphabetAt(const Setup& s, int site) {
  SiteAlphabet a;
  a.nstate = s.nstate;
  for (const auto& row : s.data) {
    const int x = row[site];
    if (x >= 0 && std::find(a.seen.begin(), a.seen.end(), x) == a.seen.end()) a.seen.push_back(x);
  }
  a.size = static_cast<int>(a.seen.size()) + (static_cast<int>(a.seen.size()) < s.nstate ? 1 : 0);
  return a;
}

// Variables of one site: nodes 0..Nnode-1, then breakpoint k (1-based) at
// Nnode + k - 1. A segment carries the law from its top variable to its bottom.
struct Segment {
  int top, bottom;
  Matrix P;
};

struct SiteModel {
  int nstate = 0;        // states of the space (compressed size for CatZip)
  int nvar = 0;
  int rootVar = 0;
  std::vector<int> observed;  // per variable: a state, or -1 hidden / missing
  std::vector<double> rootLaw;
  std::vector<Segment> segments;

  double Joint(const std::vector<int>& x) const {
    double p = rootLaw[x[rootVar]];
    for (const Segment& seg : segments) p *= seg.P[x[seg.top]][x[seg.bottom]];
    return p;
  }

  // Every assignment with the observed variables fixed, and its joint weight.
  std::map<std::vector<int>, double> Enumerate() const {
    std::map<std::vector<int>, double> out;
    std::vector<int> free;
    std::vector<int> x(nvar, 0);
    for (int v = 0; v < nvar; v++) {
      if (observed[v] >= 0) {
        x[v] = observed[v];
      } else {
        free.push_back(v);
      }
    }
    long total = 1;
    for (size_t i = 0; i < free.size(); i++) total *= nstate;
    for (long code = 0; code < total; code++) {
      long c = code;
      for (int v : free) {
        x[v] = static_cast<int>(c % nstate);
        c /= nstate;
      }
      out[x] = Joint(x);
    }
    return out;
  }
};

// The model of one site at the given rate (the category rate, or 1).
inline SiteModel SiteModelOf(const Setup& s, int site, double rate) {
  const int nnode = static_cast<int>(s.parent.size());
  const int ntaxa = static_cast<int>(s.data.size());
  const bool cat = s.form == Form::CatFull || s.form == Form::CatZip;
  const bool zip = s.form == Form::CatZip;
  const SiteAlphabet alphabet = AlphabetAt(s, site);
  const int mode = cat ? s.modes[site] : 0;
  const double factor = cat ? s.rateFactor[mode] : 1;

  auto lawOf = [&](const std::vector<double>& stat) {
    std::vector<double> law = cat ? ProductLaw(s.profiles[mode], stat) : Normalised(stat);
    return zip ? alphabet.ZipLaw(law) : law;
  };
  auto transition = [&](const std::vector<double>& stat, double t) {
    if (s.form == Form::Matrix) return MatrixExponential(Normalised(stat), s.rr, t);
    return F81(lawOf(stat), t);
  };

  SiteModel m;
  m.nstate = zip ? alphabet.size : s.nstate;
  m.nvar = nnode + static_cast<int>(s.bps.size());
  m.observed.assign(m.nvar, -1);
  for (int i = 0; i < ntaxa; i++) m.observed[i] = zip ? alphabet.Zip(s.data[i][site]) : s.data[i][site];
  std::vector<std::vector<double>> bottomStat(nnode);
  std::vector<int> order;
  for (int i = 0; i < nnode; i++)
    if (s.parent[i] < 0) order.push_back(i);
  m.rootVar = order[0];
  for (size_t k = 0; k < order.size(); k++)
    for (int j = 0; j < nnode; j++)
      if (s.parent[j] == order[k]) order.push_back(j);
  for (int node : order) {
    if (s.parent[node] < 0) {
      bottomStat[node] = s.rootStat;
      continue;
    }
    std::vector<double> stat = bottomStat[s.parent[node]];
    const double L = s.length[node];
    int above = s.parent[node];
    double position = 0;
    for (size_t k = 0; k < s.bps.size(); k++) {
      if (s.bps[k].branch != node) continue;
      const int v = nnode + static_cast<int>(k);
      m.segments.push_back({above, v, transition(stat, (s.bps[k].abscisse - position) * L * rate * factor)});
      above = v;
      position = s.bps[k].abscisse;
      stat = s.bps[k].stat;
    }
    m.segments.push_back({above, node, transition(stat, (1 - position) * L * rate * factor)});
    bottomStat[node] = stat;
  }
  const std::vector<double> rootComposition = s.beforeRoot ? s.beforeRootStat : s.rootStat;
  m.rootLaw = s.form == Form::Matrix ? Normalised(rootComposition) : lawOf(rootComposition);
  return m;
}

// The assignment a sampler left for one site, in the variable order above.
inline std::vector<int> Drawn(const Quorvane& q, double** node, double** bp, int site) {
  std::vector<int> x;
  for (int n = 0; n < q.Nnode; n++) x.push_back(static_cast<int>(node[n][site]));
  for (int k = 0; k < q.nbBP; k++) x.push_back(static_cast<int>(bp[k][site]));
  return x;
}

// Pearson statistic of observed counts against expected probabilities, with
// cells of small expectation pooled; returns {statistic, degrees of freedom}.
inline std::pair<double, int> ChiSquare(const std::map<std::vector<int>, double>& probability,
                                        const std::map<std::vector<int>, long>& counts, long total) {
  double stat = 0;
  int cells = 0;
  double pooledExpected = 0;
  long pooledObserved = 0;
  long seenInModel = 0;
  for (const auto& [key, p] : probability) {
    auto it = counts.find(key);
    const long o = it == counts.end() ? 0 : it->second;
    seenInModel += o;
    const double e = p * total;
    if (e < 5) {
      pooledExpected += e;
      pooledObserved += o;
      continue;
    }
    stat += (o - e) * (o - e) / e;
    cells++;
  }
  if (pooledExpected > 0) {
    stat += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
    cells++;
  }
  if (seenInModel != total) stat = 1e300;  // a draw outside the support
  return {stat, cells - 1};
}

// A generous bound for a chi-square with df degrees of freedom.
inline double ChiSquareBound(int df) { return df + 6 * std::sqrt(2.0 * df) + 10; }

// The four-taxon tree of the sampler tests (leaves 0-3, node 4 above 0 and 1,
// node 5 above 2 and 3, root 6) with a breakpoint on branch 4 and one on leaf
// branch 3, their compositions, exchangeabilities and two CAT modes.
inline void FourTaxonTree(Setup& s) {
  s.parent = {4, 4, 5, 5, 6, 6, -1};
  s.length = {0.3, 0.5, 0.2, 0.6, 0.25, 0.4, 0};
  s.rootStat = {0.1, 0.2, 0.3, 0.4};
  s.bps = {{4, 0.4, {0.4, 0.3, 0.2, 0.1}}, {3, 0.5, {0.25, 0.15, 0.35, 0.25}}};
  s.rr = {1.0, 2.0, 0.5, 0.7, 1.5, 1.2};
  s.profiles = {{0.5, 0.2, 0.2, 0.1}, {0.1, 0.1, 0.4, 0.4}};
  s.rateFactor = {1.3, 0.8};
}

// The ancestral sampler of a form.
inline double Sample(Quorvane& q, Form form, double** node, double** bp) {
  switch (form) {
    case Form::Poisson: return q.mornavalPoissonWithBP(node, bp);
    case Form::Matrix: return q.mornavalMatrixWithBP(node, bp);
    case Form::CatFull: return q.mornavalCatBP(node, bp);
    default: return q.mornavalZipCATBP(node, bp);
  }
}

}  // namespace anc

#endif
