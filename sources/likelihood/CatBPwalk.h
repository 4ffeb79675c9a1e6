#ifndef CATBPWALK_H
#define CATBPWALK_H

// The pieces of the CAT x BP block walk on compressed alphabets shared by the
// fresh walk (BatchCatBP.cpp) and the one through kept vectors
// (KeptCatBP.cpp): the plan of the branch tree, the survival terms and the
// step of one branch over the sites of a block. Both call the same step, so a
// unit's vectors are the same bits whichever walk formed them.

#include <cstddef>
#include <vector>

#include "BPmodel.h"
#include "BatchKernels.h"
#include "Quorvane.h"
#include "Scaling.h"
#include "SitePatterns.h"

struct RateFactorClasses;

namespace batch {

struct KeptCatBP;

constexpr int kCatBPblock = 128;  // units per block

// One segment of a branch: its abscissae and the slot of the breakpoint whose
// law it follows.
struct CatBPsegment {
  double top;
  double end;
  int lawSlot;
  bool operator==(const CatBPsegment& o) const {
    return top == o.top && end == o.end && lawSlot == o.lawSlot;
  }
};

// A branch in the order of the walk (children first) with its segments from
// the bottom up.
struct CatBPbranch {
  const Branch* branch;
  bool leaf;
  bool root;
  int firstSegment;
  int segmentCount;
};

struct CatBPplan {
  std::vector<CatBPbranch> branches;
  std::vector<CatBPsegment> segments;
};

void PlanCatBP(const Quorvane& q, CatBPplan& plan);

// Under categories, exp(-time) per category k, rate factor class u and
// segment: [(k * classes + u) * segments + segment], written into survival.
void CatBPsurvival(const Quorvane& q, const CatBPplan& plan, const RateFactorClasses& classes,
                   int K, std::vector<double>& survival);

// What each unit of a block needs on every branch, gathered once per block.
// A branch's vectors of the block lie one after the other, each of its
// unit's compressed size: unit s at offsets[s] of the branch's width doubles.
struct CatBPblockUnits {
  const int* sites = nullptr;  // first site of each unit
  int count = 0;
  int sizes[kCatBPblock];
  std::size_t offsets[kCatBPblock];
  std::size_t width = 0;
  std::size_t classOffsets[kCatBPblock];  // class x segments, under categories
  void Gather(const Quorvane& q, const RateFactorClasses& classes, std::size_t nsegments,
              const SitePatterns& units, int first);
};

// The vectors at the top of plan.branches[i] over the units of a block at
// category k: cells holds units.width doubles per branch slot
// (indexTipNode), the branch's own formed from its children's (or its leaf's
// codes) and carried up its segments; scales records their exponents.
// categoryTerms is the category's part of the survival terms (null without
// categories: each unit's are formed from its site's rate). With place, a
// branch slot's vectors and exponents are at storage slot place[slot] instead.
void StepCatBPbranch(Quorvane& q, const CatBPplan& plan, int i, const CatBPblockUnits& units,
                     const double* categoryTerms, double* cells, BlockScales& scales,
                     const int* place = nullptr);

// Adds each unit's likelihood at the root (its dot with the root law, at its
// scale) to sums; the root's vectors are at storage slot rootAt.
void SumCatBProots(const Quorvane& q, const CatBPblockUnits& units, const double* cells,
                   const BlockScales& scales, scaling::ScaledSum* sums, int rootAt);

// Every unit's likelihood under K categories through the kept vectors (in
// KeptCatBP.cpp): only the branches, and blocks of units, whose inputs
// changed since they were formed are walked again, and the branches above
// them. columns is the generation of the grouping of the columns that the
// units split.
void KeptCatBPlikelihoods(Quorvane& q, KeptCatBP& kept, const CatBPplan& plan,
                          const std::vector<double>& survival, const RateFactorClasses& classes,
                          const SitePatterns& units, unsigned long columns, int K,
                          scaling::ScaledSum* likelihood);

}  // namespace batch

#endif
