"""Whether a state's profile concentration goes with its profiles as the prior says.

Given the mode profiles p_m and their centre c, the concentration a has the
conditional prior density (flat prior on [0.1, 1000], each profile Dirichlet
of parameters a c)

    f(a) ~ prod_m Gamma(a) / prod_j Gamma(a c_j) * prod_j p_mj^(a c_j - 1);

the bound on a profile's spread (largest over smallest entry) does not involve
a, so it drops out. A state drawn from the joint prior puts its concentration
at a uniform quantile of f: over many true states the quantiles should look
uniform, which a concentration lagging behind its profiles would not give.
"""

import math

LOW, HIGH = 0.1, 1000.0


def concentration_quantile(alpha, centre, profiles, points=20000):
    """P(a <= alpha | profiles, centre), by the midpoint rule on [LOW, HIGH]."""
    m = len(profiles)
    logs = [sum(math.log(p[j]) for p in profiles) for j in range(len(centre))]

    def log_density(a):
        return m * math.lgamma(a) + sum(-m * math.lgamma(c * a) + (c * a - 1) * l for c, l in zip(centre, logs))

    xs = [LOW + (HIGH - LOW) * (i + 0.5) / points for i in range(points)]
    ls = [log_density(x) for x in xs]
    top = max(ls)
    weights = [math.exp(l - top) for l in ls]
    below = sum(w for x, w in zip(xs, weights) if x <= alpha)
    return below / sum(weights)


def parse_profiles_row(line):
    """One row of `validation_trace <chain> profiles`: (alpha, centre, profiles)."""
    f = line.split("\t")
    alpha, n, m = float(f[0]), int(f[1]), int(f[2])
    centre = [float(x) for x in f[3:3 + n]]
    profiles = [[float(x) for x in f[3 + n + k * n:3 + n + (k + 1) * n]] for k in range(m)]
    return alpha, centre, profiles


def uniformity(quantiles):
    """Mean and Kolmogorov-Smirnov distance from the uniform law."""
    q = sorted(quantiles)
    n = len(q)
    distance = max(max((i + 1) / n - x, x - i / n) for i, x in enumerate(q))
    return sum(q) / n, distance
