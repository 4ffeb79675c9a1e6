// A program that never seeds the generator: its draws must start where seed 1
// puts them, and never stick at 0. Kept in an executable of its own so that no
// other test seeds first.

#include <gtest/gtest.h>

#include <vector>

#include "Random.h"

TEST(RandomUnseeded, StartsFromTheStateOfSeedOne) {
  std::vector<double> unseeded;
  for (int k = 0; k < 1000; k++) unseeded.push_back(Random::Uniform());
  Random::SetSeed(1);
  for (int k = 0; k < 1000; k++) ASSERT_EQ(Random::Uniform(), unseeded[k]) << k;
  for (double u : unseeded) ASSERT_GT(u, 0.0);
  EXPECT_GT(Random::sExpo(), 0.0);
}
