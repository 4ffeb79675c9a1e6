#include "MatrixWalk.h"

#include <algorithm>
#include <vector>

#include "BatchKernels.h"
#include "BatchLikelihood.h"
#include "KernelPaths.h"
#include "MCParameters.h"
#include "RateClasses.h"
#include "Scaling.h"
#include "SitePatterns.h"

namespace batch {

namespace {

constexpr int kBlock = 128;  // units per block

// One block of kBlock x n doubles per internal node, and their scale exponents.
struct Blocks {
  int nstate = 0;
  std::vector<double> cells;
  BlockScales scales;
  void Shape(int slots, int n) {
    nstate = n;
    cells.resize(static_cast<size_t>(slots) * kBlock * n);
    scales.Reset(slots, kBlock);
  }
  double* Of(int slot) { return cells.data() + static_cast<size_t>(slot) * kBlock * nstate; }
};

// The likelihoods of units first .. first+count-1, summed over the rate slots
// kFrom .. kTo - 1 (the categories, or the one rate of the block's units
// without categories).
void MatrixBlock(const MatrixForm& form, int n, Blocks& blocks, const double* T,
                 const SitePatterns& units, int first, int count, scaling::ScaledSum* likelihood,
                 int kFrom, int kTo) {
  const size_t stride = static_cast<size_t>(n + 1) * n;
  const KernelSet& kern = Kernels();
  // While no root vector of the block is scaled, each unit's terms are summed
  // as plain doubles in rate order (what ScaledSum does with terms of exponent
  // 0); from the first scaled root on, through ScaledSum.
  double plain[kBlock], terms[kBlock];
  bool scaledRoot = false;
  const int rootSlot = form.steps.back().slot;
  auto child = [&](int c, const double*& in, const int*& codes) {
    in = c >= 0 ? blocks.Of(c) : nullptr;
    codes = c >= 0 ? nullptr : units.CodesOf(-1 - c) + first;
  };
  for (int k = kFrom; k < kTo; k++) {
    const double* Tk = T + static_cast<size_t>(k) * form.matrices * stride;
    for (const NodeStep& step : form.steps) {
      const double *inA, *inB;
      const int *codesA, *codesB;
      child(step.a, inA, codesA);
      child(step.b, inB, codesB);
      double* out = blocks.Of(step.slot);
      const double lowest = kern.node(n, out, Tk + step.matrixA * stride, inA, codesA,
                                      Tk + step.matrixB * stride, inB, codesB, count);
      blocks.scales.Finish(step.slot, std::max(step.a, -1), std::max(step.b, -1), out, n, count,
                           [n](int) { return n; }, lowest);
    }
    if (!scaledRoot && blocks.scales.Any(rootSlot)) {
      scaledRoot = true;
      for (int s = 0; s < count; s++) {
        likelihood[s] = scaling::ScaledSum();
        if (k > kFrom) likelihood[s].Add(plain[s], 0);
      }
    }
    double* dots = k == kFrom ? plain : terms;
    kern.rootDots(dots, blocks.Of(rootSlot), form.rootLaw(k), n, count);
    if (scaledRoot) {
      for (int s = 0; s < count; s++) likelihood[s].Add(dots[s], blocks.scales.At(rootSlot, s));
    } else if (k > kFrom) {
      for (int s = 0; s < count; s++) plain[s] += terms[s];
    }
  }
  if (!scaledRoot) {
    for (int s = 0; s < count; s++) {
      likelihood[s] = scaling::ScaledSum();
      likelihood[s].Add(plain[s], 0);
    }
  }
}

}  // namespace

int MatrixFormEnergies(Quorvane& q, const MatrixForm& form) {
  const MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const bool categories = p.GammaNcat > 0;
  const int K = q.NRateMode;
  const int last = categories ? q.Nsite : q.Nsite - 1;
  // Every site follows the same model but for its rate: each distinct column
  // (and, without categories, rate) once.
  const SitePatterns& columns = GroupSitesRemembered(q.Data, q.Ntaxa, last, n);
  const RateUnits* split = categories ? nullptr : &SplitByRate(columns, q.rate.data(), last, q.Ntaxa);
  const SitePatterns& units = categories ? columns : split->units;
  static thread_local Blocks blocks;
  blocks.Shape(form.slots, n);
  static thread_local std::vector<char> bySite;
  static thread_local std::vector<scaling::ScaledSum> likelihood;
  likelihood.resize(units.count);  // each entry computed is reset by its block
  if (categories) {
    const double* T = form.update(q.ModeRate.data(), K);
    bySite.assign(units.count, 0);
    for (int first = 0; first < units.count; first += kBlock) {
      const int count = std::min(kBlock, units.count - first);
      MatrixBlock(form, n, blocks, T, units, first, count, likelihood.data() + first, 0, K);
    }
  } else {
    // A rate's matrices pay for themselves once it has about n / 2 units; the
    // units of the other rates go through the site energy.
    std::vector<double> rates;
    std::vector<int> classes;
    bySite.assign(units.count, 1);
    for (size_t c = 0; c + 1 < split->classStart.size(); c++) {
      const int from = split->classStart[c], to = split->classStart[c + 1];
      if (2 * (to - from) < n) continue;
      rates.push_back(split->rates[c]);
      classes.push_back(static_cast<int>(c));
      std::fill(bySite.begin() + from, bySite.begin() + to, 0);
    }
    const double* T = form.update(rates.data(), static_cast<int>(rates.size()));
    for (size_t j = 0; j < classes.size(); j++) {
      const int end = split->classStart[classes[j] + 1];
      for (int first = split->classStart[classes[j]]; first < end; first += kBlock) {
        const int count = std::min(kBlock, end - first);
        MatrixBlock(form, n, blocks, T, units, first, count, likelihood.data() + first,
                    static_cast<int>(j), static_cast<int>(j) + 1);
      }
    }
  }
  FinishUnitEnergies(q, units, last, likelihood, form.law, bySite, form.siteEnergy, form.message);
  if (categories) {
    // The site energies leave each site's rate at the last category's.
    for (int site = 0; site < last; site++) q.rate[site] = q.ModeRate[K - 1];
    form.leaveLastSite();
  }
  return last;
}

}  // namespace batch
