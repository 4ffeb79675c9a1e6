#include "MatrixWalk.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "BatchKernels.h"
#include "BatchLikelihood.h"
#include "KernelPaths.h"
#include "KeptPartials.h"
#include "LikelihoodWork.h"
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
};

// The vectors of every step at one rate over units first .. first+count-1,
// into cells (slot x kBlock x n) and scales; steps whose slot is marked in
// skip keep the vectors they have.
void WalkRate(const MatrixForm& form, int n, double* cells, BlockScales& scales, const double* Tk,
              const SitePatterns& units, int first, int count, const char* skip) {
  const size_t stride = static_cast<size_t>(n + 1) * n;
  const KernelSet& kern = Kernels();
  auto block = [&](int slot) { return cells + static_cast<size_t>(slot) * kBlock * n; };
  auto child = [&](int c, const double*& in, const int*& codes) {
    in = c >= 0 ? block(c) : nullptr;
    codes = c >= 0 ? nullptr : units.CodesOf(-1 - c) + first;
  };
  for (const NodeStep& step : form.steps) {
    if (skip != nullptr && skip[step.slot]) continue;
    const double *inA, *inB;
    const int *codesA, *codesB;
    child(step.a, inA, codesA);
    child(step.b, inB, codesB);
    double* out = block(step.slot);
    const double lowest = kern.node(n, out, Tk + step.matrixA * stride, inA, codesA,
                                    Tk + step.matrixB * stride, inB, codesB, count);
    scales.Finish(
        step.slot, std::max(step.a, -1), std::max(step.b, -1), out, n, count,
        [n](int) { return n; }, lowest);
  }
}

// Where the vectors of rate slot k live: the cells and scales of a block.
struct RateBlock {
  double* cells;
  BlockScales* scales;
};

// The likelihoods of units first .. first+count-1, summed over the rate slots
// kFrom .. kTo - 1 (the categories, or the one rate of the block's units
// without categories); at(k) gives the block's vectors at rate slot k, which
// walk(k) forms.
template <class At, class Walk>
void SumRoots(const MatrixForm& form, int n, const At& at, const Walk& walk, int count,
              scaling::ScaledSum* likelihood, int kFrom, int kTo) {
  const KernelSet& kern = Kernels();
  // While no root vector of the block is scaled, each unit's terms are summed
  // as plain doubles in rate order (what ScaledSum does with terms of exponent
  // 0); from the first scaled root on, through ScaledSum.
  double plain[kBlock], terms[kBlock];
  bool scaledRoot = false;
  const int rootSlot = form.steps.back().slot;
  for (int k = kFrom; k < kTo; k++) {
    walk(k);
    const RateBlock rb = at(k);
    if (!scaledRoot && rb.scales->Any(rootSlot)) {
      scaledRoot = true;
      for (int s = 0; s < count; s++) {
        likelihood[s] = scaling::ScaledSum();
        if (k > kFrom) likelihood[s].Add(plain[s], 0);
      }
    }
    double* dots = k == kFrom ? plain : terms;
    kern.rootDots(dots, rb.cells + static_cast<size_t>(rootSlot) * kBlock * n, form.rootLaw(k), n,
                  count);
    if (scaledRoot) {
      for (int s = 0; s < count; s++) likelihood[s].Add(dots[s], rb.scales->At(rootSlot, s));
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

// Every unit's likelihood, each block walked afresh in one set of buffers.
void FreshLikelihoods(const MatrixForm& form, int n, const double* T, const SitePatterns& units,
                      int from, int to, int kFrom, int kTo, scaling::ScaledSum* likelihood) {
  static thread_local Blocks blocks;
  blocks.Shape(form.slots, n);
  const size_t stride = static_cast<size_t>(n + 1) * n;
  for (int first = from; first < to; first += kBlock) {
    const int count = std::min(kBlock, to - first);
    SumRoots(
        form, n,
        [&](int) {
          return RateBlock{blocks.cells.data(), &blocks.scales};
        },
        [&](int k) {
          WalkRate(form, n, blocks.cells.data(), blocks.scales,
                   T + static_cast<size_t>(k) * form.matrices * stride, units, first, count,
                   nullptr);
        },
        count, likelihood + first, kFrom, kTo);
  }
}

// The likelihoods of the listed units, each at its own site rate, through the
// form's eigen system: the arithmetic of the site engine's direct eigen step
// (KernelSet::eigenNode), with the exponentials of a block formed together.
void FreeRateLikelihoods(Quorvane& q, const MatrixForm& form, int n, const SitePatterns& columns,
                         const SitePatterns& units, const std::vector<int>& list,
                         scaling::ScaledSum* likelihood) {
  static thread_local Blocks blocks;
  blocks.Shape(form.slots, n);
  static thread_local std::vector<double> args, expsA, expsB;
  static thread_local std::vector<int> codes;
  args.resize(static_cast<size_t>(kBlock) * n);
  expsA.resize(static_cast<size_t>(kBlock) * n);
  expsB.resize(static_cast<size_t>(kBlock) * n);
  codes.resize(static_cast<size_t>(q.Ntaxa) * kBlock);
  const KernelSet& kern = Kernels();
  const double* v = form.eigenV;
  const int rootSlot = form.steps.back().slot;
  auto cells = [&](int slot) {
    return blocks.cells.data() + static_cast<size_t>(slot) * kBlock * n;
  };
  double rates[kBlock], dots[kBlock];
  const int size = static_cast<int>(list.size());
  for (int first = 0; first < size; first += kBlock) {
    const int count = std::min(kBlock, size - first);
    for (int s = 0; s < count; s++) rates[s] = q.rate[units.firstSite[list[first + s]]];
    for (int taxon = 0; taxon < q.Ntaxa; taxon++) {
      const int* from = columns.CodesOf(taxon);
      int* to = codes.data() + static_cast<size_t>(taxon) * kBlock;
      for (int s = 0; s < count; s++) to[s] = from[columns.ofSite[units.firstSite[list[first + s]]]];
    }
    // e^{v_m t r_s} for the branch above a child, as the site engine's times.
    auto exps = [&](int matrix, std::vector<double>& e) {
      const double t = form.length(matrix);
      for (int s = 0; s < count; s++)
        for (int m = 0; m < n; m++) args[s * n + m] = v[m] * (t * rates[s]);
      kern.exps(e.data(), args.data(), count * n);
    };
    auto child = [&](int c, const double*& in, const int*& leaf) {
      in = c >= 0 ? cells(c) : nullptr;
      leaf = c >= 0 ? nullptr : codes.data() + static_cast<size_t>(-1 - c) * kBlock;
    };
    for (const NodeStep& step : form.steps) {
      exps(step.matrixA, expsA);
      exps(step.matrixB, expsB);
      const double *inA, *inB;
      const int *codesA, *codesB;
      child(step.a, inA, codesA);
      child(step.b, inB, codesB);
      double* out = cells(step.slot);
      const double lowest = kern.eigenNode(n, out, form.eigenU, form.eigenInvu, expsA.data(), inA,
                                           codesA, expsB.data(), inB, codesB, count);
      blocks.scales.Finish(step.slot, std::max(step.a, -1), std::max(step.b, -1), out, n, count,
                           [n](int) { return n; }, lowest);
    }
    kern.rootDots(dots, cells(rootSlot), form.law, n, count);
    for (int s = 0; s < count; s++) {
      scaling::ScaledSum& sum = likelihood[list[first + s]];
      sum = scaling::ScaledSum();
      sum.Add(dots[s], blocks.scales.At(rootSlot, s));
    }
  }
}

// Every unit's likelihood under K categories through the state's kept vectors:
// only the stale steps are walked (see KeptPartials.h).
void KeptLikelihoods(Quorvane& q, KeptBlocks& kept, const MatrixForm& form, int n,
                     const FormedMatrices& formed, const SitePatterns& units, int K,
                     scaling::ScaledSum* likelihood) {
  const int nblocks = (units.count + kBlock - 1) / kBlock;
  const bool sameShape = kept.nstate == n && kept.ncat == K && kept.slots == form.slots &&
                         kept.blocks == nblocks && kept.units == units.count &&
                         kept.scaling == scaling::enabled && units.generation != 0 &&
                         kept.columns == units.generation;
  if (!sameShape) {
    kept.nstate = n;
    kept.ncat = K;
    kept.slots = form.slots;
    kept.blocks = nblocks;
    kept.units = units.count;
    kept.scaling = scaling::enabled;
    kept.columns = units.generation;
    kept.cells.resize(static_cast<size_t>(K) * nblocks);
    kept.scales.resize(static_cast<size_t>(K) * nblocks);
    for (size_t i = 0; i < kept.cells.size(); i++) {
      kept.cells[i].resize(static_cast<size_t>(form.slots) * kBlock * n);
      kept.scales[i].Reset(form.slots, kBlock);
    }
    kept.sources.assign(form.slots, KeptBlocks::Source());
    kept.stampsA.assign(static_cast<size_t>(form.slots) * K, 0);
    kept.stampsB.assign(static_cast<size_t>(form.slots) * K, 0);
    kept.valid.assign(form.slots, 0);
  }
  if (static_cast<int>(kept.forced.size()) < form.matrices) kept.forced.resize(form.matrices, 0);
  // Stale steps, children first: a step whose source changed, or above one.
  static thread_local std::vector<char> skip;
  skip.assign(form.slots, 1);
  long stale = 0;
  for (const NodeStep& step : form.steps) {
    KeptBlocks::Source& source = kept.sources[step.slot];
    bool fresh = kept.valid[step.slot] && source.a == step.a && source.b == step.b &&
                 source.matrixA == step.matrixA && source.matrixB == step.matrixB &&
                 !kept.forced[step.matrixA] && !kept.forced[step.matrixB] &&
                 (step.a < 0 || skip[step.a]) && (step.b < 0 || skip[step.b]);
    for (int k = 0; k < K && fresh; k++) {
      const size_t at = static_cast<size_t>(step.slot) * K + k;
      fresh =
          kept.stampsA[at] ==
              formed.stamps[static_cast<size_t>(k) * form.matrices + step.matrixA] &&
          kept.stampsB[at] == formed.stamps[static_cast<size_t>(k) * form.matrices + step.matrixB];
    }
    if (fresh) continue;
    skip[step.slot] = 0;
    stale++;
    source = {step.a, step.b, step.matrixA, step.matrixB};
    for (int k = 0; k < K; k++) {
      const size_t at = static_cast<size_t>(step.slot) * K + k;
      kept.stampsA[at] = formed.stamps[static_cast<size_t>(k) * form.matrices + step.matrixA];
      kept.stampsB[at] = formed.stamps[static_cast<size_t>(k) * form.matrices + step.matrixB];
    }
    kept.valid[step.slot] = 1;
  }
  std::fill(kept.forced.begin(), kept.forced.end(), 0);
  kept.recomputed = stale * nblocks * K;
  const size_t stride = static_cast<size_t>(n + 1) * n;
  for (int block = 0; block < nblocks; block++) {
    const int first = block * kBlock;
    const int count = std::min(kBlock, units.count - first);
    auto at = [&](int k) {
      const size_t i = static_cast<size_t>(k) * nblocks + block;
      return RateBlock{kept.cells[i].data(), &kept.scales[i]};
    };
    SumRoots(
        form, n, at,
        [&](int k) {
          if (stale == 0) return;
          const RateBlock rb = at(k);
          WalkRate(form, n, rb.cells, *rb.scales,
                   formed.T + static_cast<size_t>(k) * form.matrices * stride, units, first, count,
                   skip.data());
        },
        count, likelihood + first, 0, K);
  }
}

}  // namespace

unsigned long NewStamp() {
  // One count for every thread: a state's kept vectors may be evaluated on
  // another thread than the one whose matrix caches gave their stamps.
  static std::atomic<unsigned long> counter{0};
  return ++counter;
}

int MatrixFormEnergies(Quorvane& q, const MatrixForm& form) {
  const MCParameters& p = *q.mParam;
  const int n = q.Nstate;
  const bool categories = p.GammaNcat > 0;
  const int K = q.NRateMode;
  const int last = categories ? q.Nsite : q.Nsite - 1;
  // Every site follows the same model but for its rate: each distinct column
  // (and, without categories, rate) once.
  const SitePatterns& columns = GroupSitesRemembered(q.Data, q.Ntaxa, last, n);
  const RateUnits* split =
      categories ? nullptr : &SplitByRate(columns, q.rate.data(), last, q.Ntaxa);
  const SitePatterns& units = categories ? columns : split->units;
  static thread_local std::vector<char> bySite;
  static thread_local std::vector<scaling::ScaledSum> likelihood;
  likelihood.resize(units.count);  // each entry computed is reset by its block
  if (categories) {
    const FormedMatrices formed = form.update(q.ModeRate.data(), K);
    bySite.assign(units.count, 0);
    KeptBlocks& kept = q.Work().kept;
    if (kept.on) {
      KeptLikelihoods(q, kept, form, n, formed, units, K, likelihood.data());
    } else {
      FreshLikelihoods(form, n, formed.T, units, 0, units.count, 0, K, likelihood.data());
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
    const FormedMatrices formed = form.update(rates.data(), static_cast<int>(rates.size()));
    for (size_t j = 0; j < classes.size(); j++) {
      FreshLikelihoods(form, n, formed.T, units, split->classStart[classes[j]],
                       split->classStart[classes[j] + 1], static_cast<int>(j),
                       static_cast<int>(j) + 1, likelihood.data());
    }
    if (form.eigenU != nullptr && n <= 64) {
      static thread_local std::vector<int> alone;
      alone.clear();
      for (int unit = 0; unit < units.count; unit++)
        if (bySite[unit]) alone.push_back(unit);
      FreeRateLikelihoods(q, form, n, columns, units, alone, likelihood.data());
      std::fill(bySite.begin(), bySite.end(), 0);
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
