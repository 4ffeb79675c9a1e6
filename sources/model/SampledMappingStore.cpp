/*
 * Manages the memory behind a sampled substitution history and its density buffers. History tables
 * and density buffers are made and released separately, while the per-area counts grow slot by
 * slot on demand. The raw density pointers are views into the store's vectors, so both are set and
 * dropped together. When a breakpoint slot disappears, the area-indexed buffers are shifted in
 * step so that one index still means the same area in each.
 */
#include "SampledMappingStore.h"

#include <algorithm>

#include "BPmodel.h"

namespace store {

// The table must have BPslotNumber entries, as release walks that far, and must not be the one
// already held, which is freed first.
void AreaCounts::adopt(int*** held, int nrows) {
  reset();
  table = held;
  rows = nrows;
}

void AreaCounts::reset() {
  if (table == nullptr) return;
  releaseSlotsAbove(-1);
  delete[] table;
  table = nullptr;
}

void AreaCounts::zeroSlots(int last, const int* rowLengths, int nrows) {
  for (int k = 0; k <= last; k++) zeroSlot(k, rowLengths, nrows);
}

// Row lengths set the allocation only when the slot is absent; a present slot keeps its rows, so
// later calls must pass the same lengths.
int** AreaCounts::zeroSlot(int k, const int* rowLengths, int nrows) {
  if (table == nullptr) {
    // The empty parentheses null every slot, which marks them as absent.
    table = new int**[BPslotNumber]();
    rows = nrows;
  }
  if (table[k] == nullptr) {
    table[k] = new int*[rows];
    for (int s = 0; s < rows; s++) table[k][s] = new int[rowLengths[s]];
  }
  for (int s = 0; s < rows; s++) std::fill(table[k][s], table[k][s] + rowLengths[s], 0);
  return table[k];
}

void AreaCounts::releaseSlotsAbove(int last) {
  if (table == nullptr) return;
  for (int k = last + 1; k < BPslotNumber; k++) {
    if (table[k] == nullptr) continue;
    for (int s = 0; s < rows; s++) delete[] table[k][s];
    delete[] table[k];
    table[k] = nullptr;
  }
}

void AreaCounts::removeSlot(int d, int last) {
  if (table == nullptr) return;
  if (table[d] != nullptr) {
    for (int s = 0; s < rows; s++) delete[] table[d][s];
    delete[] table[d];
  }
  for (int j = d; j < last; j++) table[j] = table[j + 1];
  // The last pointer now also sits one slot lower, or was just freed when d equals last; leaving
  // it would free the same rows twice.
  table[last] = nullptr;
}

}  // namespace store

void SampledMappingStore::makeHistoryTables(int nnode, int nsite) {
  MAPPnbSub.assign(nnode, nsite);
  MAPPstateSub.assign(nnode, nsite);
  MAPPabscSub.assign(nnode, nsite);
}

void SampledMappingStore::releaseHistoryTables() {
  MAPPnbSub.clear();
  MAPPstateSub.clear();
  MAPPabscSub.clear();
}

void SampledMappingStore::makeDensityBuffers(int nsite, int slots) {
  siteProba.assign(nsite, 0.0);
  rootProba.assign(nsite, 0.0);
  areaProba.assign(slots, 0.0);
  FULLmappSiteAndBPProba.assign(slots, nsite);
  FULLmappSiteProba = siteProba.data();
  FULLmappBPbeforeRootProba = rootProba.data();
  FULLmappBPProba = areaProba.data();
}

void SampledMappingStore::releaseDensityBuffers() {
  std::vector<double>().swap(siteProba);
  std::vector<double>().swap(rootProba);
  std::vector<double>().swap(areaProba);
  FULLmappSiteAndBPProba.clear();
  FULLmappSiteProba = nullptr;
  FULLmappBPbeforeRootProba = nullptr;
  FULLmappBPProba = nullptr;
}

// Row pointers rotate instead of values being copied, so no row of the block is lost. With d = 2
// and last = 4, rows 3 and 4 become 2 and 3, and the old row 2 lands at 4 with its stale values.
void SampledMappingStore::closeAreaGap(int d, int last) {
  double** rows = FULLmappSiteAndBPProba;
  double* const freedRow = rows[d];
  const double freedSum = FULLmappBPProba[d];
  for (int j = d; j < last; j++) {
    rows[j] = rows[j + 1];
    FULLmappBPProba[j] = FULLmappBPProba[j + 1];
  }
  rows[last] = freedRow;
  FULLmappBPProba[last] = freedSum;
  FULLmappSubCount.removeSlot(d, last);
}
