// Fasta -> Nexus -> Phylip -> Fasta gives the original back, and each step's file is exactly
// the text an independent writer makes of the same rows.

#include <gtest/gtest.h>

#include "KestrinRun.h"
#include "TestAlignments.h"

namespace {

struct RoundTripCase {
  const char* fixture;
  const char* alphabet;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.fixture; }

class KestrinRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(KestrinRoundTrip, FastaNexusPhylipFastaGivesTheOriginalBack) {
  const RoundTripCase c = GetParam();
  TempDir dir;
  const std::string original = readWholeFile(std::string(QUORV_TEST_DATA) + "converter/" + c.fixture);
  ASSERT_FALSE(original.empty());
  dir.write("in.fasta", original);
  const Rows rows = parseFastaText(original);

  RunResult r = runKestrin({"-f", "in.fasta", "-F", "Fasta", "-o", "a.nex", "-O", "Nexus", "-A", c.alphabet}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("a.nex"), nexusText(rows, c.alphabet));

  r = runKestrin({"--file=a.nex", "--format", "Nexus", "--output", "b.phy", "--outformat=Phylip"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("b.phy"), phylipText(rows));

  r = runKestrin({"-f", "b.phy", "-F", "Phylip", "-o", "c.fasta", "-O", "Fasta"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("c.fasta"), original);
  EXPECT_EQ(dir.read("in.fasta"), original);  // the input is never touched
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KestrinRoundTrip,
                         ::testing::Values(RoundTripCase{"dna.fasta", "dna"}, RoundTripCase{"protein.fasta", "protein"}));

// DNA-typed Nexus output: nucleotides upper-cased and U written T (a DNA file that
// kept RNA's U would be refused by the chain programs and other readers alike).
TEST(KestrinWriters, NexusUpperCasesNucleotidesAndWritesUAsTOnlyForDnaAndFastaWrapsAtSixty) {
  TempDir dir;
  const std::string sixtyOne(61, 'a');
  dir.write("in.phy", "2 61\nx " + sixtyOne + "\ny " + std::string(60, 'n') + "u\n");
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "d.nex", "-O", "Nexus", "-A", "dna"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("d.nex"), nexusText({{"x", std::string(61, 'A')}, {"y", std::string(60, 'n') + "T"}}, "dna"));
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "p.nex", "-O", "Nexus", "-A", "protein"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("p.nex"), nexusText({{"x", sixtyOne}, {"y", std::string(60, 'n') + "u"}}, "protein"));

  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "o.fa", "-O", "Fasta"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("o.fa"), ">x\n" + std::string(60, 'a') + "\na\n>y\n" + std::string(60, 'n') + "\nu\n");
  ASSERT_EQ(runKestrin({"-f", "in.phy", "-F", "Phylip", "-o", "s.fa", "-O", "Fasta", "-e", "60"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("s.fa"), ">x\n" + std::string(60, 'a') + "\n>y\n" + std::string(60, 'n') + "\n");
}

}  // namespace
