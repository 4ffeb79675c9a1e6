// The shared enumerations are file formats: their numbers and words must not
// drift.

#include <gtest/gtest.h>

#include <sstream>

#include "QuorvStream.h"
#include "TempDir.h"
#include "MoveTypes.h"

namespace {

// Stored files hold these numbers, so an enumerator inserted in the middle would change the
// meaning of every later value in existing files.
TEST(Enumerations, NumberingIsFixed) {
  EXPECT_EQ(OVERWRITE, 0);
  EXPECT_EQ(APPEND, 4);
  EXPECT_EQ(tab_delimited, 0);
  EXPECT_EQ(space_filled, 1);
  EXPECT_EQ(FLUSH, 0);
  EXPECT_EQ(CLOSE, 1);
  EXPECT_EQ(TAB, 2);
  EXPECT_EQ(LINE, 3);
  EXPECT_EQ(No, 0);
  EXPECT_EQ(Yes, 1);
  // Listed in numeric order, so the array index is the expected number: JTT stands at index 4 and
  // must equal 4.
  const InitMode modes[] = {Random,  Uniform, Empirical, Poisson,      JTT,
                            mtREV,   WAG,     dayhoff,   Fixed,        Error,
                            FlatBPhyperP, EmpiricalBPhyperP, UniformBPhyperP};
  for (int k = 0; k < 13; k++) EXPECT_EQ(modes[k], k);
  const Prior priors[] = {Flat,   PowerLaw,         GammaInv, Dirichlet,    MultiGamma, Exponential,
                          OnOff,  GammaDistributed, Dirac,    GammaMixture, AlphaBased, BetaBased};
  for (int k = 0; k < 12; k++) EXPECT_EQ(priors[k], k);
  const ModelSwitchMode switches[] = {None, Thermo, RAS, SUB, BPI, TOPO};
  for (int k = 0; k < 6; k++) EXPECT_EQ(switches[k], k);
  EXPECT_EQ(ExpoResampling, 0);
  EXPECT_EQ(GammaResampling, 1);
}

TEST(Enumerations, MoveKindsTheirNamesAndMappedFlags) {
  struct Row {
    MoveType type;
    const char* name;
    Switch mapped;
  };
  // The row position is the move's number, and the name is the exact text to be printed. It cannot
  // be derived from the enumerator: beforeRoot becomes "BPbeforeRoot", MeanLengthHP becomes
  // "MeanLength" and RefStationaryM loses its M.
  const Row rows[] = {
      {Global, "Global", No},
      {Local, "Local", No},
      {NodeSliding, "NodeSliding", No},
      {TreeLength, "TreeLength", No},
      {OneBranchLength, "OneBranchLength", No},
      {AllBranchLength, "AllBranchLength", No},
      {DirRate, "DirRate", No},
      {Rate, "Rate", No},
      {Gamma, "Gamma", No},
      {Pconst, "Pconst", No},
      {RefStationaryM, "RefStationary", No},
      {RefStatCenterM, "RefStatCenter", No},
      {RefStatAlphaM, "RefStatAlpha", No},
      {ModeStationary, "ModeStationary", Yes},
      {ModeStatCenterM, "ModeStatCenter", No},
      {ModeStatAlphaM, "ModeStatAlpha", No},
      {ModeRelativeRate, "ModeRelativeRate", No},
      {SwitchMode, "SwitchMode", Yes},
      {Alpha, "Alpha", No},
      {RefRelativeRate, "RefRelativeRate", Yes},
      {BPcreateDelete, "BPcreateDelete", Yes},
      {BPmoveAbscisse, "BPmoveAbscisse", Yes},
      {BPmoveStationary, "BPmoveStationary", Yes},
      {beforeRoot, "BPbeforeRoot", Yes},
      {BPmoveHPVector, "BPmoveHPVector", No},
      {BPmoveHPConcentration, "BPmoveHPConcentration", No},
      {BPmoveBetaModeBP, "BPmoveBetaModeBP", No},
      {MeanLengthHP, "MeanLength", No},
      {BPnodeSliding, "BPnodeSliding", No},
      {BPspr, "BPspr", No},
      {BProot, "BProot", No},
      {BProotSliding, "BProotSliding", No},
      {HPmeanNBBP, "HPmeanNBBP", No},
      {back, "back", No},
  };
  // A new move kind needs a row here as well; without this stop the loop could run past the end of
  // rows.
  ASSERT_EQ(sizeof rows / sizeof rows[0], static_cast<size_t>(ConstMoveTypeNumber));
  for (int k = 0; k < ConstMoveTypeNumber; k++) {
    EXPECT_EQ(rows[k].type, k);
    EXPECT_EQ(std::string(MoveTypeRowOf(static_cast<MoveType>(k)).name), rows[k].name) << k;
    EXPECT_EQ(MoveTypeRowOf(static_cast<MoveType>(k)).mapped ? Yes : No, rows[k].mapped) << k;
  }
}

TEST(Enumerations, TextWordsOnPlainStreams) {
  std::ostringstream os;
  // A value without a word prints nothing at all, not even its number, so the out-of-range Switch
  // leaves two adjacent bars.
  os << Yes << '|' << No << '|' << static_cast<Switch>(2) << '|';
  // Exponential and BetaBased are valid priors but have no word, which explains the three bars
  // after "MultiGamma" in the expected text.
  os << Flat << '|' << PowerLaw << '|' << GammaInv << '|' << Dirichlet << '|' << MultiGamma << '|'
     << Exponential << '|' << BetaBased << '|';
  os << Random << '|' << Uniform << '|' << Empirical << '|' << Poisson << '|' << JTT << '|'
     << mtREV << '|' << WAG << '|' << dayhoff << '|' << Fixed << '|' << Error << '|'
     << UniformBPhyperP << '|';
  // Move 40 lies past the last of the 34 kinds and must also print nothing, so the text ends with
  // a bar.
  os << beforeRoot << '|' << MeanLengthHP << '|' << static_cast<MoveType>(40);
  EXPECT_EQ(os.str(),
            "Yes|No||Flat|PowerLaw|GammaInv|Dirichlet|MultiGamma|||"
            "Random|Uniform|Empirical|Poisson|JTT|mtREV|WAG|dayhoff|Fixed|||"
            "BPbeforeRoot|MeanLength|");
}

TEST(Enumerations, ValueWithoutWordKeepsThePendingTab) {
  TempDir dir;
  {
    otstream os(dir.File("dump"));
    os << Yes << No << LINE;
    // Each printed value brings one tab. Exponential and Error print no word and add no tab, so
    // the line is 1, 2 and Fixed with no empty column between them, and a reader counting columns
    // sees three.
    os << 1 << Exponential << 2 << Error << Fixed << LINE;
    os << Dirichlet << beforeRoot << LINE;
  }
  EXPECT_EQ(ReadWholeFile(dir.File("dump")),
            "Yes\tNo\t\n1\t2\tFixed\t\nDirichlet\tBPbeforeRoot\t\n");
}

// Words must match whole and in exact case, so "fixed" and "JTT " with a trailing blank both give
// Error. Printing and reading are not inverse: dayhoff is printed as a word but is not accepted
// back.
TEST(Enumerations, ReadModeKnowsOnlyTheInitStateWords) {
  const struct {
    const char* word;
    InitMode mode;
  } cases[] = {{"Uniform", Uniform}, {"Random", Random}, {"Empirical", Empirical},
               {"Fixed", Fixed},     {"Poisson", Poisson}, {"JTT", JTT},
               {"WAG", WAG},         {"mtREV", mtREV},     {"fixed", Error},
               {"dayhoff", Error},   {"Error", Error},     {"FlatBPhyperP", Error},
               {"", Error},          {"JTT ", Error}};
  // The quotes in the failure message make the empty word and the trailing blank visible.
  for (const auto& c : cases) EXPECT_EQ(ReadMode(c.word), c.mode) << '"' << c.word << '"';
}

}  // namespace
