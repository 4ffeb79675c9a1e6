// The invariant harness of the moves (see MoveHarness.h).

#include "MoveHarness.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "KeptPartials.h"
#include "LikelihoodWork.h"
#include "Quorvane.h"
#include "SubMatrix.h"
#include "mystream.h"
#include "MoveTypes.h"

namespace moveharness {

namespace {

// Collects the first difference found, with where it was found.
struct Findings {
  std::string first;
  // Keeps the earliest message and drops later ones, so the order in which the checks run decides
  // which difference is reported. An empty text stands for nothing found, so a message must not be
  // empty.
  void Add(const std::string& what) {
    if (first.empty()) first = what;
  }
  bool Clean() const { return first.empty(); }
};

// Seventeen significant digits tell any two distinct doubles apart, so two values that differ in
// their last bit do not print alike in a message.
template <class T>
std::string Show(T value) {
  std::ostringstream os;
  os.precision(17);
  os << value;
  return os.str();
}

bool Close(double a, double b, double tolerance) {
  if (a == b) return true;
  return std::fabs(a - b) <= tolerance * std::max({std::fabs(a), std::fabs(b), 1e-300});
}

// Exact equality of two arrays, bit for bit (NaNs of one pattern equal).
template <class T>
void SameArray(Findings& f, const std::string& what, const T* a, const T* b, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) {
    // A value unequal to itself is a NaN, so NaNs at the same place in both arrays pass, while a
    // NaN against a number is reported. One message per array is enough, hence the return.
    if (!(a[i] == b[i]) && !(a[i] != a[i] && b[i] != b[i])) {
      f.Add(what + "[" + std::to_string(i) + "] differs: " + Show(a[i]) + " and " + Show(b[i]));
      return;
    }
  }
}

void SameMatrix(Findings& f, const std::string& what, const SubMatrix* a, const SubMatrix* b) {
  // Both pointers must be set or both null before anything is dereferenced; two absent matrices
  // count as equal.
  if ((a == nullptr) != (b == nullptr)) {
    f.Add(what + " present in one state only");
    return;
  }
  if (a == nullptr) return;
  const int n = a->Nstate;
  // A stale eigen system (and the work area beside it) is whatever the last
  // decomposition left; both are brought up to date before the bytes are compared.
  a->EnsureEigenSystem();
  b->EnsureEigenSystem();
  // The block is compared as one run of 4n² + 2n values, 72 for 4 states and 1640 for 20. This
  // length must follow any change in the size of mArray.
  SameArray(f, what + " block", a->mArray, b->mArray, static_cast<std::size_t>(4 * n * n + 2 * n));
  SameArray(f, what + " composition", a->mStationary, b->mStationary, n);
}

// Loop bounds and row lengths come from x and its parameters, so y must have tables at least as
// large. Breakpoint loops run up to and including nbBP because slot 0 is the root breakpoint and
// the count leaves it out.
void SameBreakpointCaches(Findings& f, Quorvane& x, Quorvane& y) {
  MCParameters& p = *x.mParam;
  for (int k = 0; k <= x.nbBP; k++) {
    const BP* a = x.allBP[k];
    const BP* b = y.allBP[k];
    if (!a || !b) continue;
    SameMatrix(f, "matrix of breakpoint " + std::to_string(k), a->submatrix.get(), b->submatrix.get());
  }
  // The tables below are compared under the fast mode computation; with any other setting the
  // breakpoint matrices above are all there is to check.
  if (p.ModeFastCompute != Yes) return;
  if (!x.CATBPstationary.empty() && !y.CATBPstationary.empty()) {
    for (int k = 0; k <= x.nbBP; k++)
      for (int m = 0; m < x.Nmode; m++)
        SameArray(f, "CATBPstationary[" + std::to_string(k) + "][" + std::to_string(m) + "]",
                  x.CATBPstationary[k][m].data(), y.CATBPstationary[k][m].data(), x.Nstate);
  }
  if (!x.ZipCATBPstationary.empty() && !y.ZipCATBPstationary.empty()) {
    for (int k = 0; k <= x.nbBP; k++) {
      // A breakpoint may have no compressed table of its own; an empty one has no rows to index.
      if (x.ZipCATBPstationary[k].size() == 0) continue;
      for (int s = 0; s < x.Nsite; s++)
        SameArray(f, "ZipCATBPstationary[" + std::to_string(k) + "][" + std::to_string(s) + "]",
                  x.ZipCATBPstationary[k][s], y.ZipCATBPstationary[k][s], p.ZipSize[s]);
    }
  }
  if (!x.CATBPbeforeRoot.empty() && !y.CATBPbeforeRoot.empty()) {
    for (int m = 0; m < x.Nmode; m++)
      SameArray(f, "CATBPbeforeRoot[" + std::to_string(m) + "]", x.CATBPbeforeRoot[m].data(),
                y.CATBPbeforeRoot[m].data(), x.Nstate);
  }
  if (x.ZipCATBPbeforeRoot.size() > 0 && y.ZipCATBPbeforeRoot.size() > 0) {
    for (int s = 0; s < x.Nsite; s++)
      SameArray(f, "ZipCATBPbeforeRoot[" + std::to_string(s) + "]", x.ZipCATBPbeforeRoot[s],
                y.ZipCATBPbeforeRoot[s], p.ZipSize[s]);
  }
}

// Covers two separate stores, each compared when x has it switched on and both states have it
// allocated. The comparison is exact, as both states should have reached the same values by the
// same arithmetic.
void SamePartialVectors(Findings& f, Quorvane& x, Quorvane& y) {
  if (x.StorePartialLikelihoods && !x.PartialLikelihood.empty() && !y.PartialLikelihood.empty()) {
    for (int r = 0; r < x.Ntaxa; r++)
      for (int s = 0; s < x.Nsite; s++)
        SameArray(f, "stored partial likelihood row " + std::to_string(r) + " site " + std::to_string(s),
                  x.PartialLikelihood[r][s], y.PartialLikelihood[r][s], x.Nstate);
  }
  if (x.IsInitPruningWithPartial == Yes && !x.withPartialBranchBuf.empty() && !y.withPartialBranchBuf.empty()) {
    for (int j = 0; j < x.Nnode; j++)
      for (int s = 0; s < x.Nsite; s++)
        SameArray(f, "cached branch vector " + std::to_string(j) + " site " + std::to_string(s),
                  x.withPartialBranchBuf[j][s], y.withPartialBranchBuf[j][s], x.Nstate);
    for (int k = 0; k <= x.nbBP; k++) {
      if (x.withPartialBPbuf[k].size() == 0 || y.withPartialBPbuf[k].size() == 0) continue;
      for (int s = 0; s < x.Nsite; s++)
        SameArray(f, "cached breakpoint vector " + std::to_string(k) + " site " + std::to_string(s),
                  x.withPartialBPbuf[k][s], y.withPartialBPbuf[k][s], x.Nstate);
    }
  }
}

void SameHistory(Findings& f, Quorvane& x, Quorvane& y) {
  if (x.isInitFULLmapp != y.isInitFULLmapp) {
    f.Add("one state holds a history, the other not");
    return;
  }
  if (x.isInitFULLmapp != Yes) return;
  // Written as a negated equality so that a NaN on either side is reported as a difference.
  if (!(x.lastProbaMapping == y.lastProbaMapping)) {
    f.Add("lastProbaMapping differs: " + Show(x.lastProbaMapping) + " and " + Show(y.lastProbaMapping));
  }
  for (int i = 0; i < x.Nnode; i++) {
    for (int s = 0; s < x.Nsite; s++) {
      const int n = x.MAPPnbSub[i][s];
      // The counts must agree before the events are read, because n bounds the reads from both
      // states. Only the first n entries are compared, so anything left further on in the arrays
      // does not matter.
      if (n != y.MAPPnbSub[i][s]) {
        f.Add("history event count differs at node " + std::to_string(i) + " site " + std::to_string(s));
        return;
      }
      if (n == 0) continue;
      SameArray(f, "history positions", x.MAPPabscSub[i][s], y.MAPPabscSub[i][s], n);
      SameArray(f, "history states", x.MAPPstateSub[i][s], y.MAPPstateSub[i][s], n);
    }
  }
}

void SameStates(Findings& f, Quorvane& x, Quorvane& y) {
  const std::string a = RecordBytes(x);
  const std::string b = RecordBytes(y);
  if (a != b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) at++;
    // The position is the first unequal byte, or the shorter size when one record is the start of
    // the other: sizes 3 and 4 with three equal bytes give byte 3. The checks below still run, but
    // their findings no longer replace this one.
    f.Add("records differ from byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) +
          " and " + std::to_string(b.size()) + ")");
  }
  MCParameters& p = *x.mParam;
  SameArray(f, "mSiteLogSampling", x.mSiteLogSampling.data(), y.mSiteLogSampling.data(), x.Nsite);
  SameArray(f, "rate", x.rate.data(), y.rate.data(), x.Nsite);
  SameArray(f, "ModeRate", x.ModeRate.data(), y.ModeRate.data(), x.ModeRate.size());
  if (!(x.totalBranchLenght == y.totalBranchLenght)) f.Add("totalBranchLenght differs");
  SameMatrix(f, "reference matrix", x.mSubMatrix.get(), y.mSubMatrix.get());
  // The fast computation works from rate factors and compressed profiles, the other from one
  // matrix per mode, so just the set in use is compared.
  if (p.ModeFastCompute == Yes) {
    SameArray(f, "ModeRateFactor", x.ModeRateFactor.data(), y.ModeRateFactor.data(), x.Nmode);
    for (int s = 0; s < x.Nsite; s++)
      SameArray(f, "ZipStationary[" + std::to_string(s) + "]", x.ZipStationary[s], y.ZipStationary[s], p.ZipSize[s]);
  } else {
    for (int m = 0; m < x.Nmode; m++)
      SameMatrix(f, "mode matrix " + std::to_string(m), x.mMatrixArray[m].get(), y.mMatrixArray[m].get());
  }
  SameBreakpointCaches(f, x, y);
  SamePartialVectors(f, x, y);
  SameHistory(f, x, y);
}

// What a recomputation of the energies overwrites, and puts back.
struct EnergySnapshot {
  // Copies the values and keeps a reference to the state, which must outlive the snapshot. Nothing
  // is put back on destruction: the caller has to call Restore itself.
  explicit EnergySnapshot(Quorvane& state)
      : q(state), prior(q.mLogPrior), sampling(q.mLogSampling), posterior(q.mLogPosterior),
        sites(q.mSiteLogSampling), rates(q.rate), total(q.totalBranchLenght) {
    for (int k = 0; k <= q.nbBP; k++) vectors.push_back(q.allBP[k]->partialL);
    // The vectors are laid end to end without their lengths: with rows of 4, the second starts at
    // index 4. Restore finds them again by walking in the same order.
    ForEachCachedVector([this](double* v, int n) { cached.insert(cached.end(), v, v + n); });
    flags = q.withPartialBranchFlag;
    bpFlags = q.withPartialBPflag;
  }
  // Every cached partial vector of the breakpoint engine and every stored
  // partial likelihood, in one fixed order.
  template <class F>
  void ForEachCachedVector(F f) {
    if (q.IsInitPruningWithPartial == Yes && !q.withPartialBranchBuf.empty()) {
      for (auto& table : q.withPartialBranchBuf)
        for (int s = 0; s < table.size(); s++) f(table[s], table.rowLength(s));
      for (int k = 0; k <= q.nbBP && k < static_cast<int>(q.withPartialBPbuf.size()); k++)
        for (int s = 0; s < q.withPartialBPbuf[k].size(); s++) f(q.withPartialBPbuf[k][s], q.withPartialBPbuf[k].rowLength(s));
    }
    if (q.StorePartialLikelihoods && !q.PartialLikelihood.empty()) {
      for (auto& table : q.PartialLikelihood)
        for (int s = 0; s < table.size(); s++) f(table[s], table.rowLength(s));
    }
  }
  // Needs the same breakpoint count, buffer shapes and switches as when the snapshot was taken,
  // since the walk over the cached vectors depends on them and a change would shift each later
  // vector.
  void Restore() {
    q.mLogPrior = prior;
    q.mLogSampling = sampling;
    q.mLogPosterior = posterior;
    q.mSiteLogSampling = sites;
    q.rate = rates;
    q.totalBranchLenght = total;
    for (int k = 0; k <= q.nbBP; k++) q.allBP[k]->partialL = vectors[k];
    std::size_t at = 0;
    ForEachCachedVector([this, &at](double* v, int n) {
      std::copy(cached.begin() + at, cached.begin() + at + n, v);
      at += n;
    });
    q.withPartialBranchFlag = flags;
    q.withPartialBPflag = bpFlags;
  }
  Quorvane& q;
  double prior, sampling, posterior;
  std::vector<double> sites, rates;
  double total;
  std::vector<std::vector<double>> vectors;
  std::vector<double> cached;
  std::vector<int> flags, bpFlags;
};

void Compare(Findings& f, const std::string& what, double cached, double fresh, double tolerance) {
  if (!Close(cached, fresh, tolerance)) {
    f.Add(what + ": cached " + Show(cached) + ", recomputed " + Show(fresh));
  }
}

void FreshEnergies(Findings& f, Quorvane& q, double tolerance) {
  EnergySnapshot kept(q);
  // An energy of -1 marks one that has yet to be computed. The test precedes the reset below,
  // which sets that same mark, and can return without Restore because nothing has been changed so
  // far.
  if (kept.prior == -1 || kept.sampling == -1 || kept.posterior == -1) {
    f.Add("an energy is left stale after the move");
    return;
  }
  q.mLogPrior = q.mLogSampling = q.mLogPosterior = -1;
  // Without clearing the flags, the recomputation could reuse the very partial vectors it is meant
  // to check.
  if (q.IsInitPruningWithPartial == Yes) q.SetPartialFlagToZero();
  // From scratch: a state's kept partial vectors are set aside (left as they
  // are) for the recomputation, so that the cached energy is checked against
  // a full evaluation.
  batch::KeptBlocks& keptVectors = q.Work().kept;
  const bool keeping = keptVectors.on;
  keptVectors.on = false;
  // Called for its effect: the fresh values are read from the state's fields below, which is why
  // Restore has to wait until the comparisons are done.
  q.logPosterior();
  keptVectors.on = keeping;
  Compare(f, "prior energy", kept.prior, q.mLogPrior, tolerance);
  Compare(f, "likelihood energy", kept.sampling, q.mLogSampling, tolerance);
  Compare(f, "posterior energy", kept.posterior, q.mLogPosterior, tolerance);
  // Stops at the first finding, and does not start when an earlier check has already failed, as a
  // further message would be dropped anyway.
  for (int s = 0; s < q.Nsite && f.Clean(); s++) {
    Compare(f, "energy of site " + std::to_string(s), kept.sites[s], q.mSiteLogSampling[s], tolerance);
  }
  kept.Restore();
}

// Used while a history is held: the prior is recomputed and put back, then the mapping energy is
// checked through its buffers and against the history itself.
void FreshMapping(Findings& f, Quorvane& q, double tolerance) {
  EnergySnapshot kept(q);
  q.mLogPrior = -1;
  Compare(f, "prior energy (mapped)", kept.prior, q.logPrior(), tolerance);
  kept.Restore();
  double fromBuffers = 0;
  for (int s = 0; s < q.Nsite; s++) fromBuffers += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
  // The buffers hold log terms and the energy is minus their sum: sites of -3 and -2 with a
  // before-root term of -0.5 give 5.5.
  Compare(f, "mapping energy against its site buffers", q.lastProbaMapping, -fromBuffers, tolerance);
  Compare(f, "mapping energy against the held history", q.lastProbaMapping, q.FULLmappProba(), tolerance);
  for (int k = 0; k <= q.nbBP; k++) {
    double sum = 0;
    for (int s = 0; s < q.Nsite; s++) sum += q.FULLmappSiteAndBPProba[k][s];
    Compare(f, "area " + std::to_string(k) + " buffer against its sites", q.FULLmappBPProba[k], sum, tolerance);
  }
  // The same site-by-area table is now summed the other way. Checking both margins catches a move
  // that updates a table entry and just one of the two totals.
  for (int s = 0; s < q.Nsite; s++) {
    double sum = 0;
    for (int k = 0; k <= q.nbBP; k++) sum += q.FULLmappSiteAndBPProba[k][s];
    Compare(f, "site " + std::to_string(s) + " buffer against its areas", q.FULLmappSiteProba[s], sum, tolerance);
  }
}

}  // namespace

std::string RecordBytes(Quorvane& state) {
  // The process id keeps test programs running side by side apart. Within one process every call
  // shares the name, so calls must not overlap.
  static const std::string file = "/tmp/quorv-harness-" + std::to_string(getpid()) + ".record";
  {
    ocstream os(file);
    os << state;
    // Closed before the file is read back, so that buffered output has reached it.
    os.close();
  }
  std::ifstream is(file, std::ios::binary);
  std::stringstream bytes;
  bytes << is.rdbuf();
  is.close();
  std::remove(file.c_str());
  return bytes.str();
}

// Recomputing next alone is enough, because current has just been compared with it exactly. The
// result is empty when no difference was found.
std::string CheckStates(MCParameters& param, double relativeTolerance) {
  Findings f;
  Quorvane& next = *param.nextState;
  Quorvane& current = *param.currentState;
  SameStates(f, next, current);
  if (next.isInitFULLmapp == Yes) {
    FreshMapping(f, next, relativeTolerance);
  } else {
    FreshEnergies(f, next, relativeTolerance);
  }
  return f.first;
}

Report RunSchedule(MCParameters& param, int passes, double relativeTolerance) {
  Report report;
  MCParameters::ScheduleOperations ops = param.StateScheduleOperations();
  auto check = [&](const std::string& after) {
    // After the first failure the schedule runs on unchecked, so the report keeps the earliest
    // cause rather than its consequences.
    if (!report.failure.empty()) return;
    const std::string found = CheckStates(param, relativeTolerance);
    if (!found.empty()) report.failure = after + " (move " + std::to_string(report.moves) + "): " + found;
  };
  ops.runMove = [&](MoveType type, double delta, int n) {
    // The proposal is made on next, with current passed along as the other state; afterwards the
    // two must agree whether the move was accepted or refused.
    const double result = param.nextState->Move(type, delta, n, param.currentState.get());
    report.moves++;
    report.successes += result;
    check("after " + std::string(MoveTypeRowOf(type).name) + " " + Show(delta) + " " + std::to_string(n));
    return result;
  };
  // The original operation is copied before it is replaced and captured by value; calling through
  // ops inside the wrapper would make it call itself.
  auto draw = ops.drawMapping;
  ops.drawMapping = [&, draw] {
    draw();
    check("after a mapping draw");
  };
  auto refresh = ops.refreshEnergies;
  ops.refreshEnergies = [&, refresh] {
    refresh();
    check("after a mapping drop");
  };
  for (int pass = 0; pass < passes; pass++) param.MoveWith(ops);
  return report;
}

// Makes a single move outside any schedule and ignores its result, since the states must agree
// either way.
std::string MoveAndCheck(MCParameters& param, MoveType type, double delta, int N, double relativeTolerance) {
  param.nextState->Move(type, delta, N, param.currentState.get());
  const std::string found = CheckStates(param, relativeTolerance);
  return found.empty() ? "" : "after " + std::string(MoveTypeRowOf(type).name) + ": " + found;
}

}  // namespace moveharness
