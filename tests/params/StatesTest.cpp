// The two model states held by the run parameters: created by "InitState",
// Reset and Update, and the init-file keywords refused once they exist.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChildRun.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SubMatrix.h"
#include "TempDir.h"

namespace {

// The data directory comes from a compile-time definition; the trailing "/" lets file names be
// appended directly.
const std::string kData = std::string(QUORV_TEST_DATA) + "params/";

// Writes the state's record to a file and returns its bytes, so two states can be compared by
// everything the record holds instead of field by field. Callers give the two states different
// file names.
std::string StateBytes(const TempDir& dir, Quorvane& state, const std::string& name) {
  {
    // The inner block destroys the stream before the file is read back; a read while it was still
    // open could miss buffered bytes.
    ocstream os(dir.File(name));
    os << state;
  }
  return dir.Read(name);
}

// Builds the parameters of a chain "s" inside the test directory from the text of an init file.
// SetPath has to come before InitFromFile, because the init file is given by its bare name and is
// looked up under that path.
std::unique_ptr<MCParameters> Read(const TempDir& dir, const std::string& text) {
  dir.Write("init_s", text);
  auto p = std::make_unique<MCParameters>(dir.Path() + "s");
  p->SetPath(dir.Path());
  p->InitFromFile("init_s");
  return p;
}

}  // namespace

TEST(ParamsStates, InitStateCreatesBothAndUpdateMakesThemEqual) {
  TempDir dir;
  auto p = Read(dir, "DataFile " + kData + "dna.nex\nMoveType Global 1 0.1 1 End\nInitState\n//\n");
  ASSERT_NE(p->GetCurrentState(), nullptr);
  ASSERT_NE(p->GetNextState(), nullptr);
  EXPECT_NE(p->GetCurrentState(), p->GetNextState());
  // These values differ from what Reset leaves behind, so the zeros checked below can only come
  // from Reset, and the surviving 3 shows which counter it does not touch.
  p->NCallArray[0] = 5;
  p->SuccessArray[0] = 2.5;
  p->TimeArray[0] = 3;
  p->HowManySaved = 4;
  p->LogProbInfCount = 2;
  p->nbAcceptedCreateBP = 3;
  p->Reset();
  EXPECT_EQ(p->NCallArray[0], 0);
  EXPECT_EQ(p->SuccessArray[0], 0.0);
  EXPECT_EQ(p->TimeArray[0], 0.0);
  EXPECT_EQ(p->HowManySaved, 0);
  EXPECT_EQ(p->LogProbInfCount, 0);
  EXPECT_EQ(p->nbAcceptedCreateBP, 3);  // Reset leaves the breakpoint counters alone
  // MSMode None: neither the power nor a switch weight moves.
  EXPECT_EQ(p->Beta, 1.0);
  EXPECT_EQ(p->RASModelSwitch, 1.0);
  EXPECT_EQ(p->SUBModelSwitch, 1.0);
  EXPECT_EQ(StateBytes(dir, *p->currentState, "a"), StateBytes(dir, *p->nextState, "b"));
  EXPECT_EQ(p->currentState->mLogPosterior, p->nextState->mLogPosterior);
}

TEST(ParamsStates, ResetPutsTheSwitchedValueAtItsStart) {
  TempDir dir;
  // The first number after QuasiStatic is the start of the switched value: 0.25 here, which Reset
  // must put in the parameters and in both states, not just in one of them.
  auto p = Read(dir, "MSMode Thermo QuasiStatic 0.25 1 0.05 0\nDataFile " + kData +
                         "dna.nex\nInitState\n//\n");
  p->Reset();
  EXPECT_EQ(p->Beta, 0.25);
  EXPECT_EQ(p->currentState->Beta, 0.25);
  EXPECT_EQ(p->nextState->Beta, 0.25);

  TempDir dir2;
  // The same position in the line now feeds the RAS switch, so 0.5 lands there while the power
  // stays at 1.
  auto q = Read(dir2, "MSMode RAS QuasiStatic 0.5 1 0.05 0\nDataFile " + kData +
                          "dna.nex\nInitState\n//\n");
  q->Reset();
  EXPECT_EQ(q->RASModelSwitch, 0.5);
  EXPECT_EQ(q->Beta, 1.0);
}

TEST(ParamsStates, WithoutInitStateResetIsRefused) {
  TempDir dir;
  auto p = Read(dir, "DataFile " + kData + "dna.nex\n");
  // Reset ends the process with status 1 here, so it runs in a child to keep the test program
  // alive. The init file is read in the parent beforehand, which leaves only Reset's own message
  // to compare.
  const ChildOutcome run = RunInChild([&] { p->Reset(); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "error : chain " + dir.Path() +
                         "s has no model state: its init file has no \"InitState\" section\n");
}

// One init file that must be refused: what follows a complete state section, and the whole error
// output expected for it.
struct AfterStates {
  // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
  // only letters, digits and underscores.
  const char* name;
  std::string tail;  // keywords after the state section
  std::string err;   // "@" stands for the init file's name
};

class ParamsKeywordsAfterStates : public ::testing::TestWithParam<AfterStates> {};

TEST_P(ParamsKeywordsAfterStates, AreRefused) {
  TempDir dir;
  dir.Write("init_s", "DataFile " + kData + "dna.nex\nInitState\n//\n" + GetParam().tail);
  std::string expected = GetParam().err;
  // The directory is new for each test, so the file name can only be filled in at run time. Only
  // the first "@" is replaced, and a case without one would make replace throw, so an expected
  // message needs exactly one.
  expected.replace(expected.find('@'), 1, dir.File("init_s"));
  MCParameters p(dir.Path() + "s");
  p.SetPath(dir.Path());
  // Only the reading runs in the child, since it is the step that exits; the output is compared in
  // full, including the closing line on the failed init file.
  const ChildOutcome run = RunInChild([&] { p.InitFromFile("init_s"); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsKeywordsAfterStates,
    ::testing::Values(
        AfterStates{"DataFile", "DataFile " + kData + "rna.nex\n",
                    "error : \"DataFile\" after the initial state in init file @: the states are "
                    "already built on the alignment\nInitFile processing failed\n"},
        AfterStates{"Data", "Data\n",
                    "error : \"Data\" after the initial state in init file @: the states are already "
                    "built on the alignment\nInitFile processing failed\n"},
        AfterStates{"SecondInitState", "InitState\n//\n",
                    "error : a second \"InitState\" in init file @: the initial state is already "
                    "read\nInitFile processing failed\n"}),
    [](const ::testing::TestParamInfo<AfterStates>& info) { return std::string(info.param.name); });

TEST(ParamsStates, SettingsAfterTheStateSectionAreRead) {
  TempDir dir;
  // The counterpart of the refusals above: a setting that does not touch the alignment or the
  // states still takes effect after the state section.
  auto p = Read(dir, "DataFile " + kData + "dna.nex\nInitState\n//\nSaveEvery 7\n");
  EXPECT_EQ(p->SaveEvery, 7);
}

TEST(ParamsStates, UpdateInTopoModeCopiesBothTrees) {
  TempDir dir;
  // The two trees pair the taxa differently, alpha with beta in the first and alpha with gamma in
  // the second, so a swap changes the topology that a state shows. The switch starts at 0, the
  // first number of the mode line.
  auto p = Read(dir, "MSMode TOPO QuasiStatic 0 1 0.5 0\nDataFile " + kData +
                         "dna.nex\nInitState\nTree ((alpha:0.1,beta:0.2):0.3,(gamma:0.1,delta:0.4):0.2);\n"
                         "Tree2 ((alpha:0.1,gamma:0.2):0.3,(beta:0.1,delta:0.4):0.2);\n//\n");
  p->Reset();
  EXPECT_EQ(p->TOPOModelSwitch, 0.0);
  // The state record holds both trees in this mode.
  EXPECT_EQ(StateBytes(dir, *p->currentState, "a"), StateBytes(dir, *p->nextState, "b"));
  // Each state shows its main tree: swapping one of them alone tells them apart.
  p->nextState->SwapTree();
  EXPECT_NE(StateBytes(dir, *p->currentState, "a"), StateBytes(dir, *p->nextState, "b"));
  p->nextState->SwapTree();
}

TEST(ParamsSubMatrix, TakesStatesAndNormalisationFromTheParameters) {
  MCParameters p;
  p.SetPath(kData);
  p.ReadDataFromFile("dna.nex");
  // Set before the matrix is built, because the matrix takes this setting from the parameters in
  // its constructor.
  p.Normalise = No;
  SubMatrix m(&p);
  EXPECT_EQ(m.Nstate, 4);
  EXPECT_EQ(m.Normalise, No);
  EXPECT_EQ(m.mParam, &p);
  // Unnormalised: the rate from i to j is pi_j * rho_ij.
  for (int i = 0; i < 4; i++) m.Stationary(i) = 0.1 * (i + 1);
  // Only pairs with i below j are filled in. Reading the rate from 3 to 1 further down therefore
  // also checks that one relative rate serves both directions.
  for (int i = 0; i < 4; i++) {
    for (int j = i + 1; j < 4; j++) m.RelativeRate(i, j) = 2.0;
  }
  // The entries are read only after this call, which turns the frequencies and relative rates set
  // above into the rate array.
  m.ComputeArray();
  // Frequency of state 3 times the relative rate, 0.4 * 2 = 0.8; the next check uses state 1, 0.2
  // * 2 = 0.4.
  EXPECT_NEAR(m(0, 3), 0.8, 1e-12);
  EXPECT_NEAR(m(3, 1), 0.4, 1e-12);
}

TEST(ParamsStates, ScheduleOperationsOfTheStates) {
  TempDir dir;
  auto p = Read(dir, "MappSamp\nDataFile " + kData + "dna.nex\nInitState\n//\n");
  p->Reset();
  MCParameters::ScheduleOperations ops = p->StateScheduleOperations();
  EXPECT_FALSE(ops.holdsMapping());
  ops.deleteMappings();  // nothing held: nothing to drop
  EXPECT_FALSE(ops.holdsMapping());
  EXPECT_EQ(p->currentState->isInitFULLmapp, No);
  // Planted in one state only, so the two disagree until refreshEnergies has run; the equalities
  // below would fail if it left this value in place.
  p->currentState->mLogPosterior = 12345;
  ops.refreshEnergies();
  EXPECT_NE(p->nextState->mLogPosterior, -1);
  EXPECT_EQ(p->currentState->mLogPrior, p->nextState->mLogPrior);
  EXPECT_EQ(p->currentState->mLogSampling, p->nextState->mLogSampling);
  EXPECT_EQ(p->currentState->mLogPosterior, p->nextState->mLogPosterior);
  EXPECT_EQ(p->currentState->mSiteLogSampling, p->nextState->mSiteLogSampling);
}

// With substitution mapping on and the breakpoint side weighted 0, the compressed
// CAT x breakpoint caches are not kept by the likelihood; drawing a history must
// still work on both states, as the schedule walk asks before a mapped move.
TEST(ParamsStates, MappingDrawWorksWhenTheBreakpointSideIsWeightedZero) {
  TempDir dir;
  auto p = Read(dir, "DataFile " + kData + "dna.nex\nMappSamp\nMoveType Global 1 0.1 1 End\n"
                     "InitState\n//\n");
  p->Update();
  // The premise of the test: if the breakpoint side had any weight, the draw below would no longer
  // exercise the case described above.
  ASSERT_EQ(p->BPIModelSwitch, 0.0);
  const double minusLogDensity = p->nextState->computeCurrentFULLmapp();
  EXPECT_TRUE(std::isfinite(minusLogDensity));
  // The receiver is the destination: the history drawn on the next state is copied to the current
  // one, together with its stored probability.
  p->currentState->CloneFULLmapp(p->nextState.get());
  EXPECT_EQ(p->currentState->lastProbaMapping, p->nextState->lastProbaMapping);
  // Computes the density again from the history held and compares it with the value returned by
  // the draw. The tolerance is relative, so a value of 500 may differ by 5e-7.
  EXPECT_NEAR(p->nextState->FULLmappProba(), minusLogDensity, 1e-9 * std::fabs(minusLogDensity));
  p->nextState->deleteFULLmapp();
  p->currentState->deleteFULLmapp();
}
