#ifndef CHAIN_TEST_SUPPORT_H
#define CHAIN_TEST_SUPPORT_H

// What the chain tests share: init files as the launcher writes them with a
// schedule and settings of the test's choosing, an independent walk over the
// sample file, and the runner started as a separate process.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"

class MCParameters;

// A cheap schedule of built moves, and the empty schedule (cycles then only
// save: the file logic alone).
extern const char* const kCheapSchedule;
extern const char* const kNoMoves;
// Keeps the launcher's own schedule.
extern const char* const kLauncherSchedule;

struct InitRecipe {
  std::string chain = "c";
  std::string model = "bp";  // bp on the DNA example, catbp on the protein one
  std::string data;          // another example alignment ("example-dna.nex") when given
  std::string schedule = kNoMoves;
  std::string settings;  // lines put before the state section
  int stopAfter = -1;
  int saveEvery = 1;

  InitRecipe& Stop(int n) {
    stopAfter = n;
    return *this;
  }
  InitRecipe& With(const std::string& lines) {
    settings = lines;
    return *this;
  }
  InitRecipe& Moves(const std::string& lines) {
    schedule = lines;
    return *this;
  }
};

// Copies the example alignment into `dir` as "data.nex" and writes
// "init_<chain>" as the launcher does, with the recipe's schedule and settings.
void WriteInit(const ScratchDir& dir, const InitRecipe& recipe);

// Creates the chain in this process with the new-chain constructor.
void CreateChainHere(const ScratchDir& dir, const std::string& chain = "c");

// The chain's parameter record read into fresh run parameters (no Update).
std::unique_ptr<MCParameters> ReadChain(const ScratchDir& dir, const std::string& chain = "c");

// The sample file cut into its records: each must read whole and be followed
// by the close marker 0xFF.
// Reads `count` records and returns their byte strings (without the marker);
// `rest` receives what lies after them.
std::vector<std::string> SampleRecords(MCParameters& param, const std::string& sampleFile,
                                       int count, std::string* rest = nullptr);

// Expects chain "c" of `dir` to count `count` saved samples, each followed by
// its close marker, with nothing after them in c.chain.
void ExpectCountedSamplesEndTheFile(const ScratchDir& dir, int count);

// Lines of a text file.
std::vector<std::string> Lines(const std::string& text);

// Starts a program of the suite in `dir` with its output thrown away and, when
// seed is not empty, QUORVANE_SEED set; does not wait.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& dir, const std::string& seed = "");
// Waits for it: its exit status, or -signal when a signal ended it.
int WaitProgram(pid_t pid);

// Runs a program to its end with QUORVANE_SEED set.
Outcome RunSeeded(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& seed);

// Asks a running runner to stop as the launcher does, until it has ended
// (at most `seconds`); returns its exit status.
int StopRunner(pid_t pid, const ScratchDir& dir, const std::string& chain, int seconds = 60);

#endif
