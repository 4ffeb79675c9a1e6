// See MappingCatBPModeRewrite.h. Slot by slot (each area, then the law above
// the root), site by site within a slot: the rows of one slot lie together.

#include "MappingCatBPModeRewrite.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "MCParameters.h"
#include "MappingCatBPStatistics.h"
#include "Quorvane.h"

namespace mapping {

namespace {

// What the rewrite reads of a site in every slot.
struct SiteRow {
  int site;
  int mode;
  int orbit;  // shown states, first in the compressed alphabet
  int width;  // ZipSize: orbit, plus the pooled state if any
  int set;    // its unshown set, -1 if it has none
  const int* index;
};

// A logarithm kept for one slot: the stamp says in which slot it was taken.
struct Kept {
  int stamp = -1;
  double value = 0;
};

// One slot's compressed products of the listed sites, and the logarithms of
// their entries, each taken when first needed in the slot: one per (mode,
// shown state) and per (mode, unshown set).
class SlotWriter {
 public:
  SlotWriter(const Quorvane& q, const CatBPModeStatistics& statistics, std::vector<SiteRow> siteRows)
      : n(q.Nstate),
        sets(statistics.UnshownSets()),
        rows(std::move(siteRows)),
        pooled(rows.size()),
        masks(static_cast<size_t>(sets) * n, 0.0),
        pooledLog(static_cast<size_t>(q.Nmode) * sets),
        shownLog(static_cast<size_t>(q.Nmode) * n) {
    for (int set = 0; set < sets; set++)
      for (int x : statistics.UnshownStates(set)) masks[static_cast<size_t>(set) * n + x] = 1.0;
    for (std::size_t i = 0; i < rows.size(); i++)
      if (rows[i].set >= 0) withPooled.push_back(static_cast<int>(i));
  }
  const std::vector<SiteRow>& Rows() const { return rows; }

  // Starts a slot whose full products are `slotLaws` (one per mode).
  void Start(const std::vector<std::vector<double>>& slotLaws) {
    laws = &slotLaws;
    stamp++;
    SumPooled();
  }

  // Row i's compressed product, written to `out` and `copy`.
  void Write(int i, double* out, double* copy) const {
    const SiteRow& r = rows[i];
    const double* law = (*laws)[r.mode].data();
    for (int k = 0; k < r.orbit; k++) out[k] = copy[k] = law[r.index[k]];
    if (r.set >= 0) out[r.orbit] = copy[r.orbit] = pooled[i];
  }

  // ln of row i's zip entry k, whose value is `entry`.
  double LogOf(int i, int k, double entry) {
    const SiteRow& r = rows[i];
    Kept& kept = k < r.orbit ? shownLog[static_cast<size_t>(r.mode) * n + r.index[k]]
                             : pooledLog[static_cast<size_t>(r.mode) * sets + r.set];
    if (kept.stamp != stamp) kept = {stamp, std::log(entry)};
    return kept.value;
  }

 private:
  // The pooled entries: each site's unshown states summed in state order, as
  // ZipComposition sums them. A shown state adds +0 to a sum of positive
  // terms, which leaves it as it is, so every sum runs over all the states
  // and four sites' sums run side by side.
  void SumPooled() {
    const std::size_t count = withPooled.size();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const double* law[4];
      const double* mask[4];
      double sum[4] = {0, 0, 0, 0};
      for (int j = 0; j < 4; j++) {
        const SiteRow& r = rows[withPooled[i + j]];
        law[j] = (*laws)[r.mode].data();
        mask[j] = &masks[static_cast<size_t>(r.set) * n];
      }
      for (int x = 0; x < n; x++)
        for (int j = 0; j < 4; j++) sum[j] += law[j][x] * mask[j][x];
      for (int j = 0; j < 4; j++) pooled[withPooled[i + j]] = sum[j];
    }
    for (; i < count; i++) {
      const SiteRow& r = rows[withPooled[i]];
      const double* law = (*laws)[r.mode].data();
      const double* mask = &masks[static_cast<size_t>(r.set) * n];
      double sum = 0;
      for (int x = 0; x < n; x++) sum += law[x] * mask[x];
      pooled[withPooled[i]] = sum;
    }
  }

  int n;
  int sets;
  std::vector<SiteRow> rows;
  std::vector<int> withPooled;  // rows with a pooled state
  std::vector<double> pooled;   // per row, this slot's pooled entry
  std::vector<double> masks;    // per set: 1 for its states, 0 for the others
  const std::vector<std::vector<double>>* laws = nullptr;
  int stamp = 0;
  std::vector<Kept> pooledLog, shownLog;
};

std::vector<SiteRow> RowsOfModes(const Quorvane& q, const CatBPModeStatistics& statistics,
                                 const std::vector<char>& changed) {
  const MCParameters& p = *q.mParam;
  std::vector<SiteRow> rows;
  for (int s = 0; s < q.Nsite; s++) {
    if (!changed[q.Mode[s]]) continue;
    rows.push_back({s, q.Mode[s], p.OrbitSize[s], p.ZipSize[s], statistics.UnshownSetOf(s), p.Indices[s].data()});
  }
  return rows;
}

// The root term of row i: ln of its root law's entry `row` at the root state.
void WriteRootTerm(Quorvane& q, SlotWriter& writer, int i, const double* row) {
  const int site = writer.Rows()[i].site;
  const int k = q.MAPPstateSub[q.branchRoot->indexTipNode][site][0];
  q.FULLmappBPbeforeRootProba[site] = writer.LogOf(i, k, row[k]);
}

}  // namespace

void RewriteModeSites(Quorvane& q, Quorvane& backup, const CatBPModeStatistics& statistics,
                      const std::vector<char>& changed) {
  SlotWriter writer(q, statistics, RowsOfModes(q, statistics, changed));
  const std::vector<SiteRow>& rows = writer.Rows();
  if (rows.empty()) return;
  const bool beforeRoot = q.IsInitBPbeforeRoot == Yes;
  const int count = static_cast<int>(rows.size());

  for (const SiteRow& r : rows) q.FULLmappSiteProba[r.site] = 0;
  for (int a = 0; a <= q.nbBP; a++) {
    writer.Start(q.CATBPstationary[a]);
    RowTable<double>& zip = q.ZipCATBPstationary[a];
    RowTable<double>& copies = backup.ZipCATBPstationary[a];
    int* const* counts = q.FULLmappSubCount[a];
    double& areaTotal = q.FULLmappBPProba[a];
    double* areaTerms = q.FULLmappSiteAndBPProba[a];
    for (int i = 0; i < count; i++) {
      const int s = rows[i].site;
      double* row = zip[s];
      writer.Write(i, row, copies[s]);
      const int* events = counts[s];
      double t = 0;
      for (int k = 0; k < rows[i].width; k++)
        if (events[k] > 0) t += events[k] * writer.LogOf(i, k, row[k]);
      areaTotal += t - areaTerms[s];
      areaTerms[s] = t;
      q.FULLmappSiteProba[s] += t;
      if (a == 0 && !beforeRoot) WriteRootTerm(q, writer, i, row);
    }
  }
  if (!beforeRoot) return;
  writer.Start(q.CATBPbeforeRoot);
  for (int i = 0; i < count; i++) {
    const int s = rows[i].site;
    writer.Write(i, q.ZipCATBPbeforeRoot[s], backup.ZipCATBPbeforeRoot[s]);
    WriteRootTerm(q, writer, i, q.ZipCATBPbeforeRoot[s]);
  }
}

void SettleModeRewrites(Quorvane& q, Quorvane& backup) {
  std::vector<char>& pending = q.modeRewritePending;
  pending.resize(std::min<std::size_t>(pending.size(), q.Nmode));
  if (std::find(pending.begin(), pending.end(), 1) != pending.end()) {
    pending.resize(q.Nmode, 0);
    if (CatBPCountsApply(q) && q.isInitFULLmapp == Yes) {
      RewriteModeSites(q, backup, CatBPStatisticsOf(q), pending);
    } else {
      // no history left to score: the compressed products alone
      for (int m = 0; m < q.Nmode; m++) {
        if (!pending[m]) continue;
        for (Quorvane* state : {&q, &backup}) {
          state->updateZipCATBPstationaryForMode(m);
          state->updateZipCATBPbeforeRootForMode(m);
        }
      }
    }
  }
  pending.clear();
}

}  // namespace mapping
