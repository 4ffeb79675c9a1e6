// The log file of -v on a 61-site fixture, so that the marker closing the first 60 sites and
// the lone 61st site both show. Every expected line was worked out by hand.

#include <gtest/gtest.h>

#include "KestrinRun.h"

namespace {

std::string times(int n, char c) { return std::string(n, c); }

// Blocks of ten sites: 0-9 constant A; 10-19 variable; 20-29 constant G with one gap;
// 30-39 variable with two gaps; 40-49 gaps alone; 50-59 constant T with three gaps, whose
// reference is the last cell; site 60 is "A-cN".
std::string fixture() {
  return ">seq0\n" + times(20, 'A') + times(10, '-') + times(10, 'A') + times(20, '-') + "A\n" +
         ">seq1\n" + times(10, 'A') + times(10, 'C') + times(10, 'G') + times(31, '-') + "\n" +
         ">seq2\n" + times(10, 'A') + times(20, 'G') + times(30, '-') + "c\n" +
         ">seq3\n" + times(10, 'A') + times(10, 'T') + times(10, 'G') + times(10, 'C') + times(10, '-') +
         times(10, 'T') + "N\n";
}

std::string header(const std::string& name) {
  return "\n\n\n*********************** " + name + " ***********************\n";
}

// Percentages of constant sites flagged: 10, 20 and 30 of the 61 sites.
std::string constantTable() {
  std::string text = header("removingConstantSitePlot");
  for (int t = 0; t <= 100; ++t)
    text += std::to_string(t) + "\t" + (t < 25 ? "16.3934" : t < 75 ? "32.7869" : "49.1803") + "\n";
  return text + "\n";
}

std::string gapTable(int keptBelow25, int keptBelow50) {
  std::string text = header("removingGAPSitePlot");
  for (int t = 0; t <= 100; ++t)
    text += std::to_string(t) + "\t" +
            std::to_string(t < 25 ? keptBelow25 : t < 50 ? keptBelow50 : t < 75 ? 41 : 51) + "\n";
  return text + "\n";
}

const std::string marker = "   sites 0..59\n";

TEST(KestrinLogFile, CleaningFiltersAndRemovalByStates) {
  TempDir dir;
  dir.write("in.fa", fixture());
  const RunResult r = runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "out.fa", "-O", "Fasta", "-v", "-u", "-g", "50",
                                  "-c", "25", "-R", "yes", "-s", "seq2", "-t", "G"},
                                 dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.fa", "in.fa-logfile", "out.fa"}));

  const std::string expected =
      "*********************** checkDNA_RNA_Character ***********************\n"
      "\n\n\nillegal character N\t: seq3\tsite: 60\n\n"
      "force correction of 1 illegal characters to: -\n" +
      header("getGAPsite") +
      "percentage of removed site fonction of the threshold percent of GAP per-site\n"
      "(100%, removed sites have only GAP)\n" +
      times(40, ' ') + times(20, '-') + marker + " " + "\nremove 20 site with more than 50% GAP\n" +
      header("getConstantSite") + times(10, 'A') + times(10, ' ') + times(10, 'G') + times(30, ' ') + marker + " " +
      "\nremove 20 constant site with less than 25% GAP\n" + header("getRMstates") +
      "removing all site with states Gin sequence seq2\n" + times(10, ' ') + times(20, 'G') + times(30, ' ') + marker +
      " " + "\nremove 20 site with states G in seq2\n" + constantTable() + gapTable(20, 30);
  EXPECT_EQ(dir.read("in.fa-logfile"), expected);

  // Written: sites 30-39 and 60, after cleaning.
  EXPECT_EQ(dir.read("out.fa"), ">seq0\n" + times(11, 'A') + "\n>seq1\n" + times(11, '-') + "\n>seq2\n" + times(10, '-') +
                                    "C\n>seq3\n" + times(10, 'C') + "-\n");
}

TEST(KestrinLogFile, KeepingStatesAddsTheGapToTheList) {
  TempDir dir;
  dir.write("in.fa", fixture());
  const RunResult r = runKestrin(
      {"-f", "in.fa", "-F", "Fasta", "-o", "out.phy", "-O", "Phylip", "--verbose", "-R", "no", "-s", "seq3", "-t", "T"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // seq3 holds T at 10-19 and 50-59 and gaps at 40-49: those are kept, the other 31 flagged.
  const std::string expected = header("getRMstates") + "removing all site with states T-in sequence seq3\n" +
                               times(10, 'A') + times(10, ' ') + times(10, 'G') + times(10, 'C') + times(20, ' ') +
                               marker + "N" + "\nremove 31 site with states T- in seq3\n" + constantTable() +
                               gapTable(20, 31);
  EXPECT_EQ(dir.read("in.fa-logfile"), expected);
  EXPECT_EQ(dir.read("out.phy").substr(0, 6), "4 30\ns");
}

}  // namespace
