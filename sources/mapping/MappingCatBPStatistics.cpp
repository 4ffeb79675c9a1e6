// See MappingCatBPStatistics.h. The compressed alphabet of a site lists its
// shown states first (Indices) and pools the others last, as ZipComposition
// builds it; the history's zip states follow that order.

#include "MappingCatBPStatistics.h"

#include <cmath>
#include <unordered_map>

#include "MCParameters.h"
#include "MappingStatistics.h"
#include "Quorvane.h"

namespace mapping {

namespace {

// The composition in force in slot `slot` (an area, or `areas` for the root).
const double* Composition(const Quorvane& q, int slot, int areas) {
  // The root slot falls back to area 0's composition when there is no separate law above the root;
  // ProductLaw makes the same choice, and the two must agree or the weights and the products would
  // describe different root laws.
  if (slot < areas) return q.allBP[slot]->stationary.data();
  return q.IsInitBPbeforeRoot == Yes ? q.BPbeforeRoot.data() : q.allBP[0]->stationary.data();
}

// The profile product of slot `slot` for mode m, in the full alphabet.
const double* ProductLaw(const Quorvane& q, int m, int slot, int areas) {
  if (slot < areas) return q.CATBPstationary[slot][m].data();
  return q.IsInitBPbeforeRoot == Yes ? q.CATBPbeforeRoot[m].data() : q.CATBPstationary[0][m].data();
}

// The pooled entry of a site's compressed law: its unshown states summed in
// state order, as ZipComposition sums them.
double PooledEntry(const double* law, const std::vector<int>& shown, int n) {
  // `shown` is a flag per state of the full alphabet, not a list of indices: a law of {0.1, 0.2,
  // 0.3, 0.4} with flags {1, 0, 0, 1} pools 0.2 + 0.3 = 0.5. Another summation order could change
  // the last bits.
  double pooled = 0;
  for (int x = 0; x < n; x++)
    if (!shown[x]) pooled += law[x];
  return pooled;
}

}  // namespace

void CatBPModeStatistics::Refresh(Quorvane& q) {
  // StatisticsOf makes the store's counter of history changes if it is not there yet
  scratchKey.clear();
  // Integers and positions alike are stored as doubles, so one vector comparison covers the whole
  // key.
  scratchKey.push_back(static_cast<double>(StatisticsOf(q).Forgets()));
  scratchKey.push_back(q.Nsite);
  scratchKey.push_back(q.Nmode);
  scratchKey.push_back(q.nbBP);
  scratchKey.push_back(q.IsInitBPbeforeRoot);
  scratchKey.push_back(q.branchRoot->indexTipNode);
  for (int i = 0; i < q.Nnode; i++) {
    const Branch& b = q.branchTree[i];
    scratchKey.push_back(b.upB == nullptr ? -1 : b.upB->indexTipNode);
    // The number of breakpoints goes in ahead of their list, so records of varying length cannot
    // run into one another and give equal keys for different trees.
    scratchKey.push_back(b.nbBP);
    // Entry 0 may be null and is then keyed as -1; entries 1 to nbBP are dereferenced unchecked
    // and must exist.
    scratchKey.push_back(b.branchBPs[0] == nullptr ? -1 : b.branchBPs[0]->indexBPall);
    for (int j = 1; j <= b.nbBP; j++) {
      scratchKey.push_back(b.branchBPs[j]->indexBPall);
      scratchKey.push_back(b.branchBPs[j]->abscisse);
    }
  }
  scratchKey.insert(scratchKey.end(), q.Mode.begin(), q.Mode.begin() + q.Nsite);
  scratchKey.insert(scratchKey.end(), q.rate.begin(), q.rate.begin() + q.Nsite);
  if (gathered && scratchKey == key) return;
  // The swap leaves the old key's storage in scratchKey, to be reused at the next call.
  key.swap(scratchKey);
  Gather(q);
  gathered = true;
}

CatBPModeStatistics& CatBPStatisticsOf(Quorvane& q) {
  // The state owns the object and later calls refresh it in place, so a reference returned earlier
  // sees its counts change.
  if (!q.catBPModeStatistics) q.catBPModeStatistics = std::make_unique<CatBPModeStatistics>();
  q.catBPModeStatistics->Refresh(q);
  return *q.catBPModeStatistics;
}

// Every table is reset before counting, so a repeated call starts from zero. Shown events are
// counted per state, pooled ones per set of unshown states, and both add to the totals per mode
// and slot; the root is the slot after the last area.
void CatBPModeStatistics::Gather(const Quorvane& q) {
  const MCParameters& p = *q.mParam;
  n = q.Nstate;
  areas = q.nbBP + 1;
  const int slots = areas + 1;
  shown.assign(q.Nmode, std::vector<double>(n, 0.0));
  total.assign(q.Nmode, std::vector<double>(slots, 0.0));
  pooled.assign(q.Nmode, std::vector<Pooled>());
  unshown.clear();
  events.assign(q.Nmode, 0.0);
  rateSum.assign(q.Nmode, 0.0);
  slotShown.assign(slots, std::vector<double>(static_cast<size_t>(q.Nmode) * n, 0.0));
  slotPooled.assign(slots, std::vector<SlotPooled>());

  // each site's set of unshown states, told apart by their mask (an alphabet
  // has at most 64 states)
  std::unordered_map<std::uint64_t, int> setOfMask;
  siteSet.assign(q.Nsite, -1);
  std::vector<int>& setOf = siteSet;
  for (int s = 0; s < q.Nsite; s++) {
    // Equal sizes mean that the site has no pooled state, so its set stays -1.
    if (p.OrbitSize[s] == p.ZipSize[s]) continue;
    std::uint64_t mask = 0;
    // With four states of which 0 and 2 are shown, bits 1 and 3 are set and the mask is 10.
    for (int x = 0; x < n; x++)
      if (!p.Orbit[s][x]) mask |= std::uint64_t{1} << x;
    // The size of `unshown` is the index a new set would take; for a mask already met, emplace
    // keeps the earlier index.
    auto found = setOfMask.emplace(mask, static_cast<int>(unshown.size()));
    if (found.second) {
      unshown.emplace_back();
      for (int x = 0; x < n; x++)
        if (!p.Orbit[s][x]) unshown.back().push_back(x);
    }
    setOf[s] = found.first->second;
  }
  // pooled events are few: listed site by site for the profile terms, merged
  // per (slot, mode, set) for the slot terms
  const std::uint64_t sets = unshown.size();
  std::unordered_map<std::uint64_t, int> placeOfPooled;
  auto add = [&](int s, int slot, int k, int count) {
    const int m = q.Mode[s];
    total[m][slot] += count;
    if (k < p.OrbitSize[s]) {
      shown[m][p.Indices[s][k]] += count;
      slotShown[slot][static_cast<size_t>(m) * n + p.Indices[s][k]] += count;
      return;
    }
    // A pooled event implies ZipSize above OrbitSize, hence a set index that is not -1.
    pooled[m].push_back({slot, setOf[s], static_cast<double>(count)});
    // A mixed-radix number, unique as long as m < Nmode and set < sets: slot 2, mode 1 of 3, set 4
    // of 5 gives (2 * 3 + 1) * 5 + 4 = 39.
    const std::uint64_t id = (static_cast<std::uint64_t>(slot) * q.Nmode + m) * sets + setOf[s];
    auto found = placeOfPooled.emplace(id, static_cast<int>(slotPooled[slot].size()));
    if (found.second) slotPooled[slot].push_back({m, setOf[s], 0.0});
    slotPooled[slot][found.first->second].count += count;
  };
  // slot by slot, the count rows of a slot lying together
  for (int a = 0; a < areas; a++) {
    int* const* rows = q.FULLmappSubCount[a];
    for (int s = 0; s < q.Nsite; s++) {
      const int* counts = rows[s];
      for (int k = 0; k < p.ZipSize[s]; k++)
        if (counts[k] > 0) add(s, a, k, counts[k]);
    }
  }
  const int root = q.branchRoot->indexTipNode;
  for (int s = 0; s < q.Nsite; s++) {
    // Each site enters its root state once, so a mode's total in the root slot is its number of
    // sites.
    add(s, areas, q.MAPPstateSub[root][s][0], 1);
    rateSum[q.Mode[s]] += q.rate[s];
  }
  const int rootLabel = q.root->label;
  for (int i = 0; i < q.Nnode; i++) {
    if (i == rootLabel) continue;
    const int* row = q.MAPPnbSub[i];
    for (int s = 0; s < q.Nsite; s++) events[q.Mode[s]] += row[s];
  }
}

double CatBPModeStatistics::ProfileLogDensity(const Quorvane& q, int m, const double* profile) const {
  double density = 0;
  // Skipping zero counts also keeps 0 * ln 0, which is NaN, out of the sum.
  for (int x = 0; x < n; x++)
    if (shown[m][x] != 0) density += shown[m][x] * std::log(profile[x]);
  for (int slot = 0; slot <= areas; slot++) {
    if (total[m][slot] == 0) continue;
    const double* w = Composition(q, slot, areas);
    double Z = 0;
    // The profile need not sum to one: a common factor adds its logarithm once per event through
    // the shown and pooled terms, and Z takes it away once per event.
    for (int x = 0; x < n; x++) Z += w[x] * profile[x];
    density -= total[m][slot] * std::log(Z);
  }
  for (const Pooled& e : pooled[m]) {
    const double* w = Composition(q, e.slot, areas);
    double sum = 0;
    for (int x : unshown[e.set]) sum += w[x] * profile[x];
    density += e.count * std::log(sum);
  }
  return density;
}

// No normaliser is subtracted here, unlike in ProfileLogDensity: the laws must already be
// normalised products.
double CatBPModeStatistics::SlotLogDensity(int slot, const std::vector<std::vector<double>>& laws) const {
  const std::vector<double>& counts = slotShown[slot];
  double density = 0;
  const size_t modes = counts.size() / n;
  for (size_t m = 0; m < modes; m++) {
    const double* law = laws[m].data();
    const double* c = &counts[m * n];
    for (int x = 0; x < n; x++)
      if (c[x] != 0) density += c[x] * std::log(law[x]);
  }
  for (const SlotPooled& e : slotPooled[slot]) {
    const double* law = laws[e.mode].data();
    double sum = 0;
    for (int x : unshown[e.set]) sum += law[x];
    density += e.count * std::log(sum);
  }
  return density;
}

bool CatBPCountsApply(const Quorvane& q) {
  const MCParameters& p = *q.mParam;
  return p.BPmodel == Yes && p.ModeFastCompute == Yes && p.BPIModelSwitch == 1 && q.IsInitMatrixBP != Yes &&
         q.FULLmappSubCount != nullptr;
}

CatBPSiteTerms::CatBPSiteTerms(const Quorvane& quorvane)
    : q(quorvane), n(quorvane.Nstate), areas(quorvane.nbBP + 1) {
  // The logarithm of a probability is not positive, so 1 can mark an entry not yet taken. Entries
  // are never reset, so the object must not outlive a change of the profiles or compositions
  // behind the products.
  logs.assign(static_cast<size_t>(q.Nmode) * (areas + 1) * n, 1.0);
}

double CatBPSiteTerms::LogOf(int site, int m, int slot, int k) const {
  const MCParameters& p = *q.mParam;
  // The pooled logarithm depends on the site's unshown set as well as on mode and slot, so it has
  // no place in `logs` and is summed at each call.
  if (k >= p.OrbitSize[site]) return std::log(PooledEntry(ProductLaw(q, m, slot, areas), p.Orbit[site], n));
  const int x = p.Indices[site][k];
  double& entry = logs[(static_cast<size_t>(m) * (areas + 1) + slot) * n + x];
  if (entry > 0) entry = std::log(ProductLaw(q, m, slot, areas)[x]);
  return entry;
}

void CatBPSiteTerms::Entries(int site, std::vector<Entry>& into) const {
  into.clear();
  const MCParameters& p = *q.mParam;
  const int width = p.ZipSize[site];
  const int orbit = p.OrbitSize[site];
  for (int a = 0; a < areas; a++) {
    const int* counts = q.FULLmappSubCount[a][site];
    // The place leaves the mode out, so one list serves to score the site under several modes.
    // With 20 states, state 5 in area 2 has place 45.
    for (int k = 0; k < width; k++)
      if (counts[k] > 0) into.push_back({a, k, counts[k], k < orbit ? a * n + p.Indices[site][k] : -1});
  }
}

double CatBPSiteTerms::AreaTerm(int site, int m, int a) const {
  const int* counts = q.FULLmappSubCount[a][site];
  const int width = q.mParam->ZipSize[site];
  double t = 0;
  for (int k = 0; k < width; k++)
    if (counts[k] > 0) t += counts[k] * LogOf(site, m, a, k);
  return t;
}

double CatBPSiteTerms::RootTerm(int site, int m) const {
  return LogOf(site, m, areas, q.MAPPstateSub[q.branchRoot->indexTipNode][site][0]);
}

// The entries must be grouped by area, as Entries lists them. Each area is summed apart before
// joining the result, which keeps the rounding of adding up AreaTerm values.
double CatBPSiteTerms::SiteTerm(int site, int m, const std::vector<Entry>& entries) const {
  double result = RootTerm(site, m);
  double* row = &logs[static_cast<size_t>(m) * (areas + 1) * n];
  // The outer loop has no increment of its own: the inner one always consumes at least the entry
  // that set `a`.
  for (std::size_t i = 0; i < entries.size();) {
    const int a = entries[i].area;
    double t = 0;
    for (; i < entries.size() && entries[i].area == a; i++) {
      const Entry& e = entries[i];
      if (e.place < 0) {
        t += e.count * LogOf(site, m, a, e.state);
        continue;
      }
      double& entry = row[e.place];
      // Taking a * n off the place gives back the state: 45 - 2 * 20 = 5. The cell is the one
      // LogOf uses, so either may fill it for the other.
      if (entry > 0) entry = std::log(ProductLaw(q, m, a, areas)[e.place - a * n]);
      t += e.count * entry;
    }
    result += t;
  }
  return result;
}

void WriteCatBPSiteRows(Quorvane& q, const CatBPSiteTerms& terms, int site, int m) {
  q.FULLmappSiteProba[site] = 0;
  q.FULLmappBPbeforeRootProba[site] = terms.RootTerm(site, m);
  for (int a = 0; a <= q.nbBP; a++) {
    const double t = terms.AreaTerm(site, m, a);
    // The area total moves by the difference, so the old site term must be read before the next
    // line overwrites it: a total of -100 with a term going from -7 to -5 becomes -98. The root
    // term stays in its own buffer and is not part of the site's sum.
    q.FULLmappBPProba[a] += t - q.FULLmappSiteAndBPProba[a][site];
    q.FULLmappSiteAndBPProba[a][site] = t;
    q.FULLmappSiteProba[site] += t;
  }
}

}  // namespace mapping
