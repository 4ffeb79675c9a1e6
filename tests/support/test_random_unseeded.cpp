// A program that never seeds the generator: its draws must start where seed 1
// puts them, and never stick at 0. Kept in an executable of its own so that no
// other test seeds first.

#include <gtest/gtest.h>

#include "Random.h"

TEST(RandomUnseeded, StartsFromTheStateOfSeedOne) {
  EXPECT_EQ(Random::Uniform(), 1664525 / 4294967296.0);
  EXPECT_EQ(Random::Uniform(), 389569705 / 4294967296.0);
  for (int k = 0; k < 1000; k++) ASSERT_GT(Random::Uniform(), 0.0);
  EXPECT_GT(Random::sExpo(), 0.0);  // would never end with a zero state
}
