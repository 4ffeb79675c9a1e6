// Edits, site filters, site range and subsampling on a small fixture whose expected outputs
// were worked out by hand, column by column.

#include <gtest/gtest.h>

#include "KestrinRun.h"
#include "TestAlignments.h"

namespace {

// Columns of the fixture, one per site:
//  0 AAAAA constant        4 CCCC- constant, 1 gap   8  ----A constant (reference last), 4 gaps
//  1 ACGTA variable        5 aAAAA not constant      9  AGAAA variable
//  2 ----- gaps alone      6 GGG-G constant, 1 gap   10 ---C- constant, 4 gaps
//  3 AA-AA constant, 1 gap 7 TTTTT constant          11 A---- constant, 4 gaps
const Rows fixture{{"s0", "AA-ACaGT-A-A"},
                   {"s1", "AC-ACAGT-G--"},
                   {"s2", "AG--CAGT-A--"},
                   {"s3", "AT-ACA-T-AC-"},
                   {"s4", "AA-A-AGTAA--"}};

// Rows come out in the order of the indices, so {3, 1, 4, 0, 2} also describes a reordered
// alignment. Each index must be below rows.size(); nothing checks it.
Rows pick(const Rows& rows, const std::vector<int>& sequences) {
  Rows picked;
  for (int k : sequences) picked.push_back(rows[k]);
  return picked;
}

// Both index lists count from 0 in the unfiltered fixture, whatever range or filter a case asks
// for. The label becomes part of the test name, so it must be unique and made of letters and
// digits.
struct FilterCase {
  const char* label;
  std::vector<std::string> args;
  std::vector<int> sites;      // written sites
  std::vector<int> sequences;  // written sequences
};

// GoogleTest finds this through the namespace of FilterCase; without it a failure would print the
// raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.label; }

class KestrinFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(KestrinFilters, WriteTheExpectedSitesAndSequences) {
  const FilterCase& c = GetParam();
  TempDir dir;
  dir.write("in.phy", phylipText(fixture));
  // Spaces, tabs and line ends all separate numbers, 5 may come twice, and null ends the list:
  // sites 1, 5 and 11 are listed, the 0 after null is not.
  dir.write("sites", "1 5\n5\t11\nnull 0\n");
  // Unsorted, yet KeepListedSites expects 0, 4, 9: the list selects sites without reordering them.
  dir.write("kept", "9 0 4\n");
  std::vector<std::string> args{"-f", "in.phy", "-F", "Phylip", "-o", "out.phy", "-O", "Phylip"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult r = runKestrin(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // No site left means an empty file, without even a Phylip header. The site count is passed along
  // because StartBeyondTheSequences leaves no row whose length could give it.
  const std::string expected = c.sites.empty() ? "" : phylipText(keepSites(pick(fixture, c.sequences), c.sites), static_cast<long>(c.sites.size()));
  EXPECT_EQ(dir.read("out.phy"), expected);
}

const std::vector<int> all5{0, 1, 2, 3, 4};

// The limits, on five sequences: one gap is 20%, four are 80%. -g 50 drops sites 2, 8, 10 and 11;
// -g 100 still drops site 2, which is gaps alone. -c includes its limit, so 20 drops the constant
// sites with one gap and 80 those with four, but never site 2. The end of a range is exclusive: 3
// to 9 writes 3..8. Selecting by states with -R no also keeps the sites where the named sequence
// has a gap. A start of 1 with step 2 gives sequences 1 and 3.
INSTANTIATE_TEST_SUITE_P(
    Table, KestrinFilters,
    ::testing::Values(
        FilterCase{"GapAbove50", {"-g", "50"}, {0, 1, 3, 4, 5, 6, 7, 9}, all5},
        FilterCase{"GapAbove0", {"--gap=0"}, {0, 1, 5, 7, 9}, all5},
        FilterCase{"GapOnlyColumnsAt100", {"-g", "100"}, allSitesBut(12, {2}), all5},
        FilterCase{"ConstantWithoutGaps", {"-c", "0"}, allSitesBut(12, {0, 7}), all5},
        FilterCase{"ConstantUpTo20PercentGaps", {"-c", "20"}, allSitesBut(12, {0, 3, 4, 6, 7}), all5},
        FilterCase{"ConstantUpTo80PercentGaps", {"--const", "80"}, {1, 2, 5, 9}, all5},
        FilterCase{"GapAndConstant", {"-g", "100", "-c", "0"}, allSitesBut(12, {0, 2, 7}), all5},
        FilterCase{"SiteRange", {"-b", "3", "-e", "9"}, {3, 4, 5, 6, 7, 8}, all5},
        FilterCase{"SiteRangeThenGapFilter", {"-b", "3", "-e", "9", "-g", "50"}, {3, 4, 5, 6, 7}, all5},
        FilterCase{"EmptyRange", {"-b", "12", "-e", "12"}, {}, all5},
        FilterCase{"EverySiteFilteredOut", {"-R", "no", "-s", "s0", "-t", "X"}, {2, 8, 10}, all5},
        FilterCase{"RemoveListedSitesUpToNull", {"-R", "yes", "-S", "sites"}, allSitesBut(12, {1, 5, 11}), all5},
        FilterCase{"KeepListedSites", {"--rm=no", "--sites=kept"}, {0, 4, 9}, all5},
        FilterCase{"SiteListWithoutRemovalIsIgnored", {"-S", "kept"}, allSitesBut(12, {}), all5},
        FilterCase{"RemoveStatesOfOneSequence", {"-R", "yes", "-s", "s1", "-t", "CG"}, allSitesBut(12, {1, 4, 6, 9}), all5},
        FilterCase{"KeepStatesOfOneSequenceAndItsGaps", {"-R", "no", "--rmsp", "s1", "--rmaa", "AC"},
                   {0, 1, 2, 3, 4, 5, 8, 10, 11}, all5},
        FilterCase{"EverySecondSequence", {"-a", "2"}, allSitesBut(12, {}), {0, 2, 4}},
        FilterCase{"EverySecondFromTheSecond", {"-d", "1", "--speach", "2"}, allSitesBut(12, {}), {1, 3}},
        FilterCase{"StepLargerThanTheAlignment", {"-d", "3", "-a", "2147483647"}, allSitesBut(12, {}), {3}},
        FilterCase{"StartBeyondTheSequences", {"--spstart=5"}, allSitesBut(12, {}), {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Two filters together empty the alignment: s0 has no Z, so the first keeps just its gap sites 2,
// 8 and 10, and these have 100%, 80% and 80% gaps, above the limit of 50.
TEST(KestrinFilters, AllSitesFilteredGivesAnEmptyFileAndSuccess) {
  TempDir dir;
  dir.write("in.phy", phylipText(fixture));
  const RunResult r = runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "out.nex", "-O", "Nexus", "-A", "dna", "-R",
                                  "no", "-s", "s0", "-t", "Z", "-g", "50"},
                                 dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("out.nex"));
  EXPECT_EQ(dir.read("out.nex"), "");
  EXPECT_EQ(r.out, "\n");  // the removal by states always ends its work with a line feed
}

TEST(KestrinEdits, ReorderFollowsTheListAndKeepsEveryRow) {
  TempDir dir;
  dir.write("in.phy", phylipText(fixture));
  dir.write("order", "s3 s1\ns4 s0 s2\n");
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "out.phy", "-O", "Phylip", "-p", "order"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("out.phy"), phylipText(pick(fixture, {3, 1, 4, 0, 2})));
}

// The list must hold as many pairs as there are sequences, here five. The chain for s2 takes two
// of them, so s4 gets none and keeps its name.
TEST(KestrinEdits, RenamePairsApplyInOrderAndAnExtraWordIsNeverRead) {
  TempDir dir;
  dir.write("in.phy", phylipText(fixture));
  // s2 -> q, then q -> z: s2 ends as z. Eleven words make five pairs.
  dir.write("names", "s2 q\nq z\ns0 a s1 b s3 c extra\n");
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "out.phy", "-O", "Phylip", "-r", "names"}, dir.path()).status, 0);
  Rows renamed = fixture;
  renamed[0].first = "a";
  renamed[1].first = "b";
  renamed[2].first = "z";
  renamed[3].first = "c";
  EXPECT_EQ(dir.read("out.phy"), phylipText(renamed));
}

// The order list uses the old names, so it could not be matched after renaming. Step 4 then takes
// positions 0 and 4 of the reversed rows, s4 and s0, now "first" and "last"; selecting before the
// reorder would write them the other way round. Range 7 to 8 leaves the single site 7, all T.
TEST(KestrinEdits, ReorderRunsBeforeRenameAndSelectionSeesTheNewOrder) {
  TempDir dir;
  dir.write("in.phy", phylipText(fixture));
  dir.write("order", "s4 s3 s2 s1 s0");
  dir.write("names", "s4 first s0 last s1 x s2 y s3 w");
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "out.phy", "-O", "Phylip", "-p", "order", "-r", "names",
                        "-a", "4", "-b", "7", "-e", "8"},
                       dir.path())
                .status,
            0);
  EXPECT_EQ(dir.read("out.phy"), "2 1\nfirst T\nlast T\n");
}

TEST(KestrinEdits, NucleotideCleaningAndRYRecoding) {
  TempDir dir;
  dir.write("in.fa", ">x\nacgtuACGTU-\n>y\nNn?*Xrykm.-\n");
  ASSERT_EQ(runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "u.fa", "-O", "Fasta", "-u"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("u.fa"), ">x\nACGTUACGTU-\n>y\n-----------\n");
  // Without cleaning, A and G become R, a gap stays, and every other character here becomes Y,
  // even N, ? and the letter r.
  ASSERT_EQ(runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "ry.fa", "-O", "Fasta", "-Y"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("ry.fa"), ">x\nRYRYYRYRYY-\n>y\nYYYYYYYYYY-\n");
  // Cleaning comes before recoding, whatever the order of the options. The other way round, the R
  // and Y just written would be cleaned to gaps, as the r and y of the second sequence are.
  ASSERT_EQ(runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "both.fa", "-O", "Fasta", "--RY", "--nuc"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("both.fa"), ">x\nRYRYYRYRYY-\n>y\n-----------\n");
}

// Site 0 (A, G, g) shows the order of the steps: it varies as given but would be R in all three
// rows after recoding, and -c 0 would then drop it.
TEST(KestrinEdits, RYOnProteinsAndConstantSitesSeeTheCellsBeforeRecoding) {
  TempDir dir;
  dir.write("in.phy", "3 5\np AGKLa\nq GAKL-\nr gVKLg\n");
  // Site 2 (K) and 3 (L) are constant before recoding; recoding comes after the filters.
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "out.phy", "-O", "Phylip", "-Y", "-c", "0"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("out.phy"), "3 3\np RRR\nq RR-\nr RYR\n");
}

}  // namespace
