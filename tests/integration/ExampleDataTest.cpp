// The example alignments shipped in data/ are read alike by every reader of
// the suite: the chain's alignment reader, the launcher's checker and the
// converter program, whose Fasta, Phylip and Nexus outputs the chain's reader
// reads back cell for cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "LauncherInit.h"
#include "MCParameters.h"
#include "Scratch.h"
#include "TextAlignments.h"

namespace {

struct Example {
  const char* file;
  const char* datatype;
  int taxa;
  int sites;
  int states;
  const char* letters;
};

const Example kExamples[] = {
    {"example-dna.nex", "dna", 10, 400, 4, "ACGT"},
    {"example-protein.nex", "protein", 8, 250, 20, "ACDEFGHIKLMNPQRSTVWY"},
    {"example-rna.nex", "rna", 8, 300, 4, "ACGU"},
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.file; }

void ExpectSameRows(const TextAlignment& got, const TextAlignment& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.names, want.names);
  ASSERT_EQ(got.rows.size(), want.rows.size());
  for (std::size_t i = 0; i < want.rows.size(); i++) EXPECT_EQ(got.rows[i], want.rows[i]) << want.names[i];
}

TextAlignment ReadWithChainReader(const std::string& dir, const std::string& file, MCParameters& p) {
  p.SetPath(dir);
  p.ReadDataFromFile(file);
  return RowsOf(p);
}

class IntegrationExampleData : public ::testing::TestWithParam<Example> {};

TEST_P(IntegrationExampleData, EveryReaderSeesTheSameCells) {
  const Example& e = GetParam();
  ScratchDir dir;
  dir.CopyIn(ExampleFile(e.file), "data.nex");
  const std::string original = dir.Read("data.nex");
  const TextAlignment text = ParseNexusText(original);
  ASSERT_EQ(text.datatype, e.datatype);
  ASSERT_EQ(text.ntax, e.taxa);
  ASSERT_EQ(text.nchar, e.sites);
  ASSERT_EQ(static_cast<int>(text.rows.size()), e.taxa);
  // Realistic but valid: only the alphabet's letters and gaps, some of each, no empty column.
  const std::string allowed = std::string(e.letters) + "-";
  int gaps = 0;
  for (const std::string& row : text.rows) {
    ASSERT_EQ(static_cast<int>(row.size()), e.sites);
    EXPECT_EQ(row.find_first_not_of(allowed), std::string::npos);
    gaps += static_cast<int>(std::count(row.begin(), row.end(), '-'));
  }
  EXPECT_GT(gaps, 0);
  EXPECT_LT(gaps, e.taxa * e.sites / 20);

  // The chain's reader.
  {
    MCParameters p;
    ExpectSameRows(ReadWithChainReader(dir.Path(), "data.nex", p), text, "the alignment reader");
    EXPECT_EQ(p.Nstate, e.states);
    EXPECT_EQ(std::string(p.Alphabet, p.Nstate), e.letters);
    EXPECT_NEAR(std::accumulate(p.EmpiricalFreq.begin(), p.EmpiricalFreq.end(), 0.0), 1.0, 1e-12);
    int variable = 0;
    for (int s = 0; s < p.Nsite; s++) variable += p.OrbitSize[s] > 1;
    EXPECT_GT(variable, p.Nsite / 5) << "too few variable sites to be worth a chain";
  }

  // The launcher takes it as it is.
  LaunchSettings settings;
  settings.chain = "ex";
  settings.data = "data.nex";
  EXPECT_EQ(WriteInitAsLauncher(dir.Path(), settings), e.datatype);
  EXPECT_EQ(dir.Read("data.nex"), original);
  EXPECT_FALSE(dir.Exists("data.nexBK"));
  EXPECT_TRUE(dir.Exists("init_ex"));

  // The converter: Fasta keeps every cell.
  Outcome fasta = RunProgram("kestrin", {"-f", "data.nex", "-F", "Nexus", "-o", "ex.fasta", "-O", "Fasta"}, dir.Path());
  ASSERT_EQ(fasta.status, 0) << fasta.err;
  ExpectSameRows(ParseFastaText(dir.Read("ex.fasta")), text, "the converter's Fasta");
  if (std::string(e.datatype) != "rna") {
    // Back to Nexus (its datatype given, as the converter asks), read by the chain's reader.
    Outcome nexus = RunProgram(
        "kestrin", {"-f", "ex.fasta", "-F", "Fasta", "-o", "back.nex", "-O", "Nexus", "-A", e.datatype}, dir.Path());
    ASSERT_EQ(nexus.status, 0) << nexus.err;
    MCParameters p;
    ExpectSameRows(ReadWithChainReader(dir.Path(), "back.nex", p), text, "Fasta back to Nexus");
  }
  if (std::string(e.datatype) == "protein") {
    // The chain reads Phylip for amino acids.
    Outcome phylip = RunProgram("kestrin", {"-f", "data.nex", "-F", "Nexus", "-o", "ex.phy", "-O", "Phylip"}, dir.Path());
    ASSERT_EQ(phylip.status, 0) << phylip.err;
    MCParameters p;
    ExpectSameRows(ReadWithChainReader(dir.Path(), "ex.phy", p), text, "the converter's Phylip");
  }
  EXPECT_EQ(dir.Read("data.nex"), original) << "the converter changed its input";
}

INSTANTIATE_TEST_SUITE_P(Shipped, IntegrationExampleData, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.')).replace(7, 1, "_");
                         });

}  // namespace
