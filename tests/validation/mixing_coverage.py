"""Coverage that an exact sampler gives when it mixes as slowly as measured.

In the design started at the truth, the truth is the chain's state at cycle 0
and the credibility intervals come from the samples after the burn-in. When a
parameter's effective size is a handful, those samples cluster around where
the chain wandered after leaving the truth, and the truth falls in the tails
of their spread more often than the nominal level says: slow mixing alone can
under-cover, even from the truth, once the burn-in is as long as the chain's
memory.

This module measures that effect for a study's own sizes. Each replicate's
parameter is modelled as a stationary Gaussian AR(1) chain, one step per saved
sample, whose correlation makes Geyer's estimator (the study's own) give the
replicate's measured effective size over the same number of draws; the truth
is the state `burnin` samples before the first kept one, as in the study.
Coverage is scale-free here (the intervals are quantiles), so a Gaussian
chain stands for any parameter through a monotone map. The result is the
coverage at 50% and 90% that an exact sampler with those effective sizes
gives, with the 95% range of the count over the study's replicates.
"""

import functools
import math
import random

from coverage import interval  # the summary program's equal-tailed interval, as the study's
from effective_size import effective_size

CALIBRATION_RUNS = 60


def _ar1_draws(rng, rho, burnin, draws):
    """The truth and the kept draws of one stationary AR(1) chain."""
    scale = math.sqrt(1 - rho * rho)
    z = rng.gauss(0, 1)
    truth = z
    for _ in range(burnin):
        z = rho * z + scale * rng.gauss(0, 1)
    kept = []
    for _ in range(draws):
        z = rho * z + scale * rng.gauss(0, 1)
        kept.append(z)
    return truth, kept


@functools.lru_cache(maxsize=None)
def calibration(draws, burnin, seed=7):
    """(median estimated effective size, correlation) over a grid of correlations,
    the estimated size decreasing along the list. It depends on the study's
    sizes alone, so every parameter of a study shares one."""
    rng = random.Random(seed)
    grid = sorted({0.0, 0.3, 0.5, 0.7, 0.8} | {min(1 - 10 ** (-0.1 * k - 0.05), 0.9995) for k in range(40)})
    out = []
    for rho in grid:
        sizes = sorted(effective_size(_ar1_draws(rng, rho, burnin, draws)[1]) for _ in range(CALIBRATION_RUNS))
        out.append((sizes[len(sizes) // 2], rho))
    return out


def correlation_for(size, table):
    """The AR(1) correlation whose median estimated effective size is `size`
    (linear between grid points, clamped at the ends)."""
    if size >= table[0][0]:
        return table[0][1]
    for (s0, r0), (s1, r1) in zip(table, table[1:]):
        if s1 <= size <= s0:
            t = 0.0 if s0 == s1 else (s0 - size) / (s0 - s1)
            return r0 + t * (r1 - r0)
    return table[-1][1]


def expected_coverage(sizes, draws, burnin, runs=400, seed=11):
    """Expected coverage at 50% and 90% for replicates of the given effective
    sizes, each with the 95% range of the observed fraction over len(sizes)
    replicates (normal approximation of a sum of Bernoulli variables)."""
    table = calibration(draws, burnin)
    rng = random.Random(seed)
    result = {}
    p50, p90 = [], []
    for size in sizes:
        rho = correlation_for(size, table)
        hit50 = hit90 = 0
        for _ in range(runs):
            truth, kept = _ar1_draws(rng, rho, burnin, draws)
            kept.sort()
            lo, hi = interval(kept, 50)
            hit50 += lo <= truth <= hi
            lo, hi = interval(kept, 90)
            hit90 += lo <= truth <= hi
        p50.append(hit50 / runs)
        p90.append(hit90 / runs)
    n = len(sizes)
    for level, ps in ((50, p50), (90, p90)):
        mean = sum(ps) / n
        sd = math.sqrt(sum(p * (1 - p) for p in ps)) / n
        result[level] = (mean, max(0.0, mean - 1.96 * sd), min(1.0, mean + 1.96 * sd))
    return result
