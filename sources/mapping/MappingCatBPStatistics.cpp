// See MappingCatBPStatistics.h. The compressed alphabet of a site lists its
// shown states first (Indices) and pools the others last, as ZipComposition
// builds it; the history's zip states follow that order.

#include "MappingCatBPStatistics.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include "MCParameters.h"
#include "Quorvane.h"

namespace mapping {

namespace {

// The law of slot `slot` (an area, or `areas` for the root) for mode m, in the
// full alphabet.
const double* FullLaw(const Quorvane& q, int m, int slot, int areas) {
  if (slot < areas) return q.CATBPstationary[slot][m].data();
  return q.IsInitBPbeforeRoot == Yes ? q.CATBPbeforeRoot[m].data() : q.CATBPstationary[0][m].data();
}

// The pooled entry of a site's compressed law: its unshown states summed in
// state order, as ZipComposition sums them.
double PooledEntry(const double* law, const std::vector<int>& shown, int n) {
  double pooled = 0;
  for (int x = 0; x < n; x++)
    if (!shown[x]) pooled += law[x];
  return pooled;
}

}  // namespace

void CatBPModeStatistics::Gather(const Quorvane& q) {
  const MCParameters& p = *q.mParam;
  n = q.Nstate;
  areas = q.nbBP + 1;
  const int slots = areas + 1;
  shown.assign(q.Nmode, std::vector<double>(static_cast<size_t>(slots) * n, 0.0));
  pooled.assign(q.Nmode, std::vector<Pooled>());
  unshown.clear();
  events.assign(q.Nmode, 0.0);
  rateSum.assign(q.Nmode, 0.0);

  // the pooled counts of each mode by (slot, set), merged before they are listed
  std::vector<std::unordered_map<long, double>> pooledBy(q.Nmode);
  std::map<std::vector<int>, int> setIndex;
  std::vector<int> set;
  const int root = q.branchRoot->indexTipNode;
  const int rootLabel = q.root->label;
  for (int s = 0; s < q.Nsite; s++) {
    const int m = q.Mode[s];
    const int orbit = p.OrbitSize[s];
    const int* index = p.Indices[s].data();
    int setOfSite = -1;
    if (orbit < p.ZipSize[s]) {
      set.clear();
      for (int x = 0; x < n; x++)
        if (!p.Orbit[s][x]) set.push_back(x);
      auto found = setIndex.emplace(set, static_cast<int>(unshown.size()));
      if (found.second) unshown.push_back(set);
      setOfSite = found.first->second;
    }
    std::vector<double>& C = shown[m];
    auto add = [&](int slot, int k, double count) {
      if (k < orbit)
        C[static_cast<size_t>(slot) * n + index[k]] += count;
      else
        pooledBy[m][static_cast<long>(slot) * (q.Nsite + 1) + setOfSite] += count;
    };
    for (int a = 0; a < areas; a++) {
      const int* counts = q.FULLmappSubCount[a][s];
      for (int k = 0; k < p.ZipSize[s]; k++)
        if (counts[k] > 0) add(a, k, counts[k]);
    }
    add(areas, q.MAPPstateSub[root][s][0], 1);
    for (int i = 0; i < q.Nnode; i++)
      if (i != rootLabel) events[m] += q.MAPPnbSub[i][s];
    rateSum[m] += q.rate[s];
  }
  for (int m = 0; m < q.Nmode; m++) {
    for (const auto& [key, count] : pooledBy[m]) {
      pooled[m].push_back({static_cast<int>(key / (q.Nsite + 1)), static_cast<int>(key % (q.Nsite + 1)), count});
    }
  }
}

double CatBPModeStatistics::ModeLogDensity(const Quorvane& q, int m) const {
  double total = 0;
  const std::vector<double>& C = shown[m];
  for (int slot = 0; slot <= areas; slot++) {
    const double* law = FullLaw(q, m, slot, areas);
    const double* count = &C[static_cast<size_t>(slot) * n];
    for (int x = 0; x < n; x++)
      if (count[x] != 0) total += count[x] * std::log(law[x]);
  }
  for (const Pooled& e : pooled[m]) {
    const double* law = FullLaw(q, m, e.slot, areas);
    double sum = 0;
    for (int x : unshown[e.set]) sum += law[x];
    total += e.count * std::log(sum);
  }
  return total;
}

CatBPSiteTerms::CatBPSiteTerms(const Quorvane& quorvane)
    : q(quorvane), n(quorvane.Nstate), areas(quorvane.nbBP + 1) {
  logs.resize(static_cast<size_t>(q.Nmode) * (areas + 1) * n);
  for (int m = 0; m < q.Nmode; m++) {
    for (int slot = 0; slot <= areas; slot++) {
      const double* law = FullLaw(q, m, slot, areas);
      double* row = &logs[(static_cast<size_t>(m) * (areas + 1) + slot) * n];
      for (int x = 0; x < n; x++) row[x] = std::log(law[x]);
    }
  }
}

const double* CatBPSiteTerms::Law(int m, int slot) const { return FullLaw(q, m, slot, areas); }

double CatBPSiteTerms::AreaTerm(int site, int m, int a) const {
  const MCParameters& p = *q.mParam;
  const int* counts = q.FULLmappSubCount[a][site];
  const int orbit = p.OrbitSize[site];
  const int* index = p.Indices[site].data();
  const double* row = &logs[(static_cast<size_t>(m) * (areas + 1) + a) * n];
  double t = 0;
  for (int k = 0; k < orbit; k++)
    if (counts[k] > 0) t += counts[k] * row[index[k]];
  if (orbit < p.ZipSize[site] && counts[orbit] > 0)
    t += counts[orbit] * std::log(PooledEntry(Law(m, a), p.Orbit[site], n));
  return t;
}

double CatBPSiteTerms::RootTerm(int site, int m) const {
  const MCParameters& p = *q.mParam;
  const int k = q.MAPPstateSub[q.branchRoot->indexTipNode][site][0];
  if (k < p.OrbitSize[site]) return logs[(static_cast<size_t>(m) * (areas + 1) + areas) * n + p.Indices[site][k]];
  return std::log(PooledEntry(Law(m, areas), p.Orbit[site], n));
}

void WriteCatBPSiteRows(Quorvane& q, const CatBPSiteTerms& terms, int site, int m) {
  q.FULLmappSiteProba[site] = 0;
  q.FULLmappBPbeforeRootProba[site] = terms.RootTerm(site, m);
  for (int a = 0; a <= q.nbBP; a++) {
    const double t = terms.AreaTerm(site, m, a);
    q.FULLmappBPProba[a] += t - q.FULLmappSiteAndBPProba[a][site];
    q.FULLmappSiteAndBPProba[a][site] = t;
    q.FULLmappSiteProba[site] += t;
  }
}

}  // namespace mapping
