#ifndef KEPTCATBP_H
#define KEPTCATBP_H

// The kept vectors of the CAT x BP form of one state (walked in KeptCatBP.cpp).
//
// Every (branch slot, block of units) holds two versions of its vectors: the
// one in use and the one it replaced. A stale pair is formed again into the
// version not in use, so the vectors a refused move leaves behind are still
// there when the backup's values come back: the next evaluation finds the old
// version fits the inputs again and takes it back without walking.
//
// Whether a version fits is told by times on one clock per state: each version
// records when it was formed, its children's times, the ids of its branch's
// source and of the category rates, and when it last fitted the laws and
// factors of its block; a change seen in a block (a law of a breakpoint slot,
// a unit's rate factor) records when it was seen. A version fits when it last
// fitted after the last change of the factors of its block, while every law
// it follows held what it holds now, from the children in use, the same
// source and rates. Laws that change back to the rows they had
// before their last change (a refused move that shifted compositions) are
// recognised, so the versions formed from those rows fit again.

#include <array>
#include <cstdint>
#include <vector>

#include "BatchKernels.h"
#include "CatBPwalk.h"
#include "Quorvane.h"

namespace batch {

struct KeptCatBP {
  // What the vectors were laid out for; any change forms everything again.
  int nstate = 0, ncat = 0, slots = 0, blocks = 0;
  bool scaling = true;
  unsigned long columns = 0;
  std::vector<int> firstSite;  // the units
  // Per (category, block): the block's width doubles (its units' compressed
  // sizes, CatBPblockUnits) per storage slot, and their scale exponents;
  // version v of branch slot s (indexTipNode) is at storage slot s + v * slots.
  std::vector<std::vector<double>> cells;
  std::vector<BlockScales> scales;

  // What one version was formed from (stamp 0: it holds nothing).
  struct Formed {
    std::uint64_t stamp = 0;              // when formed
    std::uint64_t left = 0, right = 0;    // the stamps of the children in use then
    std::uint64_t source = 0, rates = 0;  // the ids of the branch's source, of the rates
    std::uint64_t checked = 0;  // when last found to fit the laws and factors read then
  };
  // Per (slot, block), at slot * blocks + block: the version in use, and its
  // two versions' Formed at 2 * (slot * blocks + block) + v.
  std::vector<char> inUse;
  std::vector<Formed> formed;

  // What a branch's vectors are formed from, remembered with an id.
  struct Source {
    int left = -1, right = -1;
    double length = 0;
    std::vector<CatBPsegment> segments;
    std::uint64_t id = 0, seen = 0;  // id 0: none
  };
  // Per branch slot, the last two sources it was walked with; valid[slot] = 0
  // when both versions must be formed again (their sources are forgotten).
  std::vector<std::array<Source, 2>> sources;
  std::vector<char> valid;
  // The last two sets of category rates walked with.
  struct Rates {
    std::vector<double> values;
    std::uint64_t id = 0, seen = 0;
  };
  std::array<Rates, 2> rates;

  // Per unit, the rate factor last read; per block, when one last changed.
  std::vector<double> factors;
  std::vector<std::uint64_t> factorsChanged;
  // Per breakpoint slot, what its laws were when read (KeptCatBPlaws.cpp).
  struct Laws {
    bool known = false;  // false: nothing held
    // The state's whole table (every site's row, laid out as there) as last
    // read, and per block that changed, its units' rows before the change.
    std::vector<double> now, before;
    // Per block: since when the rows of `now` hold, an earlier stretch
    // (from, to) when they held too (to = 0: none), and the stretch when the
    // rows of `before` held (to = 0: none).
    std::vector<std::uint64_t> since, earlierFrom, earlierTo, beforeFrom, beforeTo;
    // Whether a version formed at `stamp` read the laws of the block now held.
    bool HeldAt(int block, std::uint64_t stamp) const {
      return stamp > since[block] || (earlierFrom[block] < stamp && stamp < earlierTo[block]);
    }
  };
  std::vector<Laws> laws;

  std::uint64_t clock = 0;  // ticks at every change seen, id given and version formed
  long recomputed = 0;      // (branch, block, category) vectors formed by the last walk
};

struct SitePatterns;

// Notes at time `now` which blocks' laws in breakpoint slot `slot` differ
// from the rows last read, and whether they went back to the rows before (in
// KeptCatBPlaws.cpp); all blocks change when nothing is held.
void CompareKeptLaws(Quorvane& q, KeptCatBP& kept, int slot, const SitePatterns& units,
                     std::uint64_t now);

}  // namespace batch

#endif
