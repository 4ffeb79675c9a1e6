// Every init file the launcher can write is read by the run parameters' init-file
// reader without error, with the schedule, settings and profiles it names.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "InitScript.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "TestFiles.h"
#include "MoveTypes.h"

namespace {

// The names match the rows that alignment() writes. The six lengths add up to 0.95 (0.1 + 0.2 +
// 0.05 + 0.3 + 0.1 + 0.2), the total checked on the state read back.
const char* const kTree = "((t1:0.1,t2:0.2):0.05,(t3:0.3,t4:0.1):0.2);";

// An alignment of four taxa and 70 sites, enough for 60 modes.
std::string alignment(const std::string& datatype, const std::string& letters) {
  std::string text = "#NEXUS\n\nBegin data;\n    dimensions ntax=4 nchar=70;\n    format datatype=" + datatype +
                     " gap=-;\n    Matrix\n";
  for (int t = 0; t < 4; t++) {
    std::string row;
    // Each taxon walks the letters with its own step and start, so the rows differ. For ACGTTGCA,
    // t1 reads A, C, G, T and so on, while t2 takes indexes 1, 3, 5, 7 and reads C, T, G, A.
    for (int s = 0; s < 70; s++) row += letters[(s * (t + 1) + t) % letters.size()];
    text += "t" + std::to_string(t + 1) + "  " + row + "\n";
  }
  return text + ";\nend;\n";
}

// The schedule as an independent reading of the text: (name, repeats, tuning, count).
struct Entry {
  std::string name;
  int repeats;
  double tuning;
  int count;
};
// Skips to each word MoveType and takes the four words after it, without using the reader under
// test, so a mistake there cannot cancel itself out. It relies on MoveType appearing in the text
// only as the keyword of a schedule line.
std::vector<Entry> scheduleOf(const std::string& text) {
  std::istringstream words(text);
  std::vector<Entry> entries;
  for (std::string w; words >> w;) {
    if (w != "MoveType") continue;
    Entry e;
    words >> e.name >> e.repeats >> e.tuning >> e.count;
    entries.push_back(e);
  }
  return entries;
}

struct Variant {
  std::string label;
  std::string model;
  std::string profiles;  // "", "C20", "C60" or a file
  bool topo;
  std::string datatype;
  // Counts every MoveType line, the back entry included. Fixing the topology lowers it, for bp
  // from 31 to 27, the four leading topology moves.
  int expectedEntries;
  int expectedModes;  // catbp only
};

TEST(InitParse, EveryVariantReadsBackWithItsScheduleAndSettings) {
  std::string dir = tempDir("dravel-parse");
  std::ofstream(dir + "/dna.nex") << alignment("dna", "ACGTTGCA");
  std::ofstream(dir + "/prot.nex") << alignment("protein", "ACDEFGHIKLMNPQRSTVWY");
  std::string profileFile = std::string(QUORV_TEST_DATA) + "launcher/profiles4.txt";
  const Variant variants[] = {
      {"bp", "bp", "", false, "dna", 31, 0},
      {"bp -T", "bp", "", true, "dna", 27, 0},
      {"bp -p C20", "bp", "C20", false, "protein", 31, 0},
      {"catbp", "catbp", "", false, "dna", 49, 50},
      {"catbp -T", "catbp", "", true, "protein", 41, 50},
      {"catbp -p C20", "catbp", "C20", false, "protein", 44, 20},
      {"catbp -p C60 -T", "catbp", "C60", true, "protein", 36, 60},
      {"catbp -p file", "catbp", profileFile, false, "dna", 44, 3},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.label);
    // opt, empprofiles and alphabet are globals that outlive a variant, so the options are set up
    // afresh and the profiles emptied before each one; otherwise a C60 run would leak into the
    // next.
    initopt();
    opt.model = v.model;
    opt.data = v.datatype == "dna" ? "dna.nex" : "prot.nex";
    // These values differ from the launcher's defaults (4, 10 and 10000), so the checks below
    // cannot pass on settings that were never read.
    opt.nbratecat = 3;
    opt.saveeach = 2;
    opt.chainsize = 77;
    opt.hastopo = v.topo;
    empprofiles.clear();
    if (!v.profiles.empty()) {
      opt.doEmpirical = 1;
      opt.empirical = v.profiles;
      // No data check runs here to find the alphabet, so it is set by hand before
      // check_profiles(), which refuses C20 and C60 for nucleotides.
      alphabet = v.datatype;
      // For bp the profiles stay empty, as the launcher ignores -p there; the variant with C20
      // must then match plain bp with 31 entries.
      if (v.model == "catbp") check_profiles();
    }
    std::string text = InitScriptText(opt, empprofiles, v.topo ? kTree : "");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reader opens it.
    std::ofstream(dir + "/init_c") << text;

    MCParameters p("c");
    // The path has to be set before reading, because both init_c and the alignment it names are
    // given without a directory.
    p.SetPath(dir + "/");
    p.InitFromFile("init_c");

    EXPECT_EQ(p.SaveEvery, 2);
    EXPECT_EQ(p.StopAfter, 77);
    EXPECT_EQ(p.GammaNcat, 3);
    EXPECT_EQ(p.Ntaxa, 4);
    EXPECT_EQ(p.Normalise, v.model == "bp" ? Yes : No);
    EXPECT_EQ(p.doMappSamp, Yes);

    std::vector<Entry> expected = scheduleOf(text);
    // Both sizes are asserted, not just expected, since the loop below indexes the two schedules
    // side by side.
    ASSERT_EQ(p.MoveTypeNumber, v.expectedEntries);
    ASSERT_EQ(static_cast<int>(expected.size()), v.expectedEntries);
    for (int i = 0; i < p.MoveTypeNumber; i++) {
      EXPECT_EQ(std::string(MoveTypeRowOf(p.MoveTypeArray[i]).name), expected[i].name) << i;
      EXPECT_EQ(p.NIterationArray[i], expected[i].repeats) << i;
      EXPECT_EQ(p.deltaArray[i], expected[i].tuning) << i;
      EXPECT_EQ(p.NArray[i], expected[i].count) << i;
      if (expected[i].name == "back") {
        // The back entry repeats exactly the lines after the leading topology moves.
        int leading = v.topo ? 0 : 4;
        // With a free topology a back entry at index 30, for example, must hold 26; with a fixed
        // tree it must hold 30. Adding or removing a leading move changes this number.
        EXPECT_EQ(static_cast<int>(expected[i].tuning), i - leading);
      }
    }
    p.checkBackMove();

    ASSERT_NE(p.GetCurrentState(), nullptr);
    // The settings and the initial state mean what the recipe intends.
    const bool bp = v.model == "bp";
    EXPECT_EQ(p.RefFastCompute, bp ? No : Yes);
    EXPECT_EQ(p.ModeFastCompute, bp ? No : Yes);
    EXPECT_EQ(p.RatePrior, GammaInv);
    EXPECT_EQ(p.LengthPrior, Exponential);
    EXPECT_EQ(p.nbBPprior, Poisson);
    EXPECT_EQ(p.HPnbBPprior, bp ? Exponential : Flat);
    EXPECT_EQ(p.ModeStatPrior, bp ? Flat : MultiGamma);
    EXPECT_EQ(p.MarkovOrder, 0);
    EXPECT_EQ(p.SUBModelSwitch, bp ? 0.0 : 1.0);
    EXPECT_EQ(p.BPIModelSwitch, 1.0);
    EXPECT_EQ(p.BPmodel, Yes);
    {
      Quorvane* state = p.GetCurrentState();
      EXPECT_EQ(state->nbBP, bp ? 10 : 20);
      EXPECT_EQ(state->HPmeanNbBP, 1);
      EXPECT_EQ(state->MeanLength, 0.1);
      EXPECT_EQ(state->gamma, 1);
      EXPECT_EQ(state->InitRefStat, Empirical);
      EXPECT_EQ(state->InitBPstationaries, Random);
      EXPECT_EQ(state->IsInitBPbeforeRoot, Yes);
      EXPECT_EQ(state->InitBPbeforeRoot, bp ? Random : Uniform);
      // The catbp state starts from uniform frequencies, 0.25 each for four states, while the
      // reference frequencies come from the data in both models.
      for (int k = 0; k < state->Nstate; k++) {
        EXPECT_EQ(state->RefStationary[k], p.EmpiricalFreq[k]);
        if (!bp) {
          EXPECT_EQ(state->BPbeforeRoot[k], 1.0 / state->Nstate);
          EXPECT_EQ(state->statBPhyperParam[k], 1.0 / state->Nstate);
        }
      }
      if (bp) {
        EXPECT_EQ(state->InitRefRR, Random);
        EXPECT_EQ(state->InitModeStat, Uniform);
      } else {
        EXPECT_EQ(state->ModeStatAlpha, 10);
        if (v.profiles.empty()) {
          EXPECT_EQ(state->InitModeStat, Random);
        }
      }
      if (v.topo) {
        // The given tree, with its lengths: t1 and t2 are a cherry, t3 and t4 another.
        EXPECT_NEAR(state->GetLength(), 0.95, 1e-12);
        EXPECT_EQ(state->tree[0].up, state->tree[1].up);
        EXPECT_EQ(state->tree[2].up, state->tree[3].up);
        EXPECT_EQ(state->tree[0].branchLength, 0.1);
      }
    }
    if (v.model == "catbp") {
      Quorvane* state = p.GetCurrentState();
      EXPECT_EQ(state->Nmode, v.expectedModes);
      for (size_t m = 0; m < empprofiles.size(); m++) {
        for (int k = 0; k < Nstate; k++) {
          // The profiles pass through text, so the bound is relative and fits rounding to six
          // significant digits: 0.1 may be off by 5e-7. The small constant keeps the bound above
          // zero for a frequency of 0.
          EXPECT_NEAR(state->GetStationary(static_cast<int>(m), k), empprofiles[m][k],
                      5e-6 * empprofiles[m][k] + 1e-12);
        }
      }
    }
  }
}

// Free per-site rates (no rate categories) and a chain without a size limit are
// settings the launcher writes as they are and the init-file reader takes.
TEST(InitParse, NoRateCategoriesAndNoSizeLimitReadBack) {
  std::string dir = tempDir("dravel-parse");
  std::ofstream(dir + "/dna.nex") << alignment("dna", "ACGTTGCA");
  for (const char* model : {"bp", "catbp"}) {
    SCOPED_TRACE(model);
    initopt();
    opt.model = model;
    opt.data = "dna.nex";
    opt.nbratecat = 0;
    opt.chainsize = -1;
    // The list is global and may still hold profiles from a test that ran earlier in this process.
    empprofiles.clear();
    std::string text = InitScriptText(opt, empprofiles, "");
    EXPECT_NE(text.find("DiscreteGamma   0\n"), std::string::npos);
    // The two recipes pad this setting to different widths, hence one text per model. The blank
    // line after -1 makes sure that the value ends there.
    EXPECT_NE(text.find(std::string(model) == "bp" ? "StopAfter       -1\n\n" : "StopAfter               -1\n\n"),
              std::string::npos);
    std::ofstream(dir + "/init_c") << text;
    MCParameters p("c");
    p.SetPath(dir + "/");
    p.InitFromFile("init_c");
    // Both special values must arrive unchanged, not be replaced by a default or taken for an
    // error.
    EXPECT_EQ(p.GammaNcat, 0);
    EXPECT_EQ(p.StopAfter, -1);
  }
}

}  // namespace
