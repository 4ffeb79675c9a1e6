// Simulated replicate alignments against the model's pattern probabilities
// (enumerated independently), the missing cells put back from a gap list, and
// the Nexus file of an alignment: exact bytes, read back by the alignment
// reader, never written over the alignment that was read in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AncestralFixture.h"
#include "Constants.h"
#include "Random.h"

namespace {

using anc::Form;

anc::Setup FourTaxa(Form form, int nsite) {
  anc::Setup s;
  s.form = form;
  s.data.assign(4, std::vector<int>(nsite, 0));
  for (int j = 0; j < nsite; j++) s.data[j % 4][j] = j % 3;  // some variation for the first run
  anc::FourTaxonTree(s);
  s.modes.assign(nsite, 0);
  return s;
}

// The probability of every leaf pattern under the site model (no data).
std::map<std::vector<int>, double> PatternLaw(anc::Setup setup) {
  for (auto& row : setup.data) row.assign(row.size(), -1);
  const anc::SiteModel m = anc::SiteModelOf(setup, 0, 1.0);
  std::map<std::vector<int>, double> law;
  for (const auto& [x, p] : m.Enumerate()) {
    law[std::vector<int>(x.begin(), x.begin() + 4)] += p;
  }
  return law;
}

class SimulationTest : public ::testing::TestWithParam<Form> {};

TEST_P(SimulationTest, PatternFrequenciesMatchTheModel) {
  const Form form = GetParam();
  const int nsite = 20000;
  anc::Setup setup = FourTaxa(form, nsite);
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  class Random seeder(2024);
  // modes kept (priorCAT No), rates and root states from the prior
  double** node = q.simulateData(No, Yes, Yes);
  EXPECT_EQ(model.param->doSimulation, No);
  std::map<std::vector<int>, long> counts;
  for (int j = 0; j < nsite; j++) {
    std::vector<int> pattern;
    for (int i = 0; i < 4; i++) {
      ASSERT_EQ(q.Data[i][j], static_cast<int>(node[i][j]));
      pattern.push_back(q.Data[i][j]);
    }
    counts[pattern]++;
  }
  q.deleteMornavalNodeBuffer(node);
  const auto [stat, df] = anc::ChiSquare(PatternLaw(setup), counts, nsite);
  EXPECT_LT(stat, anc::ChiSquareBound(df)) << "df " << df;
}

INSTANTIATE_TEST_SUITE_P(Families, SimulationTest,
                         ::testing::Values(Form::Poisson, Form::Matrix, Form::CatFull));

// The law of the leaf patterns under discrete gamma rates with invariable
// sites: each category with weight (1 - pconst) / K, and a site that does not
// change anywhere in the tree, in state s with probability pconst times the
// root law of s.
std::map<std::vector<int>, double> GammaPatternLaw(anc::Setup setup, const std::vector<double>& rates,
                                                   double pconst) {
  for (auto& row : setup.data) row.assign(row.size(), -1);
  std::map<std::vector<int>, double> law;
  for (double r : rates) {
    const anc::SiteModel m = anc::SiteModelOf(setup, 0, r);
    for (const auto& [x, p] : m.Enumerate()) {
      law[std::vector<int>(x.begin(), x.begin() + 4)] += (1 - pconst) * p / rates.size();
    }
  }
  const anc::SiteModel m = anc::SiteModelOf(setup, 0, 1.0);
  for (int s = 0; s < setup.nstate; s++) law[std::vector<int>(4, s)] += pconst * m.rootLaw[s];
  return law;
}

// A state read back from a sample file carries, in every site's rate, the
// last gamma category its likelihood tried; a replicate must draw each site's
// category afresh (and an invariable site with probability pconst), whatever
// the posterior switches say about modes and root states.
TEST(Simulation, GammaCategoriesAndInvariableSitesAreDrawnPerSite) {
  struct Case {
    Form form;
    Switch priorCAT;
    double pconst;
  };
  const Case cases[] = {{Form::Poisson, No, 0},   {Form::Matrix, No, 0},  {Form::CatFull, No, 0},
                        {Form::Poisson, Yes, 0},  {Form::Matrix, Yes, 0.3}, {Form::CatFull, No, 0.3},
                        {Form::Poisson, No, 0.3}};
  const int nsite = 10000;
  for (const Case& c : cases) {
    anc::Setup setup = FourTaxa(c.form, nsite);
    setup.ncat = 4;
    setup.shape = 0.5;
    anc::Model model = anc::Build(setup);
    Quorvane& q = *model.state;
    q.pconst = c.pconst;
    const std::vector<double> rates(q.ModeRate.begin(), q.ModeRate.end());
    ASSERT_NEAR(rates[0], 0.0334, 1e-4);  // the published category means of shape 0.5
    ASSERT_NEAR(rates[3], 2.8944, 1e-4);
    std::fill(q.rate.begin(), q.rate.end(), rates[3]);
    class Random seeder(77);
    double** node = q.simulateData(c.priorCAT, Yes, Yes);
    std::map<std::vector<int>, long> counts;
    for (int j = 0; j < nsite; j++) {
      std::vector<int> pattern;
      for (int i = 0; i < 4; i++) pattern.push_back(q.Data[i][j]);
      counts[pattern]++;
    }
    q.deleteMornavalNodeBuffer(node);
    const auto [stat, df] = anc::ChiSquare(GammaPatternLaw(setup, rates, c.pconst), counts, nsite);
    EXPECT_LT(stat, anc::ChiSquareBound(df))
        << "form " << static_cast<int>(c.form) << " priorCAT " << c.priorCAT << " pconst " << c.pconst
        << " df " << df;
  }
}

TEST(Simulation, FixedSeedReproducesTheReplicateAndGapsGoBack) {
  anc::Setup setup = FourTaxa(Form::Poisson, 40);
  setup.data[1][3] = -1;
  setup.data[2][7] = -1;
  setup.ncat = 4;
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  int** original = q.getDataCopy();
  const int ngap = q.getGAPnumber(original);
  ASSERT_EQ(ngap, 2);
  int** gap = q.getGAPlist(ngap, original);

  { class Random seeder(31); }
  double** first = q.simulateData(No, No, No);
  int** firstData = q.getDataCopy();
  q.replaceData(original);
  { class Random seeder(31); }
  double** second = q.simulateData(No, No, No);
  for (int i = 0; i < q.Ntaxa; i++)
    for (int j = 0; j < q.Nsite; j++) {
      EXPECT_EQ(q.Data[i][j], firstData[i][j]);
      EXPECT_NE(q.Data[i][j], -1);  // no cell stays missing
    }

  int** asInt = q.mornavalNodeBufferAsInt(second);
  q.putGAPonData(gap, ngap, asInt);
  for (int i = 0; i < q.Ntaxa; i++)
    for (int j = 0; j < q.Nsite; j++)
      EXPECT_EQ(asInt[i][j] == -1, original[i][j] == -1) << i << " " << j;

  q.deleteMornavalNodeBufferAsInt(asInt);
  q.deleteGAPlist(gap);
  q.deleteMornavalNodeBuffer(first);
  q.deleteMornavalNodeBuffer(second);
  q.deleteDataCopy(firstData);
  q.deleteDataCopy(original);
}

TEST(Simulation, NewModesOnlyInTheCatFamily) {
  for (Form form : {Form::Poisson, Form::CatFull}) {
    anc::Setup setup = FourTaxa(form, 300);
    for (int j = 0; j < 300; j++) setup.modes[j] = j % 2;
    anc::Model model = anc::Build(setup);
    Quorvane& q = *model.state;
    const std::vector<int> before = q.Mode;
    class Random seeder(4);
    double** node = q.simulateData(Yes, Yes, Yes);
    int changed = 0;
    for (int j = 0; j < q.Nsite; j++) {
      ASSERT_GE(q.Mode[j], 0);
      ASSERT_LT(q.Mode[j], q.Nmode);
      changed += q.Mode[j] != before[j];
    }
    if (form == Form::Poisson) {
      EXPECT_EQ(changed, 0);
    } else {
      EXPECT_GT(changed, 0);
      EXPECT_EQ(q.SiteNumber[0] + q.SiteNumber[1], q.Nsite);
    }
    q.deleteMornavalNodeBuffer(node);
  }
}

// The pseudo-data step of a chain on simulated data, under CAT+BP with its
// combined caches not yet built: a new alignment in place, written to the
// chain's data file, compressed alphabets rebuilt, and the step switched off.
TEST(Simulation, PseudoDataStepReplacesWritesAndRegistersTheAlignment) {
  char name[] = "/tmp/ancestral-XXXXXX";
  const std::string dir = mkdtemp(name);
  anc::Setup setup = FourTaxa(Form::CatZip, 60);
  setup.beforeRoot = true;
  setup.beforeRootStat = {0.3, 0.3, 0.2, 0.2};
  for (auto& row : setup.data) row.assign(60, -1);
  setup.data[0].assign(60, 0);  // the placeholder alignment of a simulating chain
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  MCParameters& p = *model.param;
  q.deleteCATBPstationary();
  q.deleteCATBPbeforeRoot();
  p.doSimulation = Yes;
  p.DataFileSpec = dir + "/chain.nex";
  class Random seeder(6);
  ::testing::internal::CaptureStdout();
  q.simulatePseudoData();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "doSimulation\n");
  EXPECT_EQ(p.doSimulation, No);
  MCParameters back;
  back.ReadDataFromFile(dir + "/chain.nex");
  EXPECT_EQ(back.Data, p.Data);
  for (int j = 0; j < q.Nsite; j++) {
    std::vector<int> seen;
    for (int i = 0; i < q.Ntaxa; i++) {
      ASSERT_NE(p.Data[i][j], -1);
      if (std::find(seen.begin(), seen.end(), p.Data[i][j]) == seen.end()) seen.push_back(p.Data[i][j]);
    }
    EXPECT_EQ(p.OrbitSize[j], static_cast<int>(seen.size()));
    // the compressed compositions follow the new alphabets and sum to one
    double sum = 0;
    for (int z = 0; z < p.ZipSize[j]; z++) sum += q.ZipCATBPstationary[0][j][z];
    EXPECT_NEAR(sum, 1, 1e-12);
  }
  unlink((dir + "/chain.nex").c_str());
  rmdir(dir.c_str());
}

// The likelihood of a chain on simulated data first simulates its alignment
// (once), then scores it: the energy is that of the new alignment.
TEST(Simulation, FirstLikelihoodOfASimulatingChainRunsThePseudoDataStep) {
  char name[] = "/tmp/ancestral-XXXXXX";
  const std::string dir = mkdtemp(name);
  anc::Setup setup = FourTaxa(Form::Poisson, 30);
  anc::Model model = anc::Build(setup);
  Quorvane& q = *model.state;
  MCParameters& p = *model.param;
  p.RASModelSwitch = 1;
  p.SUBModelSwitch = 0;
  p.BPIModelSwitch = 1;
  p.doSimulation = Yes;
  p.DataFileSpec = dir + "/chain.nex";
  q.mLogSampling = -1;
  class Random seeder(13);
  ::testing::internal::CaptureStdout();
  const double energy = q.logSampling();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "doSimulation\n");
  EXPECT_EQ(p.doSimulation, No);
  // the energy, recomputed by brute force on the alignment now in place
  double expected = 0;
  for (int j = 0; j < q.Nsite; j++) {
    anc::Setup now = setup;
    for (int i = 0; i < 4; i++) now.data[i][j] = p.Data[i][j];
    double site = 0;
    for (const auto& [x, w] : anc::SiteModelOf(now, j, 1.0).Enumerate()) site += w;
    expected -= std::log(site);
  }
  EXPECT_NEAR(energy, expected, 1e-9 * std::fabs(expected));
  // a second evaluation does not simulate again
  q.mLogSampling = -1;
  ::testing::internal::CaptureStdout();
  EXPECT_NEAR(q.logSampling(), energy, 1e-12 * std::fabs(energy));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  unlink((dir + "/chain.nex").c_str());
  rmdir(dir.c_str());
}

// ---- the Nexus file ----

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/ancestral-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() {
    for (const char* f : {"/out.nex", "/in.nex", "/out.nex.tmp-writing"}) unlink((path + f).c_str());
    rmdir(path.c_str());
  }
};

std::string ReadFile(const std::string& name) {
  std::ifstream is(name, std::ios::binary);
  std::stringstream ss;
  ss << is.rdbuf();
  return ss.str();
}

TEST(NexusWriter, WritesTheDocumentedBytes) {
  TempDir dir;
  anc::Setup setup;
  setup.data = {{0, 1, -1}, {3, 3, 2}};
  setup.parent = {2, 2, -1};
  setup.length = {0.1, 0.1, 0};
  setup.rootStat = {0.25, 0.25, 0.25, 0.25};
  anc::Model model = anc::Build(setup);
  model.param->SpeciesNames = {"a", "b"};
  model.param->DataFileSpec = dir.path + "/out.nex";
  model.state->writeDataKestrin();
  EXPECT_EQ(ReadFile(dir.path + "/out.nex"),
            "#NEXUS\n\nBegin data;\n    dimensions ntax=2 nchar=3;\n"
            "    format datatype=dna gap= - ;\n    Matrix\na\tAC-\nb\tTTG\n;\nend;\n\n");
}

struct Alphabet {
  const char* name;
  int nstate;
  const char* letters;
};

class NexusRoundTrip : public ::testing::TestWithParam<Alphabet> {};

TEST_P(NexusRoundTrip, ReadsBackUnchanged) {
  const Alphabet a = GetParam();
  TempDir dir;
  anc::Setup setup;
  setup.nstate = a.nstate;
  setup.data.assign(3, std::vector<int>(25));
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 25; j++) setup.data[i][j] = (i * 7 + j * 3) % a.nstate;
  setup.data[0][4] = -1;
  setup.data[2][10] = -1;
  setup.parent = {3, 3, 4, 4, -1};
  setup.length = {0.1, 0.1, 0.1, 0.1, 0};
  setup.rootStat.assign(a.nstate, 1.0 / a.nstate);
  anc::Model model = anc::Build(setup);
  model.param->Alphabet = a.letters;
  model.state->Alphabet = a.letters;
  model.param->SpeciesNames = {"first_taxon", "b", "Third.one"};
  model.param->DataFileSpec = dir.path + "/out.nex";
  model.state->writeDataKestrin();

  MCParameters back;
  back.ReadDataFromFile(dir.path + "/out.nex");
  EXPECT_EQ(back.Nstate, a.nstate);
  EXPECT_EQ(std::string(back.Alphabet, back.Nstate), std::string(a.letters, a.nstate));
  EXPECT_EQ(back.SpeciesNames, model.param->SpeciesNames);
  EXPECT_EQ(back.Data, setup.data);
}

INSTANTIATE_TEST_SUITE_P(Alphabets, NexusRoundTrip,
                         ::testing::Values(Alphabet{"dna", 4, DNAletters},
                                           Alphabet{"rna", 4, RNAletters},
                                           Alphabet{"protein", 20, AminoAcids}),
                         [](const ::testing::TestParamInfo<Alphabet>& info) {
                           return std::string(info.param.name);
                         });

TEST(NexusWriterDeathTest, NeverReplacesTheAlignmentReadInAndReportsAFailedWrite) {
  TempDir dir;
  const std::string input = dir.path + "/in.nex";
  const std::string text =
      "#NEXUS\n\nBegin data;\n    dimensions ntax=3 nchar=4;\n    format datatype=dna gap= - ;\n"
      "    Matrix\nx\tACGT\ny\tAC-T\nz\tTTGA\n;\nend;\n\n";
  std::ofstream(input) << text;
  MCParameters param;
  param.ReadDataFromFile(input);
  Quorvane state(&param);
  EXPECT_EXIT(state.writeDataKestrin(), ::testing::ExitedWithCode(1), "read in");
  EXPECT_EQ(ReadFile(input), text);

  // the same file under another spelling of its name
  param.DataFileSpec = dir.path + "/./in.nex";
  EXPECT_EXIT(state.writeDataKestrin(), ::testing::ExitedWithCode(1), "read in");
  EXPECT_EQ(ReadFile(input), text);

  param.DataFileSpec = dir.path + "/missing-directory/out.nex";
  EXPECT_EXIT(state.writeDataKestrin(), ::testing::ExitedWithCode(1), "cannot create");
}

}  // namespace
