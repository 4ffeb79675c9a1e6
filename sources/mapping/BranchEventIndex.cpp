/*
 * Answers two questions about a branch: which events lie in a stretch of it, and how much
 * rate-weighted time its sites spend in each state there. Sync records what the index stands for
 * and marks the branch records stale; Events and AddTimes then rebuild a stale record through
 * Record. The position searches read a record as it stands, so Events or AddTimes must come first
 * for that branch after a Sync. Times come from running sums stored at each event, so a stretch
 * costs two lookups and a subtraction.
 */
#include "BranchEventIndex.h"

#include <algorithm>
#include <cstring>

#include "MappingProcess.h"
#include "Quorvane.h"

namespace mapping {

namespace {
const char kIndex[] = "mapping::BranchEventIndex";
}

void BranchEventIndex::Sync(const Quorvane& q, unsigned long historyStamp, bool withTimes) {
  const bool sameRates = static_cast<int>(rates.size()) == q.Nsite &&
                         std::memcmp(rates.data(), q.rate.data(), rates.size() * sizeof(double)) == 0;
  // An index built with times also serves a request without them; the reverse forces a rebuild.
  if (historyStamp == stamp && n == q.Nstate && static_cast<int>(branches.size()) == q.Nnode && sameRates &&
      (times || !withTimes))
    return;
  stamp = historyStamp;
  n = q.Nstate;
  times = withTimes;
  rates.assign(q.rate.begin(), q.rate.begin() + q.Nsite);
  branches.resize(q.Nnode);
  for (BranchRecord& r : branches) r.built = false;
}

BranchEventIndex::BranchRecord& BranchEventIndex::Record(const Quorvane& q, int node) {
  BranchRecord& r = branches[node];
  const Branch& b = q.branchTree[node];
  const int parent = b.upB == nullptr ? -1 : b.upB->indexTipNode;
  if (!r.built || r.stamp != stamp || r.length != *b.branchLenght || r.parent != parent) Build(q, node, r);
  return r;
}

// The reference points into the record, so a later rebuild of the branch changes the list under
// it.
const std::vector<BranchEventIndex::Event>& BranchEventIndex::Events(const Quorvane& q, int node) {
  return Record(q, node).events;
}

int BranchEventIndex::FirstAfter(int node, double p) const {
  const std::vector<Event>& e = branches[node].events;
  return static_cast<int>(
      std::upper_bound(e.begin(), e.end(), p, [](double v, const Event& x) { return v < x.position; }) - e.begin());
}

// With events at 1, 2, 2 and 5, p = 2 gives 1 here and 3 from FirstAfter.
int BranchEventIndex::FirstFrom(int node, double p) const {
  const std::vector<Event>& e = branches[node].events;
  return static_cast<int>(
      std::lower_bound(e.begin(), e.end(), p, [](const Event& x, double v) { return x.position < v; }) - e.begin());
}

void BranchEventIndex::Build(const Quorvane& q, int node, BranchRecord& r) {
  const Branch& b = q.branchTree[node];
  r.built = true;
  r.stamp = stamp;
  r.length = *b.branchLenght;
  r.parent = b.upB == nullptr ? -1 : b.upB->indexTipNode;
  r.events.clear();
  r.at.clear();
  r.integral.clear();
  r.mass.clear();
  if (r.parent < 0) return;  // the root branch holds no event of a segment
  const int sites = q.Nsite;
  if (times) r.mass.assign(n, 0.0);
  for (int s = 0; s < sites; s++) {
    // Without times this stays 0, so the events' `from` means nothing then.
    int current = 0;
    if (times) {
      current = CheckedState(q.MAPPnodeState[r.parent][s], n, kIndex, "node", r.parent, s);
      r.mass[current] += q.rate[s];
    }
    const int count = q.MAPPnbSub[node][s];
    const double* position = q.MAPPabscSub[node][s];
    const int* entered = q.MAPPstateSub[node][s];
    for (int e = 0; e < count; e++) {
      r.events.push_back({position[e], s, current, entered[e]});
      if (times) current = CheckedState(entered[e], n, kIndex, "event", node, s);
    }
  }
  std::stable_sort(r.events.begin(), r.events.end(),
                   [](const Event& x, const Event& y) { return x.position < y.position; });
  if (!times) return;
  const std::size_t count = r.events.size();
  r.at.assign(count + 1, 0.0);
  r.integral.assign((count + 1) * n, 0.0);
  // Growing the table keeps row 0, the mass at the top, from which the later rows follow.
  r.mass.resize((count + 1) * n);
  for (std::size_t j = 1; j <= count; j++) {
    const Event& e = r.events[j - 1];
    r.at[j] = e.position;
    const double step = e.position - r.at[j - 1];
    const double* massBefore = &r.mass[(j - 1) * n];
    const double* integralBefore = &r.integral[(j - 1) * n];
    double* mass = &r.mass[j * n];
    double* integral = &r.integral[j * n];
    // One site of rate 2 leaving state 0 for state 1 at 0.3 gives integral row {0.6, 0} and mass
    // row {0, 2} after the event.
    for (int x = 0; x < n; x++) {
      integral[x] = integralBefore[x] + massBefore[x] * step;
      mass[x] = massBefore[x];
    }
    const double rate = q.rate[e.site];
    mass[e.from] -= rate;
    mass[e.to] += rate;
  }
}

void BranchEventIndex::AddIntegral(const BranchRecord& r, double t, double sign, double* out) const {
  // The search skips entry 0, so j is 0 before the first event and never negative; at tied
  // positions it takes the last row.
  const std::size_t j = static_cast<std::size_t>(
      std::upper_bound(r.at.begin() + 1, r.at.end(), t) - r.at.begin() - 1);
  const double* integral = &r.integral[j * n];
  const double* mass = &r.mass[j * n];
  const double step = t - r.at[j];
  for (int x = 0; x < n; x++) out[x] += sign * (integral[x] + mass[x] * step);
}

void BranchEventIndex::AddTimes(const Quorvane& q, int node, double lo, double hi, double* out) {
  const BranchRecord& r = Record(q, node);
  // Empty for the root or an index without times: out is left unchanged.
  if (r.at.empty()) return;
  AddIntegral(r, hi, +1, out);
  // The integral at the top is zero, so lo = 0 needs no subtraction.
  if (lo > 0) AddIntegral(r, lo, -1, out);
}

}  // namespace mapping
