// What the kept CAT x BP vectors know of the laws of a breakpoint slot
// (KeptCatBP.h): the rows last read, the rows of each block before its last
// change, and the stretches of time when each held.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KeptCatBP.h"
#include "SitePatterns.h"

namespace batch {

namespace {

// Whether two vectors of n doubles hold the same bits.
bool SameBits(const double* a, const double* b, int n) {
  return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(double)) == 0;
}

// Everything about the slot forgotten: every block's rows start now.
void Restart(KeptCatBP::Laws& laws, const double* first, size_t total, int blocks,
             std::uint64_t now) {
  laws.known = true;
  laws.now.assign(first, first + total);
  laws.before.assign(total, 0);
  laws.since.assign(blocks, now);
  for (std::vector<std::uint64_t>* v :
       {&laws.earlierFrom, &laws.earlierTo, &laws.beforeFrom, &laws.beforeTo})
    v->assign(blocks, 0);
}

}  // namespace

void CompareKeptLaws(Quorvane& q, KeptCatBP& kept, int slot, const SitePatterns& units,
                     std::uint64_t now) {
  if (static_cast<int>(kept.laws.size()) <= slot) kept.laws.resize(slot + 1);
  KeptCatBP::Laws& laws = kept.laws[slot];
  RowTable<double>& table = q.ZipCATBPstationary[slot];
  const int rows = table.size();
  // The rows lie one after the other (RowTable): an unchanged table, the
  // usual case, costs one comparison of the whole.
  const double* first = table[0];
  const size_t total = static_cast<size_t>(table[rows - 1] + table.rowLength(rows - 1) - first);
  if (!laws.known || laws.now.size() != total) {
    Restart(laws, first, total, kept.blocks, now);
    return;
  }
  if (std::memcmp(laws.now.data(), first, total * sizeof(double)) == 0) return;

  auto unitRows = [&](int block, auto visit) {
    const int last = std::min(units.count, (block + 1) * kCatBPblock);
    for (int unit = block * kCatBPblock; unit < last; unit++) {
      const int site = units.firstSite[unit];
      if (!visit(static_cast<size_t>(table[site] - first), table[site], table.rowLength(site)))
        return false;
    }
    return true;
  };
  for (int block = 0; block < kept.blocks; block++) {
    const bool same = unitRows(block, [&](size_t at, const double* row, int n) {
      return SameBits(laws.now.data() + at, row, n);
    });
    if (same) continue;
    const bool back = laws.beforeTo[block] != 0 &&
                      unitRows(block, [&](size_t at, const double* row, int n) {
                        return SameBits(laws.before.data() + at, row, n);
                      });
    // The rows held until now become the block's rows before.
    unitRows(block, [&](size_t at, const double*, int n) {
      std::copy(laws.now.data() + at, laws.now.data() + at + n, laws.before.data() + at);
      return true;
    });
    laws.earlierFrom[block] = back ? laws.beforeFrom[block] : 0;
    laws.earlierTo[block] = back ? laws.beforeTo[block] : 0;
    laws.beforeFrom[block] = laws.since[block];
    laws.beforeTo[block] = now;
    laws.since[block] = now;
  }
  std::memcpy(laws.now.data(), first, total * sizeof(double));
}

}  // namespace batch
