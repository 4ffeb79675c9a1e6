// A chain killed at any moment restarts exactly after its last counted
// sample: the sample file is cut back to the records the parameter record
// counts (and the restart says so), the thermodynamic trace to as many lines,
// and nothing is counted twice or lost.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Chain.h"
#include "ChainTestSupport.h"
#include "MCParameters.h"

namespace {

// The whole chain checked: exactly HowManySaved records, each whole and
// re-serialising to its bytes, nothing after them, and in a model-switch
// mode one trace line per record. Returns the count.
int CheckConsistent(const ScratchDir& dir, bool switched) {
  auto param = ReadChain(dir);
  std::string rest;
  SampleRecords(*param, dir.File("c.chain"), param->HowManySaved, &rest);
  EXPECT_EQ(rest.size(), 0u) << "bytes after the counted samples";
  if (switched) {
    EXPECT_EQ(Lines(dir.Read("c.thermo")).size(), static_cast<std::size_t>(param->HowManySaved));
  }
  return param->HowManySaved;
}

// Reopens the chain in a child process and kills it with SIGKILL right after
// its `killAt`-th sample is appended, before the parameter record counts it.
void KillBetweenAppendAndRewrite(const ScratchDir& dir, int killAt) {
  const Outcome killed = RunInChild([&] {
    Chain chain("c", 1, dir.Path(), No);
    int saves = 0;
    chain.AfterSampleAppended = [&] {
      if (++saves == killAt) raise(SIGKILL);
    };
    chain.Start();
  });
  ASSERT_EQ(killed.status, -1) << "the child was not killed: " << killed.err;
}

struct Mode {
  const char* name;
  const char* settings;
  int total;  // samples when the chain is complete
};

class ChainKilledBetweenAppendAndRewrite : public ::testing::TestWithParam<Mode> {};

TEST_P(ChainKilledBetweenAppendAndRewrite, RestartCutsTheUncountedSampleAndGoesOn) {
  const Mode mode = GetParam();
  const bool switched = mode.settings[0] != '\0';
  ScratchDir dir;
  WriteInit(dir, InitRecipe().With(mode.settings).Stop(mode.total));
  CreateChainHere(dir);
  const int before = ReadChain(dir)->HowManySaved;
  KillBetweenAppendAndRewrite(dir, 2);
  auto param = ReadChain(dir);
  ASSERT_EQ(param->HowManySaved, before + 1);  // the second sample is in the file, not counted
  std::string rest;
  SampleRecords(*param, dir.File("c.chain"), param->HowManySaved + 1, &rest);
  EXPECT_EQ(rest, "");
  if (switched) {
    EXPECT_EQ(Lines(dir.Read("c.thermo")).size(),
              static_cast<std::size_t>(param->HowManySaved + 1));
  }

  const Outcome restarted = RunProgram("quorvane", {"c"}, dir.Path());
  ASSERT_EQ(restarted.status, 0) << restarted.err;
  EXPECT_NE(restarted.out.find("the last save of ./c.chain was interrupted: "), std::string::npos)
      << restarted.out;
  if (switched) {
    EXPECT_NE(restarted.out.find("the last save of ./c.thermo was interrupted: "),
              std::string::npos);
  }
  EXPECT_EQ(CheckConsistent(dir, switched), mode.total);
  if (switched) {
    // The schedule went on where it stopped: no weight was repeated or skipped.
    const std::vector<std::string> lines = Lines(dir.Read("c.thermo"));
    const char* weights[] = {"0\t", "\t0\t", "\t0\t", "\t0.5\t", "\t1\t", "\t1\t"};
    for (int k = 0; k < 6; k++) EXPECT_EQ(lines[k].rfind(weights[k], 0), 0u) << lines[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ChainKilledBetweenAppendAndRewrite,
                         ::testing::Values(Mode{"none", "", 5},
                                           Mode{"bpi", "MSMode BPI\nQuasiStatic 0 1 0.5 2\n", 6}),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

TEST(ChainRestart, APartOfARecordAfterTheCountedSamplesIsCut) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Stop(3));
  CreateChainHere(dir);
  const std::string first = dir.Read("c.chain");
  dir.Write("c.chain", first + first.substr(0, first.size() / 3));
  const Outcome o = RunProgram("quorvane", {"c"}, dir.Path());
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(
      o.out.find("the last save of ./c.chain was interrupted: " + std::to_string(first.size() / 3) +
                 " bytes after its 1 counted samples are cut off\n"),
      std::string::npos)
      << o.out;
  EXPECT_EQ(CheckConsistent(dir, false), 3);
  EXPECT_EQ(dir.Read("c.chain").substr(0, first.size()), first);
}

TEST(ChainRestart, NothingIsSaidWhenNothingIsCut) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Stop(2));
  CreateChainHere(dir);
  const Outcome o = RunProgram("quorvane", {"c"}, dir.Path());
  EXPECT_EQ(o.out.find("interrupted"), std::string::npos);
}

// SIGKILL at random moments of the loop, many times over: after every kill the
// parameter record reads and counts no more records than the file holds; each
// restart continues from there, and the chain ends consistent.
class ChainKilledAtRandom : public ::testing::TestWithParam<Mode> {};

TEST_P(ChainKilledAtRandom, EveryRestartContinuesFromTheLastCountedSample) {
  const Mode mode = GetParam();
  const bool switched = mode.settings[0] != '\0';
  ScratchDir dir;
  WriteInit(dir, InitRecipe().With(mode.settings));
  CreateChainHere(dir);
  std::mt19937 random(20261217);
#ifdef __SANITIZE_ADDRESS__
  const int kills = 8;
#else
  const int kills = 25;
#endif
  const int initial = ReadChain(dir)->HowManySaved;
  int lastCount = initial;
  int tails = 0;  // kills that left bytes after the counted samples
  for (int k = 0; k < kills; k++) {
    SCOPED_TRACE("kill " + std::to_string(k + 1));
    dir.Write("c.run", "0\t");  // stopped, not asked to stop
    const pid_t runner = StartProgram("quorvane", {"c"}, dir.Path());
    // Into the loop (the runner raises the flag when it starts it), then a random moment.
    for (int wait = 0; wait < 3000 && dir.Read("c.run") != "1\t\n"; wait++) usleep(10000);
    usleep(random() % 50000);
    kill(runner, SIGKILL);
    ASSERT_EQ(WaitProgram(runner), -SIGKILL);
    // The record reads (the reader ends the process on a bad one) and counts
    // no more records than the sample file holds.
    const Outcome check = RunInChild([&] {
      auto param = ReadChain(dir);
      std::string rest;
      SampleRecords(*param, dir.File("c.chain"), param->HowManySaved, &rest);
      std::printf("%d %zu\n", param->HowManySaved, rest.size());
    });
    ASSERT_EQ(check.status, 0) << check.err;
    const int count = std::stoi(check.out);
    if (std::stoul(check.out.substr(check.out.find(' '))) > 0) tails++;
    EXPECT_GE(count, lastCount);
    lastCount = count;
  }
  const pid_t last = StartProgram("quorvane", {"c"}, dir.Path());
  usleep(50000);
  EXPECT_EQ(StopRunner(last, dir, "c"), 0);
  const int final = CheckConsistent(dir, switched);
  EXPECT_GE(final, lastCount);
  EXPECT_GT(final, initial);
  std::cout << kills << " kills, " << tails << " left a part of a sample after the counted ones\n";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ChainKilledAtRandom,
    ::testing::Values(Mode{"none", "", 0},
                      Mode{"bpi", "MSMode BPI\nQuasiStatic 0 1 0.5 100000\n", 0}),
    [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
