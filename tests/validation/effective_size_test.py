"""The effective-size estimator against chains whose effective size is known."""

import random
import unittest

from effective_size import effective_size, lag_correlation


def ar1(rho, n, seed):
    rng = random.Random(seed)
    x, out = rng.gauss(0, 1) / (1 - rho * rho) ** 0.5, []
    for _ in range(n):
        x = rho * x + rng.gauss(0, 1)
        out.append(x)
    return out


class EffectiveSize(unittest.TestCase):
    def test_autoregressive_chains_give_their_exact_size(self):
        # An AR(1) chain of n draws holds n (1 - rho) / (1 + rho) effective ones.
        n = 20000
        for rho, seed in ((0.0, 1), (0.5, 2), (0.9, 3), (0.98, 4)):
            exact = n * (1 - rho) / (1 + rho)
            got = effective_size(ar1(rho, n, seed))
            self.assertLess(abs(got - exact), 0.2 * exact, "rho %g: %g against %g" % (rho, got, exact))

    def test_degenerate_chains(self):
        self.assertEqual(effective_size([2.5] * 100), 100)
        self.assertEqual(effective_size([1.0, 2.0]), 2)
        self.assertEqual(lag_correlation([2.5] * 100, 3), 0)
        self.assertEqual(lag_correlation([1.0, 2.0], 5), 0)

    def test_lag_correlation_of_autoregressive_chains(self):
        # The correlation of an AR(1) chain at lag k is rho^k.
        chain = ar1(0.9, 50000, 5)
        for lag in (1, 5, 20, 60):
            self.assertLess(abs(lag_correlation(chain, lag) - 0.9 ** lag), 0.03, "lag %d" % lag)


if __name__ == "__main__":
    unittest.main()
