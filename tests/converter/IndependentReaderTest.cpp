// The converter's outputs read by an independent parser: Biopython, when the machine has it.
// The test is skipped cleanly without it.

#include <gtest/gtest.h>

#include "KestrinRun.h"
#include "TestAlignments.h"

namespace {

// Converts each fixture to Nexus, Phylip and Fasta, then has this script parse the result and
// print a name, a tab and a sequence per line. The test cuts the same rows and sites out of the
// fixture itself and formats them with asLines, whose layout must stay equal to the script's.
// Without an interpreter that imports Bio, the test stops before any conversion.
const char* readerScript =
    "import sys\n"
    "from Bio import AlignIO\n"
    "for record in AlignIO.read(sys.argv[1], sys.argv[2]):\n"
    "    sys.stdout.write(record.id + '\\t' + str(record.seq) + '\\n')\n";

// A Python interpreter that can import Biopython, or "" when there is none.
std::string pythonWithBiopython(const std::string& dir) {
  // A missing interpreter gives status 127 from runProgram and a failed import another non-zero
  // one, so either way the next candidate is tried.
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (runProgram(candidate, {"-c", "import Bio"}, dir).status == 0) return candidate;
  return "";
}

std::string asLines(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) text += row.first + "\t" + row.second + "\n";
  return text;
}

TEST(KestrinIndependentReader, BiopythonReadsEveryOutputFormat) {
  TempDir dir;
  const std::string python = pythonWithBiopython(dir.path());
  if (python.empty()) GTEST_SKIP() << "no Python with Biopython on this machine";

  for (const auto& fixture : {std::make_pair("dna.fasta", "dna"), std::make_pair("protein.fasta", "protein")}) {
    const std::string original = readWholeFile(std::string(QUORV_TEST_DATA) + "converter/" + fixture.first);
    dir.write("in.fa", original);
    const Rows rows = parseFastaText(original);
    std::vector<int> sites;
    // Mirrors -b 5 -e 70: zero-based with the end left out, so sites 5 to 69, 65 in all. keepSites
    // checks no range, so the rows need at least 70 sites.
    for (int site = 5; site < 70; ++site) sites.push_back(site);
    Rows expected;
    for (std::size_t k = 1; k < rows.size(); k += 2) expected.push_back(rows[k]);
    expected = keepSites(expected, sites);

    const std::vector<std::pair<std::string, std::string>> outputs{
        {"Nexus", "nexus"}, {"Phylip", "phylip-relaxed"}, {"Fasta", "fasta"}};
    for (const auto& output : outputs) {
      const RunResult r = runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "out", "-O", output.first, "-A", fixture.second,
                                      "-b", "5", "-e", "70", "-d", "1", "-a", "2"},
                                     dir.path());
      // The three formats share the name `out`; going on after a failed run could read the
      // previous format's file.
      ASSERT_EQ(r.status, 0) << r.err;
      const RunResult read = runProgram(python, {"-c", readerScript, "out", output.second}, dir.path());
      EXPECT_EQ(read.status, 0) << read.err;
      EXPECT_EQ(read.out, asLines(expected)) << fixture.first << " as " << output.first;
    }
  }
}

}  // namespace
