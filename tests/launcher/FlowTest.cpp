// End-to-end runs of the launcher against stand-in programs: what it prints, its
// exit status, the files it writes and which programs it starts with which words.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "LauncherHarness.h"
#include "TestFiles.h"

namespace {

using Lines = std::vector<std::string>;

// An empty part is found in every text, so table rows with an empty expected message put no
// condition on the error output.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kTree = "((t1:0.1,t2:0.2):0.05,t3:0.3);";

TEST(LauncherFlow, NewDefaultChainIsCreatedThenStartedInTheBackground) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  LauncherRun r = box.run({"-f", "c", "-d", "data.nex"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("init_c"), golden("init_catbp"));
  Lines log = box.log("quorvane");
  EXPECT_EQ(log, (Lines{"brevold [init_c] [c]", "quorvane [c]"}));
  // Without -Q no batch script may appear: the runner is started directly.
  EXPECT_FALSE(box.exists("q-c"));
}

TEST(LauncherFlow, BpChainWithTopologyAndNumbersWritesItsRecipe) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  // The tree file carries words after the semicolon, and the recipe must still equal the golden
  // one, so only the tree itself may reach it.
  box.write("tree.phy", std::string(kTree) + "\nignored words\n");
  LauncherRun r = box.run({"--model=bp", "--chain", "c", "-d", "data.nex", "-T", "tree.phy", "-r", "1", "-e", "1",
                           "--size", "100", "-n", "7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("init_c"), golden("init_bp_topo"));
  box.log("quorvane");
}

TEST(LauncherFlow, FreeRatesAndAnUnlimitedChainAreAccepted) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  // 0 and -1 are the lowest values these two options take; the error table further down refuses -r
  // -1, -z 0 and -z -2.
  LauncherRun r = box.run({"-m", "bp", "-f", "c", "-d", "data.nex", "-r", "0", "-z", "-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string init = box.read("init_c");
  // The line breaks on both sides pin the whole line, so a value that merely starts with 0 would
  // not match.
  EXPECT_TRUE(contains(init, "\nDiscreteGamma   0\n")) << init;
  EXPECT_TRUE(contains(init, "\nStopAfter       -1\n\n")) << init;
  box.log("quorvane");
}

TEST(LauncherFlow, BpWithProfilesWarnsAndWritesThePlainRecipe) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  // The same kind of profile on nucleotide data is an error for a catbp chain. Under bp it only
  // warns, and the recipe must equal the one written without -p.
  LauncherRun r = box.run({"-m", "bp", "-f", "c", "-d", "data.nex", "-p", "C20"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "WARNING: use of empirical profiles only with catbp model\n"));
  EXPECT_EQ(box.read("init_c"), golden("init_bp"));
  box.log("quorvane");
}

TEST(LauncherFlow, ProfileFileFixesTheModesOfACatbpChain) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  box.write("p4.txt", golden("profiles4.txt"));
  LauncherRun r = box.run({"-f", "c", "-d", "data.nex", "--profile", "p4.txt", "-n", "7"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("init_c"), golden("init_catbp_profilefile"));
  box.log("quorvane");
}

TEST(LauncherFlow, RunningOrLockedChainIsNeitherOverwrittenNorRestarted) {
  // Two separate signs mark a chain as busy: a raised flag in c.run, or a lock held on c.lock
  // whatever c.run says. Each has to be enough by itself to stop even -o.
  for (bool byLock : {false, true}) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.makeChain("c");
    int lock = -1;
    if (byLock) {
      // flock ties the lock to this open descriptor, so it has to stay open until the launcher has
      // ended. O_CLOEXEC keeps a launched program from inheriting the descriptor, and with it the
      // lock it is meant to run into.
      lock = open(box.path("c.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    } else {
      box.write("c.run", "1\t");
    }
    // The snapshot is taken after the flag or lock file is in place, so those count as files that
    // must be left alone.
    Lines before = box.listing();
    std::string run = box.read("c.run");
    LauncherRun r = box.run({"-o", "-f", "c", "-d", "data.nex"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR in dravel: chain c is already runing, please stop it before overwrite or continue\n");
    EXPECT_EQ(box.listing(), before);
    EXPECT_EQ(box.read("c.run"), run);
    EXPECT_TRUE(box.log().empty());
    if (lock >= 0) close(lock);
  }
}

TEST(LauncherFlow, TwoOptionsOnAnExistingChainRestartIt) {
  // out must match the whole standard output, while errPart is only looked for inside the error
  // output.
  struct Case {
    Lines args;
    std::string out;
    std::string errPart;
  };
  const Case cases[] = {
      {{"-f", "c", "-v"}, "", ""},
      {{"-f", "c", "-v", "./"}, "non-option ARGV-elements: ", "!./!\n"},
      {{"-f", "c", "-o"}, "", ""},
      {{"-f", "c", "-d", "data.nex", "-m", "bp"}, "", ""},  // more options, no -o: checked, then restarted
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.makeChain("c");
    LauncherRun r = box.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
    EXPECT_EQ(box.log("quorvane"), (Lines{"quorvane [c]"}));
    // No init file together with a log of one quorvane line shows that the chain was continued,
    // not created again.
    EXPECT_FALSE(box.exists("init_c"));
    EXPECT_EQ(box.read("c.chain"), "state 1\n");
  }
}

TEST(LauncherFlow, RestartThroughTheQueueStillNeedsTheExperimentDirectory) {
  LauncherSandbox box;
  box.makeChain("c");
  Lines before = box.listing();
  // Two options on an existing chain ask for a restart, which skips the settings but not this
  // check; it must fail before q-c is written or the flag touched.
  LauncherRun r = box.run({"-f", "c", "-Q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR in dravel: --qsub option requires to give the path to the current directory, -x exppath\n");
  EXPECT_EQ(box.listing(), before);
  EXPECT_TRUE(box.log().empty());
}

TEST(LauncherFlow, EmptySampleFileMeansNoChainSoItIsCreated) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  // Existence of c.chain is not enough, its size counts: an empty one leads to creation through
  // brevold, and no -o is needed for it.
  box.write("c.chain", "");
  LauncherRun r = box.run({"-f", "c", "-d", "data.nex", "-m", "bp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.log("quorvane"), (Lines{"brevold [init_c] [c]", "quorvane [c]"}));
}

TEST(LauncherFlow, BatchQueueGetsAScriptThatShRunsWithTheRightWords) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  // The directory holds both a blank and a single quote, the two characters that break careless
  // quoting in a script.
  LauncherRun r = box.run({"-f", "c", "-d", "data.nex", "-Q", "-x", "/exp dir's"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string programs = LAUNCHER_TEST_PROGRAM_DIR;
  // A quote inside single quotes is written by closing them, adding an escaped quote and opening
  // them again, so dir's becomes dir'\''s. The launcher also appends the final slash, and the
  // plain name c needs no quotes. The program directory is joined without a separator, so it must
  // end in a slash.
  EXPECT_EQ(box.read("q-c"), "#!/bin/sh\n" + programs + "quorvane '/exp dir'\\''s/' c\n");
  EXPECT_EQ(box.log(), (Lines{"brevold [init_c] [c]", "qsub [-cwd] [q-c]"}));

  // The script, run by sh as the queue would, gives the runner exactly these words.
  pid_t pid = fork();
  // The child leaves through _exit on both failure paths, so it neither runs the test program's
  // exit handlers nor writes out buffers copied from the parent.
  if (pid == 0) {
    if (chdir(box.work.c_str()) != 0) _exit(126);
    execl("/bin/sh", "sh", "q-c", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // sh runs the script's command in the foreground, so once it has been waited for, the runner's
  // line is in the log and is the last one.
  waitpid(pid, &status, 0);
  EXPECT_EQ(box.log().back(), "quorvane [/exp dir's/] [c]");
}

// A chain that cannot be made leaves none of the files the launch made (the init file,
// the lock brevold took); a runner that cannot be submitted leaves the flag as it was.
TEST(LauncherFlow, FailuresOfTheProgramsStartedAreReported) {
  struct Case {
    // Name of an empty file whose mere presence in the sandbox makes one of the started programs
    // misbehave; it therefore shows up in left as well.
    std::string modeFile;
    Lines args;
    std::string errPart;
    Lines log;
    Lines left;
  };
  // In the first two rows brevold has run, yet init_c and c.lock are absent from the files left.
  // In the qsub row the chain was made properly, so its files and the script stay and only the
  // submission is reported.
  const Case cases[] = {
      {"brevold.fail", {"-f", "c", "-d", "data.nex"}, "brevold ended with status 3; the chain is not started\n",
       {"brevold [init_c] [c]"}, {"brevold.fail", "data.nex", "standin.log"}},
      {"brevold.nofiles", {"-f", "c", "-d", "data.nex"}, "c.param is missing; the chain is not started\n",
       {"brevold [init_c] [c]"}, {"brevold.nofiles", "data.nex", "standin.log"}},
      {"qsub.fail", {"-f", "c", "-d", "data.nex", "-Q", "-x", "."}, "submitting q-c failed, qsub ended with status 2\n",
       {"brevold [init_c] [c]", "qsub [-cwd] [q-c]"},
       {"c.chain", "c.param", "c.run", "data.nex", "init_c", "q-c", "qsub.fail", "standin.log"}},
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.write(c.modeFile, "");
    LauncherRun r = box.run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
    EXPECT_EQ(box.log(), c.log);
    EXPECT_EQ(box.listing(), c.left) << c.modeFile;
    // Only the qsub row keeps a c.run. It must still hold the lowered flag, otherwise the chain
    // would look busy and refuse the next launch.
    if (box.exists("c.run")) {
      EXPECT_EQ(box.read("c.run"), "0\t\n");
    }
  }
}

// Overwriting an existing chain that brevold then refuses: the files that were there
// before stay (the init file rewritten).
TEST(LauncherFlow, AFailedOverwriteRemovesNoFileThatWasThereBefore) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  box.write("brevold.fail", "");
  box.makeChain("c");
  box.write("init_c", "older\n");
  // A lock file that nobody holds does not block the overwrite, but as it was there before the
  // launch, the cleanup after the failure may not count it as its own.
  box.write("c.lock", "");
  Lines expected = box.listing();
  LauncherRun r = box.run({"-o", "-f", "c", "-d", "data.nex", "-m", "bp"});
  EXPECT_EQ(r.status, 1);
  // The log written by the started brevold is the one new file allowed. The list is sorted again
  // because listing() is compared in order.
  expected.push_back("standin.log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(box.listing(), expected);
  EXPECT_EQ(box.read("c.chain"), "state 1\n");
}

TEST(LauncherFlow, ErrorsEndWithTheirMessageAndStartNothing) {
  struct Case {
    Lines args;
    std::string err;
  };
  // The full error output is compared, so a second message or a changed word fails the row. The
  // number rows cover trailing letters (12x), words (two) and values just under the minimum; -1x
  // shows that even the special value -1 must be the entire argument.
  const Case cases[] = {
      {{"-v"}, "ERROR in dravel: no given chain name (option -f aName)\n"},
      {{"-f", "c"}, "ERROR in dravel: no given datafile (option -d aDatafile.nex)\n"},
      {{"-f", "c", "-d", "data.nex", "-m", "cat"}, "ERROR in dravel: unknown model name, say -m catbp or -m bp\n"},
      {{"-f", "c", "-d", "data.nex", "-Q"},
       "ERROR in dravel: --qsub option requires to give the path to the current directory, -x exppath\n"},
      {{"-f", "c", "-d", "bad.nex"},
       "ERROR in dravel: the alignment bad.nex holds 1 character(s) that are neither nucleotides (A, C, G, T or U) nor "
       "gaps: 'X' (taxon a, site 3); option -w replaces them with gaps\n"
       "ERROR in dravel, problems with either input files\nfor details, run option dravel -v\nexiting\n"},
      {{"-f", "c", "-d", "data.nex", "-p", "C60"},
       "ERROR in check_profiles(): empirical profile C20 and C60 are amino acid frequencies, but data are nuleotids\n"},
      {{"-f", "c", "-d", "data.nex", "-n", "12x"},
       "ERROR in dravel: option -n needs a whole number of at least 1, read \"12x\"\n"},
      {{"-f", "c", "-d", "data.nex", "-e", "0"}, "ERROR in dravel: option -e needs a whole number of at least 1, read \"0\"\n"},
      {{"-f", "c", "-d", "data.nex", "-r", "-1"}, "ERROR in dravel: option -r needs a whole number of at least 0, read \"-1\"\n"},
      {{"-f", "c", "-d", "data.nex", "-r", "two"}, "ERROR in dravel: option -r needs a whole number of at least 0, read \"two\"\n"},
      {{"-f", "c", "-d", "data.nex", "-z", "-2"},
       "ERROR in dravel: option -z needs a whole number of at least 1, or -1 for no limit, read \"-2\"\n"},
      {{"-f", "c", "-d", "data.nex", "-z", "0"},
       "ERROR in dravel: option -z needs a whole number of at least 1, or -1 for no limit, read \"0\"\n"},
      {{"-f", "c", "-d", "data.nex", "-z", "-1x"},
       "ERROR in dravel: option -z needs a whole number of at least 1, or -1 for no limit, read \"-1x\"\n"},
      {{"-f", "c", "-d", "data.nex", "-T", "missing.phy"},
       "ERROR in dravel: cannot read a tree from topology file missing.phy\n"},
      {{"-f", "c", "-d", "data file.nex"}, "ERROR: invalid data file name: data file.nex\n"},
      {{"-f", "c", "-d", "missing.nex"}, "Nexus file should begin by #NEXUS\nfailed to read Nexus file: missing.nex\n"},
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    // Taxon a reads ACX: the X is its third letter, which the message reports as site 3, counted
    // from 1. Both alignments are written for every row, so one listing check serves them all.
    box.write("bad.nex", "#NEXUS\nBegin data;\ndimensions ntax=2 nchar=3;\nformat;\nMatrix\na ACX\nb ACG\n");
    Lines before = box.listing();
    LauncherRun r = box.run(c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(box.listing(), before) << c.err;
    EXPECT_TRUE(box.log().empty());
  }
}

TEST(LauncherFlow, VerboseIllegalCharactersWithoutCorrectionStopTheRun) {
  LauncherSandbox box;
  box.write("bad.nex", "#NEXUS\nBegin data;\ndimensions ntax=2 nchar=3;\nformat;\nMatrix\na ACX\nb ACG\n");
  // With -v the same bad alignment produces extra lines around the plain error; the fragment
  // checks that they come in this order with nothing in between.
  LauncherRun r = box.run({"-v", "-f", "c", "-d", "bad.nex"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "guess alphabet is DNA but found illegal letters:\nX\n"
                              "ERROR in dravel: the alignment bad.nex holds 1 character(s) that are neither "
                              "nucleotides (A, C, G, T or U) nor gaps: 'X' (taxon a, site 3); option -w replaces them "
                              "with gaps\n"
                              "ERROR in check_datafile, found illegal caracters, can not process properly\n"
                              "replace illegal caracters with GAP using option ./dravel -w,\n exiting\n"))
      << r.err;
  EXPECT_FALSE(box.exists("init_c"));
  EXPECT_TRUE(box.log().empty());
}

TEST(LauncherFlow, VerboseOverwriteAsksFirst) {
  struct Case {
    std::string input;
    int status;
    // Text expected directly after the question. It is empty for the accepted answers, where only
    // the question itself is checked and the programs' log tells the rest.
    std::string errEnd;
    bool created;
  };
  // Declining is a normal outcome and ends with status 0; a word other than yes or no is an error
  // with status 1. Neither may write an init file or start a program.
  const Case cases[] = {
      {"no\n", 0, "replied no, nothing done.\nexiting\n", false},
      {"maybe\n", 1, "ERROR in dravel verbose mode, you should have typed yes or no.\nexiting\n", false},
      {"yes\n", 0, "", true},
      {"", 0, "", true},  // no answer at all counts as yes
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.makeChain("c");
    LauncherRun r = box.run({"-v", "-o", "-f", "c", "-d", "data.nex"}, c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_TRUE(contains(r.err, "WARNING existing chain c\noverwrite ? yes/no\n" + c.errEnd)) << r.err;
    if (c.created) {
      EXPECT_EQ(box.log("quorvane"), (Lines{"brevold [init_c] [c]", "quorvane [c]"}));
    } else {
      EXPECT_TRUE(box.log().empty());
      EXPECT_FALSE(box.exists("init_c"));
    }
  }
}

TEST(LauncherFlow, VerboseNewChainPrintsItsSettings) {
  LauncherSandbox box;
  box.write("data.nex", kCleanDna);
  LauncherRun r = box.run({"-v", "-f", "c", "-d", "data.nex", "-T", "t.phy", "-Q", "-x", "."});
  EXPECT_EQ(r.status, 1);  // the topology file is missing: refused before anything is written
  // The refused run left nothing behind, so the same sandbox and the same words now succeed once
  // the tree file exists.
  box.write("t.phy", kTree);
  r = box.run({"-v", "-f", "c", "-d", "data.nex", "-T", "t.phy", "-Q", "-x", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the heading and the progress of the data check go to standard output; the table of
  // settings goes to the error output.
  EXPECT_EQ(r.out,
            "---------------- start new chain, settings are: ----------------\n"
            "checking datafile\nchecking datafile DONE\n\n");
  // Options not given show their defaults: catbp, 50, 4, 10000 and 10. Free topology reads No
  // because -T fixes the tree, and forcing reads No because there is no -o.
  EXPECT_TRUE(contains(r.err,
                       "\n\nChain name\t\t: c\nModel \t\t\t: catbp\nNumber of CAT\t\t: 50\n"
                       "Fixed empirical profiles\t: No\nNumber of RAS\t\t: 4\nChain size \t\t: 10000\n"
                       "Save samples each cycle\t: 10\nFree topology\t\t: No \ntopology file \t\t: t.phy\n"
                       "Submit job with qsub\t: Yes\nForce a new chain\t: No\n"
                       "-----------------------------------------------------------------\n\n\n"))
      << r.err;
}

// A stop is written for a chain whose flag is raised, whoever raised it: a runner at
// work, or the launcher for a runner that has not taken the chain's lock yet (a lock
// file that nobody holds). A chain with none of its files here is an error.
TEST(LauncherFlow, StopWritesTheFlagOfARaisedChainOnly) {
  struct Case {
    // The exact bytes matter: a stop writes "0\n", while a lowered flag is "0\t\n" here. The two
    // spellings tell a flag the launcher wrote from one it left untouched.
    const char* flag;  // nullptr: the chain has no files at all
    bool lockFile;
    Lines args;
    int status;
    std::string err;
    std::string runAfter;
  };
  // Shared by the two verbose rows with a raised flag. The extra line saying that the chain is
  // running is expected only in the row without a lock file.
  const std::string willStop =
      "Chain will stop in \"time per sample point\" (see c.monitor file).\n Please wait the end of the MCMC sample "
      "cycle before restart or overwrite chain\n";
  // Stopping a chain that is already stopped is no error: status 0, silent without -v and a
  // warning with it. Only a chain without files gives status 1.
  const Case cases[] = {
      {"1\t", false, {"-s", "c"}, 0, "", "0\n"},
      {"1\t", false, {"--stop", "c", "-v"}, 0, "c\t is runing\n" + willStop, "0\n"},
      {"1\t\n", true, {"-s", "c", "-v"}, 0, willStop, "0\n"},
      {"0\t\n", false, {"-s", "c"}, 0, "", "0\t\n"},
      {"0\t\n", true, {"-s", "c", "-v"}, 0,
       "WARNING in dravel, non existing or already stoped chain c. can not stop chain\n", "0\t\n"},
      {nullptr, false, {"-s", "c"}, 1,
       "ERROR in dravel, non existing chain c in this directory (no c.run, c.param or c.chain). can not stop chain\n",
       ""},
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    if (c.flag) {
      box.makeChain("c");
      box.write("c.run", c.flag);
    }
    if (c.lockFile) box.write("c.lock", "");
    LauncherRun r = box.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    if (c.flag) {
      EXPECT_EQ(box.read("c.run"), c.runAfter);
    }
    // For the unknown chain this also checks that the attempt to stop it did not create a c.run.
    EXPECT_EQ(box.exists("c.run"), c.flag != nullptr);
    EXPECT_TRUE(box.log().empty());
  }
}

// The chain's own files only: "mon_c", "mon_c.<any>" and "COV_c.<any>", never those of
// chain "cc" nor of chain "c.x" (whose files look like this chain's).
TEST(LauncherFlow, CleanRemovesOnlyTheChainsMonitoringFiles) {
  LauncherSandbox box;
  // c.x.param is what marks c.x as a chain of its own, so mon_c.x and COV_c.x.general stay,
  // whereas mon_c.y goes because no chain c.y exists. COV_c stays too: unlike mon_c, a COV_ name
  // needs a dot and an ending.
  for (const char* name : {"mon_c", "mon_c.y", "COV_c.general", "COV_c.catbp0", "COV_c", "COV_cc.tex", "mon_cc",
                           "mon_d", "COVc", "c.chain", "xmon_c", "c.x.param", "COV_c.x.general", "mon_c.x"}) {
    box.write(name, "x");
  }
  box.write("outside", "keep");
  // The link and the directory begin with mon_c but have no dot after it, so a bare prefix match
  // would pick them up. The content of outside is checked to show that nothing was done through
  // the link.
  symlink(box.path("outside").c_str(), box.path("mon_clink").c_str());
  mkdir(box.path("mon_cdir").c_str(), 0755);
  box.write("c.run", "1\t");
  // When -s and -c come together the cleaning wins, so the raised flag must survive.
  LauncherRun r = box.run({"-v", "-s", "c", "-c", "c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Cleaning c\n");
  EXPECT_EQ(box.listing(), (Lines{"COV_c", "COV_c.x.general", "COV_cc.tex", "COVc", "c.chain", "c.run", "c.x.param",
                                  "mon_c.x", "mon_cc", "mon_cdir", "mon_clink", "mon_d", "outside", "xmon_c"}));
  EXPECT_EQ(box.read("outside"), "keep");
  EXPECT_EQ(box.read("c.run"), "1\t");  // only the cleaning is done
}

TEST(LauncherFlow, HelpComesBeforeEverythingElse) {
  LauncherSandbox box;
  box.write("c.run", "1\t");
  LauncherRun r = box.run({"-s", "c", "-c", "c", "-f", "c", "--help"});
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can only match at the very start, so this tests that the
  // output begins with the purpose line.
  EXPECT_EQ(r.out.rfind("Purpose\t\t: Phylogenetic reconstruction under Non-stationary and Non-homogeneous model of "
                        "evolution\n",
                        0),
            0u);
  EXPECT_TRUE(contains(r.out, "(4) Restart a chain:\n\t\t ./dravel -f aChain -v\n"));
  EXPECT_FALSE(contains(r.out, "-y"));  // the help shows only options that exist
  EXPECT_TRUE(contains(r.out, "-z or --size aNumber\t: Specify chain size, default is 10000 cycles\n"));
  EXPECT_TRUE(contains(r.out, "-e or --each aNumber\t: Specify when to save samples, default is a sample each 10 cycle\n"));
  EXPECT_TRUE(contains(r.out, "-h or --help\t\t: Print this help\n"));
  // The flag is still raised, so the -s that came earlier on the command line was not carried out.
  EXPECT_EQ(box.read("c.run"), "1\t");
}

}  // namespace
