// The launcher's checks and file helpers, called directly: running and existence
// checks, the profile check, option counting, shell words and atomic writes.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChainFiles.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"
#include "TestFiles.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next line of a test reads it.
void put(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

TEST(LauncherChecks, RunningMeansTheFlagHoldsOneOrTheLockIsHeld) {
  initopt();
  std::string dir = tempDir("dravel-checks");
  struct Case {
    const char* run;  // nullptr: no file
    int running;
  };
  // Only a flag of 1 means running, with or without a line end. Another number, a word, an empty
  // file and a missing file all count as stopped.
  const Case cases[] = {{"1\t", 1}, {"1\t\n", 1}, {"0\t\n", 0}, {"2", 0}, {"", 0}, {"x", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    std::string chain = dir + "/c";
    // Removes the flag of the previous round, so that the nullptr case really has no file.
    unlink((chain + ".run").c_str());
    if (c.run) put(chain + ".run", c.run);
    EXPECT_EQ(check_runing_chain(chain), c.running) << (c.run ? c.run : "none");
  }
  // A held lock makes even a stopped or missing flag a running chain.
  std::string chain = dir + "/c";
  // flock locks belong to the open file description, so a second open of the same file is refused
  // the lock even within one process. That lets the test hold the lock itself, without a child.
  int fd = open((chain + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(ChainLockHeld(chain));
  // The last case of the loop left no .run file, so this answer comes from the lock alone.
  EXPECT_EQ(check_runing_chain(chain), 1);
  flock(fd, LOCK_UN);
  // The lock file still exists here; its mere presence does not count as held.
  EXPECT_FALSE(ChainLockHeld(chain));
  EXPECT_EQ(check_runing_chain(chain), 0);
  close(fd);
}

// A lock that exists but cannot be opened may be held by a runner: it counts as held.
TEST(LauncherChecks, ALockThatCannotBeOpenedCountsAsHeld) {
  std::string dir = tempDir("dravel-checks");
  std::string chain = dir + "/c";
  EXPECT_FALSE(ChainLockHeld(chain));
  ASSERT_EQ(symlink((chain + ".lock").c_str(), (chain + ".lock").c_str()), 0);  // a loop: open fails
  EXPECT_TRUE(ChainLockHeld(chain));
  unlink((chain + ".lock").c_str());
  ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (chain + ".lock").c_str()), 0);  // dangling: no lock at all
  EXPECT_FALSE(ChainLockHeld(chain));
}

TEST(LauncherChecks, AChainExistsWhenItsSampleFileHasMoreThanOneWord) {
  initopt();
  std::string dir = tempDir("dravel-checks");
  struct Case {
    const char* chain;
    int exists;
  };
  // A word needs something after it, and a single newline is enough: "word" gives 0 but "word\n"
  // gives 1. White space alone gives 0, and the bytes need not be printable text.
  const Case cases[] = {{"", 0}, {"   \n\t", 0}, {"word", 0}, {"word\n", 1}, {"\xff\x01\x02 more", 1}, {nullptr, 0}};
  for (const Case& c : cases) {
    std::string chain = dir + "/c";
    unlink((chain + ".chain").c_str());
    if (c.chain) put(chain + ".chain", c.chain);
    EXPECT_EQ(check_existing_chain(chain), c.exists) << (c.chain ? c.chain : "none");
  }
}

TEST(LauncherChecks, ProfileFilesOfTheRightShapeAndSums) {
  std::string dir = tempDir("dravel-checks");
  struct Case {
    std::string text;
    std::string alphabet;
    int rows;
  };
  // Blank lines between profiles are skipped, so the first text has two rows. In the second, the
  // sum exceeds 1 by 4.9e-7 and is still accepted, while the error test below refuses a difference
  // of 2e-6.
  const Case good[] = {
      {"0.25 0.25 0.25 0.25\n\n\n0.1 0.2 0.3 0.4\n", "dna", 2},
      {"0.25 0.25 0.25 0.25000049\n", "rna", 1},
      {"0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 "
                                                     "0.05 0.05 0.05 0.05 0.05 0.05", "protein", 1},
  };
  for (const Case& c : good) {
    initopt();
    alphabet = c.alphabet;
    put(dir + "/p", c.text);
    opt.empirical = dir + "/p";
    EXPECT_EQ(check_profiles(), 1);
    EXPECT_EQ(opt.nbcat, c.rows);
    EXPECT_EQ(static_cast<int>(empprofiles.size()), c.rows);
  }
  initopt();
  alphabet = "dna";
  put(dir + "/p", "0.1 0.2\n0.3 0.4\n0.25 0.25 0.25 0.25\n");  // shape from the first line only
  opt.empirical = dir + "/p";
  // The check ends the process on an error. EXPECT_EXIT runs it in a child, so the test goes on
  // and this process keeps its own globals.
  EXPECT_EXIT(check_profiles(), ::testing::ExitedWithCode(1),
              Literally("first line of file " + dir + "/p contains 2 frequencies"));

  initopt();
  alphabet = "protein";
  // C60 names a built-in set rather than a file: 60 profiles of 20 frequencies.
  opt.empirical = "C60";
  EXPECT_EQ(check_profiles(), 1);
  EXPECT_EQ(opt.nbcat, 60);
  EXPECT_EQ(Nstate, 20);
  // One value from the first profile and one from the last, so a table that is shifted or cut
  // short would show.
  EXPECT_NEAR(empprofiles[0][0], 0.1534363248, 1e-12);
  EXPECT_NEAR(empprofiles[59][2], 0.0005210575, 1e-12);
}

TEST(LauncherChecks, ProfileErrorsEndTheRunWithTheirMessage) {
  std::string dir = tempDir("dravel-checks");
  std::string p = dir + "/p";
  // Eighteen times 0.05 plus 0.1 makes 1, so only the number of values is wrong. Adding 0.0 below
  // gives 20 values with the same sum.
  std::string n19 = "0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.1";
  std::string n20 = n19 + " 0.0";
  struct Case {
    std::string name;  // file name given to -p
    std::string text;
    std::string alphabet;
    std::string message;
  };
  const Case cases[] = {
      {p, n19 + "\n", "protein", "ERROR in check_profiles(): first line of file " + p + " contains 19 frequencies, should read 4 nt, or 20 aa\n"},
      {p, n20 + "\n\n" + n20 + "\n" + n19 + "\n", "protein",
       "ERROR in check_profiles(): at line 3 of file " + p + ", read 19 frequencies, should have read 20\n"},
      {p, "   \n", "dna", "ERROR in check_profiles(): first line of file " + p + " contains 0 frequencies"},
      {p, "0.25 0.25 0.25 0.25\n \n", "dna", "ERROR in check_profiles(): at line 2 of file " + p + ", read 0 frequencies"},
      {p, "", "dna", "ERROR in check_profiles(): no or empty empirical profile file " + p + "\n"},
      {dir + "/none", "", "dna", "ERROR in check_profiles(): no or empty empirical profile file " + dir + "/none\n"},
      {p, "0.25 0.25 0.25 0.249998\n", "dna", "ERROR in check_profiles(): profile 0 not correctly normalized, 1-sum=2e-06\n"},
      {p, "0.25 0.25 0.25 0.25\n0.5 0.5 0.5 -0.5\n", "dna", "profile 1 of file " + p + " holds \"-0.5\", which is not a frequency"},
      {p, "0.25 0.25 0.25 0.25x\n", "dna", "holds \"0.25x\", which is not a frequency"},
      {p, "0.25 0.25 0.25 0.25\n", "protein",
       "ERROR in check_profiles(): empirical profile file " + p + " contains dna frequencies, but data are proteins\n"},
      {p, n20 + "\n", "rna",
       "ERROR in check_profiles(): empirical profile file " + p + " contains amino acid frequencies, but data are nuleotids\n"},
      {"C20", "", "dna",
       "ERROR in check_profiles(): empirical profile C20 and C60 are amino acid frequencies, but data are nuleotids\n"},
  };
  for (const Case& c : cases) {
    // The built-in name and the missing file must not be created, so the text is written only for
    // p.
    if (c.name == p) put(p, c.text);
    initopt();
    opt.empirical = c.name;
    alphabet = c.alphabet;
    EXPECT_EXIT(check_profiles(), ::testing::ExitedWithCode(1), Literally(c.message)) << c.message;
  }
}

TEST(LauncherOptions, EveryValueTheParserReturnsCountsAsAnOption) {
  struct Case {
    std::vector<std::string> words;
    int count;
  };
  // The count is of options, not of words: "--ncat 5" is one, while the bundle "-Qo" is two, which
  // makes five in that row. "--over" is accepted as a shortened "--overwrite", and a repeated
  // option counts each time.
  const Case cases[] = {
      {{"-f", "c", "-v"}, 2},
      {{"-f", "c", "-y", "./"}, 2},  // -y is unknown but counted; ./ is left over
      {{"-f"}, 1},                   // missing argument, counted
      {{"--chain=c", "--over", "--ncat", "5", "-Qo"}, 5},
      {{"-f", "a", "-f", "b"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = c.words;
    // The program name goes in before any pointer is taken, since inserting moves the strings. As
    // for a real main, the array ends with a null pointer that the count leaves out.
    words.insert(words.begin(), "dravel");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    initopt();
    // Unknown options and missing arguments can print messages; capturing both streams keeps them
    // out of the test's own output.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The result is 1 even for the rows with an unknown option or a missing argument, so it cannot
    // be used to detect them.
    EXPECT_EQ(getParam(static_cast<int>(words.size()), argv.data(), opt), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(opt.nboptions, c.count) << c.words[0];
  }
  EXPECT_EQ(opt.qvname, "b");  // a later occurrence overrides an earlier one
}

TEST(LauncherOptions, LongAndShortFormsFillTheSameFields) {
  std::vector<std::string> words = {"dravel", "--chain", "c",  "--model=bp", "--ncat", "7",   "--nrate", "2",
                                    "--size", "99",      "--Qsub", "--topo", "t", "--overwrite", "--each", "3",
                                    "--verbose", "--data", "d.nex", "--correct", "--exp", "/e", "--profile", "C20"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  initopt();
  getParam(static_cast<int>(words.size()), argv.data(), opt);
  EXPECT_EQ(opt.qvname, "c");
  EXPECT_EQ(opt.model, "bp");
  EXPECT_EQ(opt.nbcat, 7);
  EXPECT_EQ(opt.nbratecat, 2);
  EXPECT_EQ(opt.chainsize, 99);
  EXPECT_EQ(opt.doqsub, 1);
  EXPECT_EQ(opt.hastopo, 1);
  // --topo fills two fields, the file name and the flag that there is one; --profile does the same
  // with empirical and doEmpirical.
  EXPECT_EQ(opt.topofile, "t");
  EXPECT_EQ(opt.doforce, 1);
  EXPECT_EQ(opt.saveeach, 3);
  EXPECT_EQ(opt.doverbose, 1);
  EXPECT_EQ(opt.data, "d.nex");
  EXPECT_EQ(opt.remove, 1);
  EXPECT_EQ(opt.exppath, "/e");
  EXPECT_EQ(opt.empirical, "C20");
  EXPECT_EQ(opt.doEmpirical, 1);
  // Fourteen options in 24 words after the program name: an argument is not counted, whether it is
  // joined by "=" or stands alone.
  EXPECT_EQ(opt.nboptions, 14);
  EXPECT_EQ(opt.numberError, "");
  // No option above sets the program path, so it must still hold its default.
  EXPECT_EQ(opt.qvpath, kProgramDirectory);
}

TEST(LauncherFiles, ShellWordsAndChainNames) {
  // A word made only of such characters passes unquoted, which keeps the common paths readable.
  EXPECT_EQ(ShellWord("/a/b-c_d.e+f,g:h9"), "/a/b-c_d.e+f,g:h9");
  EXPECT_EQ(ShellWord(""), "''");
  EXPECT_EQ(ShellWord("a b"), "'a b'");
  // Nothing can be escaped inside single quotes, so the quoted part is closed, an escaped quote is
  // added and a new quoted part is opened.
  EXPECT_EQ(ShellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(ShellWord("$x;*"), "'$x;*'");
  // The empty second argument is written as "/", so the chain name stays the third word of the
  // line.
  EXPECT_EQ(BatchScriptLine("/p/", "", "c"), "/p/quorvane / c\n");
  for (const char* good : {"c", "a;b", "a*b", "x.y", "a-"}) EXPECT_TRUE(IsValidChainName(good)) << good;
  // Refused are an empty name, a leading dash, which would look like an option, and a slash, white
  // space or control character anywhere. Shell characters such as ";" and "*" are allowed in the
  // names above.
  for (const char* bad : {"", "-c", "a/b", "a b", "a\tb", "a\x7f"}) EXPECT_FALSE(IsValidChainName(bad)) << bad;
}

TEST(LauncherFiles, AtomicRewriteKeepsPermissionsAndLeavesNoTemporary) {
  std::string dir = tempDir("dravel-checks");
  std::string f = dir + "/f";
  put(f, "old");
  // An unusual mode that a newly created file would not normally get, so the check below proves
  // that the old permissions were carried over.
  chmod(f.c_str(), 0604);
  ASSERT_TRUE(WriteFileAtomically(f, "new\n"));
  EXPECT_EQ(slurp(f), "new\n");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  ASSERT_TRUE(CopyFileChecked(f, dir + "/g"));
  EXPECT_EQ(slurp(dir + "/g"), "new\n");
  EXPECT_FALSE(CopyFileChecked(dir + "/none", dir + "/h"));
  EXPECT_FALSE(WriteFileAtomically(dir + "/no/such/dir", "x"));
  // The failed copy from a missing source must not leave an empty target behind.
  EXPECT_EQ(access((dir + "/h").c_str(), F_OK), -1);
}

}  // namespace

namespace {

TEST(LauncherChecks, NewickCheckersOfTheTopologyFile) {
  initopt();
  struct Case {
    std::string tree;
    bool lengths;
    bool ok;
    std::string err;
  };
  // The trees must be binary, also at the root, and end with ";". With lengths, each branch below
  // the root needs one that is not 0: "(a:1,b:2)" without a length of its own is refused. Some
  // refusals print nothing, so an empty message does not mean success. The two checkers' messages
  // for trailing tokens differ by a leading newline.
  const Case cases[] = {
      {"((a:1,b:2):3,c:4);", true, true, ""},
      {"((a:1,b:0):3,c:4);", true, false, "ERROR while reading phylip tree, branch lenght is 0\n"},
      {"((a:1,b:2),c:4);", true, false, ""},
      {"((a,b),c);", false, true, ""},
      {"((a,b),c);x", false, false,
       "\nERROR in read tree, there are tokens to be read after reaching end of recursion\nshould have read \";\" \n"},
      {"((a:1,b:1):1,c:1);x", true, false,
       "ERROR in read tree, there are tokens to be read after reaching end of recursion\nshould have read \";\" \n"},
      {"((a,b),c)", false, false, ""},
      {"(a,b,c);", false, false, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    bool ok = c.lengths ? readPhylipTree1(c.tree) : readPhylipTree2(c.tree);
    EXPECT_EQ(ok, c.ok) << c.tree;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.tree;
  }
  // Each punctuation mark gets a space on both sides, so the tree can be split at white space. Two
  // marks in a row, as in ");", therefore end up with two spaces between them.
  EXPECT_EQ(insertSpace("(a:1,b);"), " ( a : 1 , b )  ; ");

  std::string dir = tempDir("dravel-checks");
  put(dir + "/t", "(a,b,c);");
  // Makes the check print its progress, which the next expectations compare.
  opt.doverbose = 1;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(check_topo(dir + "/t"), 1);  // the check reports, it never refuses
  // The tokens are echoed as they are read and stop at the second comma, where a binary tree would
  // need ")".
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "checking phylip topology\n( a , b , \nchecking phylip topology DONE\n\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR in read tree, invalide format,\nuse only phylip tree with species name or label, and trees with "
            "branch lengths\n");
}

}  // namespace
