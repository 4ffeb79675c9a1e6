// The launcher with the real chain programs: it has brevold create a chain and
// starts quorvane, stops it, continues it (also after the runner was killed),
// and writes a batch script that runs the real runner.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChainTestSupport.h"
#include "MCParameters.h"

namespace {

// True while some process holds the chain's lock.
bool LockHeld(const ScratchDir& dir) {
  const int fd = open(dir.File("c.lock").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

// Waits (at most a minute, or the seconds given) until the condition holds.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int Saved(const ScratchDir& dir) {
  return ReadChain(dir)->HowManySaved;
}

// The launcher's stop, then the runner's end (its lock released).
void StopWithLauncher(const ScratchDir& dir) {
  const Outcome stop = RunProgram("dravel", {"-s", "c"}, dir.Path());
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_TRUE(WaitUntil([&] { return !LockHeld(dir); })) << "the runner did not stop";
  EXPECT_EQ(dir.Read("c.run"), "0\t");  // the request followed becomes the runner's own stop
}

// The launcher's own schedules, end to end: a new chain is created by brevold
// and run by quorvane in the background until its size; -o makes it anew.
TEST(ChainLauncher, CreatesAndStartsANewChainAndOverwritesAStoppedOne) {
  ScratchDir dir;
  dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
  const Outcome made = RunProgram(
      "dravel", {"-d", "data.nex", "-f", "c", "-m", "bp", "-e", "1", "-z", "3"}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(dir.Exists("init_c"));
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("c.current") && !LockHeld(dir); }))
      << "the chain did not finish";
  EXPECT_EQ(Saved(dir), 3);
  EXPECT_EQ(dir.Read("c.run"), "0\t");
  const std::string first = dir.Read("c.chain");

  std::remove(dir.File("c.current").c_str());
  const Outcome again = RunProgram(
      "dravel", {"-o", "-d", "data.nex", "-f", "c", "-m", "bp", "-e", "1", "-z", "2"}, dir.Path());
  ASSERT_EQ(again.status, 0) << again.err;
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("c.current") && !LockHeld(dir); }))
      << "the chain did not finish";
  auto param = ReadChain(dir);
  EXPECT_EQ(param->HowManySaved, 2);
  EXPECT_EQ(param->StopAfter, 2);
  std::string rest;
  SampleRecords(*param, dir.File("c.chain"), 2, &rest);
  EXPECT_EQ(rest, "");
  EXPECT_NE(dir.Read("c.chain").substr(0, 64), first.substr(0, 64));  // a new first state
}

TEST(ChainLauncher, RestartsAStoppedChainAndAKilledOne) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Moves(kCheapSchedule));
  ASSERT_EQ(RunProgram("brevold", {"init_c", "c"}, dir.Path()).status, 0);

  // Two options on an existing chain: it is continued, not created again.
  const std::string init = dir.Read("init_c");
  Outcome start = RunProgram("dravel", {"-f", "c", "-d", "data.nex"}, dir.Path());
  ASSERT_EQ(start.status, 0) << start.err;
  EXPECT_EQ(dir.Read("init_c"), init);
  ASSERT_TRUE(WaitUntil([&] { return LockHeld(dir) && Saved(dir) >= 3; }));
  // A running chain is neither restarted nor overwritten.
  const Outcome again =
      RunProgram("dravel", {"-o", "-f", "c", "-d", "data.nex", "-m", "bp"}, dir.Path());
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("is already runing"), std::string::npos) << again.err;
  StopWithLauncher(dir);
  const int stopped = Saved(dir);

  // A runner killed in its loop leaves the flag at 1; the launcher still continues the chain.
  const pid_t runner = StartProgram("quorvane", {"c"}, dir.Path());
  ASSERT_TRUE(WaitUntil([&] { return Saved(dir) >= stopped + 2; }));
  kill(runner, SIGKILL);
  WaitProgram(runner);
  EXPECT_EQ(dir.Read("c.run"), "1\t\n");
  start = RunProgram("dravel", {"-f", "c", "-d", "data.nex"}, dir.Path());
  ASSERT_EQ(start.status, 0) << start.err;
  const int killedAt = Saved(dir);
  ASSERT_TRUE(WaitUntil([&] { return Saved(dir) >= killedAt + 2; }));
  StopWithLauncher(dir);
  auto param = ReadChain(dir);
  std::string rest;
  SampleRecords(*param, dir.File("c.chain"), param->HowManySaved, &rest);
  EXPECT_EQ(rest, "");
}

// An RNA alignment converted by kestrin to a DNA-typed Nexus file runs as a chain.
TEST(ChainLauncher, AnRnaAlignmentConvertedByKestrinRunsAsAChain) {
  ScratchDir dir;
  dir.CopyIn(ExampleFile("example-rna.nex"), "rna.nex");
  const Outcome converted =
      RunProgram("kestrin", {"-f", "rna.nex", "-F", "Nexus", "-o", "dna.nex", "-O", "Nexus", "-A", "dna"}, dir.Path());
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::string dna = dir.Read("dna.nex");
  const std::string matrix = dna.substr(dna.find("Matrix"));
  EXPECT_EQ(matrix.find('U'), std::string::npos);
  const Outcome made = RunProgram("dravel", {"-d", "dna.nex", "-f", "c", "-m", "bp", "-e", "1", "-z", "3"}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("c.current") && !LockHeld(dir); })) << "the chain did not finish";
  EXPECT_EQ(Saved(dir), 3);
  ExpectCountedSamplesEndTheFile(dir, 3);
}

// More modes than sites: brevold refuses the chain, and the launch leaves nothing.
TEST(ChainLauncher, AChainThatBrevoldRefusesLeavesNoFile) {
  ScratchDir dir;
  dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
  const Outcome made =
      RunProgram("dravel", {"-d", "data.nex", "-f", "c", "-m", "catbp", "-n", "5000"}, dir.Path());
  EXPECT_EQ(made.status, 1);
  EXPECT_NE(made.err.find("bad number of modes 5000"), std::string::npos) << made.err;
  for (const char* left : {"init_c", "c.lock", "c.run", "c.param", "c.chain"})
    EXPECT_FALSE(dir.Exists(left)) << left;
}

// A stop written the moment the launcher returns, before the runner has opened the
// chain, is followed all the same: after a launch and after each restart.
TEST(ChainLauncher, AStopRightAfterALaunchOrARestartIsFollowed) {
  ScratchDir dir;
  dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
  const std::vector<std::string> create = {"-d", "data.nex", "-f", "c", "-m", "bp", "-e", "1"};
  const std::vector<std::string> restart = {"-f", "c", "-d", "data.nex"};
  for (int attempt = 0; attempt < 3; attempt++) {
    SCOPED_TRACE(attempt == 0 ? "launch" : "restart " + std::to_string(attempt));
    const Outcome start = RunProgram("dravel", attempt == 0 ? create : restart, dir.Path());
    ASSERT_EQ(start.status, 0) << start.err;
    const Outcome stop = RunProgram("dravel", {"-s", "c"}, dir.Path());
    EXPECT_EQ(stop.status, 0) << stop.err;
    // The runner has seen the request once it has turned it into its own stop.
    const bool stopped = WaitUntil([&] { return dir.Read("c.run") == "0\t" && !LockHeld(dir); }, 20);
    if (!stopped) {
      // The request was lost: ask again until the runner has gone.
      WaitUntil([&] {
        dir.Write("c.run", "0\n");
        return !LockHeld(dir);
      });
    }
    ASSERT_TRUE(stopped) << "the runner went on after the stop (flag " << dir.Read("c.run") << ")";
  }
  ExpectCountedSamplesEndTheFile(dir, Saved(dir));
}

TEST(ChainLauncher, TheBatchScriptRunsTheRealRunner) {
  ScratchDir dir;
  WriteInit(dir, InitRecipe().Moves(kCheapSchedule).Stop(3));
  ASSERT_EQ(RunProgram("brevold", {"init_c", "c"}, dir.Path()).status, 0);
  // A stand-in batch queue that only notes what it was given.
  dir.Write("qsub", "#!/bin/sh\necho \"$@\" > qsub.args\n");
  chmod(dir.File("qsub").c_str(), 0755);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (dir.Path() + ":" + path).c_str(), 1);
  const std::string exp = dir.Path().substr(0, dir.Path().size() - 1);
  const Outcome submit =
      RunProgram("dravel", {"-f", "c", "-d", "data.nex", "-Q", "-x", exp}, dir.Path());
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(submit.status, 0) << submit.err;
  EXPECT_EQ(dir.Read("qsub.args"), "-cwd q-c\n");
  EXPECT_EQ(dir.Read("q-c"), "#!/bin/sh\n" + std::string(QUORV_BIN) + "quorvane " + exp + "/ c\n");
  // The queue runs the script's line, in the directory the job was submitted from.
  const Outcome ran = RunInChild([&] {
    if (chdir(dir.Path().c_str()) == 0) execl("/bin/sh", "sh", "q-c", static_cast<char*>(nullptr));
    _exit(127);
  });
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find("c stopped at : 3 points"), std::string::npos) << ran.out;
  EXPECT_EQ(Saved(dir), 3);
}

}  // namespace
