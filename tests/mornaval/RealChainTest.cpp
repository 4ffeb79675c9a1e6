// The analysis programs on real chains: the launcher's init file, the chain
// created by brevold and run by quorvane with the launcher's own move schedule
// for a few samples, as `make example` makes them. wendrel writes the trees,
// mornaval every output, with the real logo programs, whose PostScript
// Ghostscript renders, and whose mapping document TeX compiles.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "ExampleTrees.h"
#include "HandWrittenChain.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "MapFileReader.h"
#include "MornavalRunner.h"
#include "Scratch.h"
#include "TexTools.h"

namespace {

struct RealChain {
  const char* label;
  const char* model;
  const char* example;
  const char* tree;  // fixed topology: mornaval is meant for such chains
};

const RealChain kChains[] = {
    {"bp_dna", "bp", "example-dna.nex", kDnaTree},
    {"catbp_protein", "catbp", "example-protein.nex", kProteinTree},
};

const int kSamples = 4;

class RealChains : public ::testing::TestWithParam<RealChain> {};

TEST_P(RealChains, TreesAncestralStatesMappingsAndLogos) {
  const RealChain& c = GetParam();
  ScratchDir dir;
  dir.CopyIn(ExampleFile(c.example), "data.nex");
  dir.Write("tree.tre", std::string(c.tree) + "\n");
  LaunchSettings settings;
  settings.chain = "c";
  settings.data = "data.nex";
  settings.model = c.model;
  settings.topology = "tree.tre";
  settings.modes = 5;
  settings.saveEvery = 1;
  settings.chainSize = kSamples;
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  const Outcome made = RunProgram("brevold", {"init_c", "c"}, dir.Path());
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome ran = RunProgram("quorvane", {"c"}, dir.Path());
  ASSERT_EQ(ran.status, 0) << ran.err;
  auto p = OpenChain(dir.Path(), "c", false);
  ASSERT_EQ(p->HowManySaved, kSamples);

  // wendrel: one tree per kept sample, read back by the suite's reader and by
  // Biopython, with the topology and lengths of the sample as the record
  // reader gives it
  ScratchDir trees;
  const Outcome w = RunProgram("wendrel", {"-f", "c", "-x", dir.Path(), "-b", "1", "-t", "-n"}, trees.Path());
  ASSERT_EQ(w.status, 0) << w.err;
  const std::vector<SampleTruth> samples = ReadSamples(dir.Path(), "c");
  const std::vector<std::string> lines = Lines(trees.Read("c.treelist"));
  ASSERT_EQ(static_cast<int>(lines.size()), kSamples - 1);
  const auto biopython = BiopythonClades(trees.Path(), "c.treelist");
  ASSERT_EQ(static_cast<int>(biopython.size()), kSamples - 1);
  for (int j = 0; j < kSamples - 1; j++) {
    ExpectSameClades(SuiteClades(lines[j]), CladesOf(samples[j + 1]), "suite reader");
    ExpectSameClades(biopython[j], CladesOf(samples[j + 1]), "Biopython");
  }
  EXPECT_EQ(Lines(trees.Read("c_NbBP.tre")).size(), 1u);

  // mornaval with every output and the real logo programs
  ScratchDir out;
  const Outcome m = RunMornaval({"-f", "c", "-x", dir.Path(), "-y", QUORV_BIN, "-b", "1", "-s", "-e", "-m",
                                 "-d", "-p", "0_1_2_3"},
                                out.Path());
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.err.find("WARNING, could not compute logo"), std::string::npos) << m.err;
  const mapfile::File bmap = mapfile::Parse(out.Read("ANC_c.Bmap"));
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(static_cast<int>(bmap.maps.size()), kSamples - 1);
  EXPECT_TRUE(dir.Exists("POST_c-prCprRprS.meanHplasy"));
  std::vector<std::string> postscript = {"ANC_c.emplogo.ps"};
  for (int n = p->Ntaxa; n < 2 * p->Ntaxa - 1; n++)
    postscript.push_back("ANC_c-branch" + std::to_string(n) + ".vantorpseq.ps");
  if (OnPath("gs")) {
    for (const std::string& ps : postscript) {
      ASSERT_TRUE(out.Exists(ps)) << ps;
      const ToolRun render = RunTool(out.Path(), {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                                   "-sDEVICE=png16m", "-r30", "-sOutputFile=" + ps + ".png", ps});
      EXPECT_EQ(render.status, 0) << ps << ": " << render.output;
      EXPECT_EQ(render.output.find("Error"), std::string::npos) << ps << ": " << render.output;
    }
  } else {
    ADD_FAILURE() << "Ghostscript is not installed: the logos were not rendered";
  }
  const std::string missing = MissingTexTools();
  if (!missing.empty()) GTEST_SKIP() << "TeX tools not installed (" << missing << "): documents not compiled";
  const TexBuild doc = CompileThroughDvips(out.Path(), "ANC_c.MAP1");
  EXPECT_TRUE(doc.ok) << doc.log;
  EXPECT_EQ(doc.pages, p->Nsite);
}

INSTANTIATE_TEST_SUITE_P(Models, RealChains, ::testing::ValuesIn(kChains),
                         [](const ::testing::TestParamInfo<RealChain>& info) { return info.param.label; });

}  // namespace
