// Names that a shell would have read as code or patterns travel as plain words:
// they start nothing unintended and remove nothing but the chain's own files.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LauncherHarness.h"

namespace {

using Lines = std::vector<std::string>;

// Each pair of name and option gets a fresh sandbox, so a file left by one cannot hide in the
// listing of the next. mon_a is there as bait: a launcher that cut "a b" or "a/b" down to "a"
// would remove it under -c.
TEST(LauncherNames, RefusedChainNamesChangeNothing) {
  const std::string names[] = {"", "-rf", "a b", "a/b", "../c", "a\tb", "a\nb", std::string("a\x01", 2)};
  for (const std::string& name : names) {
    for (const char* option : {"-f", "-s", "-c"}) {
      LauncherSandbox box;
      box.write("data.nex", kCleanDna);
      box.write("mon_a", "x");
      Lines before = box.listing();
      LauncherRun r = box.run({option, name, "-d", "data.nex"});
      EXPECT_EQ(r.status, 1) << option << " " << name;
      // The name comes back byte for byte, control characters included; for the empty name the
      // message ends right after the colon and space.
      EXPECT_EQ(r.err, "ERROR: invalid chain name: " + name + "\n");
      EXPECT_EQ(box.listing(), before);
      EXPECT_TRUE(box.log().empty());
    }
  }
}

TEST(LauncherNames, ShellCharactersInAChainNameAreKeptLiterally) {
  // ${IFS} stands for a blank inside the command substitution, because a name with a real blank is
  // refused before any program starts.
  const std::string names[] = {"a;b", "a'b", "a\"b", "a$b", "a*b", "$(touch${IFS}pwned)", "`id`", "a|b&c>d"};
  for (const std::string& name : names) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    LauncherRun r = box.run({"-f", name, "-d", "data.nex"});
    EXPECT_EQ(r.status, 0) << name << r.err;
    // The log puts each argument in its own brackets, so one pair around the whole name proves
    // that nothing split or expanded it: "a;b" gives "brevold [init_a;b] [a;b]".
    EXPECT_EQ(box.log("quorvane"), (Lines{"brevold [init_" + name + "] [" + name + "]", "quorvane [" + name + "]"}));
    EXPECT_TRUE(box.exists("init_" + name));
    EXPECT_TRUE(box.exists(name + ".chain"));
    EXPECT_FALSE(box.exists("pwned"));
  }
}

// Some qsub front ends pass the script's name through a shell: such names are
// refused for the queue before anything is written or started.
TEST(LauncherNames, ShellCharactersInAChainNameAreRefusedForTheQueue) {
  const std::string names[] = {"a;b", "a'b", "a$b", "$(touch${IFS}pwned)", "`id`", "a|b&c>d"};
  for (const std::string& name : names) {
    LauncherSandbox box;
    box.write("data.nex", kCleanDna);
    Lines before = box.listing();
    // -x is given so that the refusal can only come from the name, not from the absent directory
    // that -Q requires.
    LauncherRun r = box.run({"-f", name, "-d", "data.nex", "-Q", "-x", "/e"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("holds characters that a batch queue may pass to a shell"), std::string::npos) << r.err;
    EXPECT_EQ(box.listing(), before);
    EXPECT_TRUE(box.log().empty());
  }
}

TEST(LauncherNames, BackgroundRunnerGetsTheNameAsOneWord) {
  LauncherSandbox box;
  box.makeChain("x;touch${IFS}pwned");
  LauncherRun r = box.run({"-f", "x;touch${IFS}pwned", "-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.log("quorvane"), (Lines{"quorvane [x;touch${IFS}pwned]"}));
  EXPECT_FALSE(box.exists("pwned"));
}

TEST(LauncherNames, CleaningAPatternLikeNameMatchesItLiterally) {
  LauncherSandbox box;
  for (const char* name : {"mon_a*", "mon_a*.x", "COV_a*.1", "mon_ab", "COV_abc", "COV_a.b", "mon_a", "a*"}) box.write(name, "x");
  LauncherRun r = box.run({"-c", "a*"});
  EXPECT_EQ(r.status, 0);
  // Read as a pattern, "mon_a*" would also take mon_a and mon_ab. Only the three names holding a
  // real asterisk after "mon_a" or "COV_a" go; "a*" itself has neither prefix and stays.
  EXPECT_EQ(box.listing(), (Lines{"COV_a.b", "COV_abc", "a*", "mon_a", "mon_ab"}));
}

}  // namespace
