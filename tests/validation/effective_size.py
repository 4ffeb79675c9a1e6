"""Effective sample size by Geyer's initial monotone sequence estimator.

One estimator for every figure that the coverage study and the MrBayes
comparison print, so that both programs' chains are judged alike.

The autocovariances gamma_k (divided by n) are summed in pairs,
Gamma_m = gamma_2m + gamma_2m+1; the sum stops before the first pair that is
not positive, and each pair is cut to the smallest before it, so the sequence
is positive and decreasing, as it is for every reversible chain (Geyer 1992,
Statistical Science 7: 473-483). The variance of the mean is then
(-gamma_0 + 2 sum Gamma_m) / n and the effective size n gamma_0 divided by
that sum.
"""


def effective_size(values):
    n = len(values)
    if n < 4:
        return float(n)
    mean = sum(values) / n
    d = [v - mean for v in values]
    gamma0 = sum(x * x for x in d) / n
    if gamma0 <= 0:
        return float(n)

    def autocovariance(k):
        return sum(d[i] * d[i + k] for i in range(n - k)) / n

    total = 0.0
    previous = float("inf")
    m = 0
    while 2 * m + 1 < n:
        pair = (gamma0 if m == 0 else autocovariance(2 * m)) + autocovariance(2 * m + 1)
        if pair <= 0:
            break
        pair = min(pair, previous)
        total += pair
        previous = pair
        m += 1
    variance = -gamma0 + 2 * total
    if variance <= 0:
        return float(n)
    return n * gamma0 / variance


def lag_correlation(values, lag):
    """Correlation of a chain's values with those `lag` steps later (the
    autocovariances as above, divided by n); 0 for a chain that never moves."""
    n = len(values)
    if lag >= n:
        return 0.0
    mean = sum(values) / n
    d = [v - mean for v in values]
    gamma0 = sum(x * x for x in d) / n
    if gamma0 <= 0:
        return 0.0
    return sum(d[i] * d[i + lag] for i in range(n - lag)) / n / gamma0
