// The CAT x BP walk through a state's kept vectors (KeptCatBP.h): which
// (branch, block) pairs are stale is worked out from what each version was
// formed from; a stale pair takes back its other version when that one fits,
// and is walked again otherwise; the roots are summed afresh.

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

using Formed = KeptCatBP::Formed;

// Gives the kept vectors the shape of this evaluation when it differs from
// theirs, every version then empty; returns whether it did.
bool Reshape(Quorvane& q, KeptCatBP& kept, const SitePatterns& units, unsigned long columns,
             int K, int nblocks) {
  const int n = q.Nstate;
  const bool same = kept.nstate == n && kept.ncat == K && kept.slots == q.Nnode &&
                    kept.blocks == nblocks && kept.scaling == scaling::enabled &&
                    columns != 0 && kept.columns == columns && kept.firstSite == units.firstSite;
  if (same) return false;
  kept.nstate = n;
  kept.ncat = K;
  kept.slots = q.Nnode;
  kept.blocks = nblocks;
  kept.scaling = scaling::enabled;
  kept.columns = columns;
  kept.firstSite = units.firstSite;
  kept.cells.resize(static_cast<size_t>(K) * nblocks);
  kept.scales.resize(kept.cells.size());
  for (int block = 0; block < nblocks; block++) {
    size_t width = 0;  // as CatBPblockUnits::Gather lays the block out
    const int last = std::min(units.count, (block + 1) * kCatBPblock);
    for (int unit = block * kCatBPblock; unit < last; unit++)
      width += q.mParam->ZipSize[units.firstSite[unit]];
    for (int k = 0; k < K; k++) {
      const size_t at = static_cast<size_t>(k) * nblocks + block;
      // Left as they are: no version fits until formed again, and every
      // vector is written before it is read.
      kept.cells[at].resize(2 * static_cast<size_t>(q.Nnode) * width);
      kept.scales[at].Reset(2 * q.Nnode, kCatBPblock);
    }
  }
  const size_t pairs = static_cast<size_t>(q.Nnode) * nblocks;
  kept.inUse.assign(pairs, 0);
  kept.formed.assign(2 * pairs, Formed());
  kept.sources.assign(q.Nnode, {});
  kept.valid.assign(q.Nnode, 0);
  kept.rates = {};
  kept.factors.assign(units.count, 0);
  kept.factorsChanged.assign(nblocks, 0);
  kept.laws.clear();
  return true;
}

// The id of the category rates, the first K of q.ModeRate.
std::uint64_t RatesId(const Quorvane& q, KeptCatBP& kept, int K) {
  const double* now = q.ModeRate.data();
  for (KeptCatBP::Rates& r : kept.rates) {
    if (r.id != 0 && std::equal(r.values.begin(), r.values.end(), now, now + K)) {
      r.seen = ++kept.clock;
      return r.id;
    }
  }
  KeptCatBP::Rates& oldest =
      kept.rates[0].seen <= kept.rates[1].seen ? kept.rates[0] : kept.rates[1];
  oldest.values.assign(now, now + K);
  oldest.id = oldest.seen = ++kept.clock;
  return oldest.id;
}

// The id of what a branch's vectors are formed from in this walk.
std::uint64_t SourceId(KeptCatBP& kept, int slot, int left, int right, double length,
                       const CatBPsegment* segments, int count) {
  std::array<KeptCatBP::Source, 2>& known = kept.sources[slot];
  if (!kept.valid[slot]) {
    known = {};
    kept.valid[slot] = 1;
  }
  for (KeptCatBP::Source& s : known) {
    if (s.id != 0 && s.left == left && s.right == right && s.length == length &&
        static_cast<int>(s.segments.size()) == count &&
        std::equal(segments, segments + count, s.segments.begin())) {
      s.seen = ++kept.clock;
      return s.id;
    }
  }
  KeptCatBP::Source& oldest = known[0].seen <= known[1].seen ? known[0] : known[1];
  oldest.left = left;
  oldest.right = right;
  oldest.length = length;
  oldest.segments.assign(segments, segments + count);
  oldest.id = oldest.seen = ++kept.clock;
  return oldest.id;
}

// Notes at time `now` the blocks with a unit whose rate factor changed.
void CompareFactors(const Quorvane& q, KeptCatBP& kept, const RateFactorClasses& classes,
                    const SitePatterns& units, std::uint64_t now) {
  for (int unit = 0; unit < units.count; unit++) {
    const double factor = classes.factors[classes.ofMode[q.Mode[units.firstSite[unit]]]];
    if (kept.factors[unit] == factor) continue;
    kept.factors[unit] = factor;
    kept.factorsChanged[unit / kCatBPblock] = now;
  }
}

// Whether version f of a branch's pair in `block` fits this walk's inputs.
bool Fits(const KeptCatBP& kept, const Formed& f, std::uint64_t source, std::uint64_t rates,
          std::uint64_t left, std::uint64_t right, const CatBPsegment* segments, int count,
          int block) {
  if (f.stamp == 0 || f.source != source || f.rates != rates || f.left != left ||
      f.right != right || f.checked < kept.factorsChanged[block])
    return false;
  for (int j = 0; j < count; j++) {
    if (!kept.laws[segments[j].lawSlot].HeldAt(block, f.checked)) return false;
  }
  return true;
}

// Settles which version of every (branch, block) pair this walk uses, children
// first: the one in use if it fits, else the other if it fits, else the other
// is to be formed (walk[slot * blocks + block] = 1). Returns the pairs to form.
long ChooseVersions(KeptCatBP& kept, const CatBPplan& plan, std::uint64_t rates,
                    std::uint64_t checked, std::vector<char>& walk) {
  const int nblocks = kept.blocks;
  walk.assign(static_cast<size_t>(kept.slots) * nblocks, 0);
  auto inUse = [&](int slot, int block) -> const Formed& {
    const size_t pair = static_cast<size_t>(slot) * nblocks + block;
    return kept.formed[2 * pair + kept.inUse[pair]];
  };
  long count = 0;
  for (const CatBPbranch& entry : plan.branches) {
    const Branch* b = entry.branch;
    const int slot = b->indexTipNode;
    const int left = entry.leaf ? -1 : b->leftB->indexTipNode;
    const int right = entry.leaf ? -1 : b->rightB->indexTipNode;
    const double length = entry.root ? 0 : *b->branchLenght;  // the root's is not read
    const CatBPsegment* segments = plan.segments.data() + entry.firstSegment;
    const std::uint64_t source =
        SourceId(kept, slot, left, right, length, segments, entry.segmentCount);
    for (int block = 0; block < nblocks; block++) {
      const std::uint64_t l = entry.leaf ? 0 : inUse(left, block).stamp;
      const std::uint64_t r = entry.leaf ? 0 : inUse(right, block).stamp;
      const size_t pair = static_cast<size_t>(slot) * nblocks + block;
      auto fits = [&](int v) {
        return Fits(kept, kept.formed[2 * pair + v], source, rates, l, r, segments,
                    entry.segmentCount, block);
      };
      const int v = kept.inUse[pair];
      int use = fits(v) ? v : 1 - v;
      kept.inUse[pair] = static_cast<char>(use);
      Formed& f = kept.formed[2 * pair + use];
      if (use == v || fits(use)) {
        f.checked = checked;
        continue;
      }
      f = Formed{++kept.clock, l, r, source, rates, 0};
      f.checked = f.stamp;
      walk[pair] = 1;
      count++;
    }
  }
  return count;
}

}  // namespace

void KeptCatBPlikelihoods(Quorvane& q, KeptCatBP& kept, const CatBPplan& plan,
                          const std::vector<double>& survival, const RateFactorClasses& classes,
                          const SitePatterns& units, unsigned long columns, int K,
                          scaling::ScaledSum* likelihood) {
  const int nblocks = (units.count + kCatBPblock - 1) / kCatBPblock;
  Reshape(q, kept, units, columns, K, nblocks);

  // The changes of the rate factors and of the laws of the breakpoint slots in
  // use since they were last read, noted at one time.
  const std::uint64_t now = ++kept.clock;
  CompareFactors(q, kept, classes, units, now);
  static thread_local std::vector<char> lawSeen;
  lawSeen.assign(q.ZipCATBPstationary.size(), 0);
  for (const CatBPsegment& seg : plan.segments) {
    if (lawSeen[seg.lawSlot]) continue;
    lawSeen[seg.lawSlot] = 1;
    CompareKeptLaws(q, kept, seg.lawSlot, units, now);
  }

  static thread_local std::vector<char> walk;
  const std::uint64_t rates = RatesId(q, kept, K);
  kept.recomputed = ChooseVersions(kept, plan, rates, ++kept.clock, walk) * K;

  const size_t nseg = plan.segments.size();
  const size_t U = classes.factors.size();
  const int branches = static_cast<int>(plan.branches.size());
  const int slots = kept.slots;
  static thread_local std::vector<int> place;
  place.resize(slots);
  CatBPblockUnits walked;
  for (int block = 0; block < nblocks; block++) {
    const int first = block * kCatBPblock;
    for (int slot = 0; slot < slots; slot++)
      place[slot] = slot + kept.inUse[static_cast<size_t>(slot) * nblocks + block] * slots;
    walked.Gather(q, classes, nseg, units, first);
    for (int k = 0; k < K; k++) {
      const size_t at = static_cast<size_t>(k) * nblocks + block;
      double* cells = kept.cells[at].data();
      BlockScales& scales = kept.scales[at];
      const double* categoryTerms = survival.data() + static_cast<size_t>(k) * U * nseg;
      for (int i = 0; i < branches; i++) {
        const int slot = plan.branches[i].branch->indexTipNode;
        if (!walk[static_cast<size_t>(slot) * nblocks + block]) continue;
        StepCatBPbranch(q, plan, i, walked, categoryTerms, cells, scales, place.data());
      }
      SumCatBProots(q, walked, cells, scales, likelihood + first,
                    place[q.branchRoot->indexTipNode]);
    }
  }
}

}  // namespace batch
