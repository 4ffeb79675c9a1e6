// The recovery program on a chain of a few samples: the check pass stops at the
// last whole record wherever the sample file was cut, the recovery copies a
// prefix that reads back byte for byte, and every refusal changes nothing.

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChainLock.h"
#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "mystream.h"

namespace {

// A chain "c" of five different samples on the example DNA alignment; the
// byte length of the sample file after each record (its close marker included).
class RecoveryTest : public ::testing::TestWithParam<std::string> {
 protected:
  ScratchDir dir;
  std::string paramBytes;
  std::string sampleBytes;
  std::vector<std::size_t> recordEnds;
  static constexpr int kSamples = 5;

  void SetUp() override {
    dir.CopyIn(ExampleFile("example-dna.nex"), "data.nex");
    LaunchSettings settings;
    settings.chain = "c";
    settings.data = "data.nex";
    settings.model = GetParam();
    settings.modes = 10;
    if (WriteInitAsLauncher(dir.Path(), settings) != "dna") throw std::runtime_error("launcher refused");
    class Random seeder(5);
    std::unique_ptr<MCParameters> p = CreateChain(dir.Path(), "c", "init_c");
    for (int i = 0; i < kSamples; i++) {
      p->currentState->gamma = 0.3 + 0.2 * i;
      p->Update();
      AppendSample(*p->currentState, dir.File("c.chain"));
      recordEnds.push_back(dir.Read("c.chain").size());
    }
    p->HowManySaved = kSamples;
    p->StopAfter = kSamples + 2;  // a runner given a copy of this chain stops two samples later
    WriteParameterRecord(*p, dir.File("c.param"));
    paramBytes = dir.Read("c.param");
    sampleBytes = dir.Read("c.chain");
  }

  Outcome Salvork(const std::vector<std::string>& args) { return RunProgram("salvork", args, dir.Path()); }

  void ExpectInputUnchanged() {
    EXPECT_TRUE(dir.Read("c.param") == paramBytes) << "input parameter record changed";
    EXPECT_TRUE(dir.Read("c.chain") == sampleBytes) << "input sample file changed";
  }

  // The "sample i / m" lines of a check pass.
  static int LastSampleLine(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    int last = 0;
    while (std::getline(lines, line)) {
      int i = 0, m = 0;
      if (std::sscanf(line.c_str(), "sample %d / %d", &i, &m) == 2) last = i;
    }
    return last;
  }
};

TEST_P(RecoveryTest, CheckOfASoundChainListsEveryRecord) {
  Outcome o = Salvork({"-f", "c", "-c"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "expected size 5\nsample 1 / 5\nsample 2 / 5\nsample 3 / 5\nsample 4 / 5\nsample 5 / 5\n"
            "checking: c.chain is ok\n");
  ExpectInputUnchanged();
}

TEST_P(RecoveryTest, CheckStopsAtTheLastWholeRecordWhereverTheFileIsCut) {
  std::vector<std::size_t> cuts = {0, 1, 7};
  for (std::size_t k = 0; k < recordEnds.size(); k++) {
    const std::size_t start = k == 0 ? 0 : recordEnds[k - 1];
    const std::size_t end = recordEnds[k];
    for (std::size_t at : {start + 3, start + (end - start) / 2, end - 2, end - 1}) cuts.push_back(at);
  }
  for (std::size_t cut : cuts) {
    if (cut >= sampleBytes.size()) continue;
    dir.Write("c.chain", sampleBytes.substr(0, cut));
    Outcome o = Salvork({"-f", "c", "-c"});
    int whole = 0;
    while (whole < kSamples && recordEnds[whole] - 1 <= cut) whole++;  // the marker may be missing
    EXPECT_EQ(o.status, whole == kSamples ? 0 : 1) << "cut at " << cut;
    EXPECT_EQ(LastSampleLine(o.out), whole) << "cut at " << cut << "\n" << o.out;
    if (whole == kSamples) continue;
    EXPECT_EQ(o.out.find("is ok"), std::string::npos) << "cut at " << cut;
    EXPECT_FALSE(o.err.empty()) << "cut at " << cut;
  }
  dir.Write("c.chain", sampleBytes);
}

TEST_P(RecoveryTest, CheckOfACutParameterRecordFailsClearly) {
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, paramBytes.size() / 2, paramBytes.size() - 2}) {
    dir.Write("c.param", paramBytes.substr(0, cut));
    Outcome o = Salvork({"-f", "c", "-c"});
    EXPECT_EQ(o.status, 1) << "cut at " << cut;
    EXPECT_FALSE(o.err.empty()) << "cut at " << cut;
    EXPECT_EQ(o.out.find("expected size"), std::string::npos) << "cut at " << cut;
  }
}

TEST_P(RecoveryTest, RecoveredPrefixReadsBackByteForByte) {
  Outcome o = Salvork({"-f", "c", "-r", "4", "-o", "r"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(dir.Read("r.chain") == sampleBytes.substr(0, recordEnds[3])) << "not a prefix";
  ExpectInputUnchanged();

  // The new chain counts four samples and opens like any chain; its current state
  // is the last copied sample.
  Outcome reopened = RunInChild([this] {
    std::unique_ptr<MCParameters> p = OpenChain(dir.Path(), "r");
    if (p->HowManySaved != 4) std::exit(3);
    if (std::abs(p->currentState->gamma - (0.3 + 0.2 * 3)) > 1e-12) std::exit(4);
    Quorvane state(p.get());
    icstream is(dir.Path() + "r", "chain");
    for (int i = 0; i < p->HowManySaved; i++) is >> state;
  });
  EXPECT_EQ(reopened.status, 0) << reopened.err;

  // The recovered chain checks as sound.
  Outcome check = Salvork({"-f", "r", "-c"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("checking: r.chain is ok"), std::string::npos);
}

// An existing target chain, even a part of one, is refused, and so is one whose
// lock is held (a runner or brevold works on it): the files stay as they were.
TEST_P(RecoveryTest, AnExistingOrLockedTargetChainIsRefused) {
  for (const char* file : {"r.chain", "r.param", "r.run", "r.thermo", "r.size"}) {
    SCOPED_TRACE(file);
    dir.Write(file, "a chain's own bytes");
    Outcome o = Salvork({"-f", "c", "-r", "4", "-o", "r"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(std::string("ERROR: ") + file + " exists"), std::string::npos) << o.err;
    EXPECT_EQ(dir.Read(file), "a chain's own bytes");
    ::unlink(dir.File(file).c_str());
    EXPECT_FALSE(dir.Exists("r.chain") || dir.Exists("r.param"));
    ExpectInputUnchanged();
  }
  ChainLock held(dir.File("r"));
  Outcome o = Salvork({"-f", "c", "-r", "4", "-o", "r"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("chain r is in use by another process"), std::string::npos) << o.err;
  EXPECT_FALSE(dir.Exists("r.chain") || dir.Exists("r.param"));
}

TEST_P(RecoveryTest, TheRunnerContinuesARecoveredChain) {
  Outcome o = Salvork({"-f", "c", "-r", "4", "-o", "r"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string recovered = dir.Read("r.chain");
  Outcome run = RunProgram("quorvane", {"r"}, dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Three samples more (up to StopAfter 7) after the recovered four, which are kept as they were.
  const std::string grown = dir.Read("r.chain");
  EXPECT_TRUE(grown.compare(0, recovered.size(), recovered) == 0) << "the recovered samples changed";
  Outcome check = Salvork({"-f", "r", "-c"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("sample 7 / 7\n"), std::string::npos) << check.out;
}

TEST_P(RecoveryTest, RecoveryUpToTheLastWholeRecordOfACutChain) {
  dir.Write("c.chain", sampleBytes.substr(0, recordEnds[2] + 20));  // two bytes into record four... and more
  Outcome check = Salvork({"-f", "c", "-c"});
  EXPECT_EQ(LastSampleLine(check.out), 3);
  Outcome o = Salvork({"-f", "c", "-r", "3", "-o", "r"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(dir.Read("r.chain") == sampleBytes.substr(0, recordEnds[2])) << "not a prefix";
  // Asking for one more record than is whole fails and leaves no output behind.
  Outcome more = Salvork({"-f", "c", "-r", "4", "-o", "s"});
  EXPECT_EQ(more.status, 1);
  EXPECT_FALSE(dir.Exists("s.chain"));
  EXPECT_FALSE(dir.Exists("s.param"));
  dir.Write("c.chain", sampleBytes);
}

TEST_P(RecoveryTest, BytesAfterTheCountedSamplesAreReportedNotRead) {
  dir.Write("c.chain", sampleBytes + sampleBytes.substr(0, 100));
  Outcome o = Salvork({"-f", "c", "-c"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("note: 100 bytes after the last counted sample"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("checking: c.chain is ok"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, RecoveryTest, ::testing::Values("bp", "catbp"));

// Refusals: a clear message, status 1, the input chain as it was and no output.
struct Refusal {
  std::vector<std::string> args;
  std::string message;
};

class RecoveryRefusalTest : public RecoveryTest {};

TEST_P(RecoveryRefusalTest, RefusalsChangeNothing) {
  ASSERT_EQ(::symlink(dir.File("c.chain").c_str(), dir.File("alias.chain").c_str()), 0);
  const std::vector<Refusal> refusals = {
      {{"-c"}, "ERROR, must give a Quorvane file name, option -f \n"},
      {{"-f", "c"}, "ERROR: must ask to check, -c, or to recover, -r\n"},
      {{"-f", "c", "-r", "2"}, "ERROR: must give an output name for recovered chain, option -o\n"},
      {{"-f", "c", "-r", "6", "-o", "r"}, "ERROR: impossible to recover more sample than is in the given file\n"},
      {{"-f", "c", "-r", "0", "-o", "r"}, "ERROR: invalid value for --recover: 0 (a whole number from 1 to"},
      {{"-f", "c", "-r", "two", "-o", "r"}, "ERROR: invalid value for --recover: two ("},
      {{"-f", "c", "-r", "-3", "-o", "r"}, "ERROR: invalid value for --recover: -3 ("},
      {{"-f", "c", "-r", "5abc", "-o", "r"}, "ERROR: invalid value for --recover: 5abc ("},
      {{"-f", "c", "-r", "4294967297", "-o", "r"}, "ERROR: invalid value for --recover: 4294967297 ("},
      {{"-f", "c", "--recover=1.5", "-o", "r"}, "ERROR: invalid value for --recover: 1.5 ("},
      {{"-f", "c", "-r", "2", "-o", "c"}, "is a file of the input chain"},
      {{"-f", "c", "-r", "2", "-o", "alias"}, "is a file of the input chain"},
      {{"-f", "c", "-r", "2", "-o", "data"}, ""},  // data.param/.chain absent: allowed, see below
      {{"-f", "../c", "-c"}, "ERROR: invalid chain name: ../c\n"},
      {{"-f", "c", "-r", "2", "-o", "a b"}, "ERROR: invalid chain name: a b\n"},
      {{"-f", "missing", "-c"}, "missing.param"},
      {{"-f", "c", "-x"}, "Purpose: checking and recovering"},
  };
  for (const Refusal& r : refusals) {
    if (r.message.empty()) continue;
    Outcome o = Salvork(r.args);
    EXPECT_EQ(o.status, 1) << r.args.back();
    EXPECT_NE((o.err + o.out).find(r.message), std::string::npos) << r.args.back() << ": " << o.err;
    ExpectInputUnchanged();
    EXPECT_FALSE(dir.Exists("r.chain"));
    EXPECT_FALSE(dir.Exists("r.param"));
  }
  // A foreign parameter record and a directory planted as the output.
  dir.Write("f.param", std::string(200, 'x'));
  Outcome foreign = Salvork({"-f", "f", "-c"});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_FALSE(foreign.err.empty());
  ASSERT_EQ(::mkdir(dir.File("d.chain").c_str(), 0755), 0);
  Outcome planted = Salvork({"-f", "c", "-r", "2", "-o", "d"});
  EXPECT_EQ(planted.status, 1);
  EXPECT_NE(planted.err.find("not a regular file"), std::string::npos) << planted.err;
  ExpectInputUnchanged();
}

TEST_P(RecoveryRefusalTest, HelpEndsWithStatusZero) {
  Outcome o = Salvork({"-h"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("Purpose: checking and recovering corrupted quorvane samples\n\n", 0), 0u);
  EXPECT_NE(o.out.find("-o or --out aName\t: Output result in new quorvane chain aName\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, RecoveryRefusalTest, ::testing::Values("bp"));

}  // namespace
