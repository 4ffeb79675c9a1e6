// The state section of an init file: keyword texts and the state they give,
// refused texts with their messages, and the defaults that Initialise fills in.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "BreakpointInvariants.h"
#include "Constants.h"
#include "StateFixture.h"
#include "mystream.h"

namespace {

// Reads texts as state sections and leaves the state and its run parameters for the checks. Read
// loads the parameters anew and stores them in the fixture, because the state is built from a bare
// pointer to them. A further Read replaces the parameters of the state before it, so a test checks
// one state before it reads the next.
class InitStateTest : public ::testing::Test {
 protected:
  // The class keyword is needed because Random is also a plain value, as in the checks of InitRate
  // below. The seeder is a local object that is gone when SetUp returns, so the tests rely on the
  // seed lasting beyond it.
  void SetUp() override { class Random seeder(17); }

  // Reads `text` as a state section into a fresh state on `fixture`.
  std::unique_ptr<Quorvane> Read(const std::string& text, const std::string& fixture = "dna5.nex") {
    param = LoadParameters(fixture);
    auto q = std::make_unique<Quorvane>(param.get());
    std::string file = dir.File("section");
    WriteAll(file, text);
    itstream is(file);
    is >> *q;
    return q;
  }

  std::unique_ptr<MCParameters> param;
  ScratchDir dir;
};

// A section text and the check on what it gives. The check gets the parameters as well because a
// keyword can set a run parameter instead of a state value, as MappSamp does.
struct Accepted {
  const char* text;
  std::function<void(Quorvane&, MCParameters&)> check;
};

// The states are checked straight after reading, without Initialise, so what is seen is the
// reader's own result before defaults are filled in.
TEST_F(InitStateTest, KeywordsGiveTheirValues) {
  // The first four cases show how BPnumber treats odd input: 200 is cut to the limit of 150, a
  // word that is not a number gives 0, and -1 is kept as it is, while -3 is refused in the table
  // further down.
  const Accepted cases[] = {
      {"BPnumber 7 //", [](Quorvane& q, MCParameters&) { EXPECT_EQ(q.nbBP, 7); }},
      {"BPnumber 200 //", [](Quorvane& q, MCParameters&) { EXPECT_EQ(q.nbBP, 150); }},
      {"BPnumber many //", [](Quorvane& q, MCParameters&) { EXPECT_EQ(q.nbBP, 0); }},
      {"BPnumber -1 //", [](Quorvane& q, MCParameters&) { EXPECT_EQ(q.nbBP, -1); }},
      {"ModeStationaries Uniform //",
       [](Quorvane& q, MCParameters&) {
         // A name in place of numbers is stored as a choice and the flag stays No; the numbers of
         // the next case turn it to Yes.
         EXPECT_EQ(q.InitModeStat, Uniform);
         EXPECT_EQ(q.IsInitModeStat, No);
       }},
      {"Nmode 3 ModeStationaries\n0.1 0.2 0.3 0.4\n0.25 0.25 0.25 0.25\n0.7 0.1 0.1 0.1\n//",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.Nmode, 3);
         EXPECT_EQ(q.IsInitModeStat, Yes);
         EXPECT_EQ(std::vector<double>(q.Stationary[0], q.Stationary[0] + 4), (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
         EXPECT_EQ(std::vector<double>(q.Stationary[2], q.Stationary[2] + 4), (std::vector<double>{0.7, 0.1, 0.1, 0.1}));
       }},
      {"Nmode 2 ModeStationaries 0 0.1 0.2 0.3 0.4 1 0.4 0.3 0.2 0.1 //",
       [](Quorvane& q, MCParameters&) {
         // Here each row starts with its mode number. With 0 and 1 skipped, the ten numbers give
         // two rows of four, and mode 1 starts with 0.4.
         EXPECT_EQ(q.Stationary[1][0], 0.4);
         EXPECT_EQ(q.Stationary[1][3], 0.1);
       }},
      {"Nmode Nsite //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.Nmode, q.Nsite);
         for (int i = 0; i < q.Nsite; i++) EXPECT_EQ(q.Mode[i], i);
         EXPECT_EQ(q.IsInitModeAffiliation, No);
       }},
      {"Nmode 2 ModeAffiliations 0 1 1 0 0 1 1 0 0 1 1 0 //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.Mode, (std::vector<int>{0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}));
         EXPECT_EQ(q.IsInitModeAffiliation, Yes);
       }},
      {"Tree (((A:1,B:2):0.5,C:3):0.2,(D:1,E:1):0.3); //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.IsInitTree, Yes);
         EXPECT_EQ(q.IsInitBranchLength, Yes);
         // The five leaves A to E take labels 0 to 4 and the root takes 5. The inner nodes follow
         // from the root down: 6 joins A, B and C, and 7 joins A and B.
         EXPECT_EQ(q.root->label, 5);
         EXPECT_EQ(q.tree[7].left->label, 0);
         EXPECT_EQ(q.tree[7].right->label, 1);
         EXPECT_EQ(q.tree[7].branchLength, 0.5);
         EXPECT_EQ(q.tree[6].branchLength, 0.2);
         EXPECT_EQ(q.tree[1].branchLength, 2);
         EXPECT_EQ(q.root->branchLength, 0);
         // The sum is 1 + 2 + 0.5 + 3 + 0.2 + 1 + 1 + 0.3 = 9, with the root adding nothing.
         EXPECT_DOUBLE_EQ(q.GetLength(), 9.0);
       }},
      {"Tree (((A,B),C),(D,E)); //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.IsInitTree, Yes);
         EXPECT_EQ(q.IsInitBranchLength, No);
       }},
      {"Tree Random //", [](Quorvane& q, MCParameters&) { EXPECT_EQ(q.IsInitTree, No); }},
      {"MappSamp //", [](Quorvane&, MCParameters& p) { EXPECT_EQ(p.doMappSamp, Yes); }},
      {"Gamma 0.5 Pconst 0.1 Alpha 2 MeanLength 0.3 HPmeanNbBP 3 BPModeBeta 0.2 "
       "BPhyperParamConcentration 7 RefStatAlpha 2.5 ModeStatAlpha 3.5",
       [](Quorvane& q, MCParameters&) {
         // This section has no end marker, so reading has to stop at the end of the file as well.
         EXPECT_EQ(q.gamma, 0.5);
         EXPECT_EQ(q.IsInitGamma, Yes);
         EXPECT_EQ(q.pconst, 0.1);
         EXPECT_EQ(q.alpha, 2);
         EXPECT_EQ(q.MeanLength, 0.3);
         EXPECT_EQ(q.HPmeanNbBP, 3);
         EXPECT_EQ(q.betaModeBP, 0.2);
         EXPECT_EQ(q.BPhyperParamConcentration, 7);
         EXPECT_EQ(q.IsInitBPhyperParamConcentration, Yes);
         EXPECT_EQ(q.RefStatAlpha, 2.5);
         EXPECT_EQ(q.ModeStatAlpha, 3.5);
       }},
      {"Rates 1 2 3 4 5 6 7 8 9 10 11 12 //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.IsInitRate, Yes);
         EXPECT_EQ(q.rate[11], 12);
       }},
      {"Rates Random Gamma Fixed //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.InitRate, Random);
         EXPECT_EQ(q.IsInitGamma, No);
       }},
      {"RefRR WAG ModeRR Random RefStationaries 0.1 0.2 0.3 0.4 RefStatCenter Empirical //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.InitRefRR, WAG);
         EXPECT_EQ(q.InitModeRR, Random);
         EXPECT_EQ(q.IsInitRefStat, Yes);
         EXPECT_EQ(q.RefStationary[3], 0.4);
         EXPECT_EQ(q.InitRefStatCenter, Empirical);
       }},
      {"BPstationaries 0.1 0.2 0.3 0.4 //",
       [](Quorvane& q, MCParameters&) {
         // Four numbers are kept in a vector of their own under the choice Fixed, and the flag
         // stays No, unlike the flag of RefStationaries, which numbers set to Yes.
         EXPECT_EQ(q.InitBPstationaries, Fixed);
         EXPECT_EQ(q.BPfixedStationary, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
         EXPECT_EQ(q.IsInitBPstationaries, No);
       }},
      {"BPstationaries Whatever //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.InitBPstationaries, Random);
         EXPECT_EQ(q.IsInitBPstationaries, Yes);
       }},
      {"BPbeforeRoot Empirical BPratioGC Random BPhyperParamVector EmpiricalBPhyperP withPartial //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.IsInitBPbeforeRoot, Yes);
         EXPECT_EQ(q.InitBPbeforeRoot, Empirical);
         EXPECT_EQ(q.IsInitBPratioGC, Yes);
         EXPECT_EQ(q.InitBPratioGC, Random);
         EXPECT_EQ(q.InitBPhyperParamVector, EmpiricalBPhyperP);
         EXPECT_EQ(q.IsInitBPhyperParamVector, Yes);
         EXPECT_EQ(q.IsInitPruningWithPartial, Yes);
       }},
      {"BPbeforeRoot Sometimes BPratioGC Sometimes //",
       [](Quorvane& q, MCParameters&) {
         // The same unknown word has two effects: BPbeforeRoot falls back to Uniform, while
         // BPratioGC stays switched off.
         EXPECT_EQ(q.InitBPbeforeRoot, Uniform);
         EXPECT_EQ(q.IsInitBPratioGC, No);
       }},
      {"BranchLengths Random 0.2 0.3 //",
       [](Quorvane& q, MCParameters&) {
         EXPECT_EQ(q.InitInternalLength, 0.2);
         EXPECT_EQ(q.InitLeafLength, 0.3);
       }},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    // The cut of BPnumber 200 writes to stderr, which has its own test, so the text is caught and
    // dropped here. Google Test allows one stderr capture at a time, so it must be ended before
    // the next round.
    testing::internal::CaptureStderr();
    auto q = Read(c.text);
    testing::internal::GetCapturedStderr();
    c.check(*q, *param);
  }
}

TEST_F(InitStateTest, TooManyBreakpointsAreCutWithAMessage) {
  testing::internal::CaptureStderr();
  auto q = Read("BPnumber 200");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "too much breakpoint (constant MAXBP=150)\n");
}

TEST_F(InitStateTest, TheEndMarkerStopsTheSection) {
  param = LoadParameters("dna5.nex");
  Quorvane q(param.get());
  std::string file = dir.File("section");
  WriteAll(file, "Gamma 2 // Alpha 3");
  itstream is(file);
  is >> q;
  std::string next;
  is >> next;
  // The marker itself is consumed, so the next word is Alpha and not the two slashes.
  EXPECT_EQ(next, "Alpha");
  EXPECT_EQ(q.gamma, 2);
}

struct Refused {
  const char* text;
  const char* message;
};

TEST_F(InitStateTest, RefusedTextsEndWithTheirMessage) {
  // Nmode must lie from 1 to the number of sites, so 0 and 13 are refused on twelve sites. The
  // profile 0.1 + 0.2 + 0.3 + 0.5 adds up to 1.1 after its leading mode number 0. Tree2 stands
  // twice because the parameters ask for no topology integration: the first case checks the
  // warning, the second that the tree text is then left in the stream and its opening parentheses
  // are taken for a keyword.
  const Refused cases[] = {
      {"Foo //", "/section: error : does not recognise : Foo\n"},
      {"Gamma -2 //", "/section: error : Gamma : -2 is refused (it must be above 0)\ncannot read quorvane init state\n"},
      {"Tree Banana //", "cannot read quorvane init state\n"},
      {"RefRR 1 2 3 //", "error : cannot read relative rates number by number\ncannot read quorvane init state\n"},
      {"ModeRR 1 //", "error : cannot read relative rates number by number\ncannot read quorvane init state\n"},
      {"Nmode 0 //", "error in ReadNmode : bad number of modes 0\ncannot read quorvane init state\n"},
      {"Nmode 13 //", "error in ReadNmode : bad number of modes 13\ncannot read quorvane init state\n"},
      {"Nmode -007 //", "error in ReadNmode : bad number of modes -7\ncannot read quorvane init state\n"},
      {"ModeAffiliations x //", "is not a mode number"},
      {"Nmode 2 ModeAffiliations 0 1 5 0 0 1 1 0 0 1 1 0 //", "site 2 is given mode 5, outside 0 to 1"},
      {"BPnumber -3 //", "BPnumber : -3 is refused"},
      {"MeanLength abc //", "MeanLength : a number was expected"},
      {"Rates 1 2 x //", "Rates : a number was expected"},
      {"RefStationaries 0.1 0.2 -0.3 0.4 //", "composition : -0.3 is refused"},
      {"BPstationaries 0.1 6.4e307 0.3 0.4 //", "composition : 6.4e+307 is refused (it must be at most 1)"},
      {"ModeStationaries 0 0.1 0.2 0.3 0.5 //", "composition : the values sum to 1.1 instead of 1"},
      {"RefStatCenter 0.25 0.25 nan 0.25 //", "composition : a number was expected"},
      {"BranchLengths Fixed //", "BranchLengths"},
      {"Tree2 (((A,B),C),(D,E)); //",
       "Warning: Tree2 specified when no Quasistatic defined, no thormodynamique integration will be "
       "performed.\n"},
      {"Tree2 (((A,B),C),(D,E)); //", "/section: error : does not recognise : ((("},
      {"HPmeanNbBP -1 //", "HPmeanNbBP : -1 is refused"},
      {"Tree ((A:0.1,B:-0.2):0.1,C:0.3,(D:0.1,E:0.1):0.2); //", "has the branch length -0.2 (a length is"},
      {"Tree ((A,B),(C,Q)); //", "could not register tree from this stream with species from data file"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    // The statement runs in a child process, so the exit does not end the test program and the
    // next text starts afresh. Literal escapes characters such as parentheses, which the message
    // pattern would otherwise treat as operators.
    EXPECT_EXIT(Read(c.text), ::testing::ExitedWithCode(1), Literal(c.message));
  }
}

// An empty state section: everything from the defaults.
void ExpectDefaults(Quorvane& q, MCParameters& p, const double* rrTable) {
  EXPECT_EQ(q.gamma, 1);
  EXPECT_EQ(q.pconst, 0);
  EXPECT_EQ(q.alpha, 1);
  EXPECT_EQ(q.Nmode, 1);
  for (int i = 0; i < q.Nsite; i++) {
    EXPECT_EQ(q.rate[i], 1);
    EXPECT_EQ(q.Mode[i], 0);
  }
  // The rates are scaled to a mean of 1: an entry is multiplied by Nrr and divided by the sum of
  // the first Nrr entries. On DNA Nrr is 6, so the first six entries of the table are used and
  // scaled to add up to 6.
  double total = 0;
  for (int i = 0; i < q.Nrr; i++) total += rrTable[i];
  for (int i = 0; i < q.Nrr; i++) {
    EXPECT_NEAR(q.RefRR[i], rrTable[i] * q.Nrr / total, 1e-12);
    EXPECT_EQ(q.ModeRR[i], 1);
  }
  for (int k = 0; k < q.Nstate; k++) {
    EXPECT_EQ(q.RefStationary[k], p.EmpiricalFreq[k]);
    EXPECT_EQ(q.Stationary[0][k], p.EmpiricalFreq[k]);
    EXPECT_EQ(q.RefStatCenter[k], 1.0 / q.Nstate);
    EXPECT_EQ(q.ModeStatCenter[k], 1.0 / q.Nstate);
    EXPECT_EQ(q.statBPhyperParam[k], 1.0 / q.Nstate);
  }
  EXPECT_EQ(q.RefStatAlpha, 1);
  EXPECT_EQ(q.ModeStatAlpha, 1);
  // With the centre 1 / Nstate above, concentration times centre is 1 for each state, for example
  // 4 x 0.25 on DNA, which is a flat Dirichlet.
  EXPECT_EQ(q.BPhyperParamConcentration, q.Nstate);
  EXPECT_EQ(q.nbBP, 0);
  EXPECT_EQ(q.betaModeBP, 0.5);
  EXPECT_EQ(q.HPmeanNbBP, 1);
  EXPECT_EQ(q.IsInitBPbeforeRoot, No);
  EXPECT_EQ(q.root->branchLength, 0);
  EXPECT_EQ(CheckBreakpointInvariants(q), "");
}

TEST_F(InitStateTest, DefaultsOnProteinAndDna) {
  for (const char* fixture : {"protein4.nex", "dna5.nex"}) {
    SCOPED_TRACE(fixture);
    auto q = Read("//", fixture);
    q->Initialise();
    ExpectDefaults(*q, *param, JTT_RR);
  }
}

TEST_F(InitStateTest, NamedMatricesAndRefusedInitialisers) {
  auto q = Read("RefRR WAG RefStationaries Uniform //");
  q->Initialise();
  double total = 0;
  for (int i = 0; i < 6; i++) total += WAG_RR[i];
  for (int i = 0; i < 6; i++) EXPECT_NEAR(q->RefRR[i], WAG_RR[i] * 6 / total, 1e-12);
  auto p = Read("RefRR Poisson //");
  p->Initialise();
  for (int i = 0; i < 6; i++) EXPECT_EQ(p->RefRR[i], 1);

  // Reading accepts the name and the failure comes from Initialise, so both calls stand in the
  // statement that has to exit.
  EXPECT_EXIT(
      {
        auto r = Read("ModeStationaries mtREV //");
        r->Initialise();
      },
      ::testing::ExitedWithCode(1), Literal("could not find how to initialise\n5InitFile processing failed\n"));
  EXPECT_EXIT(
      {
        auto r = Read("Gamma Random //");
        r->Initialise();
      },
      ::testing::ExitedWithCode(1),
      Literal("error : does not know how to initialise gamma\nInitFile processing failed\n"));
}

TEST_F(InitStateTest, TheSecondTreeLeavesTheMainTreesFlagsAlone) {
  param = LoadParameters("dna5.nex", [](MCParameters& p) { p.MSMode = TOPO; });
  Quorvane q(param.get());
  std::string file = dir.File("section");
  WriteAll(file, "Tree2 (((A:1,B:1):1,C:1):1,(D:1,E:1):1); BPnumber 3 //");
  itstream is(file);
  is >> q;
  EXPECT_EQ(q.IsInitTree2, Yes);
  EXPECT_EQ(q.IsInitTree, No);
  EXPECT_EQ(q.IsInitBranchLength, No);
  EXPECT_EQ(q.nbBP2, 3);
  EXPECT_EQ(q.root2->label, 5);
  EXPECT_EQ(q.tree2[7].left->label, 0);
  q.Initialise();
  EXPECT_EQ(CheckBreakpointInvariants(q), "");
  // SwapTree exchanges the main tree and the second one in the members, so the same checker now
  // sees the second tree.
  q.SwapTree();
  EXPECT_EQ(q.nbBP, 3);
  EXPECT_EQ(CheckBreakpointInvariants(q), "");
  // the second tree takes the main tree's lengths, node by node, except that
  // the two roots trade theirs: both root branches have length 0
  q.SwapTree();
  const int root = q.root->label, root2 = q.root2->label;
  ASSERT_NE(root, root2);
  for (int j = 0; j < q.Nnode; j++) {
    // With roots 8 and 5, for example, tree2[8] has the length of tree[5] and tree2[5] the zero
    // length of tree[8]; the other nodes keep their index. Equal roots would leave nothing to
    // exchange, hence the assertion above.
    const int from = j == root ? root2 : j == root2 ? root : j;
    EXPECT_EQ(q.tree2[j].branchLength, q.tree[from].branchLength) << j;
  }
  EXPECT_EQ(q.root2->branchLength, 0.0);
  EXPECT_EQ(q.totalBranchLength2, q.totalBranchLenght);
}

TEST_F(InitStateTest, BreakpointsOfTheSecondTreeNeverLandOnItsRoot) {
  // The second root's index holds a positive length in the main tree; were it
  // copied, a breakpoint placed by length would hit the root branch (an error
  // that ends the run) about once in nine placements here.
  param = LoadParameters("dna5.nex", [](MCParameters& p) { p.MSMode = TOPO; });
  // Five seeds with 150 breakpoints each make 750 placements, so a root hit at one in nine could
  // hardly stay unseen.
  for (int seed = 1; seed <= 5; seed++) {
    class Random seeder(seed);
    Quorvane q(param.get());
    std::string file = dir.File("section");
    WriteAll(file, "Tree2 (((A:1,B:1):1,C:1):1,(D:1,E:1):1); BPnumber 150 //");
    itstream is(file);
    is >> q;
    q.Initialise();
    q.SwapTree();
    EXPECT_EQ(q.root->branchLength, 0.0) << seed;
    EXPECT_EQ(q.nbBP, 150) << seed;
    EXPECT_EQ(CheckBreakpointInvariants(q), "") << seed;
    q.SwapTree();
  }
}

TEST_F(InitStateTest, TheSecondTreeMustBeATree) {
  param = LoadParameters("dna5.nex", [](MCParameters& p) { p.MSMode = TOPO; });
  // A word in place of the tree, and the end marker directly after the keyword: neither is Newick
  // text.
  for (const char* section : {"Tree2 Random BPnumber 2 //", "Tree2 //"}) {
    SCOPED_TRACE(section);
    Quorvane q(param.get());
    std::string file = dir.File("section");
    WriteAll(file, section);
    EXPECT_EXIT(
        {
          itstream is(file);
          q.InitFromStream(is);
        },
        ::testing::ExitedWithCode(1), Literal("is not a tree; the second tree is given in Newick form\n"
                                              "cannot read quorvane init state\n"));
  }
}

TEST_F(InitStateTest, TopologyIntegrationWithoutASecondTreeStops) {
  param = LoadParameters("dna5.nex", [](MCParameters& p) { p.MSMode = TOPO; });
  Quorvane q(param.get());
  // No section is read, so there is no second tree and Initialise has to give up.
  EXPECT_EXIT(q.Initialise(), ::testing::ExitedWithCode(1),
              Literal("Error: thermodynamique integration bethween topologie without two topologie\n"));
}

}  // namespace
