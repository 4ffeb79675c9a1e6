// Sufficient statistics of the held history per breakpoint area (matrix per breakpoint),
// and the scores and buffer rewrites of the mapped moves taken from them. The area split
// follows the area terms of MappingAreaTerms.cpp exactly: on a branch with breakpoints a
// segment holds its events strictly inside (lo, hi), and enters with the state of the last
// event before lo.

#include "MappingStatistics.h"

#include <algorithm>
#include <cmath>

#include "MappingProcess.h"
#include "Quorvane.h"

namespace mapping {

namespace {

const char kStatistics[] = "mapping::MappingStatistics";

// ln q(x, y) of every jump kind that area k's history holds (the others are left 0).
std::vector<double> JumpLogs(const double* G, int n, const std::vector<double>& count) {
  std::vector<double> logs(count.size(), 0.0);
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) {
      if (count[x * n + y] != 0) logs[x * n + y] = std::log(Jumping(G, n, x, y));
    }
  }
  return logs;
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
  siteTime.assign(areas, std::vector<double>(static_cast<size_t>(sites) * n, 0.0));
  jumpStart.assign(areas, std::vector<int>(sites + 1, 0));
  jumpPair.assign(areas, std::vector<int>());
  rootCount.assign(n, 0.0);

  const int root = q.branchRoot->indexTipNode;
  for (int s = 0; s < sites; s++) {
    const double r = q.rate[s];
    auto stay = [&](int area, int x, double length) {
      weightedTime[area][x] += r * length;
      siteTime[area][static_cast<size_t>(s) * n + x] += r * length;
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
    for (int a = 0; a < areas; a++) jumpStart[a][s + 1] = static_cast<int>(jumpPair[a].size());
    rootCount[q.MAPPstateSub[root][s][0]] += 1;
  }
}

double MappingStatistics::AreaLogDensity(Quorvane& q, int k) {
  Refresh(q);
  const double* G = JumpRates::Matrices(q, kStatistics).of(k);
  double total = 0;
  for (int x = 0; x < n; x++) total += Leaving(G, n, x) * weightedTime[k][x];
  const std::vector<double>& N = jumpCount[k];
  for (int x = 0; x < n; x++) {
    for (int y = 0; y < n; y++) {
      if (N[x * n + y] != 0) total += N[x * n + y] * std::log(Jumping(G, n, x, y));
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
  const double* G = JumpRates::Matrices(q, kStatistics).of(k);
  std::vector<double> leaving(n);
  for (int x = 0; x < n; x++) leaving[x] = Leaving(G, n, x);
  const std::vector<double> logs = JumpLogs(G, n, jumpCount[k]);
  const std::vector<int>& start = jumpStart[k];
  const std::vector<int>& pair = jumpPair[k];
  double* row = q.FULLmappSiteAndBPProba[k];
  double area = 0;
  for (int s = 0; s < sites; s++) {
    const double* time = &siteTime[k][static_cast<size_t>(s) * n];
    double t = 0;
    for (int x = 0; x < n; x++) t += leaving[x] * time[x];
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
  MappingStatistics& statistics = StatisticsOf(q);
  double total = -q.lastProbaMapping;
  for (int k = 0; k <= q.nbBP; k++) total += statistics.AreaLogDensity(q, k) - q.FULLmappBPProba[k];
  return total;
}

void WriteAllAreaRows(Quorvane& q) {
  MappingStatistics& statistics = StatisticsOf(q);
  for (int k = 0; k <= q.nbBP; k++) statistics.WriteAreaRows(q, k);
}

}  // namespace mapping
