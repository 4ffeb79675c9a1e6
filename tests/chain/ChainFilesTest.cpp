// The chain file set and the main loop, driven in this process through the
// class Chain: what a new chain holds, how the loop saves and stops, the
// thermodynamic trace, the progress file and the breakpoint-number stepping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Chain.h"
#include "ChainSteps.h"
#include "ChainTestSupport.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "mystream.h"

namespace {

// Reopens the chain as the runner does and runs it until it stops; the hook,
// when given, runs after each sample is appended (with the save's number).
int RunChain(const ScratchDir& dir, Switch scripted = No,
             const std::function<void(Chain&, int)>& hook = nullptr) {
  Chain chain("c", 1, dir.Path(), scripted);
  int saves = 0;
  if (hook) chain.AfterSampleAppended = [&] { hook(chain, ++saves); };
  const int finished = chain.Start();
  delete chain.GetParameters();
  return finished;
}

TEST(ChainNew, ModeNoneHoldsTheFirstStateAsItsFirstSample) {
  ScratchDir dir;
  WriteInit(dir, {});
  { class Random seed(3); }
  CreateChainHere(dir);
  EXPECT_EQ(dir.Read("c.run"), "0\t\n");
  auto param = ReadChain(dir);
  EXPECT_EQ(param->HowManySaved, 1);
  EXPECT_EQ(param->ChainName, dir.Path() + "c");
  std::string rest;
  const auto records = SampleRecords(*param, dir.File("c.chain"), 1, &rest);
  EXPECT_EQ(rest, "");
  // The sample is the state the parameter record holds, byte for byte.
  EXPECT_NE(dir.Read("c.param").find(records[0]), std::string::npos);
  EXPECT_FALSE(dir.Exists("c.thermo"));
  for (const char* left : {"c.param.tmp", "c.run.tmp", "c.chain.tmp"})
    EXPECT_FALSE(dir.Exists(left)) << left;
}

TEST(ChainNew, ModelSwitchChainStartsEmpty) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().With("MSMode BPI\nQuasiStatic 0 1 0.5 2\n"));
  CreateChainHere(dir);
  EXPECT_EQ(dir.Read("c.chain"), "");
  EXPECT_EQ(dir.Read("c.thermo"), "");
  EXPECT_EQ(dir.Read("c.run"), "0\t\n");
  auto param = ReadChain(dir);
  EXPECT_EQ(param->HowManySaved, 0);
  EXPECT_EQ(param->BPIModelSwitch, 0);  // the switched weight starts at the initial value
}

TEST(ChainNew, NeverReplacesAnExistingChain) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Stop(4));
  CreateChainHere(dir);
  RunChain(dir);
  ASSERT_EQ(ReadChain(dir)->HowManySaved, 4);
  const std::string param = dir.Read("c.param"), samples = dir.Read("c.chain");
  // Either file alone makes the chain.
  for (const char* left : {"c.chain", "c.param"}) {
    SCOPED_TRACE(left);
    const std::string other = std::string(left) == "c.chain" ? "c.param" : "c.chain";
    ASSERT_EQ(std::rename(dir.File(other).c_str(), dir.File("aside").c_str()), 0);
    EXPECT_EXIT(CreateChainHere(dir), ::testing::ExitedWithCode(1),
                std::string(left) + " already exists; chain .* is not created");
    EXPECT_FALSE(dir.Exists(other));
    ASSERT_EQ(std::rename(dir.File("aside").c_str(), dir.File(other).c_str()), 0);
  }
  EXPECT_EQ(dir.Read("c.param"), param);
  EXPECT_EQ(dir.Read("c.chain"), samples);
}

TEST(ChainNew, FromRunParametersBuiltElsewhereAndReopenedByItsFullName) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe());
  std::unique_ptr<MCParameters> built = CreateChain(dir.Path(), "c", "init_c");
  {
    Chain made(built.get(), dir.File("c"));
    EXPECT_EQ(dir.Read("c.run"), "0\t\n");
  }
  EXPECT_EQ(ReadChain(dir)->HowManySaved, 1);
  Chain reopened(dir.File("c"));
  EXPECT_EQ(dir.Read("c.run"), "1\t\n");
  EXPECT_EQ(reopened.GetParameters()->HowManySaved, 1);
  EXPECT_EQ(reopened.IsScripted, No);
  delete reopened.GetParameters();
}

TEST(ChainLoop, StopsWhenTheCountReachesStopAfter) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Stop(3));
  CreateChainHere(dir);
  EXPECT_EQ(RunChain(dir), 1);
  EXPECT_EQ(dir.Read("c.run"), "0\t");
  ExpectCountedSamplesEndTheFile(dir, 3);

  // Reopened after it is complete, the chain saves nothing more.
  const std::string before = dir.Read("c.chain");
  EXPECT_EQ(RunChain(dir), 1);
  EXPECT_EQ(ReadChain(dir)->HowManySaved, 3);
  EXPECT_EQ(dir.Read("c.chain"), before);
}

// Each saved sample replayed: the energies stored in its record are those its
// state gives when they are computed again.
TEST(ChainLoop, SamplesReplayToTheirStoredEnergies) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Moves(kCheapSchedule).Stop(5));
  { class Random seed(7); }
  CreateChainHere(dir);
  RunChain(dir);
  auto param = ReadChain(dir);
  ASSERT_EQ(param->HowManySaved, 5);
  param->Update();
  Quorvane replay(param.get());
  icstream is(dir.File("c.chain"));
  std::vector<double> likelihoods;
  for (int k = 0; k < 5; k++) {
    is >> replay;
    const double prior = replay.mLogPrior;
    const double sampling = replay.mLogSampling;
    replay.Update();
    replay.UpdateLogProbs();
    EXPECT_NEAR(replay.logPrior(), prior, 1e-9 * (1 + std::fabs(prior))) << "sample " << k + 1;
    EXPECT_NEAR(replay.logSampling(), sampling, 1e-9 * std::fabs(sampling)) << "sample " << k + 1;
    likelihoods.push_back(sampling);
  }
  // The moves did change the state.
  EXPECT_NE(likelihoods.front(), likelihoods.back());
}

TEST(ChainLoop, AStopFromOutsideEndsTheChainAfterTheCycleInProgress) {
  ScratchDir dir;
  WriteInit(dir, {});
  CreateChainHere(dir);
  // The launcher's stop arrives during the third cycle.
  RunChain(dir, No, [&](Chain&, int save) {
    if (save == 3) dir.Write("c.run", "0\n");
  });
  EXPECT_EQ(ReadChain(dir)->HowManySaved, 4);
  // Restarted, it goes on from there.
  RunChain(dir, No, [&](Chain&, int save) {
    if (save == 2) dir.Write("c.run", "0\n");
  });
  ExpectCountedSamplesEndTheFile(dir, 6);
}

TEST(ChainLoop, ScriptedRunKeepsTheProgressFile) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Stop(3));
  CreateChainHere(dir);
  std::vector<std::string> seen;
  RunChain(dir, Yes, [&](Chain&, int) { seen.push_back(dir.Read("c.size")); });
  EXPECT_EQ(seen, (std::vector<std::string>{"size 2\nminutes 0\nhours 0\ndays 0\n",
                                            "size 3\nminutes 0\nhours 0\ndays 0\n"}));
}

TEST(ChainStopFlag, ReadsTheFirstInteger) {
  ScratchDir dir;
  WriteInit(dir, {});
  CreateChainHere(dir);
  Chain chain("c", 1, dir.Path(), No);
  const std::pair<const char*, int> cases[] = {{"0\t\n", 0}, {"1\t", 1}, {"1\t\n", 1},
                                               {"", 0},      {"x", 0},   {" 1", 1}};
  for (const auto& c : cases) {
    dir.Write("c.run", c.first);
    EXPECT_EQ(chain.RunningStatus(), c.second) << c.first;
  }
  delete chain.GetParameters();
}

// The weights of a model-switch chain's trace lines, and each sample replayed:
// its stored energies are those of its state at the weight of its line.
TEST(ChainModelSwitch, BpiTraceFollowsTheScheduleAndReplaysToTheSameEnergies) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().With("MSMode BPI\nQuasiStatic 0 1 0.5 2\n"));
  CreateChainHere(dir);
  EXPECT_EQ(RunChain(dir), 1);
  auto param = ReadChain(dir);
  ASSERT_EQ(param->HowManySaved, 6);
  EXPECT_EQ(param->BurnInDone, 2);
  const std::string trace = dir.Read("c.thermo");
  const std::vector<std::string> lines = Lines(trace);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(trace.back(), '\t');  // the TAB that begins the next line
  const double weights[] = {0, 0, 0, 0.5, 1, 1};
  Quorvane replay(param.get());
  icstream is(dir.File("c.chain"));
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE("save " + std::to_string(k + 1));
    std::string line = lines[k];
    if (k > 0) {
      ASSERT_EQ(line[0], '\t');
      line = line.substr(1);
    }
    double w, atOne, atZero;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t\t%lf\t\t\t%lf\t", &w, &atOne, &atZero), 3) << line;
    EXPECT_EQ(w, weights[k]);
    is >> replay;
    const double stored = replay.mLogSampling;
    param->BPIModelSwitch = weights[k];
    replay.Update();  // the derived caches of a state read from a record
    replay.UpdateLogProbs();
    EXPECT_NEAR(replay.logSampling(), stored, 1e-6 * std::fabs(stored));
    param->BPIModelSwitch = 1;
    replay.UpdateLogProbs();
    // The trace cuts to three decimals, then to six significant digits.
    EXPECT_NEAR(replay.logSampling(), atOne, 0.001 + 1e-5 * std::fabs(atOne));
    param->BPIModelSwitch = 0;
    replay.UpdateLogProbs();
    EXPECT_NEAR(replay.logSampling(), atZero, 0.001 + 1e-5 * std::fabs(atZero));
  }
}

TEST(ChainModelSwitch, ThermoLinesHoldBetaAndTheLikelihoodEnergy) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().With("MSMode Thermo\nQuasiStatic 1 0 -0.5 1\n"));
  CreateChainHere(dir);
  const Outcome o = RunInChild([&] { RunChain(dir); });
  EXPECT_EQ(o.status, 0) << o.err;
  // Burn-in 1 at 1, then 0.5, 0 (reached, not yet passed), and one save at
  // the final weight: 2 x 1 + 2 = 4 samples are passed at the fifth.
  const std::vector<std::string> lines = Lines(dir.Read("c.thermo"));
  ASSERT_EQ(lines.size(), 5u);
  const char* betas[] = {"1\t\t", "1\t\t", "0.5\t\t", "0\t\t", "0\t\t"};
  for (int k = 0; k < 5; k++) {
    EXPECT_EQ(lines[k].rfind(betas[k], 0), 0u) << lines[k];
    EXPECT_EQ(lines[k].back(), '\t');
  }
  EXPECT_NE(o.err.find("quasi static thermo not yet available\n"), std::string::npos);
}

TEST(ChainBreakpointStepping, DownwardLevelsEachGetOneTraceLineThenTheChainStops) {
  ScratchDir dir;
  WriteInit(dir,
            InitRecipe().With("fitHPmeanBP Yes increment No burnin 0 changeEach 10 step 50\n"));
  CreateChainHere(dir);
  const Outcome o = RunInChild([&] { RunChain(dir); });
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("run finish, quit\n"), std::string::npos);
  const std::vector<std::string> lines = Lines(dir.Read("c.nbBP_forEach_HPmeanNbBP"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("150 ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("100 ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("50 ", 0), 0u);
  EXPECT_EQ(ReadChain(dir)->HowManySaved, 31);
  EXPECT_EQ(dir.Read("c.run"), "0\t");
}

}  // namespace
