// The launcher against a hostile or careless user: bad options, its own files given
// as inputs, special files planted as chain files, topology files that do not fit,
// and a standard output that cannot be written. Every refusal ends with status 1
// and leaves the directory as it was, with no program started.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FaultyRun.h"
#include "LauncherHarness.h"

namespace {

using Lines = std::vector<std::string>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kLauncher = std::string(QUORV_BIN) + "dravel_for_tests";

TEST(LauncherSafety, UnknownOptionOrMissingArgumentGivesTheUsageAndStartsNothing) {
  const Lines cases[] = {
      {"-f", "c", "-d", "data.nex", "-y", "./"},
      {"-f", "c", "-d", "data.nex", "--bogus"},
      {"-f", "c", "-d", "data.nex", "-h", "-q"},
      {"-f", "c", "-d"},
      {"-s"},
  };
  for (const Lines& args : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.makeChain("c");
    Lines before = box.listing();
    LauncherRun r = box.run(args);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_TRUE(contains(r.err, "--------------- Basic usage: ---------------")) << r.err;
    EXPECT_TRUE(contains(r.err, "ERROR in dravel: unknown option or missing option argument, see the usage above\n"));
    EXPECT_EQ(box.listing(), before);
    EXPECT_TRUE(box.log().empty());
  }
}

// The alignment, the topology and the profile file may be none of the files that
// creating the chain writes: overwriting them would destroy the input.
TEST(LauncherSafety, OwnFilesAreNeverTakenAsInputs) {
  struct Case {
    Lines args;
    std::string err;
  };
  const Case cases[] = {
      {{"-f", "c", "-d", "init_c"}, "ERROR in dravel: the alignment init_c is init_c, a file that creating chain c writes\n"},
      {{"-f", "c", "-d", "data.nex", "-T", "q-c"},
       "ERROR in dravel: the topology file q-c is q-c, a file that creating chain c writes\n"},
      {{"-f", "c", "-d", "data.nex", "-T", "tree.lnk"},
       "ERROR in dravel: the topology file tree.lnk is init_c, a file that creating chain c writes\n"},
      {{"-f", "c", "-d", "data.nex", "-p", "./c.run"},
       "ERROR in dravel: the profile file ./c.run is c.run, a file that creating chain c writes\n"},
      {{"-f", "c", "-d", "data.nex", "-p", "c.lock"},
       "ERROR in dravel: the profile file c.lock is c.lock, a file that creating chain c writes\n"},
      {{"-f", "c", "-d", "data.nex", "-w", "-p", "data.nexBK"},
       "ERROR in dravel: the profile file data.nexBK is data.nexBK, a file that creating chain c writes\n"},
      {{"-v", "-f", "c", "-d", "data.nex", "-T", "data.nex.logfile"},
       "ERROR in dravel: the topology file data.nex.logfile is data.nex.logfile, a file that creating chain c writes\n"},
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.write("init_c", "DataFile data.nex\n");
    box.write("q-c", "((t1,t2),t3);\n");
    box.write("c.run", "0\n");
    box.write("c.lock", "");
    box.write("data.nexBK", "0.25 0.25 0.25 0.25\n");
    box.write("data.nex.logfile", "((t1,t2),t3);\n");
    ASSERT_EQ(link(box.path("init_c").c_str(), box.path("tree.lnk").c_str()), 0);
    Lines before = box.listing();
    LauncherRun r = box.run(c.args);
    EXPECT_EQ(r.status, 1);
    // (verbose mode reports the chain's state first)
    EXPECT_TRUE(r.err.size() >= c.err.size() && r.err.compare(r.err.size() - c.err.size(), c.err.size(), c.err) == 0)
        << r.err;
    EXPECT_EQ(box.listing(), before);
    EXPECT_EQ(box.read("init_c"), "DataFile data.nex\n");
    EXPECT_EQ(box.read("data.nexBK"), "0.25 0.25 0.25 0.25\n");
    EXPECT_TRUE(box.log().empty());
  }
}

// A pipe, a device or a directory planted as a chain file is refused at once: it is
// neither read (a pipe would block the launcher) nor replaced.
TEST(LauncherSafety, SpecialChainFilesAreRefusedWithoutBlocking) {
  const Lines requests[] = {{"-f", "c", "-d", "data.nex"}, {"-f", "c", "-v"}, {"-s", "c"}};
  for (const char* file : {"c.lock", "c.run", "c.chain", "c.param", "init_c"}) {
    for (bool pipe : {true, false}) {
      for (const Lines& args : requests) {
        SCOPED_TRACE(std::string(file) + (pipe ? " pipe " : " directory ") + args[0] + " " + args[1]);
        LauncherSandbox box;
        box.write("data.nex", kCleanDna);
        box.makeChain("c");
        unlink(box.path(file).c_str());
        ASSERT_EQ(pipe ? mkfifo(box.path(file).c_str(), 0644) : mkdir(box.path(file).c_str(), 0755), 0);
        Lines before = box.listing();
        Faults faults;
        faults.seconds = 10;
        FaultyRunResult r = RunWithFaults(kLauncher, args, box.work, faults);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ERROR in dravel: " + std::string(file) + " is not a regular file; chain c is left alone\n");
        EXPECT_EQ(box.listing(), before);
        struct stat st;
        ASSERT_EQ(lstat(box.path(file).c_str(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        EXPECT_TRUE(box.log().empty());
      }
    }
  }
}

// Inputs that are pipes are refused before they are opened (the alignment is read
// twice with -w, and a pipe without a writer would block).
TEST(LauncherSafety, SpecialInputFilesAreRefusedWithoutBlocking) {
  const Lines cases[] = {{"-f", "c", "-d", "in.fifo"},
                         {"-f", "c", "-d", "data.nex", "-T", "in.fifo"},
                         {"-f", "c", "-d", "data.nex", "-p", "in.fifo"}};
  for (const Lines& args : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    ASSERT_EQ(mkfifo(box.path("in.fifo").c_str(), 0644), 0);
    Lines before = box.listing();
    Faults faults;
    faults.seconds = 10;
    FaultyRunResult r = RunWithFaults(kLauncher, args, box.work, faults);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "in.fifo is not a regular file\n")) << r.err;
    EXPECT_EQ(box.listing(), before);
    EXPECT_TRUE(box.log().empty());
  }
}

// The topology is read whole, over several lines, and must name the alignment's taxa,
// each once, in a valid tree; otherwise nothing is written or started.
TEST(LauncherSafety, TopologyIsReadWholeAndCheckedBeforeAnythingIsWritten) {
  {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.write("tree.phy", "((t1:0.1, t2:0.2)\r\n  :0.05,\n t3:0.3) ;\nafter the tree\n");
    LauncherRun r = box.run({"-m", "bp", "-f", "c", "-d", "data.nex", "-T", "tree.phy"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(box.read("init_c"), "\nTree ((t1:0.1,t2:0.2):0.05,t3:0.3);\n")) << box.read("init_c");
    box.log("quorvane");
  }
  struct Case {
    std::string tree;
    std::string err;
  };
  const Case cases[] = {
      {"((t1:0.1, t2:0.2):0.05,\nt4:0.3);\n",
       "ERROR in dravel: taxon t3 of data.nex is missing from the topology file tree.phy\n"},
      {"((t1,t2),(t3,t4));", "ERROR in dravel: the topology file tree.phy names t4, which is no taxon of data.nex\n"},
      {"((t1,t2),t1);", "ERROR in dravel: taxon t1 appears twice in the topology file tree.phy\n"},
      {"((t1,t2),t3)", "ERROR in dravel: the tree of topology file tree.phy does not end with \";\"\n"},
      {"((t1,t2)t3);",
       "ERROR in dravel: topology file tree.phy does not hold a rooted binary Newick tree (with branch lengths "
       "everywhere or nowhere, none of them 0)\n"},
      {"", "ERROR in dravel: cannot read a tree from topology file tree.phy\n"},
  };
  for (const Case& c : cases) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    box.write("tree.phy", c.tree);
    Lines before = box.listing();
    LauncherRun r = box.run({"-w", "-f", "c", "-d", "data.nex", "-T", "tree.phy"});
    EXPECT_EQ(r.status, 1) << c.tree;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(box.listing(), before);
    EXPECT_TRUE(box.log().empty());
  }
}

TEST(LauncherSafety, FailedStandardOutputEndsWithStatusOne) {
  LauncherSandbox box;
  box.write("mon_c", "x");
  Faults full;
  full.stdoutFull = true;
  FaultyRunResult help = RunWithFaults(kLauncher, {"-h"}, box.work, full);
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, "ERROR in dravel: cannot write to standard output\n");
  EXPECT_EQ(RunWithFaults(kLauncher, {"-v", "-c", "c"}, box.work, full).status, 1);
}

}  // namespace
