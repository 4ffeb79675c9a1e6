"""The conditional quantile of the profile concentration, on profiles drawn for a known one."""

import random
import unittest

from profile_concentration import concentration_quantile, parse_profiles_row, uniformity


def dirichlet(rng, parameters):
    g = [rng.gammavariate(a, 1) for a in parameters]
    s = sum(g)
    return [x / s for x in g]


class ProfileConcentration(unittest.TestCase):
    def test_quantiles_of_joint_draws_are_uniform_and_of_a_lagging_state_are_not(self):
        rng = random.Random(3)
        centre = [0.1, 0.2, 0.3, 0.4]
        joint, lagging = [], []
        for _ in range(60):
            alpha = rng.uniform(5, 1000)  # away from the low end, where the spread bound matters
            profiles = [dirichlet(rng, [alpha * c for c in centre]) for _ in range(5)]
            joint.append(concentration_quantile(alpha, centre, profiles, points=4000))
            # profiles left as drawn for a concentration ten times lower
            spread = [dirichlet(rng, [alpha / 10 * c for c in centre]) for _ in range(5)]
            lagging.append(concentration_quantile(alpha, centre, spread, points=4000))
        mean, distance = uniformity(joint)
        self.assertLess(abs(mean - 0.5), 0.1)
        self.assertLess(distance, 0.2)
        self.assertGreater(uniformity(lagging)[0], 0.8)

    def test_reads_the_trace_row(self):
        alpha, centre, profiles = parse_profiles_row("7.5\t2\t2\t0.4\t0.6\t0.1\t0.9\t0.5\t0.5")
        self.assertEqual((alpha, centre, profiles), (7.5, [0.4, 0.6], [[0.1, 0.9], [0.5, 0.5]]))


if __name__ == "__main__":
    unittest.main()
