// Jump processes of the breakpoint areas and the rejection draw of one segment.

#include "MappingProcess.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "Fatal.h"
#include "LogEstimate.h"
#include "Quorvane.h"
#include "Random.h"
#include "SubMatrix.h"

namespace mapping {

namespace {

// Failed attempts after which a segment is checked for a reachable end state. A segment
// whose end state can be reached almost always succeeds long before; checking only then
// keeps the graph walk out of the ordinary draws.
constexpr long kAttemptsBeforeReachCheck = 10000;

// Whether the jumps of G lead from a to b in some number of steps.
bool Reachable(const double* G, int n, int a, int b) {
  std::vector<char> seen(n, 0);
  std::vector<int> stack{a};
  seen[a] = 1;
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    if (x == b) return true;
    for (int y = 0; y < n; y++) {
      if (!seen[y] && y != x && Jumping(G, n, x, y) > 0) {
        seen[y] = 1;
        stack.push_back(y);
      }
    }
  }
  return false;
}

// Slots of the start table per state: the least power of two at or above 2n, so that
// a scan seldom passes more than one state.
int StartSlots(int n) {
  int slots = 1;
  while (slots < 2 * n) slots *= 2;
  return slots;
}

// An attempt's waiting times are first taken from estimates within a relative 1e-8
// of the draw's own; an attempt is decided on them only where the sum stands
// further than this fraction of the segment from its end, and recomputed
// exactly otherwise, so the outcome is always the one the exact times give. The
// exact times of an accepted attempt are recomputed from its uniforms.
constexpr double kWaitMargin = 1e-6;

// Rates and lengths far enough from 0 and infinity for the estimates' bounds.
constexpr double kOrdinaryLow = 1e-100;
inline bool Ordinary(double x) {
  const double m = std::fabs(x);
  return m >= kOrdinaryLow && m <= 1 / kOrdinaryLow;
}

// -log(1 - v) for v in [0, 1), within a relative 2e-8: the series up to v^4
// where v is small, else the estimated logarithm of 1 - v (at least 2^-53),
// whose error and rounding then cost little of the result.
inline double MinusLogOfOneMinus(double v, const LogTable& table) {
  if (v < 0x1p-6) return v * (1 + v * (0.5 + v * (1.0 / 3 + v * 0.25)));
  return -LogEstimate(1 - v, table);
}

// A step's waiting time exactly as the draw takes it, and an attempt's times
// recomputed from its uniforms (DrawWork::waits, jumps).
struct Waiting {
  bool truncatedFirst;  // the first wait is conditioned on ending inside the segment
  double firstReach;

  double Time(double u, double dr, bool truncated) const {
    if (truncated) return -std::log1p(-u * firstReach) / -dr;
    return dr < 0 ? std::log1p(-u) / dr : std::numeric_limits<double>::infinity();
  }

  // The time of the attempt's last jump.
  double Elapsed(const JumpLaw& law, int a, double r, const DrawWork& work) const {
    double elapsed = 0;
    int last = a;
    for (std::size_t i = 0; i < work.waits.size(); i++) {
      elapsed += Time(work.waits[i], Leaving(law.G, law.n, last) * r, i == 0 && truncatedFirst);
      last = work.jumps[i];
    }
    return elapsed;
  }

  // Appends the accepted attempt's events to out; returns its log-density.
  double Replay(const JumpLaw& law, int a, double length, double r, double offset,
                const DrawWork& work, DrawnEvents& out) const {
    double lp = 0;
    double elapsed = 0;
    int last = a;
    for (std::size_t i = 0; i < work.waits.size(); i++) {
      const double dr = Leaving(law.G, law.n, last) * r;
      const double t = Time(work.waits[i], dr, i == 0 && truncatedFirst);
      const int next = work.jumps[i];
      lp += dr * t + law.logJump[static_cast<std::size_t>(last) * law.n + next];
      elapsed += t;
      out.position.push_back(offset + elapsed);
      out.state.push_back(next);
      last = next;
    }
    return lp + (length - elapsed) * (Leaving(law.G, law.n, last) * r);
  }
};

}  // namespace

JumpLaw::JumpLaw(const double* rates, int nstate)
    : G(rates),
      n(nstate),
      running(static_cast<std::size_t>(nstate) * (nstate + 1) + 1, 0.0),
      lastPositive(nstate),
      logJump(static_cast<std::size_t>(nstate) * nstate),
      inverseOut(nstate) {
  std::vector<double> weights(n);
  for (int x = 0; x < n; x++) {
    const double out = -Leaving(G, n, x);
    inverseOut[x] = 1 / out;
    double sum = 0;
    for (int i = 0; i < n; i++) {
      weights[i] = (i == x) ? 0 : Jumping(G, n, x, i) / out;
      sum += weights[i];
    }
    double run = 0;
    lastPositive[x] = x;
    for (int i = 0; i < n; i++) {
      if (weights[i] > 0) lastPositive[x] = i;
      run += weights[i] / sum;
      running[static_cast<std::size_t>(x) * (n + 1) + i] = run;
      logJump[static_cast<std::size_t>(x) * n + i] = std::log(Jumping(G, n, x, i));
    }
    running[static_cast<std::size_t>(x) * (n + 1) + n] = std::numeric_limits<double>::infinity();
  }
  slots = StartSlots(n);
  startOf.resize(static_cast<std::size_t>(n) * slots);
  for (int x = 0; x < n; x++) {
    const double* run = runningOf(x);
    int i = 0;
    for (int k = 0; k < slots; k++) {
      const double low = k * (1.0 / slots);
      while (i < n && !(run[i] > low)) i++;
      startOf[static_cast<std::size_t>(x) * slots + k] = i;
    }
  }
}

void JumpRates::MakeLaws() {
  laws.clear();
  laws.resize(table.size());
}

JumpRates JumpRates::Matrices(Quorvane& state, const char* caller) {
  JumpRates rates;
  rates.n = state.Nstate;
  rates.table.assign(state.nbBP + 1, nullptr);
  for (int k = 0; k <= state.nbBP; k++) {
    BP* bp = state.allBP[k];
    if (bp == nullptr || !bp->submatrix) {
      Fatal(std::string("ERROR: ") + caller + ", breakpoint " + std::to_string(k) +
            " has no matrix of its own\n");
    }
    rates.table[k] = bp->submatrix->Q[0];
  }
  rates.MakeLaws();
  return rates;
}

JumpRates JumpRates::Poisson(Quorvane& state) {
  JumpRates rates;
  const int n = state.Nstate;
  rates.n = n;
  rates.own.assign(static_cast<std::size_t>(state.nbBP + 1) * n * n, 0.0);
  rates.table.assign(state.nbBP + 1, nullptr);
  for (int k = 0; k <= state.nbBP; k++) {
    const double* pi = state.allBP[k]->stationary.data();
    double* G = rates.own.data() + static_cast<std::size_t>(k) * n * n;
    for (int x = 0; x < n; x++) {
      double out = 0;
      for (int y = 0; y < n; y++) {
        if (y == x) continue;
        G[y * n + x] = pi[y];
        out += pi[y];
      }
      G[x * n + x] = -out;
    }
    rates.table[k] = G;
  }
  rates.MakeLaws();
  return rates;
}

void RefuseState(double value, int nstate, const char* caller, const char* what, int index,
                 int site) {
  std::ostringstream message;
  message << "ERROR: " << caller << ", state " << value << " out of range 0.." << nstate - 1
          << " at " << what << " " << index << " site " << site << ", exiting !!!\n";
  Fatal(message.str());
}

const double* RootComposition(const Quorvane& state) {
  if (state.IsInitBPbeforeRoot == Yes) return state.BPbeforeRoot.data();
  return state.branchRoot->branchBPs[0]->stationary.data();
}

SegmentDraw DrawSegmentByRejection(const double* G, int n, int a, int b, double length, double r,
                                   double offset, DrawnEvents& out, double& lp) {
  DrawWork work;
  return DrawSegmentByRejection(JumpLaw(G, n), a, b, length, r, offset, out, lp, work);
}

SegmentDraw DrawSegmentByRejection(const JumpLaw& law, int a, int b, double length, double r,
                                   double offset, DrawnEvents& out, double& lp, DrawWork& work) {
  const double* G = law.G;
  const int n = law.n;
  if (a != b && !(-Leaving(G, n, a) * r * length > 0)) return SegmentDraw::Impossible;
  // the first waiting time's truncation to the segment is the same at every attempt
  const double firstReach = -std::expm1(Leaving(G, n, a) * r * length);
  const Waiting waiting{a != b, firstReach};
  // From a == b the first waiting time outlasts the segment exactly when u >= firstReach;
  // a uniform clearly above it is an attempt without events, decided without the
  // logarithm. The margin dwarfs the few ulps by which the rounded comparison of the
  // waiting time can stray from that threshold, so every outcome is the one the
  // logarithm gives.
  const double surelyQuiet = a == b ? firstReach * (1 + 1e-9) : 2.0;
  // An attempt runs on estimates of its waiting times (kWaitMargin) where the rate and
  // the segment are ordinary numbers, and on the draw's own times elsewhere.
  const bool estimated = Ordinary(r) && Ordinary(length) && (a == b || firstReach >= kOrdinaryLow);
  const double inverseRate = 1 / r;
  const double surelyPast = length * (1 + kWaitMargin);
  const double surelyShort = length * (1 - kWaitMargin);
  const LogTable& logTable = TheLogTable();
  UniformRun uniforms;  // nothing else draws until the segment is done
  long failures = 0;
  for (;;) {
    work.waits.clear();
    work.jumps.clear();
    int last = a;
    double elapsed = 0;  // the estimate until `exact`, then the draw's own sum
    bool exact = !estimated;
    for (bool first = true;; first = false) {
      const double u = uniforms.Uniform();
      if (first && u > surelyQuiet) break;
      const double dr = Leaving(G, n, last) * r;
      const bool truncated = first && waiting.truncatedFirst;
      bool ends = false;
      bool decided = false;
      if (!exact) {
        if (!(dr < 0)) {
          ends = decided = true;  // nothing leaves `last`: the wait has no end
        } else if (Ordinary(dr)) {
          const double estimate =
              elapsed + MinusLogOfOneMinus(truncated ? u * firstReach : u, logTable) * (law.inverseOut[last] * inverseRate);
          if (estimate >= surelyPast) {
            ends = decided = true;
          } else if (estimate < surelyShort) {
            elapsed = estimate;
            decided = true;
          }
        }
        if (!decided) {
          exact = true;
          elapsed = waiting.Elapsed(law, a, r, work);
        }
      }
      if (!decided) {
        const double t = waiting.Time(u, dr, truncated);
        ends = elapsed + t >= length;
        if (!ends) elapsed += t;
      }
      if (ends) break;
      work.waits.push_back(u);
      last = JumpState(law, last, uniforms.Uniform());
      work.jumps.push_back(last);
    }
    if (last == b) {
      lp = waiting.Replay(law, a, length, r, offset, work, out);
      return SegmentDraw::Accepted;
    }
    if (++failures == kAttemptsBeforeReachCheck && !Reachable(G, n, a, b)) {
      return SegmentDraw::Impossible;
    }
  }
}

void StoreEvents(const DrawnEvents& events, int node, int site, int** nbSub, double*** abscSub,
                 int*** stateSub) {
  const int count = static_cast<int>(events.position.size());
  nbSub[node][site] = count;
  delete[] abscSub[node][site];
  delete[] stateSub[node][site];
  abscSub[node][site] = nullptr;
  stateSub[node][site] = nullptr;
  if (count == 0) return;
  abscSub[node][site] = new double[count];
  stateSub[node][site] = new int[count];
  for (int i = 0; i < count; i++) {
    abscSub[node][site][i] = events.position[i];
    stateSub[node][site][i] = events.state[i];
  }
}

}  // namespace mapping
