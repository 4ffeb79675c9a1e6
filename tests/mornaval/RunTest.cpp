// mornaval run end to end on chains written by hand: every output of a full
// run, its reproducibility, the mapping schedule, the logo programs it starts,
// the prompt, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "HandWrittenChain.h"
#include "MapFileReader.h"
#include "MCParameters.h"
#include "MornavalRunner.h"
#include "Scratch.h"

namespace {

const ChainModel kBpDna = {"bp_dna", "bp", "example-dna.nex"};
const ChainModel kCatbpProtein = {"catbp_protein", "catbp", "example-protein.nex"};

// The cells of the chain's alignment that are missing, per taxon.
std::vector<std::vector<int>> GapsOf(const ScratchDir& chainDir, const std::string& chain) {
  auto p = OpenChain(chainDir.Path(), chain, false);
  // A taxon without gaps keeps an empty list, and sites are in rising order, so the result can be
  // compared directly with the gaps of a parsed map file.
  std::vector<std::vector<int>> gaps(p->Ntaxa);
  for (int j = 0; j < p->Ntaxa; j++)
    for (int s = 0; s < p->Nsite; s++)
      if (p->Data[j][s] == -1) gaps[j].push_back(s);
  return gaps;
}

// Keeps the order of the file, so comparing the result also catches repeated or misplaced maps.
std::vector<int> MapNumbers(const mapfile::File& f) {
  std::vector<int> numbers;
  for (const auto& m : f.maps) numbers.push_back(m.number);
  return numbers;
}

// Every row of a sequence-logo input: "site<j> 1 " and Nstate frequencies.
void ExpectFrequencyRows(const std::string& text, int nsite, int nstate, const std::string& name) {
  std::istringstream in(text);
  int sites = 0;
  in >> sites;
  EXPECT_EQ(sites, nsite) << name;
  for (int j = 0; j < nsite; j++) {
    std::string label;
    int rate = 0;
    in >> label >> rate;
    EXPECT_EQ(label, "site" + std::to_string(j)) << name;
    EXPECT_EQ(rate, 1);
    double sum = 0;
    for (int k = 0; k < nstate; k++) {
      // A read from an exhausted stream leaves f untouched, so a file that ends early fails the
      // check against 0.
      double f = -1;
      in >> f;
      EXPECT_GE(f, 0);
      sum += f;
    }
    // The frequencies are read back from printed decimals, so their sum may be slightly off 1.
    EXPECT_NEAR(sum, 1, 1e-4) << name << " site " << j;
    // Stops at the first bad row, since a missing or extra word shifts every later read and would
    // repeat the failure for each site.
    if (::testing::Test::HasFailure()) return;
  }
  std::string rest;
  // Nothing may follow the last row; one frequency or row too many shows up here.
  EXPECT_FALSE(in >> rest) << name;
}

// The model is held by reference, so it must name an object that outlives the registered
// parameters, as the constants above do. The flag says whether simulated-data mappings are
// expected.
struct FullRun {
  const ChainModel& model;
  bool matrix;
};

class MornavalFullRun : public ::testing::TestWithParam<FullRun> {};

TEST_P(MornavalFullRun, EveryOutputAndTheSameFilesTwice) {
  const ChainModel& model = GetParam().model;
  const bool matrix = GetParam().matrix;
  ScratchDir chainDir, logos, first, second;
  const int samples = 10, burnin = 2;
  WriteChain(chainDir, "c", model, samples, 60);
  WriteStandInLogoPrograms(logos);
  // The program directory has to stay at index 5, because the second run replaces that element.
  // The -p value forms four groups: taxa 0 and 1, taxon 2, taxon 3, taxa 4 and 5.
  const std::vector<std::string> args = {"-f", "c", "-x", chainDir.Path(), "-y", logos.Path(),
                                         "-b", "2", "-a", "3", "-t", "2", "-s", "-e", "-m", "-d",
                                         "-u", "-p", "0-1_2_3_4-5"};
  const Outcome run = RunMornaval(args, first.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::string numbers;
  for (int i = burnin; i < samples; i++) numbers += std::to_string(i) + "\n";
  EXPECT_EQ(run.out, numbers) << "the retained samples, counted from 0 over all";
  EXPECT_EQ(run.err.find("sum "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("fin lecture\n"), std::string::npos);

  auto p = OpenChain(chainDir.Path(), "c", false);
  // A rooted binary tree with Ntaxa tips has this many nodes, tips first: 10 taxa give 19 nodes,
  // and the internal ones are 10 to 18.
  const int nnode = 2 * p->Ntaxa - 1;
  // 8 retained samples, every 3rd mapped twice: mappings 1 to 4
  const mapfile::File bmap = mapfile::Parse(first.Read("ANC_c.Bmap"));
  // Ends the test if parsing recorded a failure, so that the checks below do not work on a
  // half-filled result.
  ASSERT_FALSE(HasFailure());
  // 8 / 3 rounds down to 2 mapped samples, and 2 mappings of each make 4. Mappings are numbered
  // from 1, while samples are numbered from 0.
  EXPECT_EQ(MapNumbers(bmap), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(bmap.data, "data.nex");
  // the gap list is written at the end: the real alignment is back in place
  EXPECT_EQ(bmap.gaps, GapsOf(chainDir, "c"));
  const mapfile::File sim = mapfile::Parse(first.Read("ANC_c.BmapSim"));
  ASSERT_FALSE(HasFailure());
  // Without the matrix the simulated map file still exists and carries the gap list, but it holds
  // no map.
  const std::vector<int> simulatedMaps = matrix ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{};
  EXPECT_EQ(MapNumbers(sim), simulatedMaps);
  EXPECT_EQ(sim.gaps, bmap.gaps);
  const std::string labelTree = first.Read("ANC_c.Bmap.label.tre");
  EXPECT_EQ(labelTree.back(), ';');
  for (const std::string& name : p->SpeciesNames) EXPECT_NE(labelTree.find(name), std::string::npos);
  // Goes one past the last mapping, so a fifth document would be noticed.
  for (int n = 1; n <= 5; n++) {
    EXPECT_EQ(first.Exists("ANC_c.MAP" + std::to_string(n) + ".tex"), n <= 4) << n;
    EXPECT_EQ(first.Exists("ANC_c.SIMU" + std::to_string(n) + ".tex"), matrix && n <= 4) << n;
  }

  // frequencies of every internal node, and the logo programs started on them
  std::vector<std::string> expectedCalls;
  const char* seqProgram = p->Nstate == 20 ? "vantorpseqaa" : "vantorpseqnt";
  for (int n = p->Ntaxa; n < nnode; n++) {
    const std::string name = "ANC_c-branch" + std::to_string(n) + ".vantorpseq";
    ExpectFrequencyRows(first.Read(name), p->Nsite, p->Nstate, name);
    expectedCalls.push_back(std::string(seqProgram) + "|" + name + "|" + name + ".ps|1|");
  }
  // The call for the emplogo file comes after those for all the internal nodes and, unlike them,
  // has no third argument. The comparison below is exact, so it checks this order too.
  expectedCalls.push_back(std::string(p->Nstate == 20 ? "vantorpaa" : "vantorpnt") +
                          "|ANC_c.emplogo|ANC_c.emplogo.ps|");
  EXPECT_EQ(Lines(logos.Read("calls")), expectedCalls);
  const std::vector<std::string> emplogo = Lines(first.Read("ANC_c.emplogo"));
  ASSERT_EQ(static_cast<int>(emplogo.size()), p->Ntaxa);
  // The first line counts the internal nodes and one row for each follows: with 10 taxa, a 9 and
  // then 9 rows, 10 lines in all.
  EXPECT_EQ(emplogo[0], std::to_string(p->Ntaxa - 1));
  // The 9 covers "branche-" and the blank after the number; for node 10 the compared prefix is 11
  // characters long.
  EXPECT_EQ(emplogo[1].compare(0, 9 + std::to_string(p->Ntaxa).size(),
                               "branche-" + std::to_string(p->Ntaxa) + " "), 0);

  // the homoplasy files go beside the chain
  const std::string post = "POST_c-prCprRprS";
  const std::vector<std::string> means = Lines(chainDir.Read(post + ".meanHplasy"));
  ASSERT_EQ(means.size(), 4u);
  EXPECT_EQ(means[0].compare(0, 22, "mean obs homoplasy    "), 0);
  EXPECT_EQ(means[3].compare(0, 22, "mean sim shared state "), 0);
  // Each file is a histogram whose lines hold a count after the tab. Every mapping falls into one
  // bin, so the counts add up to the 4 mappings, with or without the matrix.
  for (const char* suffix : {".simHplasy", ".obstHplasy", ".simDerived", ".obstDerived"}) {
    int total = 0;
    const std::vector<std::string> bins = Lines(chainDir.Read(post + suffix));
    ASSERT_EQ(bins.size(), 5u) << suffix;
    for (const std::string& line : bins) total += std::stoi(line.substr(line.find('\t') + 1));
    EXPECT_EQ(total, 4) << suffix;
  }
  EXPECT_FALSE(first.Exists(post + ".meanHplasy"));

  // The same run again gives the same files, byte for byte.
  std::vector<std::string> postFiles;
  // The second run writes these files to the same chain directory, over the first ones, so their
  // contents must be kept in memory before it starts. The other outputs go to separate working
  // directories and can be compared afterwards.
  for (const char* suffix : {".meanHplasy", ".simHplasy", ".obstHplasy", ".simDerived", ".obstDerived"})
    postFiles.push_back(chainDir.Read(post + suffix));
  ScratchDir logos2;
  WriteStandInLogoPrograms(logos2);
  std::vector<std::string> again = args;
  again[5] = logos2.Path();
  const Outcome rerun = RunMornaval(again, second.Path());
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  std::vector<std::string> names = {"ANC_c.Bmap", "ANC_c.BmapSim", "ANC_c.Bmap.label.tre", "ANC_c.emplogo",
                                    "ANC_c.MAP1.tex", "ANC_c.MAP4.tex"};
  for (int n = p->Ntaxa; n < nnode; n++) names.push_back("ANC_c-branch" + std::to_string(n) + ".vantorpseq");
  if (matrix) names.push_back("ANC_c.SIMU3.tex");
  for (const std::string& name : names) EXPECT_EQ(first.Read(name), second.Read(name)) << name;
  // Steps through postFiles, so the suffixes here must be in the same order as in the loop that
  // filled it.
  int k = 0;
  for (const char* suffix : {".meanHplasy", ".simHplasy", ".obstHplasy", ".simDerived", ".obstDerived"})
    EXPECT_EQ(chainDir.Read(post + suffix), postFiles[k++]) << suffix;
}

INSTANTIATE_TEST_SUITE_P(Models, MornavalFullRun,
                         ::testing::Values(FullRun{kBpDna, true}, FullRun{kCatbpProtein, false}),
                         [](const ::testing::TestParamInfo<FullRun>& info) { return info.param.model.label; });

TEST(Mornaval, ShellCharactersInTheChainNameReachTheLogoProgramsAsOneWord) {
  ScratchDir chainDir, logos, out;
  // A shell would end a command at the semicolon, run the part in backquotes and turn ${IFS} into
  // a separator, creating pwned or pwned2. Neither file may appear, and the recorded call must
  // show the name unchanged within one argument.
  const std::string chain = "c;touch${IFS}pwned`touch${IFS}pwned2`";
  WriteChain(chainDir, chain, kBpDna, 2, 3);
  WriteStandInLogoPrograms(logos);
  const Outcome run = RunMornaval({"-f", chain, "-x", chainDir.Path(), "-y", logos.Path(), "-e"}, out.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string input = "ANC_" + chain + ".emplogo";
  EXPECT_EQ(Lines(logos.Read("calls")), std::vector<std::string>{"vantorpnt|" + input + "|" + input + ".ps|"});
  EXPECT_TRUE(out.Exists(input));
  for (const ScratchDir* d : {&chainDir, &logos, &out}) {
    EXPECT_FALSE(d->Exists("pwned"));
    EXPECT_FALSE(d->Exists("pwned2"));
  }
}

TEST(Mornaval, AFailingOrMissingLogoProgramOnlyWarns) {
  ScratchDir chainDir, logos, out, empty;
  WriteChain(chainDir, "c", kBpDna, 2, 3);
  WriteStandInLogoPrograms(logos, 3);
  const std::string warning = "WARNING, could not compute logo, set path to quorvane binaries using -y option\n";
  // The first directory holds programs that fail, the second holds none; both must give the same
  // warning, exit status 0 and the logo's input file.
  for (const ScratchDir* bin : {&logos, &empty}) {
    const Outcome run = RunMornaval({"-f", "c", "-x", chainDir.Path(), "-y", bin->Path(), "-e"}, out.Path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_TRUE(out.Exists("ANC_c.emplogo"));
  }
  // The one recorded call comes from the failing program, so it was started once and not tried
  // again.
  EXPECT_EQ(Lines(logos.Read("calls")).size(), 1u);
}

TEST(Mornaval, StopBurnInAndThePrompt) {
  ScratchDir chainDir, out;
  WriteChain(chainDir, "c", kBpDna, 3, 5);
  const std::vector<std::string> base = {"-f", "c", "-x", chainDir.Path(), "-y", out.Path()};
  // Copies base on each call, so options of one run do not carry over to the next.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The stop is exclusive: -z 2 reads samples 0 and 1.
  Outcome run = RunMornaval(with({"-z", "2", "-e"}), out.Path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "0\n1\n");
  // A stop beyond the end is cut back to the 3 samples there are, with a warning.
  run = RunMornaval(with({"-z", "200", "-e"}), out.Path());
  EXPECT_EQ(run.out, "0\n1\n2\n");
  EXPECT_NE(run.err.find("Only 3available samples, can not perform until sample 200\n"), std::string::npos);
  // A burn-in equal to the number of samples would leave none, so it is reset to 0 and all three
  // are read.
  run = RunMornaval(with({"-b", "3", "-e"}), out.Path());
  EXPECT_EQ(run.out, "0\n1\n2\n");
  EXPECT_NE(run.err.find("WARNING: can't perform a burnin of 3 with 3 sample! set burnin to 0\n"),
            std::string::npos);

  const std::string prompt =
      "WARNING: this will perform no output, you can use --ancEmp or --ancSeq option to perform "
      "outputs (please use the --help option)\n continue (y or n) ?\n";
  ScratchDir quiet;
  // With no output option the program asks before it reads samples; answering n is a normal exit
  // with status 0 and an empty standard output.
  run = RunMornaval(base, quiet.Path(), "n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, prompt + "exit mornaval\n");
  EXPECT_EQ(run.out, "");
  // -u by itself does not prevent the question, and a full "yes" is accepted as well as the y that
  // the prompt names.
  run = RunMornaval(with({"-u"}), quiet.Path(), "yes\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.compare(0, prompt.size(), prompt), 0);
  EXPECT_EQ(run.out, "0\n1\n2\n");
  EXPECT_TRUE(quiet.Exists("ANC_c.BmapSim")) << "-u alone writes the simulated-data map file";

  run = RunMornaval({"-h"}, quiet.Path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.compare(0, 16, "USAGE: !!!!!! on"), 0);
  EXPECT_EQ(run.out.substr(run.out.size() - 30), "\n\n\nExit after printing help\n\n\n");
}

TEST(Mornaval, WordsLeftAfterTheOptionsAreListedOnStandardOutput) {
  ScratchDir dir;
  const Outcome run = RunMornaval({"-h", "extra", "words"}, dir.Path());
  EXPECT_EQ(run.status, 0);
  // The first word shares its line with the heading, each word stands between exclamation marks,
  // and the help text follows directly.
  const std::string listed = "non-option ARGV-elements: !extra!\n!words!\nUSAGE";
  EXPECT_EQ(run.out.compare(0, listed.size(), listed), 0) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(Mornaval, RefusalsEndWithStatusOne) {
  ScratchDir chainDir, empty;
  WriteChain(chainDir, "c", kBpDna, 2, 5);
  {
    // a chain whose parameter record counts no sample
    ScratchDir scratch;
    // The chain is written with one sample and only its record is changed to 0, so the refusal has
    // to come from the count in the record, not from an empty chain file.
    WriteChain(empty, "e", kBpDna, 1, 5);
    auto p = OpenChain(empty.Path(), "e", false);
    p->HowManySaved = 0;
    WriteParameterRecord(*p, empty.File("e.param"));
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string groups = " (four groups of taxon indices, as in 0-1_2-3_4_5-6)\n";
  // Several cases sit just outside a limit: -2 where -1 is the lowest stop, and taxon 10 where
  // indices run from 0 to 9. A stop of 0 is a valid value but leaves nothing to read, so it ends
  // in the same message as the empty chain. In the last case 2 times 1100000000 is 2200000000,
  // above 2147483647.
  const Case cases[] = {
      {{"-e"}, "ERROR: need a quorvane archive: option --quorvfile or -f fileName\n(please use the --help option)\n\nexit mornaval\n"},
      {{"-f", "c", "-a", "0", "-e"}, "ERROR: invalid value for --each: 0 (a whole number, at least 1, is expected)\n"},
      {{"-f", "c", "-t", "-1", "-e"}, "ERROR: invalid value for --times: -1 (a whole number, at least 0, is expected)\n"},
      {{"-f", "c", "-b", "x", "-e"}, "ERROR: invalid value for --burnin: x (a whole number, at least 0, is expected)\n"},
      {{"-f", "c", "-z", "-2", "-e"}, "ERROR: invalid value for --stop: -2 (a whole number, at least -1, is expected)\n"},
      {{"-f", "c/d", "-e"}, "ERROR: invalid chain name: c/d\n"},
      {{"-f", "c", "-p", "0_1_2"}, "ERROR: homoplasy groups \"0_1_2\": 3 groups given" + groups},
      {{"-f", "c", "-p", "0_1_2_10"}, "ERROR: homoplasy groups \"0_1_2_10\": taxon index 10 in group 4 is not below the 10 taxa" + groups},
      {{"-f", "c", "-p", "0_1_2_3_4-5"}, "ERROR in mornaval, while reading group size for homoplasy test\n"},
      {{"-f", "e", "-e"}, "ERROR: chain e holds no sample to read\n"},
      {{"-f", "c", "-z", "0", "-e"}, "ERROR: chain c holds no sample to read\n"},
      // two samples times 1100000000 mappings is beyond the int that numbers them
      {{"-f", "c", "-t", "1100000000", "-p", "0_1_2_3"},
       "ERROR: 2 mapped samples times 1100000000 mappings (--times) make more than 2147483647 mappings\n"},
  };
  for (const Case& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = c.args;
    // The size is tested first because the case with only -e has no second argument.
    const bool emptyChain = args.size() > 1 && args[1] == "e";
    args.insert(args.end(), {"-x", emptyChain ? empty.Path() : chainDir.Path(), "-y", out.Path()});
    const Outcome run = RunMornaval(args, out.Path());
    EXPECT_EQ(run.status, 1) << c.message;
    // Without this the subtraction below would wrap around for an error text shorter than the
    // message. Only the end of the text is compared, so other lines may come before it.
    ASSERT_GE(run.err.size(), c.message.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - c.message.size()), c.message);
    // A refusal must come before any result is written, in the working directory or beside the
    // chain.
    EXPECT_FALSE(out.Exists("ANC_c.emplogo"));
    EXPECT_FALSE(chainDir.Exists("POST_c-prCprRprS.meanHplasy"));
  }
}

}  // namespace
