/*
 * Prepares chains in scratch directories for the chain tests, reads their files back, and starts,
 * waits for or stops the programs under test. WriteInit has to come before CreateChainHere, which
 * builds the chain from the init file it left. Sample files are checked by reading records into a
 * state and comparing stream positions with the raw bytes. A process waited for here yields one
 * integer, its exit code or the negated number of the signal that ended it.
 */
#include "ChainTestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Chain.h"
#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

const char* const kCheapSchedule =
    "MoveType        OneBranchLength         3       0.5      1\n"
    "MoveType        Gamma                   2       0.5      1\n"
    "End\n";
const char* const kNoMoves = "";
// A marker, not schedule text: a recipe holding it keeps the schedule already in the init file.
const char* const kLauncherSchedule = "<the launcher's schedule>";

void WriteInit(const ScratchDir& dir, const InitRecipe& r) {
  const std::string byModel = r.model == "bp" ? "example-dna.nex" : "example-protein.nex";
  dir.CopyIn(ExampleFile(r.data.empty() ? byModel : r.data), "data.nex");
  LaunchSettings settings;
  settings.chain = r.chain;
  settings.data = "data.nex";
  settings.model = r.model;
  settings.modes = 5;
  settings.saveEvery = r.saveEvery;
  settings.chainSize = r.stopAfter;
  if (WriteInitAsLauncher(dir.Path(), settings).empty())
    throw std::runtime_error("launcher refused the alignment");
  std::string init = dir.Read("init_" + r.chain);
  if (r.schedule != kLauncherSchedule) {
    const std::size_t first = init.find("MoveType");
    const std::size_t end = init.find("End\n", first);
    if (first == std::string::npos || end == std::string::npos)
      throw std::runtime_error("no schedule in the init file");
    // The cut runs from the first MoveType through the four characters of "End\n", so
    // kCheapSchedule brings its own End line and kNoMoves leaves neither moves nor End.
    init.replace(first, end + 4 - first, r.schedule);
  }
  // Extra settings go just ahead of InitState; were that word absent, insert would throw
  // std::out_of_range.
  init.insert(init.find("InitState"), r.settings);
  dir.Write("init_" + r.chain, init);
}

void CreateChainHere(const ScratchDir& dir, const std::string& chain) {
  Chain created("init_" + chain, chain, dir.Path(), No);
  delete created.GetParameters();
}

std::unique_ptr<MCParameters> ReadChain(const ScratchDir& dir, const std::string& chain) {
  return OpenChain(dir.Path(), chain, false);
}

std::vector<std::string> SampleRecords(MCParameters& param, const std::string& sampleFile,
                                       int count, std::string* rest) {
  const std::string bytes = ReadWholeFile(sampleFile);
  std::vector<std::string> records;
  Quorvane state(&param);
  icstream is(sampleFile);
  std::size_t start = 0;
  for (int k = 0; k < count; k++) {
    is >> state;
    const std::size_t end = static_cast<std::size_t>(is.tellg());
    records.push_back(bytes.substr(start, end - start));
    // The byte after a record must be 0xFF: a first record of 100 bytes ends at 100, its marker is
    // bytes[100] and the next starts at 101. Without the cast, a signed char would compare as -1
    // and never match.
    if (end >= bytes.size() || static_cast<unsigned char>(bytes[end]) != 0xFF) {
      ADD_FAILURE() << "record " << k + 1 << " of " << sampleFile
                    << " is not followed by its close marker";
      start = end;
    } else {
      start = end + 1;
    }
    is.seekg(static_cast<std::streamoff>(start));
  }
  if (rest) *rest = bytes.substr(std::min(start, bytes.size()));
  return records;
}

void ExpectCountedSamplesEndTheFile(const ScratchDir& dir, int count) {
  auto param = ReadChain(dir);
  EXPECT_EQ(param->HowManySaved, count);
  std::string rest;
  // A sample appended but not counted would show up as leftover bytes in rest.
  SampleRecords(*param, dir.File("c.chain"), count, &rest);
  EXPECT_EQ(rest, "");
}

std::vector<std::string> Lines(const std::string& text) {
  // A TAB after the last line end begins a line not yet written.
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline reaches the end of input only on text lacking a final newline, so "a\n\t" yields
    // just "a".
    if (!in.eof()) lines.push_back(line);
  }
  return lines;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, const std::string& seed) {
  const std::string path = std::string(QUORV_BIN) + program;
  // Built before the fork, so the child inherits an argument array ready for execv.
  const ExecArguments command(path, args);
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit keeps the child from flushing stdio buffers copied from the test process; 126 means no
    // directory, 127 no exec.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (!seed.empty()) setenv("QUORVANE_SEED", seed.c_str(), 1);
    execv(path.c_str(), command.argv());
    _exit(127);
  }
  return pid;
}

int WaitProgram(pid_t pid) {
  int status = 0;
  // A wait interrupted by a signal returns -1 and is repeated.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

Outcome RunSeeded(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& seed) {
  setenv("QUORVANE_SEED", seed.c_str(), 1);
  Outcome outcome = RunProgram(program, args, dir);
  // Removed so that later runs from this process don't inherit the seed.
  unsetenv("QUORVANE_SEED");
  return outcome;
}

int StopRunner(pid_t pid, const ScratchDir& dir, const std::string& chain, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  // The runner writes 1 into the flag when it starts its loop, so the stop is
  // written again until it has ended.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise remain a zombie.
      WaitProgram(pid);
      ADD_FAILURE() << "the runner did not stop within " << seconds << " s";
      return -1;
    }
    dir.Write(chain + ".run", "0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}
