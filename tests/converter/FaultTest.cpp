// The converter under failing writes: the old output and the old log survive a write
// that fails, no temporary file is left behind, and a failed standard output ends the
// run with status 1.

#include <gtest/gtest.h>

#include "FaultyRun.h"
#include "KestrinRun.h"

namespace {

const std::string input = "3 4\nx ACGT\ny AC-T\nz ACGA\n";
const std::string kestrin = std::string(QUORV_BIN) + "kestrin";

TEST(KestrinFaults, FailedWriteLeavesTheOldOutputAndLog) {
  for (const char* format : {"Nexus", "Fasta", "Phylip"}) {
    SCOPED_TRACE(format);
    TempDir dir;
    dir.write("in", input);
    dir.write("out", "old output\n");
    dir.write("in-logfile", "old log\n");
    Faults faults;
    faults.fileSizeLimit = 20;  // less than either file
    const FaultyRunResult r = RunWithFaults(
        kestrin, {"-f", "in", "-F", "Phylip", "-o", "out", "-O", format, "-A", "dna", "-v", "-g", "50"}, dir.path(),
        faults);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ERROR: cannot write the output file out: ", 0), 0u) << r.err;
    EXPECT_EQ(dir.read("out"), "old output\n");
    EXPECT_EQ(dir.read("in-logfile"), "old log\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in", "in-logfile", "out"}));
  }
}

TEST(KestrinFaults, FailedLogWriteEndsWithStatusOne) {
  TempDir dir;
  dir.write("in", input);
  dir.write("in-logfile", "old log\n");
  Faults faults;
  faults.fileSizeLimit = 200;  // the output fits, the log with its tables does not
  const FaultyRunResult r =
      RunWithFaults(kestrin, {"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Phylip", "-v"}, dir.path(), faults);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("ERROR: cannot write the log file in-logfile: ", 0), 0u) << r.err;
  EXPECT_EQ(dir.read("in-logfile"), "old log\n");
  EXPECT_EQ(dir.read("out"), input);
}

TEST(KestrinFaults, FailedStandardOutputEndsWithStatusOne) {
  TempDir dir;
  dir.write("in", input);
  Faults full;
  full.stdoutFull = true;
  EXPECT_EQ(RunWithFaults(kestrin, {"-h"}, dir.path(), full).status, 1);
  // The words that are not options are reported on standard output.
  const FaultyRunResult r =
      RunWithFaults(kestrin, {"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Phylip", "stray"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: cannot write to standard output\n"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("out"));
}

// The log is compared with the inputs by identity, so another name of a list (here a
// hard link) cannot be overwritten by it.
TEST(KestrinFaults, LogThatIsAnInputUnderAnotherNameIsRefused) {
  TempDir dir;
  dir.write("in", input);
  dir.write("order", "z y x\n");
  ASSERT_EQ(link(dir.file("order").c_str(), dir.file("in-logfile").c_str()), 0);
  const RunResult r = runKestrin({"-f", "in", "-F", "Phylip", "-o", "out", "-O", "Phylip", "-v", "-p", "order"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: the log file in-logfile would overwrite order, which this run uses\n");
  EXPECT_EQ(dir.read("order"), "z y x\n");
  EXPECT_FALSE(dir.exists("out"));
}

}  // namespace
