// Replicate alignments across the seams: a state of a chain, opened from its
// files as the analysis programs open it, simulates a replicate, which gets
// the real alignment's gaps back; the simulation's Nexus writer writes it;
// the chain's alignment reader, the converter program (to Fasta and back) and
// the launcher read it, and every cell must survive. The replicate then
// starts a chain of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ChainSteps.h"
#include "LauncherInit.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "TextAlignments.h"

namespace {

struct Case {
  const char* label;
  const char* model;
  const char* example;
  const char* datatype;     // what the replicate file must declare
  const char* converterAs;  // the converter's -A word for Fasta back to Nexus, or null
  bool fromPrior;           // the three switches of the simulation
};

const Case kCases[] = {
    {"bp_dna_posterior", "bp", "example-dna.nex", "dna", "dna", false},
    {"catbp_protein_prior", "catbp", "example-protein.nex", "protein", "protein", true},
    {"catbp_dna_posterior", "catbp", "example-dna.nex", "dna", "dna", false},
    {"bp_protein_prior", "bp", "example-protein.nex", "protein", "protein", true},
    // The converter's Nexus output knows only "dna" and "protein": an RNA
    // replicate goes to Fasta but not back to an RNA Nexus file.
    {"bp_rna_posterior", "bp", "example-rna.nex", "rna", nullptr, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

void ExpectSameRows(const TextAlignment& got, const TextAlignment& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.names, want.names);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (std::size_t i = 0; i < want.rows.size(); i++) EXPECT_EQ(got.rows[i], want.rows[i]) << want.names[i];
}

class IntegrationReplicate : public ::testing::TestWithParam<Case> {};

TEST_P(IntegrationReplicate, SimulatedWrittenReadConvertedAndLaunchedAgain) {
  const Case& c = GetParam();
  ScratchDir dir;
  dir.CopyIn(ExampleFile(c.example), "data.nex");
  LaunchSettings settings;
  settings.chain = "c";
  settings.data = "data.nex";
  settings.model = c.model;
  settings.modes = 10;
  ASSERT_FALSE(WriteInitAsLauncher(dir.Path(), settings).empty());
  class Random seeder(7);
  {
    std::unique_ptr<MCParameters> created = CreateChain(dir.Path(), "c", "init_c");
    AppendSample(*created->currentState, dir.File("c.chain"));
    created->HowManySaved = 1;
    WriteParameterRecord(*created, dir.File("c.param"));
  }

  // The chain as an analysis program opens it, and its sample replayed.
  std::unique_ptr<MCParameters> p = OpenChain(dir.Path(), "c");
  Quorvane state(p.get());
  {
    icstream is(dir.Path() + "c", "chain");
    is >> state;
  }
  state.Update();
  const TextAlignment original = RowsOf(*p);

  // The gaps of the real alignment, kept to be put back into the replicate as the
  // analysis programs do.
  int** copy = state.getDataCopy();
  const int gapCount = state.getGAPnumber(copy);
  int** gaps = state.getGAPlist(gapCount, copy);
  state.deleteDataCopy(copy);
  ASSERT_GT(gapCount, 0);

  const Switch prior = c.fromPrior ? Yes : No;
  double** nodes = state.simulateData(prior, prior, prior);
  state.deleteMornavalNodeBuffer(nodes);
  const TextAlignment drawn = RowsOf(*p);
  ASSERT_EQ(drawn.names, original.names);
  ASSERT_NE(drawn.rows, original.rows);
  std::set<char> letters;
  for (const std::string& row : drawn.rows) {
    ASSERT_EQ(static_cast<int>(row.size()), p->Nsite);
    EXPECT_EQ(row.find('-'), std::string::npos) << "a simulated cell is missing";
    letters.insert(row.begin(), row.end());
  }
  EXPECT_GT(letters.size(), 1u);
  std::vector<int*> rows;
  for (std::vector<int>& row : p->Data) rows.push_back(row.data());
  state.putGAPonData(gaps, gapCount, rows.data());
  state.deleteGAPlist(gaps);
  const TextAlignment simulated = RowsOf(*p);
  for (std::size_t i = 0; i < simulated.rows.size(); i++) {
    for (std::size_t s = 0; s < simulated.rows[i].size(); s++) {
      const bool gap = original.rows[i][s] == '-';
      EXPECT_EQ(simulated.rows[i][s], gap ? '-' : drawn.rows[i][s]);
    }
  }

  // Written as the posterior-predictive program names its replicates.
  p->DataFileSpec = dir.File("cSIM_1.nex");
  state.writeDataKestrin();
  const std::string nexus = dir.Read("cSIM_1.nex");
  const TextAlignment asText = ParseNexusText(nexus);
  EXPECT_EQ(asText.datatype, c.datatype);
  EXPECT_EQ(asText.ntax, p->Ntaxa);
  EXPECT_EQ(asText.nchar, p->Nsite);
  ExpectSameRows(asText, simulated, "the replicate file as text");
  EXPECT_EQ(dir.Read("data.nex"), ReadWholeFile(ExampleFile(c.example))) << "the chain's alignment changed";

  // The chain's alignment reader.
  {
    MCParameters back;
    back.SetPath(dir.Path());
    back.ReadDataFromFile("cSIM_1.nex");
    EXPECT_EQ(back.Nstate, p->Nstate);
    EXPECT_EQ(std::string(back.Alphabet, back.Nstate), std::string(p->Alphabet, p->Nstate));
    ExpectSameRows(RowsOf(back), simulated, "the alignment reader");
  }

  // The converter: to Fasta, and back to Nexus where it can say the datatype.
  Outcome toFasta = RunProgram("kestrin", {"-f", "cSIM_1.nex", "-F", "Nexus", "-o", "sim.fasta", "-O", "Fasta"},
                               dir.Path());
  ASSERT_EQ(toFasta.status, 0) << toFasta.err;
  ExpectSameRows(ParseFastaText(dir.Read("sim.fasta")), simulated, "the converter's Fasta");
  if (c.converterAs) {
    Outcome toNexus = RunProgram(
        "kestrin", {"-f", "sim.fasta", "-F", "Fasta", "-o", "back.nex", "-O", "Nexus", "-A", c.converterAs},
        dir.Path());
    ASSERT_EQ(toNexus.status, 0) << toNexus.err;
    MCParameters back;
    back.SetPath(dir.Path());
    back.ReadDataFromFile("back.nex");
    ExpectSameRows(RowsOf(back), simulated, "Fasta converted back to Nexus, through the alignment reader");
  }

  // The launcher takes the replicate as it is and a new chain starts on it.
  LaunchSettings again = settings;
  again.chain = "sim";
  again.data = "cSIM_1.nex";
  EXPECT_EQ(WriteInitAsLauncher(dir.Path(), again), c.datatype);
  EXPECT_EQ(dir.Read("cSIM_1.nex"), nexus) << "the launcher changed a clean alignment";
  EXPECT_FALSE(dir.Exists("cSIM_1.nexBK"));
  std::unique_ptr<MCParameters> onReplicate = CreateChain(dir.Path(), "sim", "init_sim");
  ExpectSameRows(RowsOf(*onReplicate), simulated, "the chain started on the replicate");
  EXPECT_TRUE(std::isfinite(onReplicate->currentState->mLogPosterior));
  EXPECT_GT(onReplicate->currentState->mLogSampling, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, IntegrationReplicate, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

}  // namespace
