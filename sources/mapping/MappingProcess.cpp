// Jump processes of the breakpoint areas and the rejection draw of one segment.

#include "MappingProcess.h"

#include <limits>
#include <sstream>

#include "Fatal.h"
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

// The state entered by a jump out of `last`: one uniform, the first state whose running
// sum of normalised jump probabilities exceeds it. When rounding leaves the sum short of
// the uniform, the last state with a positive probability is taken.
int DrawJump(const JumpLaw& law, int last) {
  const double v = Random::Uniform();
  const double* running = law.running.data() + static_cast<std::size_t>(last) * law.n;
  for (int i = 0; i < law.n; i++) {
    if (running[i] > v) return i;
  }
  return law.lastPositive[last];
}

}  // namespace

JumpLaw::JumpLaw(const double* rates, int nstate)
    : G(rates),
      n(nstate),
      running(static_cast<std::size_t>(nstate) * nstate),
      lastPositive(nstate),
      logJump(static_cast<std::size_t>(nstate) * nstate) {
  std::vector<double> weights(n);
  for (int x = 0; x < n; x++) {
    const double out = -Leaving(G, n, x);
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
      running[static_cast<std::size_t>(x) * n + i] = run;
      logJump[static_cast<std::size_t>(x) * n + i] = std::log(Jumping(G, n, x, i));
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
  DrawnEvents& attempt = work.attempt;
  // the first waiting time's truncation to the segment is the same at every attempt
  const double firstReach = -std::expm1(Leaving(G, n, a) * r * length);
  long failures = 0;
  for (;;) {
    attempt.clear();
    int last = a;
    double elapsed = 0;
    double attemptLp = 0;
    bool first = true;
    for (;;) {
      const double u = Random::Uniform();
      const double dr = Leaving(G, n, last) * r;
      double t;
      if (first && a != b) {
        // exponential of rate -dr truncated to [0, length]: at least one event
        t = -std::log1p(-u * firstReach) / -dr;
      } else {
        t = dr < 0 ? std::log1p(-u) / dr : std::numeric_limits<double>::infinity();
      }
      first = false;
      if (elapsed + t >= length) {
        attemptLp += (length - elapsed) * dr;
        break;
      }
      const int next = DrawJump(law, last);
      attemptLp += dr * t + law.logJump[static_cast<std::size_t>(last) * n + next];
      elapsed += t;
      attempt.position.push_back(offset + elapsed);
      attempt.state.push_back(next);
      last = next;
    }
    if (last == b) {
      out.position.insert(out.position.end(), attempt.position.begin(), attempt.position.end());
      out.state.insert(out.state.end(), attempt.state.begin(), attempt.state.end());
      lp = attemptLp;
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
