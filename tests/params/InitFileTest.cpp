// The init-file reader: a full file sets every field it names, and each
// refused text gives its exact message and status.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"
#include "MCParameters.h"
#include "TempDir.h"

namespace {

// Writes whole init files into a TempDir, has InitFromFile read them and checks the fields of
// MCParameters or the refusal. The reader works through the words in order, so a keyword can
// depend on earlier ones: states need an alignment, and sizes are fixed once the alignment is
// there. Accepted files are read in the test process, where a refusal would end the whole run;
// refused ones are read through RunInChild, which hands back status and message. The schedule of
// moves is checked in two stages, its entries while reading and its back loops later by
// checkBackMove.
const std::string kData = std::string(QUORV_TEST_DATA) + "params/";

}  // namespace

// Line breaks carry no meaning here: several keywords share a line, and a keyword takes as many
// words after it as it needs. The numbers are compared with EXPECT_EQ, without tolerance, because
// the same decimal text gives the same double in the file and in the source.
TEST(ParamsInitFile, FullFileSetsEveryField) {
  TempDir dir;
  dir.Write("init_full",
            "ModeFastCompute No\nBPmodel No\nKessamodel Dumramodel MappSamp\n"
            "fitHPmeanBP Yes increment No burnin 10 changeEach 5 step 0.5\n"
            "numberBPprior Poisson HPnbBPprior Flat BPmarkovOrder 1\n"
            "RefFastCompute No Beta 0.25 QuasiStatic 0.1 0.9 0.05 7 Burnin 8\n"
            "MSMode SUB DiscreteGamma 4\n"
            "DataFile " + kData + "dna.nex\n"
            "SaveEvery 20 StopAfter 300\n"
            "MoveType Global 2 0.5 3 MoveType back 1 1 0 End\n"
            "SavePartialLogLikelihoods Yes StorePartialLikelihoods Yes Normalise No\n"
            "AlphaPrior Flat LengthPrior PowerLaw RatePrior Flat 0.5 50 RefStatPrior MultiGamma\n"
            "ModeStatPrior MultiGamma RASModelSwitch 0.3 SUBModelSwitch 0.4 BPIModelSwitch 0.6\n"
            "StatMax 500 StatMin 1e-5 LengthMin 0.001 LengthMax 20\n"
            "MoveType BPbeforeRoot 4 0.125 9 End\n");
  // The path is the temporary directory, yet the alignment lies elsewhere: its full name in the
  // init file is used as it stands.
  MCParameters p("chain");
  p.SetPath(dir.Path());
  p.InitFromFile("init_full");

  EXPECT_EQ(p.ModeFastCompute, No);
  EXPECT_EQ(p.BPmodel, No);
  EXPECT_EQ(p.Kessamodel, Yes);
  EXPECT_EQ(p.Dumramodel, Yes);
  EXPECT_EQ(p.doMappSamp, Yes);
  EXPECT_EQ(p.loopOverHPmeanNbBP, Yes);
  EXPECT_EQ(p.HPmeanNbBPincrement, No);
  EXPECT_EQ(p.HPmeanNbBPburnin, 10);
  // The word in the file is changeEach, although the field speaks of a decrement.
  EXPECT_EQ(p.HPmeanNbBPdecrementEach, 5);
  EXPECT_EQ(p.HPmeanNbBPstep, 0.5);
  EXPECT_EQ(p.nbBPprior, Poisson);
  EXPECT_EQ(p.HPnbBPprior, Flat);
  EXPECT_EQ(p.MarkovOrder, 1);
  EXPECT_EQ(p.RefFastCompute, No);
  // Beta has its own keyword; the three numbers below come from QuasiStatic and leave it alone.
  EXPECT_EQ(p.Beta, 0.25);
  EXPECT_EQ(p.InitBeta, 0.1);
  EXPECT_EQ(p.FinalBeta, 0.9);
  EXPECT_EQ(p.BetaStep, 0.05);
  EXPECT_EQ(p.BurnIn, 8);  // "Burnin" comes after "QuasiStatic"
  EXPECT_EQ(p.MSMode, SUB);
  EXPECT_EQ(p.GammaNcat, 4);
  EXPECT_EQ(p.DataFileSpec, kData + "dna.nex");
  EXPECT_EQ(p.DataOK, 1);
  // The site count comes from the alignment: ten columns, one of them missing in every taxon.
  EXPECT_EQ(p.Nsite, 9);
  EXPECT_EQ(p.SaveEvery, 20);
  EXPECT_EQ(p.StopAfter, 300);
  EXPECT_EQ(p.SavePartialLogLikelihoods, Yes);
  EXPECT_EQ(p.StorePartialLikelihoods, 1);
  EXPECT_EQ(p.Normalise, No);
  EXPECT_EQ(p.AlphaPrior, Flat);
  EXPECT_EQ(p.LengthPrior, PowerLaw);
  EXPECT_EQ(p.RatePrior, Flat);
  // For the Flat rate prior the two numbers after the word are its bounds, lower one first.
  EXPECT_EQ(p.RateMin, 0.5);
  EXPECT_EQ(p.RateMax, 50);
  EXPECT_EQ(p.RefStatPrior, MultiGamma);
  EXPECT_EQ(p.ModeStatPrior, MultiGamma);
  EXPECT_EQ(p.RASModelSwitch, 0.3);
  EXPECT_EQ(p.SUBModelSwitch, 0.4);
  EXPECT_EQ(p.BPIModelSwitch, 0.6);
  EXPECT_EQ(p.StatMax, 500);
  EXPECT_EQ(p.StatMin, 1e-5);
  EXPECT_EQ(p.LengthMin, 0.001);
  EXPECT_EQ(p.LengthMax, 20);
  // Two blocks form one schedule.
  ASSERT_EQ(p.MoveTypeNumber, 3);
  // An entry is a name followed by repeat count, tuning value and a last whole number, stored at
  // the same index in the four arrays.
  EXPECT_EQ(p.MoveTypeArray[0], Global);
  EXPECT_EQ(p.NIterationArray[0], 2);
  EXPECT_EQ(p.deltaArray[0], 0.5);
  EXPECT_EQ(p.NArray[0], 3);
  // A back entry uses the same fields for a jump: "back 1 1 0" repeats once and goes back over one
  // entry.
  EXPECT_EQ(p.MoveTypeArray[1], back);
  // The file says BPbeforeRoot while the enumerator is beforeRoot. The second block continues at
  // index 2 instead of starting over at 0.
  EXPECT_EQ(p.MoveTypeArray[2], beforeRoot);
  EXPECT_EQ(p.NIterationArray[2], 4);
  EXPECT_EQ(p.deltaArray[2], 0.125);
  EXPECT_EQ(p.NArray[2], 9);
  // Settings no keyword names keep their defaults; no state without "InitState".
  EXPECT_EQ(p.TOPOModelSwitch, 0.0);
  EXPECT_EQ(p.GammaMin, 0.1);
  EXPECT_EQ(p.AlphaMax, 1000.0);
  // An alignment alone builds no states; they stay null until the file says InitState, so callers
  // have to test for that.
  EXPECT_EQ(p.GetCurrentState(), nullptr);
  EXPECT_EQ(p.GetNextState(), nullptr);
}

// Compares the two constructors on a sample of fields and pins the defaults that a file without
// the matching keyword leaves in place. Changing a default changes the meaning of init files that
// rely on it.
TEST(ParamsInitFile, ConstructorsDifferOnlyInName) {
  MCParameters a;
  MCParameters b("x");
  EXPECT_EQ(a.ChainName, "noChainName");
  EXPECT_EQ(b.ChainName, "x");
  EXPECT_EQ(a.Version, 2);
  EXPECT_EQ(a.SubVersion, 3);
  EXPECT_EQ(a.Path, "./");
  EXPECT_EQ(a.Normalise, Yes);
  EXPECT_EQ(a.RatePrior, Dirichlet);
  EXPECT_EQ(a.LengthPrior, Exponential);
  // This lies below the smallest normal double, about 2.2e-308, so it is a subnormal number and
  // has fewer significant bits than usual.
  EXPECT_EQ(a.TooSmall, 1e-320);
  EXPECT_EQ(a.SaveEvery, 100);
  EXPECT_EQ(a.StopAfter, -1);
  EXPECT_EQ(a.MSMode, None);
  EXPECT_EQ(a.HPnbBPprior, Exponential);
  // The arrays have their 100 slots from the start, the same number as the limit on schedule
  // entries. Their size therefore says nothing about the schedule's length, which is in
  // MoveTypeNumber.
  EXPECT_EQ(a.MoveTypeArray.size(), 100u);
  EXPECT_EQ(a.SuccessArray.size(), 100u);
  EXPECT_EQ(a.RASModelSwitch, b.RASModelSwitch);
  EXPECT_EQ(a.StatMax, b.StatMax);
}

// "Data" builds an alignment of missing cells from the two sizes given before it. After
// "fitHPmeanBP Yes", a word other than "increment" is swallowed and reading goes on, so "whatever"
// vanishes and SaveEvery is still understood.
TEST(ParamsInitFile, PlaceholderAlignmentAndDroppedFitWord) {
  TempDir dir;
  dir.Write("init", "Ntaxa 3 Nsite 4 Data fitHPmeanBP Yes whatever SaveEvery 7\n"
                    "RatePrior GammaInv\n");
  MCParameters p;
  p.SetPath(dir.Path());
  p.InitFromFile("init");
  EXPECT_EQ(p.DataOK, 1);
  EXPECT_EQ(p.Nnode, 5);
  ASSERT_EQ(p.Data.size(), 3u);
  // Four cells of -1, the code for missing, as in an alignment read from a file.
  EXPECT_EQ(p.Data[2], std::vector<int>(4, -1));
  EXPECT_EQ(p.SpeciesNames, std::vector<std::string>(3));
  EXPECT_EQ(p.loopOverHPmeanNbBP, Yes);
  EXPECT_EQ(p.SaveEvery, 7);
  EXPECT_EQ(p.RatePrior, GammaInv);
  // GammaInv takes no bounds from the file, unlike Flat.
  EXPECT_EQ(p.RateMin, 0.0001);
}

// The init file itself being absent is left to the caller as a thrown int. A missing alignment
// named inside an init file is different: the reader catches that, adds its own line and exits
// with 1, as the case MissingDataFile shows.
TEST(ParamsInitFile, MissingInitFileThrowsToTheCaller) {
  TempDir dir;
  MCParameters p;
  p.SetPath(dir.Path());
  const ChildOutcome run = RunInChild([&] {
    try {
      p.InitFromFile("init_absent");
    } catch (int) {
      _exit(7);
    }
  });
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.err, "non existing file : " + dir.File("init_absent") + "\n");
}

struct InitRefusal {
  // Used as the test's name, so no two cases may share it.
  const char* name;
  std::string text;
  // Both signs are needed because a message may name the init file or another file in the same
  // directory.
  std::string err;  // "@" stands for the init file's full name, "%" for the directory
};

class ParamsInitFileRefusal : public ::testing::TestWithParam<InitRefusal> {};

// The file is always called init_x, so messages that quote its name can be written once with a
// sign in place of the directory, which differs from run to run.
TEST_P(ParamsInitFileRefusal, GivesItsMessageAndStatusOne) {
  TempDir dir;
  const InitRefusal& r = GetParam();
  dir.Write("init_x", r.text);
  std::string expected = r.err;
  for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
    expected.replace(at, 1, dir.File("init_x"));
  }
  // Path() ends with its separator, so "%absent.nex" becomes a full file name without adding a
  // slash. This pass runs over the result of the first, so neither the directory nor the file name
  // may contain a percent sign.
  for (std::size_t at; (at = expected.find('%')) != std::string::npos;) {
    expected.replace(at, 1, dir.Path());
  }
  MCParameters p;
  p.SetPath(dir.Path());
  const ChildOutcome run = RunInChild([&] { p.InitFromFile("init_x"); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected);
}

namespace {

// Closing line of refusals that pass through the reader's common failure exit. Some checks, such
// as those on move names and on the size of pseudo data, end the process by themselves, and their
// cases leave it out.
const std::string kFailed = "InitFile processing failed\n";

std::string ManyEntries(int n) {
  std::string text = "MoveType";
  for (int i = 0; i < n; i++) text += std::string(" Global 1 0.1 1 ") + (i + 1 < n ? "MoveType" : "End");
  return text + "\n";
}

}  // namespace

// Several cases sit just past a limit: 101 entries, a jump over 101, 1001 taxa, and 1000 taxa with
// 100001 sites, which makes 100001000 cells against 100000000 allowed. "1O0" holds a letter O and
// must be refused as a word, not read as 1 or taken for the end of the file. "StopAfter" has no
// line end, so the file stops right after the keyword. In FitDropsMoveType the swallowed word is
// MoveType itself, which leaves "Global" to be read as a keyword.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamsInitFileRefusal,
    ::testing::Values(
        InitRefusal{"UnknownKeyword", "SaveEvery 10\nSaveEvry 10\n",
                    "error : cannot read \"SaveEvry\"\n" + kFailed},
        InitRefusal{"BadMoveName", "MoveType Flying 1 0.1 1 End\n", "error : cannot recognise Flying\n"},
        InitRefusal{"EnumeratorIsNotAMoveName", "MoveType beforeRoot 1 0.1 1 End\n",
                    "error : cannot recognise beforeRoot\n"},
        InitRefusal{"BadScheduleEnd", "MoveType Global 1 0.1 1 Stop\n",
                    "error when reading move type : Stop\n"},
        InitRefusal{"TooManyEntries", ManyEntries(101),
                    "error : more than 100 move schedule entries in init file @\n"},
        InitRefusal{"NegativeRepeats", "MoveType Local -1 0.1 1 End\n",
                    "error : the repeat count of move \"Local\" must lie between 0 and 2147483647 in "
                    "init file @, read -1\n" + kFailed},
        InitRefusal{"MistypedTuning", "MoveType Local 1 0,1 1 End\n",
                    "error : the tuning value of move \"Local\" expects a finite number in init file "
                    "@, read \"0,1\"\n" + kFailed},
        InitRefusal{"BackTooFar", "MoveType back 1 101 0 End\n",
                    "error : the back entry 0 of init file @ goes back over 101 entries; it must be 0 "
                    "to 100\n"},
        InitRefusal{"InitStateBeforeDataFile", "SaveEvery 10\nInitState\n",
                    "should specify data file before initstate\n" + kFailed},
        InitRefusal{"InitStateOnPlaceholder", "Ntaxa 3 Nsite 4 Data InitState\n",
                    "error : \"InitState\" needs an alignment read with \"DataFile\" in init file "
                    "@\n" + kFailed},
        InitRefusal{"MistypedNumberIsNotTheEnd", "SaveEvery 1O0\nStopAfter 5\n",
                    "error : \"SaveEvery\" expects a whole number in init file @, read \"1O0\"\n" +
                        kFailed},
        InitRefusal{"NumberMissingAtEnd", "StopAfter",
                    "error : \"StopAfter\" expects a whole number in init file @, but the file ends "
                    "there\n" + kFailed},
        InitRefusal{"SaveEveryZero", "SaveEvery 0\n",
                    "error : \"SaveEvery\" must lie between 1 and 2147483647 in init file @, read "
                    "0\n" + kFailed},
        InitRefusal{"NegativeGamma", "DiscreteGamma -2\n",
                    "error : \"DiscreteGamma\" must lie between 0 and 1000 in init file @, read "
                    "-2\n" + kFailed},
        InitRefusal{"NotANumber", "Beta nan\n",
                    "error : \"Beta\" expects a finite number in init file @, read \"nan\"\n" + kFailed},
        InitRefusal{"MarkovOrderWord", "BPmarkovOrder 01\n", "error after MarkovOrder\n" + kFailed},
        InitRefusal{"AlphaPriorMultiGamma", "AlphaPrior MultiGamma\n",
                    "error in choice of Alpha Prior \n" + kFailed},
        InitRefusal{"LengthPrior", "LengthPrior Gamma\n", "error in choice of Length prior\n" + kFailed},
        InitRefusal{"RatePrior", "RatePrior Dirac\n", "error in choice of Rate prior\n" + kFailed},
        InitRefusal{"RefStatPrior", "RefStatPrior Dirichlet\n",
                    "error in choive of Ref Stat Prior\n" + kFailed},
        InitRefusal{"ModeStatPrior", "ModeStatPrior x\n", "error in choive of Mode Stat Prior\n" + kFailed},
        InitRefusal{"MSMode", "MSMode topo\n", "error after MSMode\n" + kFailed},
        InitRefusal{"SwitchWord", "Normalise yes\n", "error after Normalise\n" + kFailed},
        InitRefusal{"StoreWord", "StorePartialLikelihoods 1\n",
                    "error after StorePartialLikelihoods\n" + kFailed},
        InitRefusal{"NumberBPprior", "numberBPprior Flat\n", "error after numberBPprior\n" + kFailed},
        InitRefusal{"HPnbBPprior", "HPnbBPprior Poisson\n", "error after HPnbBPprior\n" + kFailed},
        InitRefusal{"FitFirstWord", "fitHPmeanBP yes\n", "error after  fitHPmeanBP\n" + kFailed},
        InitRefusal{"FitDropsMoveType", "fitHPmeanBP Yes MoveType Global 1 0.1 1 End\n",
                    "error : cannot read \"Global\"\n" + kFailed},
        InitRefusal{"FitBlockBroken", "fitHPmeanBP Yes increment Yes burnin 10 step 0.5\n",
                    "fichier configuration, probleme avec fitHPmeanBP\n"},
        InitRefusal{"MissingDataFile", "DataFile absent.nex\n",
                    "non existing file : %absent.nex\n" + kFailed},
        InitRefusal{"NsiteAfterDataFile", "DataFile " + kData + "rna.nex\nNsite 5\n",
                    "error : \"Nsite\" after the alignment in init file @: the number of sites is the "
                    "alignment's\n" + kFailed},
        InitRefusal{"NtaxaAfterData", "Ntaxa 2 Nsite 3 Data Ntaxa 4\n",
                    "error : \"Ntaxa\" after the alignment in init file @: the number of taxa is the "
                    "alignment's\n" + kFailed},
        InitRefusal{"DataWithoutSizes", "Nsite 3 Data\n",
                    "error : \"Data\" needs \"Ntaxa\" and \"Nsite\" before it in init file @\n" + kFailed},
        InitRefusal{"SimulationSizeWord", "DataFile simulAA taxon 3 site 4\n",
                    "ERROR: in MCParameters::readSimulationSize, should read taxa\n"},
        InitRefusal{"SimulationSiteWord", "DataFile simulNUC taxa 3 sites 4\n",
                    "ERROR: in MCParameters::readSimulationSize, should read site\n"},
        InitRefusal{"SimulationTooLarge", "DataFile simulNUC taxa 1000 site 100001\n",
                    "error : the pseudo data of noChainName: an alignment of 1000 taxa and 100001 "
                    "sites is too large (at most 1000 taxa and 100000000 cells)\n"},
        InitRefusal{"PlaceholderTooLarge", "Ntaxa 1001 Nsite 1 Data\n",
                    "error : \"Data\" in init file @: an alignment of 1001 taxa and 1 sites is too "
                    "large (at most 1000 taxa and 100000000 cells)\n" + kFailed},
        InitRefusal{"TopologyModeAfterStates", "DataFile " + kData + "dna.nex\nInitState //\nMSMode TOPO\n",
                    "error : \"MSMode\" after the initial state in init file @: the states are already "
                    "built with the earlier setting\n" + kFailed},
        InitRefusal{"ModeFormAfterStates", "DataFile " + kData + "dna.nex\nInitState //\nModeFastCompute No\n",
                    "error : \"ModeFastCompute\" after the initial state in init file @: the states are "
                    "already built with the earlier setting\n" + kFailed},
        InitRefusal{"RefFormAfterStates",
                    "RefFastCompute No DataFile " + kData + "dna.nex\nInitState //\nRefFastCompute Yes\n",
                    "error : \"RefFastCompute\" after the initial state in init file @: the states are "
                    "already built with the earlier setting\n" + kFailed},
        InitRefusal{"GammaCategoriesAfterStates", "DataFile " + kData + "dna.nex\nInitState //\nDiscreteGamma 4\n",
                    "error : \"DiscreteGamma\" after the initial state in init file @: the states are "
                    "already built with the earlier setting\n" + kFailed},
        InitRefusal{"SimulationZeroTaxa", "DataFile simulNUC taxa 0 site 4\n",
                    "error : the number of taxa after \"taxa\" must be a whole number of at least 1\n"}),
    [](const ::testing::TestParamInfo<InitRefusal>& info) { return std::string(info.param.name); });

// Once the states exist, a setting that shapes them may be repeated with its present value but not
// changed: DiscreteGamma 2 passes here, while 4 after another setting is refused above. MSMode may
// still move to RAS, though not to TOPO.
TEST(ParamsInitFile, SettingsAfterTheStatesThatKeepTheirShape) {
  TempDir dir;
  dir.Write("init", "DiscreteGamma 2 DataFile " + kData + "dna.nex\nInitState //\n"
                    "DiscreteGamma 2 ModeFastCompute Yes RefFastCompute Yes MSMode RAS SaveEvery 5\n");
  MCParameters p;
  p.SetPath(dir.Path());
  p.InitFromFile("init");
  // ASSERT, because without states the lines below would prove nothing about settings that follow
  // them.
  ASSERT_NE(p.GetCurrentState(), nullptr);
  EXPECT_EQ(p.GammaNcat, 2);
  EXPECT_EQ(p.MSMode, RAS);
  // The last word of the file took effect, so nothing before it stopped the reading.
  EXPECT_EQ(p.SaveEvery, 5);
}

// 1000 taxa by 100000 sites are exactly the 100000000 cells allowed, so the size check lets them
// through and the failure has to come from the allocation itself.
TEST(ParamsInitFile, AnAllocationThatFailsEndsTheReadingWithItsMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // GTEST_SKIP returns from the test, so the limit below is never set in such a build.
  GTEST_SKIP() << "a limited address space clashes with the sanitizer's shadow memory";
#endif
  TempDir dir;
  dir.Write("init", "Ntaxa 1000 Nsite 100000 Data\n");  // 400 MB of cells
  MCParameters p;
  p.SetPath(dir.Path());
  const ChildOutcome run = RunInChild([&] {
    // 256L << 20 is 268435456 bytes, well under the 400 MB wanted. The limit belongs to a process,
    // so setting it in the child leaves the test program's own memory alone.
    const rlimit limit{256L << 20, 256L << 20};
    // Status 9 keeps a limit that could not be set apart from the expected refusal with 1.
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(9);
    p.InitFromFile("init");
  });
  EXPECT_EQ(run.status, 1);
  // Only the closing line appears: a failed allocation brings no message of its own.
  EXPECT_EQ(run.err, "InitFile processing failed\n");
}

// The largest schedule that fits; the case TooManyEntries covers one more. Together they catch a
// limit that is off by one in either direction.
TEST(ParamsInitFile, HundredEntriesFit) {
  TempDir dir;
  dir.Write("init", ManyEntries(100));
  MCParameters p;
  p.SetPath(dir.Path());
  p.InitFromFile("init");
  EXPECT_EQ(p.MoveTypeNumber, 100);
}

// The sizes stand directly after the pseudo name and are read from the same stream, so the next
// keyword must still be found after them.
TEST(ParamsInitFile, PseudoDataFromInitFile) {
  TempDir dir;
  dir.Write("init", "DataFile simulAA taxa 4 site 6 SaveEvery 3\n");
  MCParameters p("sim");
  p.SetPath(dir.Path());
  p.InitFromFile("init");
  EXPECT_EQ(p.doSimulation, Yes);
  // The name comes from the chain "sim", not from the word in the file.
  EXPECT_EQ(p.DataFileSpec, "sim.nex");
  EXPECT_EQ(p.Ntaxa, 4);
  EXPECT_EQ(p.Nsite, 6);
  EXPECT_EQ(p.SaveEvery, 3);
}

// A later DataFile wins over an earlier one. The simulation flag has to be taken back too, or the
// real alignment would go on being treated as pseudo data.
TEST(ParamsInitFile, RealAlignmentAfterPseudoDataIsNotSimulated) {
  TempDir dir;
  dir.Write("init", "DataFile simulAA taxa 4 site 6\nDataFile " + kData + "dna.nex\n");
  MCParameters p("sim");
  p.SetPath(dir.Path());
  p.InitFromFile("init");
  EXPECT_EQ(p.doSimulation, No);
  EXPECT_EQ(p.DataFileSpec, kData + "dna.nex");
  // Down from the 20 states that simulAA had set.
  EXPECT_EQ(p.Nstate, 4);
}

// A back entry repeats the entries before it, so two loops must be nested or apart. In init_ok,
// entry 2 goes back to 1 and entry 3 goes back to 0, which encloses the first loop. In init_bad,
// entry 3 goes back to 1 while entry 5 goes back to 2, into the middle of the loop from 1 to 3.
TEST(ParamsInitFile, OverlappingBackLoopsAreRefusedBeforeTheFirstCycle) {
  TempDir dir;
  dir.Write("init_ok", "MoveType Global 1 1 1 MoveType Local 1 1 1 MoveType back 2 1 0 "
                       "MoveType back 1 3 0 End\n");
  dir.Write("init_bad", "MoveType Global 1 1 1 MoveType Local 1 1 1 MoveType Gamma 1 1 1 "
                        "MoveType back 2 2 0 MoveType Rate 1 1 1 MoveType back 1 3 0 End\n");
  for (const char* name : {"init_ok", "init_bad"}) {
    MCParameters p;
    p.SetPath(dir.Path());
    // Both files are accepted here, since reading looks at entries one by one. Overlap is found
    // only by checkBackMove, which therefore has to run after the reading and before the schedule
    // is used.
    p.InitFromFile(name);
    const ChildOutcome run = RunInChild([&] { p.checkBackMove(); });
    // The conversion to std::string makes this compare the text; two char pointers would compare
    // addresses.
    if (std::string(name) == "init_ok") {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "ERROR in initfile, bad use of back move:  there are some infinit loop\n");
    }
  }
}
