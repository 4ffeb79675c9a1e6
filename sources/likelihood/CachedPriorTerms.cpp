// The Dirichlet sums of the prior energy, from shared log-gamma terms and kept
// logarithms, with the operations of Random::DirichletDensity and
// logMultiGammaStatPrior in the same order, so each sum has the same bits as
// one density per composition (logModeStatPrior(mode) scores one profile
// alone that way).

#include "CachedPriorTerms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MCParameters.h"
#include "PriorBounds.h"
#include "Quorvane.h"
#include "Random.h"

namespace {

// The logarithms of the entries of a series of compositions (slot k: one
// composition), with the values they were taken from: a slot whose values
// differ is taken again.
class CompositionLogs {
 public:
  // Room for slots 0 .. slots - 1 of n entries, so that Of moves nothing (the
  // logarithms it handed out stay where they are).
  void Prepare(int slots, int n) {
    if (n != n_) {
      n_ = n;
      kept_.clear();
      held_.clear();
    }
    if (static_cast<int>(held_.size()) < slots) {
      held_.resize(slots, 0);
      kept_.resize(static_cast<std::size_t>(slots) * 2 * n);
    }
  }

  const double* Of(int slot, const double* values, int n) {
    if (n != n_ || slot >= static_cast<int>(held_.size())) Prepare(slot + 1, n);
    double* kept = &kept_[static_cast<std::size_t>(slot) * 2 * n];
    if (!held_[slot] || !std::equal(values, values + n, kept)) Take(slot, values, n);
    return kept + n;
  }

 private:
  // The slot's values and their logarithms taken afresh (the rare path: the
  // common one only compares).
  __attribute__((noinline)) void Take(int slot, const double* values, int n) {
    double* kept = &kept_[static_cast<std::size_t>(slot) * 2 * n];
    std::copy(values, values + n, kept);
    for (int i = 0; i < n; i++) kept[n + i] = std::log(values[i]);
    held_[slot] = 1;
  }

  int n_ = 0;
  // slot after slot, side by side so that a sum over the slots reads one
  // array: the slot's n values, then their n logarithms
  std::vector<double> kept_;
  std::vector<char> held_;
};

thread_local CompositionLogs breakpointLogs;
thread_local CompositionLogs profileLogs;

// For each of `count` rows of n entries: start + term(j, row[j]) added over
// j = 0 .. n - 1 in that order, into out. Each sum is a chain of dependent
// additions, so four rows run side by side, each in its own order: the bits
// are those of one row at a time.
template <class Term>
void RowSums(const double* const* rows, int count, int n, double start, Term term, double* out) {
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    const double *a = rows[k], *b = rows[k + 1], *c = rows[k + 2], *d = rows[k + 3];
    double ra = start, rb = start, rc = start, rd = start;
    for (int j = 0; j < n; j++) {
      ra += term(j, a[j]);
      rb += term(j, b[j]);
      rc += term(j, c[j]);
      rd += term(j, d[j]);
    }
    out[k] = ra;
    out[k + 1] = rb;
    out[k + 2] = rc;
    out[k + 3] = rd;
  }
  for (; k < count; k++) {
    double r = start;
    for (int j = 0; j < n; j++) r += term(j, rows[k][j]);
    out[k] = r;
  }
}

// Random::DirichletDensity of any composition under concentration x centre:
// the log-gamma terms computed once.
class SharedDirichlet {
  // One entry's term of the density, as Random::DirichletDensity writes it.
  auto Term() const {
    const double* m = minusLogGamma_.data();
    const double* w = cMinusOne_.data();
    return [m, w](int i, double x) { return m[i] + w[i] * x; };
  }

 public:
  // Takes the terms of centre and concentration again, unless they are those held.
  void Set(const double* centre, double concentration, int n) {
    if (held_ && concentration_ == concentration && static_cast<int>(centre_.size()) == n &&
        std::equal(centre, centre + n, centre_.begin())) {
      return;
    }
    centre_.assign(centre, centre + n);
    concentration_ = concentration;
    held_ = true;
    minusLogGamma_.resize(n);
    cMinusOne_.resize(n);
    double total = 0;
    for (int i = 0; i < n; i++) {
      const double c = concentration * centre[i];
      total += c;
      minusLogGamma_[i] = -Random::logGamma(c);
      cMinusOne_[i] = c - 1;
    }
    logGammaTotal_ = Random::logGamma(total);
  }

  double Density(const double* logs) const {
    double result;
    RowSums(&logs, 1, static_cast<int>(cMinusOne_.size()), 0.0, Term(), &result);
    return result + logGammaTotal_;
  }

  // total + Density(logs[0]) + Density(logs[1]) + ..., added in that order.
  double AddDensities(double total, const double* const* logs, int count) const {
    std::vector<double>& sums = scratch_;
    sums.resize(count);
    RowSums(logs, count, static_cast<int>(cMinusOne_.size()), 0.0, Term(), sums.data());
    for (int k = 0; k < count; k++) total += sums[k] + logGammaTotal_;
    return total;
  }

 private:
  bool held_ = false;
  std::vector<double> centre_;
  double concentration_ = 0;
  mutable std::vector<double> scratch_;
  std::vector<double> minusLogGamma_, cMinusOne_;
  double logGammaTotal_ = 0;
};

// logMultiGammaStatPrior of any profile under one centre and concentration:
// its log-gamma terms taken once, and again only when the centre or the
// concentration moved.
class ProfilePrior {
 public:
  const ProfilePrior& Of(const double* centre, double alpha, int n) {
    if (held_ && alpha_ == alpha && static_cast<int>(centre_.size()) == n &&
        std::equal(centre, centre + n, centre_.begin())) {
      return *this;
    }
    held_ = true;
    centre_.assign(centre, centre + n);
    alpha_ = alpha;
    logGammaCA_.resize(n);
    cAMinusOne_.resize(n);
    for (int j = 0; j < n; j++) {
      logGammaCA_[j] = Random::logGamma(centre[j] * alpha);
      cAMinusOne_[j] = centre[j] * alpha - 1;
    }
    minusLogGammaA_ = -Random::logGamma(alpha);
    return *this;
  }

  // The energy of each profile from its logarithms, in the order of the
  // one-profile formula.
  void Energies(const double* const* logs, int count, double* energy) const {
    const double* g = logGammaCA_.data();
    const double* w = cAMinusOne_.data();
    RowSums(logs, count, static_cast<int>(cAMinusOne_.size()), minusLogGammaA_,
            [g, w](int j, double x) { return g[j] - w[j] * x; }, energy);
  }

 private:
  bool held_ = false;
  std::vector<double> centre_;
  double alpha_ = 0;
  std::vector<double> logGammaCA_, cAMinusOne_;
  double minusLogGammaA_ = 0;
};

thread_local ProfilePrior profilePrior;
thread_local std::vector<const double*> modeSlots;
thread_local std::vector<double> modeEnergies;

// The shared terms of the breakpoint compositions' prior, taken again only
// when a hyperparameter moved.
thread_local SharedDirichlet breakpointPrior;
thread_local CompositionLogs beforeRootLogs;
thread_local std::vector<const double*> breakpointSlots;

// log(i) for the counts met so far.
thread_local std::vector<double> countLogs;

// Per branch: the length whose logarithm is kept, and that logarithm.
struct KeptLog {
  double length = 0;
  double log = 0;
  bool held = false;
};
thread_local std::vector<KeptLog> branchLogs;

}  // namespace

namespace priorterms {

double BreakpointCompositionsDensity(const Quorvane& q) {
  SharedDirichlet& prior = breakpointPrior;
  prior.Set(q.statBPhyperParam.data(), q.BPhyperParamConcentration, q.Nstate);
  const int slots = q.nbBP + 1;
  CompositionLogs& logs = breakpointLogs;
  std::vector<const double*>& slotLogs = breakpointSlots;
  logs.Prepare(slots, q.Nstate);
  slotLogs.resize(slots);
  for (int i = 0; i < slots; i++) slotLogs[i] = logs.Of(i, q.allBP[i]->stationary.data(), q.Nstate);
  return prior.AddDensities(0, slotLogs.data(), slots);
}

double BeforeRootDensity(const Quorvane& q) {
  SharedDirichlet& prior = breakpointPrior;
  prior.Set(q.statBPhyperParam.data(), q.BPhyperParamConcentration, q.Nstate);
  return -prior.Density(beforeRootLogs.Of(0, q.BPbeforeRoot.data(), q.Nstate));
}

const double* CountLogs(int largest) {
  if (largest >= static_cast<int>(countLogs.size())) {
    const int from = static_cast<int>(countLogs.size());
    countLogs.resize(largest + 1);
    for (int j = from; j <= largest; j++) countLogs[j] = std::log(static_cast<double>(j));
  }
  return countLogs.data();
}

double LogOfBranchLength(int branch, double length) {
  if (branch >= static_cast<int>(branchLogs.size())) branchLogs.resize(branch + 1);
  KeptLog& kept = branchLogs[branch];
  if (!kept.held || kept.length != length) {
    kept.length = length;
    kept.log = std::log(length);
    kept.held = true;
  }
  return kept.log;
}

double LogModeStatPrior(Quorvane& q) {
  MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const int modes = q.Nmode;
  std::vector<double>& energy = modeEnergies;
  energy.assign(modes, 0.0);
  if (p.ModeStatPrior == MultiGamma) {
    const ProfilePrior& prior = profilePrior.Of(q.ModeStatCenter.data(), q.ModeStatAlpha, n);
    CompositionLogs& logs = profileLogs;
    std::vector<const double*>& slotLogs = modeSlots;
    logs.Prepare(modes, n);
    slotLogs.resize(modes);
    for (int mode = 0; mode < modes; mode++) slotLogs[mode] = logs.Of(mode, q.Stationary[mode], n);
    prior.Energies(slotLogs.data(), modes, energy.data());
  }
  double total = 0;
  for (int mode = 0; mode < modes; mode++) {
    double e = energy[mode];
    if (priorbounds::CompositionOutOfRange(q.Stationary[mode], n, priorbounds::ModeStatRatioBound)) {
      e += p.InfProb;
      p.StatInfCount++;
    }
    total += e;
  }
  return total;
}

double LogPrior(Quorvane& q) {
  const double kept = q.mLogPrior;
  q.mLogPrior = -1;
  const double e = q.logPrior();
  q.mLogPrior = kept;
  return e;
}

}  // namespace priorterms
