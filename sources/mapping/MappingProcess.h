#ifndef MAPPINGPROCESS_H
#define MAPPINGPROCESS_H

// What the history samplers and scorers of the matrix and Poisson forms share:
// the jump process in force in each breakpoint area, the geometry of a branch's
// segments, and the rejection draw of one segment's path.
//
// Jump-rate table layout (one per area, n x n doubles, row-major):
//   G[y * n + x] is the rate of jumping from x to y (x != y) and G[x * n + x]
//   minus the total rate out of x. This is the layout of a SubMatrix generator
//   (its Q block), so a breakpoint's own matrix is read in place.

#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "BPmodel.h"

class Quorvane;

namespace mapping {

// The jump process of one area as the rejection draw reads it: the rates, and for each
// state x the running sums of the normalised jump probabilities out of x
// (runningOf(x)[i]: sum over j <= i of q(x, j) / -d(x), each term divided by their
// sum; runningOf(x)[n] is infinite, so a scan stops there without a bound check), the
// last state with a positive one, and ln q(x, y) (logJump[x * n + y]). These
// are the terms a jump would otherwise form each time, formed once with the same
// arithmetic in the same order, so every draw and density is the same.
struct JumpLaw {
  const double* G = nullptr;
  int n = 0;
  std::vector<double> running;  // n + 1 per state
  std::vector<int> lastPositive;
  std::vector<double> logJump;
  std::vector<double> inverseOut;  // 1 / -d(x), for the bounds on waiting times
  // Where the search for a jump's state may start: for a uniform v in
  // [k / slots, (k + 1) / slots), no state before startOf[x * slots + k] has a
  // running sum above v, so the scan from there finds the state the scan from 0
  // finds, in a step or two instead of up to n. slots is a power of two, so v *
  // slots and k / slots are exact.
  int slots = 0;
  std::vector<int> startOf;
  JumpLaw(const double* rates, int nstate);
  const double* runningOf(int x) const { return running.data() + static_cast<std::size_t>(x) * (n + 1); }
};

// The state entered by a jump out of `last` for the uniform v: the first state whose
// running sum of normalised jump probabilities exceeds v. When rounding leaves the sum
// short of v, the last state with a positive probability is taken.
inline int JumpState(const JumpLaw& law, int last, double v) {
  const double* running = law.runningOf(last);
  const int k = static_cast<int>(v * law.slots);
  const int start = law.startOf[static_cast<std::size_t>(last) * law.slots + k];
  // The state is nearly always the table's start or the next one: both sums
  // are read at once and the scan's first two steps taken without a branch to
  // mispredict (runningOf(x)[n + 1] may be read: it is the next row's first
  // entry, or the one the table holds past its last row).
  const int past = !(running[start] > v);
  int i = start + past + (past & !(running[start + 1] > v));
  while (!(running[i] > v)) i++;
  return i < law.n ? i : law.lastPositive[last];
}

// The jump process of every live area 0..nbBP, indexed by the breakpoint's indexBPall.
class JumpRates {
 public:
  // Each breakpoint's own matrix (its generator must be current).
  static JumpRates Matrices(Quorvane& state, const char* caller);
  // The Poisson process with breakpoints: in area k a jump happens at rate 1 (per unit of
  // branch length times the site's rate) and enters state y with probability pi_k(y), the
  // composition of allBP[k]; jumps to the current state are not events. This is the
  // process whose transition law e^-t + (1 - e^-t) pi the pruning and the node-state
  // samplers use.
  static JumpRates Poisson(Quorvane& state);

  const double* of(int area) const { return table[area]; }
  // Formed at the first draw in the area: the density scorers, which build a
  // JumpRates per call and read only the generators, never pay for them.
  const JumpLaw& lawOf(int area) const {
    if (!laws[area]) laws[area] = std::make_unique<JumpLaw>(table[area], n);
    return *laws[area];
  }
  int size() const { return n; }

 private:
  void MakeLaws();
  int n = 0;
  std::vector<const double*> table;
  std::vector<double> own;  // the Poisson tables
  mutable std::vector<std::unique_ptr<JumpLaw>> laws;
};

inline double Leaving(const double* G, int n, int x) { return G[x * n + x]; }
inline double Jumping(const double* G, int n, int x, int y) { return G[y * n + x]; }

// Fractions of the branch at the top and bottom of segment j (0..nbBP).
inline double SegmentTopFraction(const Branch* b, int j) {
  return j == 0 ? 0.0 : b->branchBPs[j]->abscisse;
}
inline double SegmentBottomFraction(const Branch* b, int j) {
  return j == b->nbBP ? 1.0 : b->branchBPs[j + 1]->abscisse;
}
inline int SegmentArea(const Branch* b, int j) { return b->branchBPs[j]->indexBPall; }

// Area of the segment of branch b (of length L) holding position p, segment k holding
// [a_k L, a_{k+1} L); a branch without breakpoints is all its top area. -1 where no
// segment holds p (the very bottom of a branch with breakpoints).
inline int SegmentAreaHolding(const Branch* b, double L, double p) {
  if (b->nbBP == 0) return SegmentArea(b, 0);
  for (int k = 0; k <= b->nbBP; k++) {
    if (SegmentTopFraction(b, k) * L <= p && p < SegmentBottomFraction(b, k) * L) return SegmentArea(b, k);
  }
  return -1;
}

// Hands (area, site, state) of every stored substitution of every branch but the root's
// to sink, branch by branch, site by site, in stored order; one that no segment holds is
// passed over. (A template so that this header needs no full state type.)
template <class State, class Sink>
void ForEachStoredSubstitution(const State& q, Sink&& sink) {
  for (int i = 0; i < q.Nnode; i++) {
    const Branch* b = &q.branchTree[i];
    if (b == q.branchRoot) continue;
    const double L = *b->branchLenght;
    for (int s = 0; s < q.Nsite; s++) {
      for (int e = 0; e < q.MAPPnbSub[i][s]; e++) {
        const int area = SegmentAreaHolding(b, L, q.MAPPabscSub[i][s][e]);
        if (area >= 0) sink(area, s, q.MAPPstateSub[i][s][e]);
      }
    }
  }
}

// A node or breakpoint state held as a double, read by truncation toward zero.
inline int StateOf(double value) { return static_cast<int>(std::trunc(value)); }

// A state read from a node or breakpoint buffer, checked against the alphabet size: a
// value outside 0..nstate-1 ends the process with a message naming the caller and place.
// `what` and `index` name the place ("node" 4, "breakpoint" 2).
[[noreturn]] void RefuseState(double value, int nstate, const char* caller, const char* what,
                              int index, int site);
inline int CheckedState(double value, int nstate, const char* caller, const char* what, int index,
                        int site) {
  const int s = StateOf(value);
  if (!(value > -1 && s >= 0 && s < nstate)) RefuseState(value, nstate, caller, what, index, site);
  return s;
}

// The composition the root state is drawn from: BPbeforeRoot when the state has one,
// otherwise the root breakpoint's composition.
const double* RootComposition(const Quorvane& state);

// Events of one branch collected while drawing, top to bottom.
struct DrawnEvents {
  std::vector<double> position;
  std::vector<int> state;
  void clear() {
    position.clear();
    state.clear();
  }
};

// Working space of a history draw, reused from segment to segment and branch
// to branch (a branch's events are stored before its children are drawn).
struct DrawWork {
  DrawnEvents events;           // the branch being drawn
  std::vector<double> waits;    // one rejection attempt: the uniform of each jump's waiting time
  std::vector<int> jumps;       // and the state it entered
  std::vector<double> times;    // event positions of one uniformised segment
};

// Result of a segment draw.
enum class SegmentDraw { Accepted, Impossible };

// Draws by rejection a path of the jump process G from state a to state b over a segment of
// `length` branch units at site rate r: paths are simulated forward from a, the first
// waiting time conditioned on an event inside the segment when a differs from b, until one
// ends in b. The accepted path's events are appended to `out` at offset + their time from
// the segment's top; lp receives its log-density (d(x) r per unit of time spent in x, and
// ln q(x, y) per jump). Impossible: no path can end in b (a zero-length or rate-free
// segment between different states, or b unreachable from a); nothing is appended then.
SegmentDraw DrawSegmentByRejection(const double* G, int n, int a, int b, double length, double r,
                                   double offset, DrawnEvents& out, double& lp);
// The same from an area's prepared law, with the attempt in `work` (whose `events` may
// be `out`).
SegmentDraw DrawSegmentByRejection(const JumpLaw& law, int a, int b, double length, double r,
                                   double offset, DrawnEvents& out, double& lp, DrawWork& work);

// Stores a branch's events in the cells [node][site] of the event tables (arrays of
// exactly the count; absent cells when there is none). A cell already present is freed.
void StoreEvents(const DrawnEvents& events, int node, int site, int** nbSub, double*** abscSub,
                 int*** stateSub);

}  // namespace mapping

#endif
