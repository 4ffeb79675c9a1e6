// The posterior-predictive program run end to end on chains made in the test:
// which samples give replicates, reproducible replicates with the original gaps,
// the score table and distribution files, refusals, and calibration: scores of
// data simulated from the model itself are not extreme, while a composition that
// shifts along the tree is flagged under a model without breakpoints.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"

namespace {

// Replaces one line of the init file that begins with `key`.
void SetInitLine(const ScratchDir& dir, const std::string& key, const std::string& line) {
  std::string text = dir.Read("init_c");
  std::size_t at = text.find("\n" + key);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " line");
  std::size_t end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, line);
  dir.Write("init_c", text);
}

// A chain "c" of `samples` saved states on `alignment` (copied in as data.nex).
struct PosteriorChain {
  ScratchDir dir;
  std::unique_ptr<MCParameters> param;

  // Samples differ in their gamma shape unless `sameSamples` (every sample the
  // state the chain was created with).
  PosteriorChain(const std::string& alignmentText, int samples, bool withBreakpoints = true,
                 bool sameSamples = false) {
    dir.Write("data.nex", alignmentText);
    LaunchSettings settings;
    settings.chain = "c";
    settings.data = "data.nex";
    settings.model = "bp";
    if (WriteInitAsLauncher(dir.Path(), settings) != "dna") throw std::runtime_error("launcher refused");
    if (!withBreakpoints) SetInitLine(dir, "BPnumber", "BPnumber         0");
    class Random seeder(3);
    param = CreateChain(dir.Path(), "c", "init_c");
    for (int i = 0; i < samples; i++) {
      if (!sameSamples) {
        param->currentState->gamma = 0.8 + 0.05 * i;
        param->Update();
      }
      AppendSample(*param->currentState, dir.File("c.chain"));
    }
    param->HowManySaved = samples;
    WriteParameterRecord(*param, dir.File("c.param"));
  }

  Outcome Ostrel(const std::vector<std::string>& args) const { return RunProgram("ostrel", args, dir.Path()); }

  // The cells of an alignment file: one string of letters per taxon.
  std::vector<std::string> Rows(const std::string& name) const {
    std::vector<std::string> rows;
    std::istringstream text(dir.Read(name));
    std::string line;
    bool inMatrix = false;
    while (std::getline(text, line)) {
      if (line.find("Matrix") != std::string::npos) {
        inMatrix = true;
        continue;
      }
      if (!inMatrix || line.empty() || line[0] == ';') {
        if (line[0] == ';') inMatrix = false;
        continue;
      }
      std::istringstream words(line);
      std::string name_, cells;
      words >> name_ >> cells;
      rows.push_back(cells);
    }
    return rows;
  }
};

std::string ExampleDna() { return ReadWholeFile(ExampleFile("example-dna.nex")); }

// The lower-tail fraction of a statistic's line in the score table.
double TailOf(const std::string& table, const std::string& statistic) {
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(statistic + "\t", 0) != 0) continue;
    return std::stod(line.substr(line.rfind('\t') + 1));
  }
  throw std::runtime_error("no line " + statistic);
}

TEST(PosteriorPredictive, RetainedSamplesGiveConsecutiveReplicatesWithTheOriginalGaps) {
  PosteriorChain chain(ExampleDna(), 6);
  Outcome o = chain.Ostrel({"-f", "c", "-b", "2", "-a", "2", "-c", "2", "-s"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (int k = 0; k < 4; k++) EXPECT_TRUE(chain.dir.Exists("cSIM_" + std::to_string(k) + ".nex")) << k;
  EXPECT_FALSE(chain.dir.Exists("cSIM_4.nex"));

  const std::vector<std::string> original = chain.Rows("data.nex");
  for (int k = 0; k < 4; k++) {
    const std::vector<std::string> replicate = chain.Rows("cSIM_" + std::to_string(k) + ".nex");
    ASSERT_EQ(replicate.size(), original.size());
    for (std::size_t i = 0; i < original.size(); i++) {
      ASSERT_EQ(replicate[i].size(), original[i].size());
      for (std::size_t j = 0; j < original[i].size(); j++) {
        EXPECT_EQ(replicate[i][j] == '-', original[i][j] == '-') << "replicate " << k << " cell " << i << "," << j;
      }
    }
  }
  EXPECT_NE(chain.dir.Read("cSIM_0.nex"), chain.dir.Read("cSIM_1.nex"));

  // The same arguments write the same replicates (the generator starts at seed 1).
  std::vector<std::string> first;
  for (int k = 0; k < 4; k++) first.push_back(chain.dir.Read("cSIM_" + std::to_string(k) + ".nex"));
  ASSERT_EQ(chain.Ostrel({"-y", "c", "-b", "2", "-a", "2", "-c", "2", "-s"}).status, 0);
  for (int k = 0; k < 4; k++) EXPECT_EQ(chain.dir.Read("cSIM_" + std::to_string(k) + ".nex"), first[k]) << k;
}

TEST(PosteriorPredictive, ReplicatesWithThePosteriorSwitchesAreDrawnGivenTheObservedData) {
  PosteriorChain chain(ExampleDna(), 2);
  Outcome o = chain.Ostrel({"-f", "c", "-c", "3", "-s", "-i", "-j", "-k"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(chain.dir.Exists("cSIM_5.nex"));
}

TEST(PosteriorPredictive, ScoreTableAndDistributionFiles) {
  PosteriorChain chain(ExampleDna(), 5);
  ASSERT_EQ(chain.Ostrel({"-f", "c", "-s"}).status, 0);
  Outcome o = chain.Ostrel({"-f", "c", "-t", "5", "-o", "-m", "0-1_2-3", "-r", "tree"});
  EXPECT_EQ(o.status, 1);  // no labelled tree file yet
  chain.dir.Write("tree", "4\n((0,1),(2,3));\n");
  o = chain.Ostrel({"-f", "c", "-t", "5", "-o", "-m", "0-1_2-3", "-r", "tree"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "Output in file\t\tPOST_c.Ostrelscore\n");
  std::istringstream table(chain.dir.Read("POST_c.Ostrelscore"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(table, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + 4 + 10);
  EXPECT_EQ(lines[0], "\t\t true\t mean \t SD \t Zscore \t CI \t pValue ");
  EXPECT_EQ(lines[1].rfind("nStatePerSite\t", 0), 0u);
  EXPECT_EQ(lines[2].rfind("maxDiffToEmpD\t", 0), 0u);
  EXPECT_EQ(lines[3].rfind("homoplasie\t", 0), 0u);
  EXPECT_EQ(lines[4].rfind("minBiParCommonDiv\t", 0), 0u);
  EXPECT_NE(lines[5].find("Arvina_lenta\t"), std::string::npos);
  for (const char* name : {"POST_c.cumulDistribution", "POST_c.nStatePerSite_sortDistribution",
                                  "POST_c.minBiParCommonDiv_sortDistribution", "POST_c.distribution"})
    EXPECT_TRUE(chain.dir.Exists(name)) << name;
  std::istringstream histogram(chain.dir.Read("POST_c.distribution"));
  int rows = 0;
  double total = 0;
  for (std::string line; std::getline(histogram, line); rows++) {
    std::istringstream values(line);
    double centre, frequency;
    values >> centre >> frequency;
    total += frequency;
  }
  EXPECT_EQ(rows, 10);
  EXPECT_NEAR(total, 1.0, 1e-12);  // the maximum is counted

  // Another base name warns and names the table after it.
  ASSERT_EQ(::rename(chain.dir.File("cSIM_0.nex").c_str(), chain.dir.File("oSIM_0.nex").c_str()), 0);
  o = chain.Ostrel({"-f", "c", "-x", "o", "-t", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("base simulated dataset name different from c_SIM*.nex"), std::string::npos);
  EXPECT_TRUE(chain.dir.Exists("POST_o.Ostrelscore"));
  // A test in a directory of Nexus files only.
  o = chain.Ostrel({"-n", "data.nex", "-x", "o", "-t", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
}

TEST(PosteriorPredictive, RefusalsEndWithAMessageAndStatusOne) {
  PosteriorChain chain(ExampleDna(), 3);
  ASSERT_EQ(chain.Ostrel({"-f", "c", "-s"}).status, 0);
  chain.dir.Write("tree11", "11 ((0,1),((2,3),((4,5),((6,7),(8,(9,10))))));");
  chain.dir.Write("badtree", "4 ((0,1),(2,3)) ;");
  std::string shorter = chain.dir.Read("cSIM_1.nex");
  shorter.replace(shorter.find("ntax=10"), 7, "ntax=9");
  const std::size_t last = shorter.rfind("\nEstel_solus");
  shorter.erase(last, shorter.find('\n', last + 1) - last);
  chain.dir.Write("cSIM_1.nex", shorter);
  // The same cells read as amino acids: states beyond the four of the chain.
  std::string protein = chain.dir.Read("cSIM_0.nex");
  protein.replace(protein.find("datatype=dna"), 12, "datatype=protein");
  chain.dir.Write("pSIM_0.nex", protein);
  struct Refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{"-f", "c", "-t", "0"}, "0 simulated datasets to check"},
      {{"-t", "3"}, "but no original nex file given"},
      {{"-s"}, "cant proceed to simulation without a quorvane file name"},
      {{"-n", "data.nex", "-t", "3"}, "no simulated nex file name given"},
      {{"-f", "c", "-t", "3"}, "simulated datafile 1 has diffrent number of site or of taxa"},
      {{"-f", "c", "-x", "p", "-t", "1"}, "simulated datafile 0 has 20 states, the original datafile 4"},
      {{"-f", "c", "-t", "1", "-r", "tree11"}, "the labelled tree has 11 taxa"},
      {{"-f", "c", "-t", "1", "-r", "badtree"}, "badtree: bad labeled tree format"},
      {{"-f", "c", "-t", "1", "-m", "0-1_12"}, "taxon row 12"},
      {{"-f", "c", "-t", "1", "-m", "0-1"}, "taxon groups"},
      {{"-n", "data.nex", "-x", "zz", "-t", "1"}, "non existing file : zzSIM_0.nex"},
      {{"-f", "../c", "-s"}, "invalid chain name"},
      {{"-f", "c", "--bogus"}, "Purpose:"},
  };
  for (const Refusal& r : refusals) {
    Outcome o = chain.Ostrel(r.args);
    EXPECT_EQ(o.status, 1) << r.message;
    EXPECT_NE((o.err + o.out).find(r.message), std::string::npos) << r.message << "\n" << o.err;
  }
  // The help ends with status 0, even with other options.
  Outcome help = chain.Ostrel({"-f", "c", "-h", "-s"});
  EXPECT_EQ(help.status, 0);
  EXPECT_FALSE(chain.dir.Exists("cSIM_3.nex"));
}

// A replicate count far beyond the files on disk stops at the first missing file
// before any table of that many values is made. The child runs with a 2 GB
// address-space limit (not under AddressSanitizer, whose shadow needs more), so
// tables made for two thousand million replicates would fail rather than fill
// the machine's memory.
TEST(PosteriorPredictive, ACountBeyondTheReplicateFilesIsRefusedBeforeTablesAreMade) {
  PosteriorChain chain(ExampleDna(), 3);
  ASSERT_EQ(chain.Ostrel({"-f", "c", "-s"}).status, 0);
  const std::string dir = chain.dir.Path();
  Outcome o = RunInChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(126);
#ifndef __SANITIZE_ADDRESS__
    struct rlimit limit = {2L << 30, 2L << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
    std::string program = std::string(QUORV_BIN) + "ostrel";
    std::vector<std::string> words = {program, "-f", "c", "-t", "2000000000"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  });
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("non existing file : cSIM_3.nex"), std::string::npos) << o.err;
  EXPECT_FALSE(chain.dir.Exists("POST_c.Ostrelscore"));
}

TEST(PosteriorPredictive, ReplicatesNeverReplaceTheChainsAlignment) {
  PosteriorChain chain(ExampleDna(), 1);
  // A chain whose alignment is named like its first replicate.
  ScratchDir& dir = chain.dir;
  dir.Write("cSIM_0.nex", dir.Read("data.nex"));
  chain.param->DataFileSpec = "cSIM_0.nex";
  WriteParameterRecord(*chain.param, dir.File("c.param"));
  const std::string before = dir.Read("cSIM_0.nex");
  Outcome o = chain.Ostrel({"-f", "c", "-s"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("is the alignment file that was read in"), std::string::npos) << o.err;
  EXPECT_EQ(dir.Read("cSIM_0.nex"), before);
}

// Observed data simulated from the chain's own state: over repeated data sets the
// lower-tail fractions of the scores spread over (0, 1) instead of piling at an end.
TEST(PosteriorPredictiveCalibration, DataFromTheModelItselfAreNotFlagged) {
  PosteriorChain chain(ExampleDna(), 25, /*withBreakpoints=*/true, /*sameSamples=*/true);
  MCParameters& p = *chain.param;
  const auto observedData = p.Data;
  int extreme = 0, total = 0;
  double meanTail = 0;
  for (int replicate = 0; replicate < 12; replicate++) {
    class Random seeder(101 + 2 * replicate);  // one seed per replicate
    double** nodes = p.currentState->simulateData(Yes, Yes, Yes);
    p.currentState->deleteMornavalNodeBuffer(nodes);
    p.DataFileSpec = chain.dir.File("obs.nex");
    p.currentState->writeDataKestrin();
    p.DataFileSpec = "obs.nex";
    p.Data = observedData;
    WriteParameterRecord(p, chain.dir.File("c.param"));
    Outcome o = chain.Ostrel({"-f", "c", "-s", "-t", "25"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string table = chain.dir.Read("POST_c.Ostrelscore");
    for (const char* statistic : {"nStatePerSite", "maxDiffToEmpD"}) {
      double q = TailOf(table, statistic);
      extreme += (q <= 0.04 || q >= 1.0);
      meanTail += q;
      total++;
    }
  }
  meanTail /= total;
  EXPECT_LE(extreme, total / 3) << "tail fractions pile at the ends";
  EXPECT_GT(meanTail, 0.2);
  EXPECT_LT(meanTail, 0.8);
}

// Two clades of opposite composition: a model without breakpoints cannot make
// replicates whose taxa differ that much, so the composition score is extreme.
TEST(PosteriorPredictiveCalibration, ACompositionShiftingAlongTheTreeIsFlagged) {
  class Random draws(7);
  std::ostringstream nexus;
  nexus << "#NEXUS\n\nBegin data;\n    dimensions ntax=10 nchar=300;\n    format datatype=dna gap=-;\n    Matrix\n";
  const std::string atRich = "AATTAATTAC", gcRich = "GGCCGGCCGA";
  for (int i = 0; i < 10; i++) {
    nexus << "taxon" << i << "\t";
    const std::string& pool = i < 5 ? atRich : gcRich;
    for (int j = 0; j < 300; j++) nexus << pool[static_cast<int>(Random::Uniform() * pool.size())];
    nexus << "\n";
  }
  nexus << ";\nend;\n";
  PosteriorChain chain(nexus.str(), 30, /*withBreakpoints=*/false);
  ASSERT_EQ(chain.param->currentState->nbBP, 0);
  Outcome o = chain.Ostrel({"-f", "c", "-s", "-t", "30"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string table = chain.dir.Read("POST_c.Ostrelscore");
  EXPECT_DOUBLE_EQ(TailOf(table, "maxDiffToEmpD"), 1.0) << table;
  EXPECT_NE(table.find("*\ttaxon0\t"), std::string::npos) << table;
}

}  // namespace
