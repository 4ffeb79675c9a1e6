// State refresh: Update recomputes every cache and the energies; two calls in a
// row agree, and a copy of a refreshed state refreshes to the same energies.

#include <gtest/gtest.h>

#include <cmath>

#include "BreakpointInvariants.h"
#include "StateFixture.h"

namespace {

TEST(Refresh, TwoUpdatesInARowAgreeAndFillTheEnergies) {
  for (const char* fixture : {"dna5.nex", "protein4.nex"}) {
    SCOPED_TRACE(fixture);
    class Random seeder(31);
    auto param = LoadParameters(fixture, [](MCParameters& p) { p.BPIModelSwitch = 0.5; });
    ScratchDir dir;
    auto q = StateFromSection(*param, dir, "Nmode 2 BPnumber 3 BPbeforeRoot Random //");
    // The value -1 marks a posterior that has not been computed, so the later checks prove that
    // Update filled it in.
    ASSERT_EQ(q->mLogPosterior, -1);
    q->Update();
    double prior = q->mLogPrior, sampling = q->mLogSampling, posterior = q->mLogPosterior;
    EXPECT_NE(prior, -1);
    EXPECT_NE(sampling, -1);
    EXPECT_TRUE(std::isfinite(posterior));
    EXPECT_DOUBLE_EQ(posterior, sampling * q->Beta + prior);
    // The row is copied because the next Update writes to the same storage.
    std::vector<double> zip(q->ZipCATBPstationary[2][0], q->ZipCATBPstationary[2][0] + param->ZipSize[0]);
    q->Update();
    // Exact equality is meant: the same inputs pass through the same arithmetic, so a difference
    // points to a cache that Update did not rebuild from scratch.
    EXPECT_EQ(q->mLogPrior, prior);
    EXPECT_EQ(q->mLogSampling, sampling);
    EXPECT_EQ(q->mLogPosterior, posterior);
    EXPECT_EQ(std::vector<double>(q->ZipCATBPstationary[2][0], q->ZipCATBPstationary[2][0] + param->ZipSize[0]), zip);
    EXPECT_EQ(q->TotalLength, q->totalBranchLenght);

    Quorvane copy(param.get());
    copy.Clone(*q, 1);
    EXPECT_EQ(CheckBreakpointInvariants(copy), "");
    // The copy is refreshed before its caches are compared, so they come from its own calculation
    // and not just from Clone.
    copy.Update();
    EXPECT_DOUBLE_EQ(copy.mLogPosterior, posterior);
    EXPECT_EQ(copy.checkCATBPclonality(q.get()), 1);
    EXPECT_EQ(copy.checkZipCATBPclonality(q.get()), 1);
    EXPECT_EQ(copy.CheckLogSampling(q.get()), 1);
  }
}

}  // namespace
