// Scores of a breakpoint birth, death or position move from the branch's sorted events,
// and the site-by-site rewrite of the matrix form's buffers once one is accepted. The
// stretches follow the area terms of the buffers: on a branch with breakpoints a stretch
// holds the events strictly inside it and enters with the state of the last event before
// it; a branch without any holds all of its own.

#include "BreakpointRescore.h"

#include <cmath>
#include <vector>

#include "BranchEventIndex.h"
#include "BreakpointMoveSteps.h"
#include "MappingProcess.h"
#include "MappingStatistics.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace bpmoves {

namespace {

const char kRewrite[] = "bpmoves::WriteChange";

// Jumps counted by kind, so that each kind takes its logarithm once.
struct JumpTally {
  int n = 0;
  std::vector<double> count;  // n x n
  std::vector<int> kinds;     // those counted
  void Reset(int states) {
    if (states != n || count.empty()) {
      n = states;
      count.assign(static_cast<std::size_t>(n) * n, 0.0);
    } else {
      for (int k : kinds) count[k] = 0;
    }
    kinds.clear();
  }
  void Add(int from, int to) {
    const int k = from * n + to;
    if (count[k] == 0) kinds.push_back(k);
    count[k] += 1;
  }
  // sum of count x ln q(x, y) under G
  double Terms(const double* G) const {
    double total = 0;
    for (int k : kinds) total += count[k] * std::log(mapping::Jumping(G, n, k / n, k % n));
    return total;
  }
};

// Working space kept between moves, so that a move allocates nothing once warm.
struct Scratch {
  std::vector<double> times;  // per state
  JumpTally jumps;
  std::vector<Stretch> region;
  std::vector<double> site;  // per site
};
Scratch& Work() {
  thread_local Scratch scratch;
  return scratch;
}

bool MatrixForm(const Quorvane& q) { return FormOf(q) == MappedForm::Matrix; }

const double* Generator(const BP* bp) { return bp->submatrix->Q[0]; }

bool SameStretch(const Stretch& a, const Stretch& b) {
  return a.bp == b.bp && a.node == b.node && a.lo == b.lo && a.hi == b.hi && a.whole == b.whole;
}

bool Holds(const BranchStretches& list, const Stretch& s) {
  for (int i = 0; i < list.count; i++)
    if (SameStretch(list.item[i], s)) return true;
  return false;
}

// Events of a stretch: [first, last) of the branch's sorted events.
void EventRange(mapping::BranchEventIndex& index, const Stretch& s, int count, int& first, int& last) {
  if (s.whole) {
    first = 0;
    last = count;
    return;
  }
  first = index.FirstAfter(s.node, s.lo);
  last = index.FirstFrom(s.node, s.hi);
  if (last < first) last = first;
}

// Adds a stretch's rate-weighted times and jumps to the scratch tallies (matrix form).
void Tally(Quorvane& q, mapping::BranchEventIndex& index, const Stretch& s, Scratch& work) {
  const std::vector<mapping::BranchEventIndex::Event>& events = index.Events(q, s.node);
  int first = 0;
  int last = 0;
  EventRange(index, s, static_cast<int>(events.size()), first, last);
  index.AddTimes(q, s.node, s.lo, s.hi, work.times.data());
  for (int e = first; e < last; e++) work.jumps.Add(events[e].from, events[e].to);
}

// The history's terms on one stretch under the area of the stretch's breakpoint.
double StretchTerms(Quorvane& q, mapping::BranchEventIndex& index, const Stretch& s) {
  if (MatrixForm(q)) {
    const int n = q.Nstate;
    const double* G = Generator(s.bp);
    Scratch& work = Work();
    work.times.assign(n, 0.0);
    work.jumps.Reset(n);
    Tally(q, index, s, work);
    double total = work.jumps.Terms(G);
    for (int x = 0; x < n; x++) total += mapping::Leaving(G, n, x) * work.times[x];
    return total;
  }
  const std::vector<mapping::BranchEventIndex::Event>& events = index.Events(q, s.node);
  int first = 0;
  int last = 0;
  EventRange(index, s, static_cast<int>(events.size()), first, last);
  const RowTable<double>& pi = q.ZipCATBPstationary[s.bp->indexBPall];
  double total = 0;
  for (int e = first; e < last; e++) total += std::log(pi[events[e].site][events[e].to]);
  return total;
}

// The stretches below branch b that take the area in force at its bottom: every branch
// reached through branches without breakpoints, to its first breakpoint.
void Below(const Branch& b, std::vector<Stretch>& into) {
  for (const Branch* c : {b.leftB, b.rightB}) {
    if (c == nullptr) continue;
    const double L = *c->branchLenght;
    if (c->nbBP == 0) {
      into.push_back({c->indexTipNode, 0.0, L, true, nullptr});
      Below(*c, into);
    } else {
      into.push_back({c->indexTipNode, 0.0, c->branchBPs[1]->abscisse * L, false, nullptr});
    }
  }
}

// Each site's terms on one stretch under generator G, handed to sink(site, term): the
// walk of the area terms, on this stretch alone.
template <class Sink>
void SiteTerms(const Quorvane& q, const Stretch& st, const double* G, Sink&& sink) {
  const int n = q.Nstate;
  const int node = st.node;
  const Branch& b = q.branchTree[node];
  const int parent = b.upB->indexTipNode;
  for (int s = 0; s < q.Nsite; s++) {
    const double r = q.rate[s];
    const int count = q.MAPPnbSub[node][s];
    const double* position = q.MAPPabscSub[node][s];
    const int* entered = q.MAPPstateSub[node][s];
    int current = mapping::CheckedState(q.MAPPnodeState[parent][s], n, kRewrite, "node", parent, s);
    double t = 0;
    int i = 0;
    if (!st.whole)
      for (; i < count && position[i] < st.lo; i++) current = entered[i];
    double from = st.lo;
    for (; i < count && (st.whole || position[i] < st.hi); i++) {
      if (!st.whole && !(position[i] > st.lo)) continue;
      t += mapping::Leaving(G, n, current) * r * (position[i] - from) +
           std::log(mapping::Jumping(G, n, current, entered[i]));
      current = entered[i];
      from = position[i];
    }
    t += mapping::Leaving(G, n, current) * r * (st.hi - from);
    sink(s, t);
  }
}

// Adds (sign +1) or takes off (-1) a stretch's terms under bp's area in the buffers.
void WriteStretch(Quorvane& q, const Stretch& st, const BP* bp, double sign) {
  const int area = bp->indexBPall;
  double* row = q.FULLmappSiteAndBPProba[area];
  double total = 0;
  SiteTerms(q, st, Generator(bp), [&](int s, double t) {
    row[s] += sign * t;
    q.FULLmappSiteProba[s] += sign * t;
    total += t;
  });
  q.FULLmappBPProba[area] += sign * total;
}

}  // namespace

void BranchStretches::Read(const Branch& b, const BP* skip) {
  const double L = *b.branchLenght;
  const int node = b.indexTipNode;
  const BP* in[BranchBPslotNumber];
  int n = 0;
  in[n++] = b.branchBPs[0];
  for (int r = 1; r <= b.nbBP; r++)
    if (b.branchBPs[r] != skip) in[n++] = b.branchBPs[r];
  count = n;
  if (n == 1) {
    item[0] = {node, 0.0, L, true, in[0]};
    return;
  }
  for (int j = 0; j < n; j++) {
    const double lo = j == 0 ? 0.0 : in[j]->abscisse * L;
    const double hi = j + 1 == n ? L : in[j + 1]->abscisse * L;
    item[j] = {node, lo, hi, false, in[j]};
  }
}

double StretchChange(Quorvane& q, const BranchStretches& before, const BranchStretches& after) {
  mapping::BranchEventIndex& index = mapping::StatisticsOf(q).EventIndex(q, MatrixForm(q));
  double change = 0;
  for (int i = 0; i < after.count; i++)
    if (!Holds(before, after.item[i])) change += StretchTerms(q, index, after.item[i]);
  for (int i = 0; i < before.count; i++)
    if (!Holds(after, before.item[i])) change -= StretchTerms(q, index, before.item[i]);
  return change;
}

double BelowChange(Quorvane& q, const Branch& b, const BP* from, const BP* to) {
  if (from == to) return 0;
  mapping::BranchEventIndex& index = mapping::StatisticsOf(q).EventIndex(q, MatrixForm(q));
  Scratch& work = Work();
  work.region.clear();
  Below(b, work.region);
  if (!MatrixForm(q)) {
    const RowTable<double>& was = q.ZipCATBPstationary[from->indexBPall];
    const RowTable<double>& now = q.ZipCATBPstationary[to->indexBPall];
    double total = 0;
    for (const Stretch& s : work.region) {
      const std::vector<mapping::BranchEventIndex::Event>& events = index.Events(q, s.node);
      int first = 0;
      int last = 0;
      EventRange(index, s, static_cast<int>(events.size()), first, last);
      for (int e = first; e < last; e++) {
        const int site = events[e].site;
        const int k = events[e].to;
        total += std::log(now[site][k]) - std::log(was[site][k]);
      }
    }
    return total;
  }
  // the region's times and jumps, then their terms under both processes
  const int n = q.Nstate;
  work.times.assign(n, 0.0);
  work.jumps.Reset(n);
  for (const Stretch& s : work.region) Tally(q, index, s, work);
  const double* G0 = Generator(from);
  const double* G1 = Generator(to);
  double total = work.jumps.Terms(G1) - work.jumps.Terms(G0);
  for (int x = 0; x < n; x++)
    total += (mapping::Leaving(G1, n, x) - mapping::Leaving(G0, n, x)) * work.times[x];
  return total;
}

double BranchChange::Score(Quorvane& q) const {
  return StretchChange(q, before, after) + BelowChange(q, q.branchTree[before.item[0].node], from, to);
}

void BranchChange::Write(Quorvane& q, const BP* dropped) const {
  for (int i = 0; i < before.count; i++) {
    const Stretch& s = before.item[i];
    if (s.bp != dropped && !Holds(after, s)) WriteStretch(q, s, s.bp, -1);
  }
  for (int i = 0; i < after.count; i++) {
    const Stretch& s = after.item[i];
    if (!Holds(before, s)) WriteStretch(q, s, s.bp, +1);
  }
  if (from == to) return;
  const Branch& b = q.branchTree[before.item[0].node];
  std::vector<Stretch>& region = Work().region;
  region.clear();
  Below(b, region);
  for (const Stretch& s : region) {
    if (from != dropped) WriteStretch(q, s, from, -1);
    WriteStretch(q, s, to, +1);
  }
}

}  // namespace bpmoves
