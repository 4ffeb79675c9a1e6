// Sufficient statistics of the held history per breakpoint area (matrix per breakpoint),
// and the scores and buffer rewrites of the mapped moves taken from them. The area split
// follows the area terms of MappingAreaTerms.cpp exactly: on a branch with breakpoints a
// segment holds its events strictly inside (lo, hi), and enters with the state of the last
// event before lo.

#include "MappingStatistics.h"

#include <algorithm>
#include <cmath>
#include <string>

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

void MappingStatistics::ReadKey(const Quorvane& q, std::vector<double>& into) const {
  into.clear();
  into.push_back(q.Nstate);
  into.push_back(q.Nsite);
  into.push_back(q.Nnode);
  into.push_back(q.nbBP);
  into.push_back(q.branchRoot->indexTipNode);
  for (int i = 0; i < q.Nnode; i++) {
    const Branch& b = q.branchTree[i];
    into.push_back(b.upB == nullptr ? -1 : b.upB->indexTipNode);
    into.push_back(b.branchLenght == nullptr ? -1 : *b.branchLenght);
    into.push_back(b.nbBP);
    into.push_back(b.branchBPs[0] == nullptr ? -1 : b.branchBPs[0]->indexBPall);
    for (int j = 1; j <= b.nbBP; j++) {
      into.push_back(b.branchBPs[j]->indexBPall);
      into.push_back(b.branchBPs[j]->abscisse);
    }
  }
  into.insert(into.end(), q.rate.begin(), q.rate.begin() + q.Nsite);
}

void MappingStatistics::Refresh(Quorvane& q) {
  ReadKey(q, scratchKey);
  if (built && scratchKey == key) return;
  key.swap(scratchKey);
  Rebuild(q);
  built = true;
}

void MappingStatistics::Rebuild(Quorvane& q) {
  n = q.Nstate;
  sites = q.Nsite;
  areas = q.nbBP + 1;
  weightedTime.assign(areas, std::vector<double>(n, 0.0));
  jumpCount.assign(areas, std::vector<double>(n * n, 0.0));
  timeStart.assign(areas, std::vector<int>(sites + 1, 0));
  timeState.assign(areas, std::vector<int>());
  timeValue.assign(areas, std::vector<double>());
  siteScratch.assign(static_cast<size_t>(areas) * n, 0.0);
  jumpStart.assign(areas, std::vector<int>(sites + 1, 0));
  jumpPair.assign(areas, std::vector<int>());
  rootCount.assign(n, 0.0);
  logGenerator.assign(areas, std::vector<double>());
  jumpLogs.assign(areas, std::vector<double>());
  logsKept.assign(areas, 0);

  const int root = q.branchRoot->indexTipNode;
  for (int s = 0; s < sites; s++) {
    const double r = q.rate[s];
    auto stay = [&](int area, int x, double length) {
      weightedTime[area][x] += r * length;
      siteScratch[static_cast<size_t>(area) * n + x] += r * length;
    };
    auto jump = [&](int area, int x, int y) {
      jumpCount[area][x * n + y] += 1;
      jumpPair[area].push_back(x * n + y);
    };
    for (int i = 0; i < q.Nnode; i++) {
      const Branch* b = &q.branchTree[i];
      if (b == q.branchRoot) continue;
      const int node = b->indexTipNode;
      const double L = *b->branchLenght;
      const int count = q.MAPPnbSub[node][s];
      const double* position = q.MAPPabscSub[node][s];
      const int* entered = q.MAPPstateSub[node][s];
      const int parent = b->upB->indexTipNode;
      const int x0 = CheckedState(q.MAPPnodeState[parent][s], n, kStatistics, "node", parent, s);

      if (b->nbBP == 0) {
        const int area = SegmentArea(b, 0);
        int current = x0;
        double from = 0;
        for (int e = 0; e < count; e++) {
          stay(area, current, position[e] - from);
          jump(area, current, entered[e]);
          current = entered[e];
          from = position[e];
        }
        stay(area, current, L - from);
        continue;
      }
      for (int j = 0; j <= b->nbBP; j++) {
        const int area = SegmentArea(b, j);
        const double lo = SegmentTopFraction(b, j) * L;
        const double hi = SegmentBottomFraction(b, j) * L;
        int current = x0;
        int e = 0;
        for (; e < count && position[e] < lo; e++) current = entered[e];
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
    }
    for (int a = 0; a < areas; a++) {
      jumpStart[a][s + 1] = static_cast<int>(jumpPair[a].size());
      double* times = &siteScratch[static_cast<size_t>(a) * n];
      for (int x = 0; x < n; x++) {
        if (times[x] == 0) continue;
        timeState[a].push_back(x);
        timeValue[a].push_back(times[x]);
        times[x] = 0;
      }
      timeStart[a][s + 1] = static_cast<int>(timeState[a].size());
    }
    rootCount[q.MAPPstateSub[root][s][0]] += 1;
  }
}

const std::vector<double>& MappingStatistics::JumpLogs(int k, const double* G) {
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  std::vector<double>& logs = jumpLogs[k];
  std::vector<double>& kept = logGenerator[k];
  if (logsKept[k] && std::equal(kept.begin(), kept.end(), G)) return logs;
  const std::vector<double>& N = jumpCount[k];
  logs.assign(nn, 0.0);
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) {
      if (N[x * n + y] != 0) logs[x * n + y] = std::log(Jumping(G, n, x, y));
    }
  }
  kept.assign(G, G + nn);
  logsKept[k] = 1;
  return logs;
}

double MappingStatistics::AreaLogDensity(Quorvane& q, int k) {
  Refresh(q);
  return AreaTerms(q, k);
}

double MappingStatistics::AddAllAreaChanges(Quorvane& q, double total) {
  Refresh(q);
  for (int k = 0; k < areas; k++) total += AreaTerms(q, k) - q.FULLmappBPProba[k];
  return total;
}

double MappingStatistics::AreaTerms(Quorvane& q, int k) {
  const double* G = AreaGenerator(q, k);
  double total = 0;
  for (int x = 0; x < n; x++) total += Leaving(G, n, x) * weightedTime[k][x];
  const std::vector<double>& N = jumpCount[k];
  const std::vector<double>& logs = JumpLogs(k, G);
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) {
      if (N[x * n + y] != 0) total += N[x * n + y] * logs[x * n + y];
    }
  }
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

}  // namespace mapping
