"""The slow-mixing coverage model: nominal when the chain mixes, well below it when it barely moves."""

import unittest

from mixing_coverage import calibration, correlation_for, expected_coverage


class MixingCoverage(unittest.TestCase):
    def test_coverage_falls_from_nominal_as_the_effective_size_falls(self):
        mixed = expected_coverage([100.0] * 20, draws=100, burnin=20, runs=300)
        slow = expected_coverage([5.0] * 20, draws=100, burnin=20, runs=300)
        # Independent draws: a new draw falls inside the sample's 90% interval
        # about 90% of the time (a little less with 100 draws).
        self.assertLess(abs(mixed[90][0] - 0.9), 0.03)
        self.assertLess(abs(mixed[50][0] - 0.5), 0.04)
        self.assertLess(slow[90][0], 0.8)
        self.assertLess(slow[50][0], mixed[50][0])
        low, high = mixed[90][1], mixed[90][2]
        self.assertTrue(low < mixed[90][0] < high)

    def test_correlation_decreases_with_the_effective_size(self):
        table = calibration(100, 20)
        rhos = [correlation_for(s, table) for s in (100, 50, 20, 10, 5, 2)]
        self.assertEqual(rhos, sorted(rhos))
        self.assertLess(rhos[0], 0.2)
        self.assertGreater(rhos[-1], 0.9)


if __name__ == "__main__":
    unittest.main()
