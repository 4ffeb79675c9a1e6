// Inputs that once made a reader crash, hang, overflow or allocate without limit.
// Each runs in a child process (the reader's own code, or the built program) and
// must end with status 1 and a message that says what was refused.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzReaders.h"

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 after a signal
  std::string err;
};

class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/quorv-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    path_ = made;
  }
  ~ScratchDir() {
    std::vector<char*> argv;
    std::string rm = "/bin/rm", flag = "-rf";
    pid_t pid = fork();
    if (pid == 0) {
      execl(rm.c_str(), rm.c_str(), flag.c_str(), path_.c_str(), static_cast<char*>(nullptr));
      _exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs `reader` on `input` (written to dir/input) in a child with a time limit.
Outcome RunReader(const FuzzReader& reader, const std::string& dir, const std::string& input) {
  std::ofstream(dir + "/input", std::ios::binary | std::ios::trunc) << input;
  const ChildEnd end = RunReaderInChild(reader, dir, 20, false);
  Outcome outcome;
  if (WIFEXITED(end.wstatus)) outcome.status = WEXITSTATUS(end.wstatus);
  outcome.err = end.err;
  return outcome;
}

struct Case {
  const char* name;
  const char* reader;
  std::string input;
  const char* message;  // part of what the reader prints on standard error
  int status = 1;       // the launcher's topology check only reports, as for any bad tree
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FuzzReader* reader = FindFuzzReader(c.reader);
    ASSERT_NE(reader, nullptr);
    ScratchDir dir;
    PrepareFuzzDirectory(dir.Path(), std::string(QUORV_TEST_DATA) + "state/dna5.nex");
    const Outcome run = RunReader(*reader, dir.Path(), c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  }
}

}  // namespace

TEST(FuzzRegression, TreeReaders) {
  RunCases({
      {"leaf number at the top of the int range beside a named leaf", "newick", "(2147483647,ant);\n",
       "error in Tree::SetLabelOffset : leaf numbers -1 to 2147483647 cannot be shifted by 1\n"},
      {"named leaf shifted to the bottom of the range, then shifted back", "newick",
       "(ant,(bee,2147483647));\n", "cannot be shifted by 2147483648\n"},
  });
}

TEST(FuzzRegression, LauncherAlignmentClass) {
  RunCases({
      {"Phylip site count far beyond the file", "launcher-phylip", "3 2147483647\none AC-DXA\ntwo AC-EE?\n",
       "the counts 3 taxa and 2147483647 sites need more words than the file holds\n"
       "failed to read phylip file: input\n"},
  });
}

TEST(FuzzRegression, Converter) {
  RunCases({
      {"Nexus site count without any sequence", "kestrin-nexus",
       "#NEXUS\nBegin data;\ndimensions ntax=0 nchar=1000000000;\nformat datatype=dna gap=-;\nMatrix\n;\nEnd;\n",
       "no sequence holds the 1000000000 sites announced\nfailed to read Nexus file: input\n"},
      {"Phylip site count without any sequence", "kestrin-phylip", "0 2147483647\n",
       "no sequence holds the 2147483647 sites announced\nfailed to read phylip file: input\n"},
  });
}

TEST(FuzzRegression, LauncherTopologyCheck) {
  const std::string deep = std::string(200000, '(') + "A" + [] {
    std::string closing;
    for (int k = 0; k < 200000; k++) closing += ",B:1):1";
    return closing;
  }() + ";\n";
  RunCases({
      {"brackets nested far deeper than any tree", "launcher-topology", deep,
       "ERROR in read tree, brackets nested deeper than 10000 levels\n", 0},
  });
}

// A parameter record whose compositions hold 6.4e307 once sent every reader of
// the chain into an endless eigen balancing.
TEST(FuzzRegression, ParameterRecordWithAHugeComposition) {
  ScratchDir dir;
  PrepareFuzzDirectory(dir.Path(), std::string(QUORV_TEST_DATA) + "state/dna5.nex");
  const std::string seed = WriteParameterRecordSeed(dir.Path(), "seed", ReadWholeFile(std::string(QUORV_FUZZ_SEEDS) + "init_bp"));
  std::string bytes = ReadWholeFile(dir.Path() + "/" + seed);
  // every run of four doubles that makes a composition
  int patched = 0;
  for (std::size_t at = 0; at + 32 <= bytes.size(); at++) {
    double v[4];
    std::memcpy(v, &bytes[at], sizeof v);
    double total = 0;
    bool frequencies = true;
    for (double x : v) {
      frequencies = frequencies && x > 0.01 && x < 1;
      total += x;
    }
    if (!frequencies || std::fabs(total - 1) > 1e-9) continue;
    const double huge = 6.4e307;
    std::memcpy(&bytes[at + 8], &huge, 8);
    patched++;
    at += 31;
  }
  ASSERT_GT(patched, 0);
  const Outcome run = RunReader(*FindFuzzReader("paramrecord"), dir.Path(), bytes);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the parameter record of chain " + dir.Path() + "/fz: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" 6.4e+307 is out of range (expected 0 to 1)"), std::string::npos) << run.err;
}
