// What the programs that read a chain may do to the files around it: every
// output is refused when it is a link, a pipe or the chain's own sample file,
// a damaged chain met half way leaves the previous outputs as they were, no
// link planted at a temporary name is followed, and a parameter record older
// than its sample file is refused rather than cutting samples away.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "ChainTestSupport.h"
#include "MCParameters.h"

namespace {

constexpr int kSamples = 8;

// One chain of kSamples samples, made once; each test works on a copy.
const ScratchDir& MadeChain() {
  static ScratchDir* made = [] {
    auto* dir = new ScratchDir;
    WriteInit(*dir, InitRecipe().Moves(kCheapSchedule).Stop(kSamples));
    if (RunProgram("brevold", {"init_c", "c"}, dir->Path()).status != 0 ||
        RunProgram("quorvane", {"c"}, dir->Path()).status != 0)
      throw std::runtime_error("the chain was not made");
    return dir;
  }();
  return *made;
}

void CopyChain(const ScratchDir& to) {
  for (const char* file : {"data.nex", "c.param", "c.chain"}) to.Write(file, MadeChain().Read(file));
}

// An analysis program and one of the files it writes in its working directory.
struct Output {
  const char* program;
  std::vector<std::string> args;
  const char* file;
};

const std::vector<Output>& Outputs() {
  static const std::vector<Output> outputs = {
      {"wendrel", {"-f", "c", "-b", "0", "-t"}, "c.treelist"},
      {"wendrel", {"-f", "c", "-b", "0", "-n"}, "c_NbBP.tre"},
      {"belvance", {"-f", "c", "-b", "0"}, "COV_c.general"},
      {"corvick", {"-f", "c", "-g", "c", "-b", "0"}, "COMP_c_c.convergence3SE"},
      {"mornaval", {"-f", "c", "-b", "0", "-m"}, "ANC_c.Bmap"},
      {"mornaval", {"-f", "c", "-b", "0", "-e", "-y", "/nowhere/"}, "ANC_c.emplogo"},
      {"ostrel", {"-f", "c", "-b", "0", "-a", "8", "-c", "1", "-s"}, "cSIM_0.nex"},
  };
  return outputs;
}

std::string Trace(const Output& o) { return std::string(o.program) + " -> " + o.file; }

void ExpectChainUnchanged(const ScratchDir& dir) {
  EXPECT_TRUE(dir.Read("c.chain") == MadeChain().Read("c.chain")) << "the sample file changed";
  EXPECT_TRUE(dir.Read("c.param") == MadeChain().Read("c.param")) << "the parameter record changed";
  EXPECT_TRUE(dir.Read("data.nex") == MadeChain().Read("data.nex")) << "the alignment changed";
}

TEST(ChainOutputs, AnOutputLinkedToTheSampleFileIsRefused) {
  for (const Output& o : Outputs()) {
    for (const bool symbolic : {true, false}) {
      SCOPED_TRACE(Trace(o) + (symbolic ? " (symbolic link)" : " (hard link)"));
      ScratchDir dir;
      CopyChain(dir);
      const std::string chain = dir.File("c.chain"), out = dir.File(o.file);
      ASSERT_EQ(symbolic ? symlink(chain.c_str(), out.c_str()) : link(chain.c_str(), out.c_str()), 0);
      const std::vector<std::string> before = dir.Names();
      const Outcome run = RunProgram(o.program, o.args, dir.Path(), 60);
      EXPECT_EQ(run.status, 1) << run.err;
      ExpectChainUnchanged(dir);
      EXPECT_EQ(dir.Names(), before);
      struct stat a, b;
      ASSERT_EQ(stat(chain.c_str(), &a), 0);
      ASSERT_EQ(stat(out.c_str(), &b), 0);
      EXPECT_EQ(a.st_ino, b.st_ino) << "the link was replaced";
    }
  }
}

TEST(ChainOutputs, APipeAtAnOutputIsRefusedWithoutWaiting) {
  for (const Output& o : Outputs()) {
    SCOPED_TRACE(Trace(o));
    ScratchDir dir;
    CopyChain(dir);
    ASSERT_EQ(mkfifo(dir.File(o.file).c_str(), 0644), 0);
    const Outcome run = RunProgram(o.program, o.args, dir.Path(), 60);  // a hang ends as status -1
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.File(o.file).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ExpectChainUnchanged(dir);
  }
}

TEST(ChainOutputs, ADamagedSampleMetHalfWayLeavesThePreviousOutput) {
  for (const Output& o : Outputs()) {
    SCOPED_TRACE(Trace(o));
    ScratchDir dir;
    CopyChain(dir);
    const Outcome first = RunProgram(o.program, o.args, dir.Path(), 60);
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string previous = dir.Read(o.file);
    ASSERT_FALSE(previous.empty());
    // The first samples stay whole; a later one is cut.
    const std::string samples = dir.Read("c.chain");
    dir.Write("c.chain", samples.substr(0, samples.size() * 3 / 5));
    const std::vector<std::string> before = dir.Names();
    const Outcome second = RunProgram(o.program, o.args, dir.Path(), 60);
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_TRUE(dir.Read(o.file) == previous) << "the previous output changed";
    EXPECT_EQ(dir.Names(), before);  // no temporary left behind
  }
}

// Links to the alignment and pipes planted at the temporary names the programs
// once used: creating, running and simulating from a chain neither follow nor
// wait on them.
TEST(ChainOutputs, NothingPlantedAtOldTemporaryNamesIsFollowed) {
  for (const bool pipes : {false, true}) {
    SCOPED_TRACE(pipes ? "pipes" : "links");
    ScratchDir dir;
    WriteInit(dir, InitRecipe().Moves(kCheapSchedule).Stop(3));
    const std::string alignment = dir.Read("data.nex");
    const std::vector<std::string> planted = {"c.param.tmp", "c.chain.tmp",   "c.run.tmp",
                                              "c.size.tmp",  "c.current.tmp", "cSIM_0.nex.tmp-writing"};
    for (const std::string& name : planted) {
      const std::string path = dir.File(name);
      ASSERT_EQ(pipes ? mkfifo(path.c_str(), 0644) : symlink(dir.File("data.nex").c_str(), path.c_str()), 0);
    }
    const Outcome made = RunProgram("brevold", {"init_c", "c"}, dir.Path(), 60);
    ASSERT_EQ(made.status, 0) << made.err;
    const Outcome run = RunProgram("quorvane", {dir.Path(), "c", "scripted"}, "/", 60);
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome simulated =
        RunProgram("ostrel", {"-f", "c", "-b", "0", "-a", "3", "-c", "1", "-s"}, dir.Path(), 60);
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    EXPECT_TRUE(dir.Exists("c.size") && dir.Exists("c.current") && dir.Exists("cSIM_0.nex"));
    EXPECT_TRUE(dir.Read("data.nex") == alignment) << "the alignment was written through a link";
    for (const std::string& name : planted) {
      struct stat st;
      EXPECT_TRUE(lstat(dir.File(name).c_str(), &st) == 0 && (pipes ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)))
          << name;
    }
  }
}

// A save appends a sample and then rewrites the parameter record, so a crash
// leaves at most one record, whole or cut, beyond the count: that is cut off on
// reopening. Anything more means an older parameter record: refused, nothing cut.
TEST(ChainOutputs, AParameterRecordCountingFewerSamplesThanTheFileHoldsIsRefused) {
  const std::string whole = MadeChain().Read("c.chain");
  std::unique_ptr<MCParameters> made = ReadChain(MadeChain());
  std::string rest;
  const std::vector<std::string> records = SampleRecords(*made, MadeChain().File("c.chain"), kSamples, &rest);
  ASSERT_EQ(rest, "");
  auto endOf = [&](int count) {  // bytes up to the marker after `count` records
    std::size_t end = 0;
    for (int k = 0; k < count; k++) end += records[k].size() + 1;
    return end;
  };
  struct Case {
    int counted;
    std::size_t fileBytes;
    bool refused;
  };
  const std::vector<Case> cases = {
      {kSamples - 1, endOf(kSamples - 1) + records[kSamples - 1].size() / 2, false},  // cut record
      {kSamples - 1, whole.size(), false},                                            // whole record
      {kSamples - 2, whole.size(), true},
      {kSamples - 2, endOf(kSamples - 1) + 10, true},  // a whole record and a part of one
      {1, whole.size(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("counted " + std::to_string(c.counted) + ", " + std::to_string(c.fileBytes) + " bytes");
    ScratchDir dir;
    CopyChain(dir);
    dir.Write("c.chain", whole.substr(0, c.fileBytes));
    std::unique_ptr<MCParameters> older = ReadChain(dir);
    older->HowManySaved = c.counted;
    WriteParameterRecord(*older, dir.File("c.param"));
    const std::string param = dir.Read("c.param");
    const Outcome run = RunProgram("quorvane", {"c"}, dir.Path(), 120);
    EXPECT_EQ(dir.Read("c.param") == param, c.refused);
    if (c.refused) {
      EXPECT_EQ(run.status, 1);
      const int held = c.fileBytes == whole.size() ? kSamples : kSamples - 1;
      EXPECT_NE(run.err.find("c.chain holds " + std::to_string(held) + " whole samples"), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("counts " + std::to_string(c.counted)), std::string::npos) << run.err;
      EXPECT_TRUE(dir.Read("c.chain") == whole.substr(0, c.fileBytes)) << "samples were cut";
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.out.find("was interrupted"), std::string::npos) << run.out;
      EXPECT_TRUE(dir.Read("c.chain").compare(0, endOf(c.counted), whole, 0, endOf(c.counted)) == 0);
    }
  }
}

}  // namespace
