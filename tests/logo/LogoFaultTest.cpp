// The logo programs under failing writes, planted special files and help requests:
// an old logo survives a failed write, nothing the program did not create is
// removed, and every failure ends with status 1.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FaultyRun.h"
#include "LogoTestSupport.h"

namespace {

std::string Bin(const std::string& program) { return std::string(QUORV_BIN) + program; }

struct Program {
  const char* name;
  std::string input;
  std::vector<std::string> args;
};

// Each program on a small valid input written to in.txt, drawing out.ps.
const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"vantorpseqaa", "1\ns 1 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", {"in.txt", "out.ps", "1"}},
      {"vantorpseqnt", "2\ns 1 0.25 0.25 0.25 0.25\nt 1 1 0 0 0\n", {"in.txt", "out.ps", "1"}},
      {"vantorpaa", "1\nr1 0.5 0.5 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", {"in.txt", "out.ps"}},
      {"vantorpnt", "1\nr1 0.1 0.2 -0.3 0.4\n", {"in.txt", "out.ps"}},
  };
  return programs;
}

TEST(LogoFaults, FailedWriteLeavesTheOldLogoAndNoTemporaryFile) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    WriteText(dir.Path("in.txt"), p.input);
    WriteText(dir.Path("out.ps"), "previous logo\n");
    Faults faults;
    faults.fileSizeLimit = 300;  // far less than the prologue
    const FaultyRunResult run = RunWithFaults(Bin(p.name), p.args, dir.Dir(), faults);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ERROR: cannot create the target file out.ps"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir.Path("out.ps")), "previous logo\n");
    const RunResult listing = RunProgram("ls", {"-A"}, dir.Dir());
    EXPECT_EQ(listing.out, ".run.err\n.run.out\nin.txt\nout.ps\n");
  }
}

// A target that is a pipe, or a directory, is neither opened (which would block on a
// pipe) nor replaced.
TEST(LogoFaults, SpecialTargetIsRefusedAndKept) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    for (bool pipe : {true, false}) {
      TempDir dir;
      WriteText(dir.Path("in.txt"), p.input);
      ASSERT_EQ(pipe ? mkfifo(dir.Path("out.ps").c_str(), 0644) : mkdir(dir.Path("out.ps").c_str(), 0755), 0);
      Faults faults;
      faults.seconds = 10;
      const FaultyRunResult run = RunWithFaults(Bin(p.name), p.args, dir.Dir(), faults);
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("it is not a regular file"), std::string::npos) << run.err;
      struct stat info;
      ASSERT_EQ(lstat(dir.Path("out.ps").c_str(), &info), 0);
      EXPECT_TRUE(pipe ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
    }
  }
}

TEST(LogoFaults, HelpPrintsTheUsageAndSucceeds) {
  for (const Program& p : Programs()) {
    for (const char* help : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(p.name) + " " + help);
      TempDir dir;
      const RunResult run = RunProgram(Bin(p.name), {help}, dir.Dir());
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find("vantorp "), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(LogoFaults, UnknownOptionGivesTheUsageAndStatusOne) {
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    WriteText(dir.Path("in.txt"), p.input);
    std::vector<std::string> args = p.args;
    args.insert(args.begin(), "-q");
    const RunResult run = RunProgram(Bin(p.name), args, dir.Dir());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("ERROR: unknown option -q\n", 0), 0u) << run.err;
    EXPECT_NE((run.out + run.err).find("vantorp "), std::string::npos);
    EXPECT_FALSE(FileExists(dir.Path("out.ps")));
  }
}

// Standard output that cannot be written: the help, and the information values of the
// amino-acid sequence logo, end with status 1.
TEST(LogoFaults, FailedStandardOutputEndsWithStatusOne) {
  TempDir dir;
  Faults full;
  full.stdoutFull = true;
  for (const Program& p : Programs()) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(RunWithFaults(Bin(p.name), {"-h"}, dir.Dir(), full).status, 1);
  }
  const Program& sequence = Programs()[0];
  WriteText(dir.Path("in.txt"), sequence.input);
  const FaultyRunResult run = RunWithFaults(Bin(sequence.name), sequence.args, dir.Dir(), full);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
  EXPECT_FALSE(FileExists(dir.Path("out.ps")));
}

TEST(LogoFaults, ValuesWithinRoundingOfTheirRangeAreDrawn) {
  TempDir dir;
  WriteText(dir.Path("in.txt"), "1\ns 1 1.0000004 0 0 -0.0000004\n");
  EXPECT_EQ(RunProgram(Bin("vantorpseqnt"), {"in.txt", "out.ps", "1"}, dir.Dir()).status, 0);
  WriteText(dir.Path("in.txt"), "1\nr1 -1 1 -1.0000004 1.0000004\n");
  EXPECT_EQ(RunProgram(Bin("vantorpnt"), {"in.txt", "out.ps"}, dir.Dir()).status, 0);
}

}  // namespace
