// Sufficient statistics of the held history per breakpoint area (matrix per breakpoint),
// and the scores and buffer rewrites of the mapped moves taken from them. The area split
// follows the area terms of MappingAreaTerms.cpp exactly: on a branch with breakpoints a
// segment holds its events strictly inside (lo, hi), and enters with the state of the last
// event before lo.

#include "MappingStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Fatal.h"
#include "MappingProcess.h"
#include "Quorvane.h"
#include "SubMatrix.h"

namespace mapping {

namespace {

const char kStatistics[] = "mapping::MappingStatistics";

// The generator of area k (allBP[k]'s own matrix).
const double* AreaGenerator(const Quorvane& q, int k) {
  const BP* bp = q.allBP[k];
  if (bp == nullptr || !bp->submatrix) {
    Fatal(std::string("ERROR: ") + kStatistics + ", breakpoint " + std::to_string(k) +
          " has no matrix of its own\n");
  }
  return bp->submatrix->Q[0];
}

}  // namespace

void MappingStatistics::ReadKey(const Quorvane& q, std::vector<double>& into,
                                std::vector<std::vector<double>>& areaInto) const {
  into.clear();
  into.push_back(q.Nstate);
  into.push_back(q.Nsite);
  into.push_back(q.Nnode);
  into.push_back(q.branchRoot->indexTipNode);
  for (int i = 0; i < q.Nnode; i++) {
    const Branch& b = q.branchTree[i];
    into.push_back(b.upB == nullptr ? -1 : b.upB->indexTipNode);
    into.push_back(b.branchLenght == nullptr ? -1 : *b.branchLenght);
  }
  into.insert(into.end(), q.rate.begin(), q.rate.begin() + q.Nsite);

  // per area, the segments it holds: branch, and where the segment starts and ends
  // (-1 for a branch without breakpoints, which is walked whole)
  areaInto.resize(q.nbBP + 1);
  for (std::vector<double>& area : areaInto) area.clear();
  for (int i = 0; i < q.Nnode; i++) {
    const Branch* b = &q.branchTree[i];
    if (b == q.branchRoot) continue;
    if (b->nbBP == 0) {
      std::vector<double>& area = areaInto[SegmentArea(b, 0)];
      area.push_back(i);
      area.push_back(-1);
      continue;
    }
    for (int j = 0; j <= b->nbBP; j++) {
      std::vector<double>& area = areaInto[SegmentArea(b, j)];
      area.push_back(i);
      area.push_back(SegmentTopFraction(b, j));
      area.push_back(SegmentBottomFraction(b, j));
    }
  }
}

namespace {

// Moves the entries of v to their new slots (from[a]: the old slot of new slot a, or -1
// for a slot gathered again, left empty).
template <class T>
void Permute(std::vector<T>& v, const std::vector<int>& from) {
  std::vector<T> moved(from.size());
  for (std::size_t a = 0; a < from.size(); a++)
    if (from[a] >= 0) moved[a] = std::move(v[from[a]]);
  v.swap(moved);
}

}  // namespace

void MappingStatistics::Refresh(Quorvane& q) {
  ReadKey(q, scratchKey, scratchAreaKey);
  const bool sameBase = built && scratchKey == key;
  if (sameBase && scratchAreaKey == areaKey) return;
  if (!sameBase) {
    key.swap(scratchKey);
    areaKey.swap(scratchAreaKey);
    Rebuild(q);
    built = true;
    return;
  }
  // Same history, tree and rates: a birth, death or position move changed the segments
  // of a few areas. An area whose segments are all as before keeps its statistics, found
  // at its own slot or one away (a death moves the slots above it down by one).
  const int before = areas;
  areas = static_cast<int>(scratchAreaKey.size());
  std::vector<int> from(areas, -1);
  std::vector<char> taken(before, 0);
  for (int a = 0; a < areas; a++) {
    for (int o : {a, a + 1, a - 1}) {
      if (o < 0 || o >= before || taken[o] || areaKey[o] != scratchAreaKey[a]) continue;
      from[a] = o;
      taken[o] = 1;
      break;
    }
  }
  areaKey.swap(scratchAreaKey);
  Permute(weightedTime, from);
  Permute(jumpCount, from);
  Permute(timeStart, from);
  Permute(timeState, from);
  Permute(timeValue, from);
  Permute(jumpStart, from);
  Permute(jumpPair, from);
  Permute(jumpKinds, from);
  Permute(logGenerator, from);
  Permute(jumpLogs, from);
  Permute(logsKept, from);
  std::vector<char> gather(areas);
  for (int a = 0; a < areas; a++) gather[a] = from[a] < 0;
  Gather(q, gather);
}

void MappingStatistics::Rebuild(Quorvane& q) {
  n = q.Nstate;
  sites = q.Nsite;
  areas = q.nbBP + 1;
  weightedTime.resize(areas);
  jumpCount.resize(areas);
  timeStart.resize(areas);
  timeState.resize(areas);
  timeValue.resize(areas);
  jumpStart.resize(areas);
  jumpPair.resize(areas);
  jumpKinds.resize(areas);
  logGenerator.resize(areas);
  jumpLogs.resize(areas);
  logsKept.resize(areas);
  rootCount.assign(n, 0.0);
  const int root = q.branchRoot->indexTipNode;
  for (int s = 0; s < sites; s++) rootCount[q.MAPPstateSub[root][s][0]] += 1;
  Gather(q, std::vector<char>(areas, 1));
}

void MappingStatistics::Gather(Quorvane& q, const std::vector<char>& gather) {
  for (int a = 0; a < areas; a++) {
    if (!gather[a]) continue;
    weightedTime[a].assign(n, 0.0);
    jumpCount[a].assign(n * n, 0.0);
    timeStart[a].assign(sites + 1, 0);
    timeState[a].clear();
    timeValue[a].clear();
    jumpStart[a].assign(sites + 1, 0);
    jumpPair[a].clear();
    logGenerator[a].clear();
    jumpLogs[a].clear();
    logsKept[a] = 0;
  }
  siteScratch.assign(static_cast<size_t>(areas) * n, 0.0);

  // The segments of the areas gathered, in the order of a whole gathering (branch after
  // branch, top to bottom), so that every sum adds its terms in the same order. A branch
  // with breakpoints is walked once, segment after segment: a segment starts at the first
  // event at or below its top, with the state entered by the event before (the parent's
  // state when there is none), as a walk from the branch's top would find them. The
  // segments of areas not gathered are passed over without a term.
  struct Piece {
    int node, parent, area;
    double L, lo, hi;
    bool whole;  // a branch without breakpoints, every event in it
    bool first;  // the branch's top segment
    bool emit;   // its area is gathered
  };
  std::vector<Piece> pieces;
  for (int i = 0; i < q.Nnode; i++) {
    const Branch* b = &q.branchTree[i];
    if (b == q.branchRoot) continue;
    const double L = *b->branchLenght;
    const int parent = b->upB->indexTipNode;
    if (b->nbBP == 0) {
      if (gather[SegmentArea(b, 0)]) pieces.push_back({i, parent, SegmentArea(b, 0), L, 0, L, true, true, true});
      continue;
    }
    bool any = false;
    for (int j = 0; j <= b->nbBP; j++) any = any || gather[SegmentArea(b, j)];
    if (!any) continue;
    for (int j = 0; j <= b->nbBP; j++) {
      pieces.push_back({i, parent, SegmentArea(b, j), L, SegmentTopFraction(b, j) * L,
                        SegmentBottomFraction(b, j) * L, false, j == 0, gather[SegmentArea(b, j)] != 0});
    }
  }
  std::vector<int> gathered;
  for (int a = 0; a < areas; a++)
    if (gather[a]) gathered.push_back(a);
  // the states given time at the current site, per area, while they fit a mask
  const bool masked = n <= 64;
  std::vector<std::uint64_t> touched(areas, 0);

  for (int s = 0; s < sites; s++) {
    const double r = q.rate[s];
    auto stay = [&](int area, int x, double length) {
      weightedTime[area][x] += r * length;
      siteScratch[static_cast<size_t>(area) * n + x] += r * length;
      if (masked) touched[area] |= std::uint64_t{1} << x;
    };
    auto jump = [&](int area, int x, int y) {
      jumpCount[area][x * n + y] += 1;
      jumpPair[area].push_back(x * n + y);
    };
    int count = 0, x0 = 0, e = 0;
    const double* position = nullptr;
    const int* entered = nullptr;
    for (const Piece& piece : pieces) {
      const int area = piece.area;
      if (piece.first) {
        count = q.MAPPnbSub[piece.node][s];
        position = q.MAPPabscSub[piece.node][s];
        entered = q.MAPPstateSub[piece.node][s];
        // a state inside the alphabet truncates as a plain conversion does
        const double held = q.MAPPnodeState[piece.parent][s];
        x0 = held > -1 && held < n ? static_cast<int>(held)
                                   : CheckedState(held, n, kStatistics, "node", piece.parent, s);
        e = 0;
      }
      if (piece.whole) {
        int current = x0;
        double from = 0;
        for (e = 0; e < count; e++) {
          stay(area, current, position[e] - from);
          jump(area, current, entered[e]);
          current = entered[e];
          from = position[e];
        }
        stay(area, current, piece.L - from);
        continue;
      }
      const double lo = piece.lo;
      const double hi = piece.hi;
      for (; e < count && position[e] < lo; e++) {
      }
      if (!piece.emit) {
        for (; e < count && position[e] < hi; e++) {
        }
        continue;
      }
      int current = e > 0 ? entered[e - 1] : x0;
      double from = lo;
      for (; e < count && position[e] < hi; e++) {
        if (!(position[e] > lo)) continue;
        stay(area, current, position[e] - from);
        jump(area, current, entered[e]);
        current = entered[e];
        from = position[e];
      }
      stay(area, current, hi - from);
    }
    for (int a : gathered) {
      jumpStart[a][s + 1] = static_cast<int>(jumpPair[a].size());
      double* times = &siteScratch[static_cast<size_t>(a) * n];
      auto keep = [&](int x) {
        if (times[x] == 0) return;
        timeState[a].push_back(x);
        timeValue[a].push_back(times[x]);
        times[x] = 0;
      };
      if (masked) {
        // in increasing order, as the scan of every state gives them
        for (std::uint64_t bits = touched[a]; bits != 0; bits &= bits - 1) keep(__builtin_ctzll(bits));
        touched[a] = 0;
      } else {
        for (int x = 0; x < n; x++) keep(x);
      }
      timeStart[a][s + 1] = static_cast<int>(timeState[a].size());
    }
  }
  for (int a : gathered) {
    jumpKinds[a].clear();
    for (int c = 0; c < n * n; c++)
      if (jumpCount[a][c] != 0) jumpKinds[a].push_back(c);
  }
}

const std::vector<double>& MappingStatistics::JumpLogs(int k, const double* G) {
  // ln q(x, y) reads G at (x, y) alone: the kinds' entries decide whether the logarithms hold
  const std::vector<int>& kinds = jumpKinds[k];
  std::vector<double>& logs = jumpLogs[k];
  std::vector<double>& kept = logGenerator[k];
  auto entry = [&](int c) { return Jumping(G, n, c / n, c % n); };
  if (logsKept[k]) {
    std::size_t i = 0;
    while (i < kinds.size() && kept[i] == entry(kinds[i])) i++;
    if (i == kinds.size()) return logs;
  }
  if (logs.size() != static_cast<std::size_t>(n) * n) logs.assign(static_cast<std::size_t>(n) * n, 0.0);
  kept.resize(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); i++) {
    kept[i] = entry(kinds[i]);
    logs[kinds[i]] = std::log(kept[i]);
  }
  logsKept[k] = 1;
  return logs;
}

double MappingStatistics::AreaLogDensity(Quorvane& q, int k) {
  Refresh(q);
  return AreaTerms(q, k);
}

double MappingStatistics::AddAllAreaChanges(Quorvane& q, double total) {
  Refresh(q);
  scoredAreaTerms.resize(areas);
  for (int k = 0; k < areas; k++) {
    scoredAreaTerms[k] = AreaTerms(q, k);
    total += scoredAreaTerms[k] - q.FULLmappBPProba[k];
  }
  return total;
}

void MappingStatistics::KeepScoredAreaTotals(Quorvane& q) const {
  for (int k = 0; k < areas; k++) q.FULLmappBPProba[k] = scoredAreaTerms[k];
}

double MappingStatistics::AreaTerms(Quorvane& q, int k) {
  const double* G = AreaGenerator(q, k);
  double total = 0;
  for (int x = 0; x < n; x++) total += Leaving(G, n, x) * weightedTime[k][x];
  const std::vector<double>& N = jumpCount[k];
  const std::vector<double>& logs = JumpLogs(k, G);
  for (int c : jumpKinds[k]) total += N[c] * logs[c];
  return total;
}

double MappingStatistics::RootLogDensity(Quorvane& q, const double* law) {
  Refresh(q);
  double total = 0;
  for (int x = 0; x < n; x++) {
    if (rootCount[x] != 0) total += rootCount[x] * std::log(law[x]);
  }
  return total;
}

void MappingStatistics::WriteAreaRows(Quorvane& q, int k) {
  Refresh(q);
  WriteRows(q, k);
}

void MappingStatistics::WriteAllAreaRows(Quorvane& q) {
  Refresh(q);
  for (int k = 0; k < areas; k++) WriteRows(q, k);
}

void MappingStatistics::WriteRows(Quorvane& q, int k) {
  const double* G = AreaGenerator(q, k);
  std::vector<double> leaving(n);
  for (int x = 0; x < n; x++) leaving[x] = Leaving(G, n, x);
  const std::vector<double>& logs = JumpLogs(k, G);
  const std::vector<int>& start = jumpStart[k];
  const std::vector<int>& pair = jumpPair[k];
  const std::vector<int>& visited = timeStart[k];
  const std::vector<int>& state = timeState[k];
  const std::vector<double>& time = timeValue[k];
  double* row = q.FULLmappSiteAndBPProba[k];
  double area = 0;
  for (int s = 0; s < sites; s++) {
    double t = 0;
    for (int v = visited[s]; v < visited[s + 1]; v++) t += leaving[state[v]] * time[v];
    for (int e = start[s]; e < start[s + 1]; e++) t += logs[pair[e]];
    q.FULLmappSiteProba[s] += t - row[s];
    row[s] = t;
    area += t;
  }
  q.FULLmappBPProba[k] = area;
  if (k == 0 && q.IsInitBPbeforeRoot != Yes) {
    const double* law = q.branchRoot->branchBPs[0]->stationary.data();
    const int root = q.branchRoot->indexTipNode;
    for (int s = 0; s < sites; s++) q.FULLmappBPbeforeRootProba[s] = std::log(law[q.MAPPstateSub[root][s][0]]);
  }
}

MappingStatistics& StatisticsOf(Quorvane& q) {
  if (!q.mappingStatistics) q.mappingStatistics = std::make_unique<MappingStatistics>();
  return *q.mappingStatistics;
}

void ForgetStatistics(Quorvane& q) {
  if (q.mappingStatistics) q.mappingStatistics->Forget();
}

double LogDensityAfterAreaChange(Quorvane& q, int k) {
  MappingStatistics& statistics = StatisticsOf(q);
  double total = -q.lastProbaMapping - q.FULLmappBPProba[k] + statistics.AreaLogDensity(q, k);
  if (k == 0 && q.IsInitBPbeforeRoot != Yes) {
    for (int s = 0; s < q.Nsite; s++) total -= q.FULLmappBPbeforeRootProba[s];
    total += statistics.RootLogDensity(q, q.branchRoot->branchBPs[0]->stationary.data());
  }
  return total;
}

double LogDensityAfterAllAreasChange(Quorvane& q) {
  return StatisticsOf(q).AddAllAreaChanges(q, -q.lastProbaMapping);
}

void WriteAllAreaRows(Quorvane& q) { StatisticsOf(q).WriteAllAreaRows(q); }

void KeepAllAreaTotals(Quorvane& q) { StatisticsOf(q).KeepScoredAreaTotals(q); }

}  // namespace mapping
