// The programs brevold and quorvane end to end in a scratch directory: their
// command lines, their output, their refusals (each with status 1 and no
// chain file changed), the chain lock, and repeatable runs from one seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ChainLock.h"
#include "ChainTestSupport.h"
#include "MCParameters.h"

namespace {

// Every file of the directory with its bytes.
std::map<std::string, std::string> Snapshot(const ScratchDir& dir,
                                            const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  // A missing file gets the marker "<absent>", so two snapshots also differ when a file appears or
  // vanishes between them, and an empty file (read as "") is not taken for a missing one.
  for (const std::string& n : names) files[n] = dir.Exists(n) ? dir.Read(n) : "<absent>";
  return files;
}

// The chain's files that a refused program must leave alone. c.lock is left out on purpose: a
// refused program may still create it, as the failed-write test below allows.
const std::vector<std::string> kChainFiles = {"c.param",  "c.chain",   "c.run",
                                              "c.thermo", "c.current", "c.size"};

// Writes the init file and has brevold create chain "c" from it. ASSERT_EQ needs a void function
// and on failure returns from this helper only, so the calling test goes on to its next statement.
void MakeChain(const ScratchDir& dir, const InitRecipe& recipe = {}) {
  WriteInit(dir, recipe);
  const Outcome made = RunProgram("brevold", {"init_c", "c"}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
}

TEST(ChainRunner, RunsACreatedChainAndWritesItsDump) {
  ScratchDir dir;
  MakeChain(dir, InitRecipe().Stop(3));
  const Outcome o = RunProgram("quorvane", {"c"}, dir.Path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("chain name      : c\ndata file       : data.nex\nnumber of sites : "
                       "400\nnumber of taxa  : 10\n"),
            std::string::npos)
      << o.out;
  // The chain that brevold creates already counts one sample, so Stop(3) leaves two for the runner
  // to add before the "3 points" expected next.
  EXPECT_NE(o.out.find("number of points saved thus far   :  1\n\nchain started\n\n"),
            std::string::npos);
  EXPECT_NE(o.out.find("run is finished\n\nc stopped at : 3 "
                       "points\n\nchain\tbeta\tlogprior\tlogsamp\tlogpost\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find(" after update : \n"), std::string::npos);
  EXPECT_NE(o.out.find("current state written onto c.current\n"), std::string::npos);
  // rfind with position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(dir.Read("c.current").rfind("beware : this output is not up to date ! \n", 0), 0u);
  EXPECT_EQ(ReadChain(dir)->HowManySaved, 3);
}

TEST(ChainRunner, TakesADirectoryPrefixAndTheScriptedWord) {
  ScratchDir dir;
  MakeChain(dir, InitRecipe().Stop(2));
  // Run from "/", the program can reach the chain only through the directory given as first word.
  // The third word is not "scripted", so no c.size may appear.
  Outcome o = RunProgram("quorvane", {dir.Path(), "c", "x"}, "/");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(dir.Exists("c.size"));
  // The same name is used for a second chain, so the first one's record, samples and stop flag go
  // first. c.size was just checked to be absent, so finding it after the next run shows that the
  // word "scripted" brought it.
  for (const char* file : {"c.param", "c.chain", "c.run"}) std::remove(dir.File(file).c_str());
  MakeChain(dir, InitRecipe().Stop(2));
  o = RunProgram("quorvane", {dir.Path(), "c", "scripted"}, "/");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(dir.Read("c.size"), "size 2\nminutes 0\nhours 0\ndays 0\n");
}

// The total that the runner announces is the number of samples it saves, for a
// burn-in of 1 (whose final phase is the shortest) as for longer ones.
TEST(ChainRunner, ModelSwitchSummaryCountsTheWholeSchedule) {
  struct Case {
    // Start value, end value, step and burn-in, in the order the QuasiStatic keyword takes them.
    const char* quasiStatic;
    // Integration is the number of whole steps between the two values: 1 / 0.5 gives 2, and 1 /
    // 0.3 gives 3. The total is more than burn-in plus integration: by 2 for a burn-in of 1 or 2
    // (1 + 2 + 2 = 5), by 3 for a burn-in of 3 (3 + 3 + 3 = 9).
    const char* counts;  // burn in, integration, total
    int saved;
  };
  // The rows cover burn-ins of 1, 2 and 3, a descending path with a negative step, and a step of
  // 0.3 that does not divide the range evenly.
  const Case cases[] = {
      {"0 1 0.5 2", "\tburn in \t: 2\n\tintegration\t: 2\n\ttotal\t\t: 6\n", 6},
      {"0 1 0.5 1", "\tburn in \t: 1\n\tintegration\t: 2\n\ttotal\t\t: 5\n", 5},
      {"1 0 -0.25 1", "\tburn in \t: 1\n\tintegration\t: 4\n\ttotal\t\t: 7\n", 7},
      {"0 1 0.3 3", "\tburn in \t: 3\n\tintegration\t: 3\n\ttotal\t\t: 9\n", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quasiStatic);
    ScratchDir dir;
    // No Stop() is chained here: the run has to end by itself once the schedule's total is
    // reached.
    MakeChain(dir, InitRecipe().With(std::string("MSMode BPI\nQuasiStatic ") + c.quasiStatic + "\n"));
    const Outcome o = RunProgram("quorvane", {"c"}, dir.Path());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(std::string("BPI model switch\ntotal number of cycles : \n") + c.counts), std::string::npos)
        << o.out;
    // The announced total is checked against two independent counts: the lines of c.thermo and the
    // sample count in the parameter record.
    EXPECT_EQ(Lines(dir.Read("c.thermo")).size(), static_cast<std::size_t>(c.saved));
    EXPECT_EQ(ReadChain(dir)->HowManySaved, c.saved);
  }
}

TEST(ChainRunner, RefusalsEndWithStatusOneAndChangeNothing) {
  ScratchDir dir;
  MakeChain(dir);
  // The intact record is kept in memory because the cases below damage or remove the file, and
  // later ones are built from it again.
  const std::string param = dir.Read("c.param");
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;
    const char* message;
  };
  // All cases share one directory and their changes add up, so the order matters: the first three
  // need no damage, and each later one must put in place whatever it relies on.
  const std::vector<Case> cases = {
      {"four words", [] {}, {"a", "b", "c", "d"}, "error : tavrin <chainname>\noops ! \n"},
      {"no word", [] {}, {}, "error : tavrin <chainname>\n"},
      {"bad chain name", [] {}, {"-c"}, "ERROR: invalid chain name: -c\n"},
      {"missing parameter record",
       [&] { std::remove(dir.File("c.param").c_str()); },
       {"c"},
       "cannot open the parameter record of chain ./c"},
      {"truncated parameter record",
       [&] { dir.Write("c.param", param.substr(0, param.size() / 2)); },
       {"c"},
       "is truncated"},
      {"empty parameter record", [&] { dir.Write("c.param", ""); }, {"c"}, "is truncated"},
      {"foreign file",
       [&] { dir.Write("c.param", "#NEXUS\nBegin data;\n"); },
       {"c"},
       "do not recognise the program version"},
      {"sample file shorter than counted",
       [&] {
         // The previous case left a foreign file here. Without the good record back, the runner
         // would stop at that file and never reach the cut sample file.
         dir.Write("c.param", param);
         dir.Write("c.chain", dir.Read("c.chain").substr(0, 100));
       },
       {"c"},
       "is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Taken after prepare(), so the damage itself is part of the baseline and only what the runner
    // does can make a difference.
    const auto before = Snapshot(dir, kChainFiles);
    const Outcome o = RunProgram("quorvane", c.args, dir.Path());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(Snapshot(dir, kChainFiles), before);
  }
}

TEST(ChainRunner, ASecondRunnerIsRefusedWhileTheChainIsLocked) {
  ScratchDir dir;
  MakeChain(dir);
  const auto before = Snapshot(dir, kChainFiles);
  // Taken only after MakeChain, since brevold refuses a locked chain too. The object lives to the
  // end of the test, so both programs below meet the lock.
  ChainLock held(dir.File("c"));  // as a running runner holds it
  const Outcome o = RunProgram("quorvane", {"c"}, dir.Path());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("chain ./c is in use by another process"), std::string::npos) << o.err;
  EXPECT_EQ(Snapshot(dir, kChainFiles), before);
  // brevold does not overwrite it either.
  const Outcome b = RunProgram("brevold", {"init_c", "c"}, dir.Path());
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(Snapshot(dir, kChainFiles), before);
}

TEST(ChainRunner, TheLockIsHeldForTheWholeRun) {
  ScratchDir dir;
  MakeChain(dir);
  // StartProgram does not wait for the program to end, so the test can act while it runs. The
  // polling that follows makes at most 500 rounds of 10 ms, about 5 seconds plus the time spent
  // reading.
  const pid_t runner = StartProgram("quorvane", {"c"}, dir.Path());
  // Wait for the runner to be in its loop (the count grows).
  for (int k = 0; k < 500 && ReadChain(dir)->HowManySaved < 3; k++) usleep(10000);
  const Outcome second = RunProgram("quorvane", {"c"}, dir.Path());
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("in use by another process"), std::string::npos);
  // A runner that is asked to stop ends with status 0, unlike a refused one, which ends with 1.
  EXPECT_EQ(StopRunner(runner, dir, "c"), 0);
  // Once it has ended, the chain can be run again.
  dir.Write("c.run", "0\t");
  // Status 0 from this second runner shows that the first gave up the lock when it ended; a lock
  // still held would give status 1.
  const pid_t again = StartProgram("quorvane", {"c"}, dir.Path());
  EXPECT_EQ(StopRunner(again, dir, "c"), 0);
}

TEST(ChainBrevold, RefusesBadInputsAndLeavesNoChain) {
  struct Case {
    const char* name;
    // The default recipe is a valid one. Each case either adds one bad setting to it or leaves it
    // alone and puts the mistake in the arguments.
    InitRecipe recipe;
    std::vector<std::string> args;
    const char* message;
  };
  // Schedule entries are counted from 1 in the messages: the zero tuning value sits on the second
  // MoveType line and is reported as entry 2. The counts lie just outside their ranges: 401 for
  // 400 sites, and 1 where at least 2 is required.
  const std::vector<Case> cases = {
      {"step 0",
       InitRecipe().With("MSMode BPI\nQuasiStatic 0 1 0 2\n"),
       {"init_c", "c"},
       "can never finish"},
      {"step away",
       InitRecipe().With("MSMode RAS\nQuasiStatic 0 1 -0.5 2\n"),
       {"init_c", "c"},
       "never leads from"},
      {"burn-in 0",
       InitRecipe().With("MSMode SUB\nQuasiStatic 0 1 0.5 0\n"),
       {"init_c", "c"},
       "burn-in of 0"},
      {"stepping of 0",
       InitRecipe().With("fitHPmeanBP Yes increment No burnin 0 changeEach 10 step 0\n"),
       {"init_c", "c"},
       "breakpoint-number stepping can never finish"},
      {"unknown keyword",
       InitRecipe().With("Frobnicate 3\n"),
       {"init_c", "c"},
       "error : cannot read \"Frobnicate\""},
      // move values the runner could not run with, refused before any cycle
      {"zero concentration",
       InitRecipe().Moves("MoveType Gamma 1 1 1\nMoveType BPmoveStationary 2 0 2\nEnd\n"),
       {"init_c", "c"},
       "error : init file ./init_c, schedule entry 2 (MoveType BPmoveStationary): tuning value 0 is refused: "
       "it must be greater than 0"},
      {"count above the sites",
       InitRecipe().Moves("MoveType DirRate 1 2 401\nEnd\n"),
       {"init_c", "c"},
       "schedule entry 1 (MoveType DirRate): count 401 is refused: it must be between 1 and the number of "
       "sites (400)"},
      {"one composition entry",
       InitRecipe().Moves("MoveType Gamma 1 1 1\nMoveType back 1 1 1\nMoveType ModeStationary 1 5 1\nEnd\n"),
       {"init_c", "c"},
       "schedule entry 3 (MoveType ModeStationary): count 1 is refused: it must be between 2 and the number of "
       "states (4)"},
      {"missing init file", {}, {"init_none", "c"}, "cannot open the init file ./init_none"},
      {"one word", {}, {"init_c"}, "usage brevold"},
      {"bad chain name", {}, {"init_c", "a b"}, "ERROR: invalid chain name: a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own directory, so a file left by one refusal cannot hide or cause a
    // failure in the next.
    ScratchDir dir;
    WriteInit(dir, c.recipe);
    const Outcome o = RunProgram("brevold", c.args, dir.Path());
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    // The temporary names are checked as well, so a refusal may not leave a half-written copy
    // either.
    for (const char* file :
         {"c.param", "c.chain", "c.run", "c.param.tmp", "c.run.tmp", "c.chain.tmp"}) {
      EXPECT_FALSE(dir.Exists(file)) << file;
    }
  }
}

TEST(ChainBrevold, AFailedWriteLeavesNoSampleFile) {
  ScratchDir dir;
  WriteInit(dir, {});
  // Listed before the blocking directory is made, so that directory is not part of the expected
  // names.
  const std::vector<std::string> before = dir.Names();
  // The stop flag cannot be put in place: a directory stands at its name.
  ASSERT_EQ(mkdir(dir.File("c.run").c_str(), 0755), 0);
  const Outcome o = RunProgram("brevold", {"init_c", "c"}, dir.Path());
  // rmdir removes only an empty directory. Had the program put a file inside, c.run would stay and
  // show up in the comparison below.
  rmdir(dir.File("c.run").c_str());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("chain ./c is not created"), std::string::npos) << o.err;
  // No sample file and no temporary copy: only the lock is new.
  std::vector<std::string> after = dir.Names();
  after.erase(std::remove(after.begin(), after.end(), "c.lock"), after.end());
  EXPECT_EQ(after, before);
}

// With the launcher's schedules, every move type of a "bp" and a "catbp" chain.
TEST(ChainSeeds, TheSameSeedGivesTheSameSampleFile) {
#ifdef __SANITIZE_ADDRESS__
  // Fewer samples under AddressSanitizer, which slows the programs down. One sample comes from
  // brevold, so 2 still leaves the runner one to draw.
  const int kSamples = 2;
#else
  const int kSamples = 3;
#endif
  for (const char* model : {"bp", "catbp"}) {
    SCOPED_TRACE(model);
    ScratchDir a, b, other;
    std::string chains[3];
    int k = 0;
    // The order fixes the indices used below: chains[0] and chains[1] share seed 11, chains[2] has
    // seed 12.
    for (ScratchDir* dir : {&a, &b, &other}) {
      InitRecipe recipe = InitRecipe().Moves(kLauncherSchedule).Stop(kSamples);
      recipe.model = model;
      WriteInit(*dir, recipe);
      const std::string seed = dir == &other ? "12" : "11";
      ASSERT_EQ(RunSeeded("brevold", {"init_c", "c"}, dir->Path(), seed).status, 0);
      // Both programs get the seed, because both draw random numbers: brevold for the starting
      // state, the runner for its moves.
      const Outcome o = RunSeeded("quorvane", {"c"}, dir->Path(), seed);
      ASSERT_EQ(o.status, 0) << o.err;
      chains[k++] = dir->Read("c.chain");
    }
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the message and not the
    // raw bytes of two sample files.
    EXPECT_TRUE(chains[0] == chains[1]) << "two chains of one seed differ";
    EXPECT_FALSE(chains[0] == chains[2]) << "two seeds gave one chain";
  }
  ScratchDir dir;
  WriteInit(dir, InitRecipe());
  EXPECT_NE(RunSeeded("brevold", {"init_c", "c"}, dir.Path(), "seven")
                .err.find("QUORVANE_SEED holds \"seven\""),
            std::string::npos);
}

// The runner's first line names its seed; given back through QUORVANE_SEED
// (any 64-bit value, a negative one as its two's complement) it repeats the
// run, and a value that is no such integer is refused before any file is made.
TEST(ChainSeeds, TheRunnerPrintsTheSeedThatRepeatsItsRun) {
  // Creates a chain, runs it and returns the printed seed with the sample file's bytes. brevold
  // always gets seed 5, so every chain starts alike and a difference can come only from the
  // runner. An empty seed lets the runner pick its own. The checks are EXPECT, since ASSERT cannot
  // be used in a function that returns a value.
  auto createdAndRun = [](ScratchDir& dir, const std::string& seed) {
    WriteInit(dir, InitRecipe().Stop(2));
    EXPECT_EQ(RunSeeded("brevold", {"init_c", "c"}, dir.Path(), "5").status, 0);
    const Outcome o = seed.empty() ? RunProgram("quorvane", {"c"}, dir.Path())
                                   : RunSeeded("quorvane", {"c"}, dir.Path(), seed);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string first = o.out.substr(0, o.out.find('\n'));
    EXPECT_EQ(first.rfind("seed ", 0), 0u) << o.out;
    return std::make_pair(first.substr(5), dir.Read("c.chain"));
  };
  ScratchDir fresh, again, otherFresh;
  const auto unseeded = createdAndRun(fresh, "");
  const auto repeated = createdAndRun(again, unseeded.first);
  EXPECT_EQ(repeated.first, unseeded.first);
  EXPECT_TRUE(repeated.second == unseeded.second) << "the printed seed did not repeat the run";
  EXPECT_NE(createdAndRun(otherFresh, "").first, unseeded.first) << "two runs drew one seed";

  ScratchDir top, minusOne;
  // The largest unsigned 64-bit value, 2^64 - 1, which has the same bits as -1, so both runs must
  // print the same seed and save the same samples.
  const auto largest = createdAndRun(top, "18446744073709551615");
  const auto negative = createdAndRun(minusOne, "-1");
  EXPECT_EQ(largest.first, "18446744073709551615");
  EXPECT_EQ(negative.first, "18446744073709551615");
  EXPECT_TRUE(largest.second == negative.second);

  // The first two numbers are one step out of range: 2^64 and -2^63 - 1. The others break the
  // format: trailing or leading characters, a plus sign, a lone minus, an exponent.
  for (const char* bad : {"seven", "18446744073709551616", "-9223372036854775809", "12x", " 12",
                          "+12", "-", "1e5"}) {
    SCOPED_TRACE(bad);
    ScratchDir dir;
    WriteInit(dir, InitRecipe());
    const Outcome o = RunSeeded("brevold", {"init_c", "c"}, dir.Path(), bad);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(std::string("QUORVANE_SEED holds \"") + bad + "\", which is not an integer seed"),
              std::string::npos)
        << o.err;
    // The init file itself is valid, so the seed alone is the reason that no chain exists.
    EXPECT_FALSE(dir.Exists("c.chain"));
    EXPECT_FALSE(dir.Exists("c.param"));
  }
}

}  // namespace
