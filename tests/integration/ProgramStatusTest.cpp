// Errors that once ended with status 0, or with output lost: standard output on
// a full device, unknown options and mistyped or impossible numbers. Each ends
// with a message and status 1, and writes no file.

#include <dirent.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "ExampleTrees.h"
#include "FaultyRun.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Random.h"
#include "Scratch.h"

namespace {

// A "bp" chain of two samples on the example DNA alignment, and its init file.
void MakeTwoSampleChain(const ScratchDir& dir) {
  dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
  LaunchSettings settings;
  settings.chain = "c";
  settings.data = "data.nex";
  settings.model = "bp";
  settings.saveEvery = 1;
  settings.chainSize = 1;  // the runner stops at once on a chain made from it
  if (WriteInitAsLauncher(dir.Path(), settings) != "dna") throw std::runtime_error("launcher refused");
  class Random seeder(5);
  std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), "c", "init_c");
  AppendSample(*p->currentState, dir.File("c.chain"));
  AppendSample(*p->currentState, dir.File("c.chain"));
  p->HowManySaved = 2;
  WriteParameterRecord(*p, dir.File("c.param"));
}

std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) names.insert(e->d_name);
  closedir(d);
  return names;
}

struct ProgramRun {
  const char* program;
  std::vector<std::string> args;
  const char* message;  // part of standard error
};

void ExpectRefusedAndNothingWritten(const ScratchDir& dir, const ProgramRun& run, bool stdoutFull) {
  SCOPED_TRACE(std::string(run.program) + (run.args.empty() ? "" : " " + run.args[0]) +
               (run.args.size() > 1 ? " " + run.args[1] + " ..." : ""));
  const std::set<std::string> before = FileNames(dir.Path());
  Faults faults;
  faults.stdoutFull = stdoutFull;
  faults.seconds = 60;
  const FaultyRunResult r = RunWithFaults(std::string(QUORV_BIN) + run.program, run.args, dir.Path(), faults);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(run.message), std::string::npos) << r.err;
  if (!stdoutFull) {
    EXPECT_EQ(FileNames(dir.Path()), before);
  }
}

const char* const kLostOutput = "ERROR: cannot write the standard output: ";

TEST(ProgramStatus, StandardOutputOnAFullDeviceEndsWithStatusOne) {
  ScratchDir dir;
  MakeTwoSampleChain(dir);
  const std::vector<ProgramRun> runs = {
      {"salvork", {"-f", "c", "-c"}, kLostOutput},  // the whole check report
      {"salvork", {"-h"}, kLostOutput},
      {"belvance", {"-h"}, kLostOutput},
      {"corvick", {"-h"}, kLostOutput},
      {"wendrel", {"-h"}, kLostOutput},
      {"mornaval", {"-h"}, kLostOutput},
      {"ostrel", {"-h"}, kLostOutput},
      {"quorvane", {"d"}, kLostOutput},  // its report, the chain itself complete
  };
  // brevold and wendrel report on standard error only
  const Outcome made = RunProgram("brevold", {"init_c", "d"}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  for (const ProgramRun& run : runs) ExpectRefusedAndNothingWritten(dir, run, true);
}

TEST(ProgramStatus, BadOptionsAndNumbersAreRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  MakeTwoSampleChain(dir);
  const std::vector<ProgramRun> runs = {
      {"mornaval", {"-f", "c", "-s", "-Q"}, "invalid option"},
      {"mornaval", {"-f", "c", "-s", "--nosuchoption"}, "unrecognized option"},
      {"mornaval", {"-f", "c", "-s", "-b", "2x"}, "ERROR: invalid value for --burnin: 2x"},
      {"ostrel", {}, "ERROR: nothing to do"},
      {"ostrel", {"-f", "c", "-s", "-a", "0"}, "ERROR: invalid value for --each: 0 (a whole number from 1 to"},
      {"ostrel", {"-f", "c", "-s", "-c", "-1"}, "ERROR: invalid value for --times: -1 ("},
      {"ostrel", {"-f", "c", "-s", "-b", "-5"}, "ERROR: invalid value for --burnin: -5 ("},
      {"ostrel", {"-f", "c", "-s", "-b", "1e1"}, "ERROR: invalid value for --burnin: 1e1 ("},
      {"ostrel", {"-f", "c", "-s", "-c", "4294967297"}, "ERROR: invalid value for --times: 4294967297 ("},
      {"ostrel", {"-f", "c", "-s", "-b", "40"}, "ERROR: the burn-in 40 leaves no sample of the 2 in c.chain"},
      {"ostrel", {"-f", "c", "-s", "-c", "2000000000"}, "ERROR: 4000000000 replicates asked"},
      {"ostrel", {"-f", "c", "-t", "x"}, "ERROR: invalid value for --test: x ("},
      {"salvork", {"-f", "c", "-r", "5abc", "-o", "r"}, "ERROR: invalid value for --recover: 5abc ("},
  };
  for (const ProgramRun& run : runs) ExpectRefusedAndNothingWritten(dir, run, false);
}

}  // namespace
