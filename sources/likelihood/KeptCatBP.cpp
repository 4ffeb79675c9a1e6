// The CAT x BP walk through a state's kept vectors (KeptPartials.h): which
// (branch, block) pairs are stale is worked out from what each was formed
// from, and only those are walked again; the roots are summed afresh.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BatchLikelihood.h"
#include "CatBPwalk.h"
#include "KeptPartials.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace batch {

namespace {

// Gives the kept vectors the shape of this evaluation when it differs from
// theirs, every branch then stale; returns whether it did.
bool Reshape(Quorvane& q, KeptCatBP& kept, const SitePatterns& units, unsigned long columns,
             int K, int nblocks) {
  const int n = q.Nstate;
  const bool same = kept.nstate == n && kept.ncat == K && kept.slots == q.Nnode &&
                    kept.blocks == nblocks && kept.scaling == scaling::enabled &&
                    columns != 0 && kept.columns == columns && kept.firstSite == units.firstSite &&
                    std::equal(kept.modeRates.begin(), kept.modeRates.end(), q.ModeRate.begin(),
                               q.ModeRate.begin() + K) &&
                    static_cast<int>(kept.modeRates.size()) == K;
  if (same) return false;
  kept.nstate = n;
  kept.ncat = K;
  kept.slots = q.Nnode;
  kept.blocks = nblocks;
  kept.scaling = scaling::enabled;
  kept.columns = columns;
  kept.firstSite = units.firstSite;
  kept.modeRates.assign(q.ModeRate.begin(), q.ModeRate.begin() + K);
  kept.cells.resize(static_cast<size_t>(K) * nblocks);
  kept.scales.resize(kept.cells.size());
  for (int block = 0; block < nblocks; block++) {
    size_t width = 0;  // as CatBPblockUnits::Gather lays the block out
    const int last = std::min(units.count, (block + 1) * kCatBPblock);
    for (int unit = block * kCatBPblock; unit < last; unit++)
      width += q.mParam->ZipSize[units.firstSite[unit]];
    for (int k = 0; k < K; k++) {
      const size_t at = static_cast<size_t>(k) * nblocks + block;
      kept.cells[at].assign(static_cast<size_t>(q.Nnode) * width, 0);
      kept.scales[at].Reset(q.Nnode, kCatBPblock);
    }
  }
  kept.sources.assign(q.Nnode, KeptCatBP::Source());
  kept.valid.assign(q.Nnode, 0);
  kept.factors.assign(units.count, 0);
  kept.laws.clear();
  kept.known.clear();
  return true;
}

// Blocks (changed[block] = 1) with a unit whose rate factor changed.
void CompareFactors(const Quorvane& q, KeptCatBP& kept, const RateFactorClasses& classes,
                    const SitePatterns& units, std::vector<char>& changed) {
  for (int unit = 0; unit < units.count; unit++) {
    const double factor = classes.factors[classes.ofMode[q.Mode[units.firstSite[unit]]]];
    if (kept.factors[unit] == factor) continue;
    kept.factors[unit] = factor;
    changed[unit / kCatBPblock] = 1;
  }
}

// Whether two vectors of n doubles hold the same bits: inline, as a law is a
// handful of entries and a slot has one per unit.
bool SameBits(const double* a, const double* b, int n) {
  for (int i = 0; i < n; i++) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return false;
  }
  return true;
}

// Blocks (changed[block] = 1) with a unit whose law in breakpoint slot `slot`
// differs from the copy, which is brought up to date; all when no copy is held.
void CompareLaws(Quorvane& q, KeptCatBP& kept, int slot, const SitePatterns& units,
                 char* changed) {
  const int n = q.Nstate;
  if (static_cast<int>(kept.laws.size()) <= slot) {
    kept.laws.resize(slot + 1);
    kept.known.resize(slot + 1, 0);
  }
  std::vector<double>& copy = kept.laws[slot];
  const bool known = kept.known[slot];
  if (!known) {
    copy.assign(static_cast<size_t>(units.count) * n, 0);
    kept.known[slot] = 1;
  }
  double* const* laws = q.ZipCATBPstationary[slot].rows();
  const int* sizes = q.mParam->ZipSize.data();
  for (int unit = 0; unit < units.count; unit++) {
    const int site = units.firstSite[unit];
    double* held = copy.data() + static_cast<size_t>(unit) * n;
    const size_t bytes = sizeof(double) * sizes[site];
    if (known && SameBits(held, laws[site], sizes[site])) continue;
    std::memcpy(held, laws[site], bytes);
    changed[unit / kCatBPblock] = 1;
  }
}

}  // namespace

void KeptCatBPlikelihoods(Quorvane& q, KeptCatBP& kept, const CatBPplan& plan,
                          const std::vector<double>& survival, const RateFactorClasses& classes,
                          const SitePatterns& units, unsigned long columns, int K,
                          scaling::ScaledSum* likelihood) {
  const int nblocks = (units.count + kCatBPblock - 1) / kCatBPblock;
  Reshape(q, kept, units, columns, K, nblocks);

  // Blocks where every branch is stale, and per breakpoint slot in use the
  // blocks where its laws changed.
  static thread_local std::vector<char> everywhere, lawChanged, lawSeen;
  everywhere.assign(nblocks, 0);
  CompareFactors(q, kept, classes, units, everywhere);
  const int lawSlots = static_cast<int>(q.ZipCATBPstationary.size());
  lawChanged.assign(static_cast<size_t>(lawSlots) * nblocks, 0);
  lawSeen.assign(lawSlots, 0);
  for (const CatBPsegment& seg : plan.segments) {
    if (lawSeen[seg.lawSlot]) continue;
    lawSeen[seg.lawSlot] = 1;
    CompareLaws(q, kept, seg.lawSlot, units,
                lawChanged.data() + static_cast<size_t>(seg.lawSlot) * nblocks);
  }

  // Stale (branch slot, block) pairs, children first.
  static thread_local std::vector<char> stale;
  stale.assign(static_cast<size_t>(q.Nnode) * nblocks, 0);
  long count = 0;
  for (const CatBPbranch& entry : plan.branches) {
    const Branch* b = entry.branch;
    const int slot = b->indexTipNode;
    KeptCatBP::Source& source = kept.sources[slot];
    const int left = entry.leaf ? -1 : b->leftB->indexTipNode;
    const int right = entry.leaf ? -1 : b->rightB->indexTipNode;
    const double length = entry.root ? 0 : *b->branchLenght;  // the root's is not read
    const CatBPsegment* segments = plan.segments.data() + entry.firstSegment;
    const bool same = kept.valid[slot] && source.left == left && source.right == right &&
                      source.length == length &&
                      static_cast<int>(source.segments.size()) == entry.segmentCount &&
                      std::equal(segments, segments + entry.segmentCount, source.segments.begin());
    char* mine = stale.data() + static_cast<size_t>(slot) * nblocks;
    if (!same) {
      source.left = left;
      source.right = right;
      source.length = length;
      source.segments.assign(segments, segments + entry.segmentCount);
      kept.valid[slot] = 1;
    }
    for (int block = 0; block < nblocks; block++) {
      bool s = !same || everywhere[block];
      if (!entry.leaf) {
        s = s || stale[static_cast<size_t>(left) * nblocks + block] ||
            stale[static_cast<size_t>(right) * nblocks + block];
      }
      for (int j = 0; j < entry.segmentCount && !s; j++)
        s = lawChanged[static_cast<size_t>(segments[j].lawSlot) * nblocks + block];
      mine[block] = s;
      count += s;
    }
  }
  kept.recomputed = count * K;

  const size_t nseg = plan.segments.size();
  const size_t U = classes.factors.size();
  const int branches = static_cast<int>(plan.branches.size());
  CatBPblockUnits walked;
  for (int block = 0; block < nblocks; block++) {
    const int first = block * kCatBPblock;
    walked.Gather(q, classes, nseg, units, first);
    for (int k = 0; k < K; k++) {
      const size_t at = static_cast<size_t>(k) * nblocks + block;
      double* cells = kept.cells[at].data();
      BlockScales& scales = kept.scales[at];
      const double* categoryTerms = survival.data() + static_cast<size_t>(k) * U * nseg;
      for (int i = 0; i < branches; i++) {
        const int slot = plan.branches[i].branch->indexTipNode;
        if (!stale[static_cast<size_t>(slot) * nblocks + block]) continue;
        StepCatBPbranch(q, plan, i, walked, categoryTerms, cells, scales);
      }
      SumCatBProots(q, walked, cells, scales, likelihood + first);
    }
  }
}

}  // namespace batch
