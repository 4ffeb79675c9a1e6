// Init files the launcher writes, compared byte for byte with golden files.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "InitScript.h"
#include "LauncherChecks.h"
#include "LauncherOptions.h"
#include "TestFiles.h"

namespace {

// The size test comes first because the subtraction is unsigned: with a shorter text it would wrap
// round and compare would throw instead of answering false.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* const kTree = "((t1:0.1,t2:0.2):0.05,t3:0.3);";

// Settings as the command line leaves them, with the profiles loaded the way the
// launcher loads them.
std::string initText(const std::string& model, const std::string& profiles, const std::string& data, bool topo,
                     int rates, int each, int size, int ncat, const std::string& alpha) {
  // The options, the profile list and the alphabet are globals shared by all calls, so they are
  // set afresh here before each text is built. The profile list is emptied separately, so rows
  // loaded for one case cannot reach the next.
  initopt();
  opt.model = model;
  opt.data = data;
  opt.nbratecat = rates;
  opt.saveeach = each;
  opt.chainsize = size;
  opt.nbcat = ncat;
  opt.hastopo = topo;
  empprofiles.clear();
  if (!profiles.empty()) {
    opt.doEmpirical = 1;
    opt.empirical = profiles;
    alphabet = alpha;
    // With "bp" the list stays empty even when a profile name is given; only "catbp" loads rows.
    if (model == "catbp") check_profiles();
  }
  return InitScriptText(opt, empprofiles, topo ? kTree : "");
}

TEST(InitScript, EachRecipeAndVariantMatchesItsGoldenFile) {
  struct Case {
    std::string goldenName;
    std::string model, profiles, data;
    bool topo;
    int rates, each, size, ncat;
    std::string alpha;
  };
  // The first two cases share one golden file although profile, category count and alphabet
  // differ, which pins that none of the three changes a single byte of the bp script.
  const Case cases[] = {
      {"init_bp", "bp", "", "data.nex", false, 4, 10, 10000, 50, ""},
      {"init_bp", "bp", "C20", "data.nex", false, 4, 10, 10000, 33, "dna"},  // bp ignores -p and -n
      {"init_bp_topo", "bp", "", "data.nex", true, 1, 1, 100, 50, ""},
      {"init_catbp", "catbp", "", "data.nex", false, 4, 10, 10000, 50, ""},
      {"init_catbp_topo", "catbp", "", "data.nex", true, 1, 1, 100, 50, ""},
      {"init_catbp_C20", "catbp", "C20", "prot.nex", false, 4, 10, 10000, 50, "protein"},
      {"init_catbp_C60_topo", "catbp", "C60", "prot.nex", true, 4, 10, 10000, 50, "protein"},
      {"init_catbp_profilefile", "catbp", dataFile("profiles4.txt"), "data.nex", false, 4, 10, 10000, 7, "dna"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initText(c.model, c.profiles, c.data, c.topo, c.rates, c.each, c.size, c.ncat, c.alpha),
              golden(c.goldenName))
        << c.goldenName;
  }
}

TEST(InitScript, ProfileRowsAndEndings) {
  std::string c60 = initText("catbp", "C60", "p.nex", false, 4, 10, 10000, 50, "protein");
  // The 50 categories passed in give way to the 60 rows of C60, numbered 0 to 59, so the row
  // looked for below is the last one.
  EXPECT_NE(c60.find("Nmode                 60\n"), std::string::npos);
  EXPECT_NE(c60.find("MoveType        back                    5     26       1\n"), std::string::npos);
  EXPECT_NE(c60.find("\n59\t0.0146571\t0.00243179\t0.000521057\t"), std::string::npos);
  // The space after the word matters: without it the search could not tell this entry from
  // "ModeStationaries".
  EXPECT_EQ(c60.find("ModeStationary "), std::string::npos);
  EXPECT_TRUE(endsWith(c60, "\nGamma                 1\n\n//\n"));

  // The searched text runs from the heading through rows 0, 1 and 2 straight into
  // "BPstationaries", so it also proves that no fourth row follows.
  std::string file = initText("catbp", dataFile("profiles4.txt"), "d.nex", false, 4, 10, 10000, 7, "dna");
  EXPECT_NE(file.find("ModeStationaries\n0\t0.25\t0.25\t0.25\t0.25\t\n1\t0.1\t0.2\t0.3\t0.4\t\n2\t0.99997\t1e-05\t1e-05\t1e-05\t\n"
                      "BPstationaries"),
            std::string::npos);

  std::string bp = initText("bp", "", "d.nex", false, 4, 10, 10000, 50, "");
  EXPECT_TRUE(endsWith(bp, "\nGamma            1\n\n\n//\n"));
  std::string catbp = initText("catbp", "", "d.nex", false, 4, 10, 10000, 50, "");
  // The four topology moves stand before the first SwitchMode line and after "back".
  size_t first = catbp.find("MoveType        BPspr");
  // Starting one past the first hit keeps find from returning the same line again.
  size_t second = catbp.find("MoveType        BPspr", first + 1);
  EXPECT_LT(first, catbp.find("SwitchMode"));
  EXPECT_GT(second, catbp.find("MoveType        back"));
}

TEST(InitScript, WrittenFileReplacesTheOldOne) {
  std::string dir = tempDir("dravel-init");
  initopt();
  opt.qvname = "c";
  opt.data = "d.nex";
  opt.model = "bp";
  std::string here = std::string(getenv("PWD") ? getenv("PWD") : ".");
  // The script is written under a relative name, so the test has to stand in its own directory
  // first and go back at the end, or later tests would run from there.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  { std::ofstream("init_c") << "old and longer than nothing"; }
  write_init_script();
  // The whole content is compared, so anything left of the old text, or added after it, would
  // show.
  EXPECT_EQ(slurp("init_c"), InitScriptText(opt, {}, ""));
  ASSERT_EQ(chdir(here.c_str()), 0);
}

}  // namespace
