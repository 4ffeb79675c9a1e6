// The parts of mornaval on their own: counting draws with unknown states, the
// alignment swap, the homoplasy groups, key and histograms.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "AncestralCounts.h"
#include "HandBuiltState.h"
#include "Homoplasy.h"
#include "MCParameters.h"
#include "MornavalRun.h"
#include "Quorvane.h"
#include "Scratch.h"

namespace {

using namespace mornaval;

TEST(MornavalCounts, AnUnknownDrawSpreadsOverTheStatesAndKeepsTheRowAtOne) {
  AncestralCounts counts(2, 3, 4);
  std::vector<std::vector<double>> draw = {{0, -1, 3}, {2, 2, -1}};
  std::vector<double*> rows = {draw[0].data(), draw[1].data()};
  testing::internal::CaptureStderr();
  counts.CountStates(rows.data(), "unknown!\n");
  // The rows point into draw, so the second count sees this change: two unknown cells in the first
  // pass and one in the second give the three warnings.
  draw[0][1] = 1;
  counts.CountStates(rows.data(), "unknown!\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown!\nunknown!\nunknown!\n");
  for (int n = 0; n < 2; n++)
    for (int j = 0; j < 3; j++) {
      double sum = 0;
      for (int k = 0; k < 4; k++) sum += counts.Count(n, j, k);
      EXPECT_DOUBLE_EQ(sum, 2) << n << " " << j;
    }
  // With four states an unknown adds 1/4 to each, so one seen C and one unknown make 1 + 0.25.
  EXPECT_DOUBLE_EQ(counts.Count(0, 1, 1), 1.25);  // one draw of C, one unknown
  EXPECT_DOUBLE_EQ(counts.Count(0, 1, 0), 0.25);
  EXPECT_DOUBLE_EQ(counts.Count(1, 2, 3), 0.5);   // unknown twice
}

TEST(MornavalAlignmentSwap, TheRealAlignmentIsBackOnEveryPath) {
  const std::vector<std::vector<int>> real = {{0, 1, -1}, {2, 3, 0}, {1, -1, 2}};
  auto param = handbuilt::Parameters(4, real);
  Quorvane q(param.get());
  // Five rows for three taxa: the last two must not reach the alignment.
  std::vector<std::vector<int>> other = {{3, 3, 3}, {2, 2, 2}, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}};
  std::vector<int*> rows;
  for (auto& r : other) rows.push_back(r.data());
  {
    // The inner scope ends the swap's life, and its destructor puts the real alignment back before
    // the next check.
    AlignmentSwap swap(q);
    swap.Use(rows.data());
    EXPECT_EQ(param->Data, (std::vector<std::vector<int>>{{3, 3, 3}, {2, 2, 2}, {1, 1, 1}}))
        << "the run parameters share the state's alignment";
  }
  EXPECT_EQ(param->Data, real);
  try {
    // The throw leaves the block with the swap still active, so only stack unwinding can restore
    // the data before the handler runs.
    AlignmentSwap swap(q);
    swap.Use(rows.data());
    throw std::runtime_error("a failure half way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(q.Data, real);
  EXPECT_EQ(param->Data, real);
}

TEST(MornavalHomoplasy, GroupStrings) {
  // An underscore separates groups and a hyphen separates members within one.
  Homoplasy one("0_1_2_3", 7, 0);
  EXPECT_EQ(one.Groups(), (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}}));
  Homoplasy three("0-1-2_3_4_5_6", 7, 0);  // a fifth group of one member is ignored
  EXPECT_EQ(three.Groups(), (std::vector<std::vector<int>>{{0, 1, 2}, {3}, {4}, {5}}));
  // Since the hyphen is a separator, "-1" reads as an empty member followed by 1, hence the
  // message about "". With 7 taxa the highest index accepted is 6.
  const std::pair<const char*, const char*> refused[] = {
      {"0_1_2", "3 groups given"},
      {"0_1_2_7", "taxon index 7 in group 4 is not below the 7 taxa"},
      {"0_1_-1_3", "group 3 holds \"\", not a taxon index"},
      {"0_1__3", "group 3 holds \"\", not a taxon index"},
      {"0_1_2_x", "group 4 holds \"x\", not a taxon index"},
      {"0-1_2_3_", "group 4 holds \"\", not a taxon index"},
  };
  for (const auto& r : refused) {
    // A refused string ends the process with status 1, so each constructor call runs in a child.
    const Outcome run = RunInChild([&] { Homoplasy h(r.first, 7, 0); });
    EXPECT_EQ(run.status, 1) << r.first;
    EXPECT_EQ(run.err, std::string("ERROR: homoplasy groups \"") + r.first + "\": " + r.second +
                           " (four groups of taxon indices, as in 0-1_2-3_4_5-6)\n");
  }
  // A fifth group is fatal once it has two members, unlike the single-member one above.
  const Outcome fifth = RunInChild([] { Homoplasy h("0_1_2_3_4-5", 7, 0); });
  EXPECT_EQ(fifth.status, 1);
  EXPECT_EQ(fifth.err, "ERROR in mornaval, while reading group size for homoplasy test\n");
}

TEST(MornavalHomoplasy, KeyAndHistograms) {
  // Each argument sets the prefix of one letter, in the order C, R, S: Yes gives "pr" and No gives
  // "po".
  EXPECT_EQ(HomoplasyKey(Yes, Yes, Yes), "prCprRprS");
  EXPECT_EQ(HomoplasyKey(No, Yes, Yes), "poCprRprS");
  EXPECT_EQ(HomoplasyKey(Yes, No, No), "prCpoRpoS");
  // Five equal bins span minimum to maximum, each printed as its midpoint and count. Here 1 to 6
  // gives width 1; the value 2 sits on an edge and counts in the upper bin, while the maximum 6
  // stays in the last.
  EXPECT_EQ(Histogram({6, 2, 1, 3}), "1.5\t1\n2.5\t1\n3.5\t1\n4.5\t0\n5.5\t1\n");
  EXPECT_EQ(Histogram({4, 4, 4}), "4\t0\n4\t0\n4\t0\n4\t0\n4\t3\n") << "all equal: the last bin";
  // Width 2: both 2s fall in the bin centred on 3, and 8 and 10 share the last.
  EXPECT_EQ(Histogram({0, 10, 2, 2, 8}), "1\t1\n3\t2\n5\t0\n7\t0\n9\t2\n");
}

}  // namespace
