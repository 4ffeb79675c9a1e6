#ifndef RATECLASSES_H
#define RATECLASSES_H

#include <vector>

#include "SitePatterns.h"

// Without gamma categories every site has its own rate. Sites whose rates are
// equal (all of them at a chain's start, where every rate is 1) share their
// transition terms, so the block forms group sites by column and rate, and
// compute the units of one rate together.
namespace batch {

// The units of a block form without categories: groups of sites with equal
// columns and equal rates, numbered class after class (a class: the sites of
// one rate), so that a block of consecutive units never mixes two rates.
struct RateUnits {
  SitePatterns units;           // codes filled when the columns had them
  std::vector<double> rates;    // per class, its rate
  std::vector<int> classStart;  // units of class c: classStart[c] .. classStart[c + 1] - 1
};

// Sites 0 .. nsite-1 of `columns` split by their rates. When the rates are
// mostly distinct every site is its own unit and class (and codes are left
// empty). Remembered while the rates and the columns (sites, patterns and
// codes) are those of one of the last few calls on this thread; the reference
// stays valid until the next call.
const RateUnits& SplitByRate(const SitePatterns& columns, const double* rate, int nsite, int ntaxa);

}  // namespace batch

#endif
