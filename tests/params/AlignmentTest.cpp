// The alignment readers: the tables they build are checked against a
// recomputation from the raw sequences written here, and every refusal gives
// its exact message and status.

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "MCParameters.h"
#include "TempDir.h"

namespace {

// Checks the tables MCParameters builds from an alignment by working them out a second time, in
// plain loops, from rows written in the test. Recompute turns such rows into tables and
// ExpectTables compares them with the object's fields. A refused alignment ends the process, so
// those reads go through RunInChild and are judged by exit status and standard error. What the
// child reads stays in the child, so a test that also wants the tables has to read in its own
// process. The input is either a file of the data directory or a text the test writes into a
// TempDir.
const std::string kData = std::string(QUORV_TEST_DATA) + "params/";

// The tables of an alignment recomputed from its raw rows, the simplest way.
struct Tables {
  // Sites left once the columns missing in every taxon are gone; the tables below count sites this
  // way, not by raw column.
  int nsite = 0;
  // data and zip are indexed by taxon, then site; orbit and indices start with the site. data
  // holds positions in the alphabet, zip holds positions in the site's own list of seen states,
  // and -1 marks a missing cell in both.
  std::vector<std::vector<int>> data, zip, orbit, indices;
  // orbitSize counts the states seen at a site; zipSize adds one pooled index for the unseen
  // states when there are some.
  std::vector<int> orbitSize, zipSize;
  // Share of each state among the readable cells, so missing cells do not lower the sum of 1.
  std::vector<double> freq;
  // Mean over the sites of (states / zipSize) squared: with four states, a site of zipSize 2 adds
  // 16 / 4 = 4 and one of zipSize 4 adds 1.
  double speed = 0;
};

// Needs at least one row, no row shorter than the first, and one readable cell somewhere: the
// width comes from rows[0], and the last steps divide by the number of cells and of sites.
Tables Recompute(const std::vector<std::string>& rows, const std::string& letters) {
  const int nstate = static_cast<int>(letters.size());
  const int ntaxa = static_cast<int>(rows.size());
  // A letter's code is its position in letters, so T is 3 in ACGT. Anything else becomes -1, with
  // no difference between a gap and a wrong letter; wrong letters are left to the refusal cases.
  auto code = [&](char c) -> int {
    const std::size_t at = letters.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
  };
  Tables t;
  t.data.assign(ntaxa, {});
  for (std::size_t j = 0; j < rows[0].size(); j++) {
    bool any = false;
    for (const std::string& r : rows) any = any || code(r[j]) >= 0;
    // Skipping the column before anything is stored moves the later ones down: with raw column 4
    // gone, raw column 5 becomes site 4.
    if (!any) continue;
    for (int i = 0; i < ntaxa; i++) t.data[i].push_back(code(rows[i][j]));
  }
  t.nsite = static_cast<int>(t.data[0].size());
  t.zip.assign(ntaxa, std::vector<int>(t.nsite));
  t.freq.assign(nstate, 0);
  double cells = 0;
  for (int j = 0; j < t.nsite; j++) {
    std::vector<int> seen;
    for (int i = 0; i < ntaxa; i++) {
      const int x = t.data[i][j];
      // The order of first appearance must be kept, because zip stores positions in this list and
      // indices is compared in order.
      if (x >= 0 && std::find(seen.begin(), seen.end(), x) == seen.end()) seen.push_back(x);
    }
    std::vector<int> orbit(nstate, 0);
    for (int x : seen) orbit[x] = 1;
    t.orbit.push_back(orbit);
    t.orbitSize.push_back(static_cast<int>(seen.size()));
    // A site that shows the whole alphabet has nothing left to pool. With four states, 3 seen give
    // 3 + 1 = 4, and 4 seen give 4 as well.
    const int zipSize = static_cast<int>(seen.size()) + (static_cast<int>(seen.size()) < nstate ? 1 : 0);
    t.zipSize.push_back(zipSize);
    t.indices.push_back(seen);
    for (int i = 0; i < ntaxa; i++) {
      const int x = t.data[i][j];
      // The search finds each x >= 0, since the loop above put the readable states of this column
      // into seen. Codes 1, 0, 1, 3 give seen = 1, 0, 3 and the column becomes 0, 1, 0, 2.
      t.zip[i][j] = x < 0 ? -1 : static_cast<int>(std::find(seen.begin(), seen.end(), x) - seen.begin());
      if (x >= 0) {
        t.freq[x] += 1;
        cells += 1;
      }
    }
    // The casts keep the quotient in floating point; in int, 16 / 9 would be cut to 1.
    t.speed += double(nstate) * nstate / (double(zipSize) * zipSize);
  }
  for (double& f : t.freq) f /= cells;
  t.speed /= t.nsite;
  return t;
}

// Sizes that later lines index by are checked with ASSERT, which stops this helper at the first
// mismatch. It returns only from the helper: the calling test goes on with its next line.
void ExpectTables(const MCParameters& p, const std::vector<std::string>& names,
                  const std::vector<std::string>& rows, const std::string& letters) {
  const Tables t = Recompute(rows, letters);
  ASSERT_EQ(p.DataOK, 1);
  ASSERT_EQ(p.Ntaxa, static_cast<int>(rows.size()));
  // A rooted binary tree with N leaves has N - 1 inner nodes, so 4 taxa give 7 nodes.
  EXPECT_EQ(p.Nnode, 2 * p.Ntaxa - 1);
  ASSERT_EQ(p.Nsite, t.nsite);
  ASSERT_EQ(p.Nstate, static_cast<int>(letters.size()));
  // The length is passed along, so the comparison does not rely on a null after the last letter.
  EXPECT_EQ(std::string(p.Alphabet, p.Nstate), letters);
  EXPECT_EQ(p.SpeciesNames, names);
  EXPECT_EQ(p.Data, t.data);
  EXPECT_EQ(p.ZipData, t.zip);
  EXPECT_EQ(p.Orbit, t.orbit);
  EXPECT_EQ(p.OrbitSize, t.orbitSize);
  EXPECT_EQ(p.ZipSize, t.zipSize);
  for (int j = 0; j < t.nsite; j++) {
    // Only the first OrbitSize entries count as the list of seen states; what a row holds after
    // them is not checked.
    const std::vector<int> used(p.Indices[j].begin(), p.Indices[j].begin() + p.OrbitSize[j]);
    EXPECT_EQ(used, t.indices[j]) << "site " << j;
  }
  ASSERT_EQ(p.EmpiricalFreq.size(), t.freq.size());
  // The tolerance leaves room for rounding when sums and divisions are done in another order.
  for (std::size_t k = 0; k < t.freq.size(); k++) EXPECT_NEAR(p.EmpiricalFreq[k], t.freq[k], 1e-15);
  EXPECT_NEAR(p.SpeedFactor, t.speed, 1e-12);
}

const std::string kAmino = "ACDEFGHIKLMNPQRSTVWY";

}  // namespace

// X and ? count as missing just like the gap sign: counting from 0, column 4 shows -, X, ? and -
// and is dropped.
TEST(ParamsAlignment, NexusDnaAcrossLinesWithAnAllMissingColumn) {
  MCParameters p;
  p.SetPath(kData);
  p.ReadDataFromFile("dna.nex");
  EXPECT_EQ(p.DataFileSpec, "dna.nex");
  ExpectTables(p, {"alpha", "beta", "gamma", "delta"},
               {"ACGT-ACG?T", "CAGTXACGTT", "CC-T?AGG-T", "AT-T-ACGA-"}, "ACGT");
  EXPECT_EQ(p.Nsite, 9);  // the fifth column is missing everywhere
  // Site 1 shows C, A, C, T: states in order of first appearance.
  EXPECT_EQ(p.Indices[1][0], 1);
  EXPECT_EQ(p.Indices[1][1], 0);
  EXPECT_EQ(p.Indices[1][2], 3);
  // Three states seen plus one index for the unseen G.
  EXPECT_EQ(p.ZipSize[1], 4);
  // The T of delta is the third state to appear at this site, hence index 2.
  EXPECT_EQ(p.ZipData[3][1], 2);
  // Site 3 is T everywhere: one state seen, one pooled index.
  EXPECT_EQ(p.OrbitSize[3], 1);
  EXPECT_EQ(p.ZipSize[3], 2);
}

// Line ends of other systems are line ends: the same alignment with CR LF reads alike.
TEST(ParamsAlignment, CarriageReturnLineFeedReadsAlike) {
  TempDir dir;
  std::ifstream in(kData + "dna.nex", std::ios::binary);
  std::string crlf;
  // getline takes off the line feed, so both characters are put back by hand.
  for (std::string line; std::getline(in, line);) crlf += line + "\r\n";
  dir.Write("crlf.nex", crlf);
  MCParameters p;
  p.SetPath(dir.Path());
  p.ReadDataFromFile("crlf.nex");
  ExpectTables(p, {"alpha", "beta", "gamma", "delta"},
               {"ACGT-ACG?T", "CAGTXACGTT", "CC-T?AGG-T", "AT-T-ACGA-"}, "ACGT");
}

// Blank lines and bracketed comments may stand anywhere between the rows.
TEST(ParamsAlignment, BlankAndCommentLinesInsideTheMatrixAreSkipped) {
  // Stops right after the Matrix line, so a layout supplies all that follows it.
  const std::string head = "#NEXUS\n\nBegin data;\n    dimensions ntax=2 nchar=4;\n    format datatype=dna gap=-;\n    Matrix\n";
  // The first layout is the plain one. The fourth closes the matrix with a semicolon directly
  // after the last sequence, and the fifth has no semicolon at all: once both taxa are complete,
  // the end of the file will do.
  const std::string layouts[] = {
      "\na ACGT\nb AC-T\n;\nend;\n",
      "\n\n  \t\na ACGT\n\nb AC-T\n\n;\nend;\n",
      "[rows follow]\na ACGT\n  [ between ]  \nb AC-T\n[after the last]\n;\n",
      "[a comment\nover two lines]\na ACGT\n[x] [y]\nb AC-T;\n",
      "[first] a ACGT\r\n\r\nb AC-T\r\n",
  };
  for (const std::string& rows : layouts) {
    TempDir dir;
    dir.Write("blank.nex", head + rows);
    MCParameters p;
    p.SetPath(dir.Path());
    p.ReadDataFromFile("blank.nex");
    ExpectTables(p, {"a", "b"}, {"ACGT", "AC-T"}, "ACGT");
  }
}

TEST(ParamsAlignment, NexusProteinAndRna) {
  MCParameters protein;
  protein.SetPath(kData);
  protein.ReadDataFromFile("protein.nex");
  // Column 20 is a gap in all three rows, so 22 characters leave 21 sites. The last column stays
  // because two rows are readable there.
  ExpectTables(protein, {"first", "second", "third"},
               {"ACDEFGHIKLMNPQRSTVWY-A", "ACDEFGHIKLMNPQRSTVWY-C", "WWWWWWWWWWWWWWWWWWWW-?"}, kAmino);
  EXPECT_EQ(protein.Nsite, 21);

  MCParameters rna;
  rna.SetPath(kData);
  rna.ReadDataFromFile("rna.nex");
  // U takes the place of T in the alphabet and so has code 3.
  ExpectTables(rna, {"s1", "s2"}, {"ACGU", "UUUU"}, "ACGU");
}

// With all 20 states seen there is no pooled index, and the factor is 20 * 20 / (20 * 20) = 1. The
// header also shows that ntax=, nchar= and datatype= are found without the words dimensions and
// format.
TEST(ParamsAlignment, ProteinSiteShowingAllTwentyStates) {
  TempDir dir;
  std::string text = "#NEXUS\nBegin data;\nntax=20 nchar=1;\ndatatype=protein\nMatrix\n";
  for (int i = 0; i < 20; i++) text += "t" + std::to_string(i) + " " + kAmino[i] + "\n";
  dir.Write("all.nex", text + ";\nEnd;\n");
  MCParameters p;
  p.SetPath(dir.Path());
  p.ReadDataFromFile("all.nex");
  EXPECT_EQ(p.OrbitSize[0], 20);
  EXPECT_EQ(p.ZipSize[0], 20);
  EXPECT_DOUBLE_EQ(p.SpeedFactor, 1.0);
}

TEST(ParamsAlignment, PhylipReportsRemovedColumns) {
  MCParameters p;
  p.SetPath(kData);
  const ChildOutcome run = RunInChild([&] {
    p.ReadDataFromFile("protein.phy");
    // Status 3 tells a wrong site count from a refusal, which exits with 1, and from a body that
    // ran to its end, which gives 0.
    if (p.Nsite != 5) _exit(3);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "BEWARE ! phylip format works only for amino acids\n1 empty columns were removed\n");
  // The child worked on its own copy of p after the fork, so the parent's object is still empty
  // and has to read the file itself.
  p.ReadDataFromFile("protein.phy");
  ExpectTables(p, {"one", "two", "three"}, {"AC-DXA", "AC-EE?", "WC-?-Y"}, kAmino);
}

// The path leads nowhere, so the read succeeds only if the path is not put in front of the name.
// DataFileSpec keeps the name as it was passed in.
TEST(ParamsAlignment, AbsoluteNameIgnoresPath) {
  MCParameters p;
  p.SetPath("/nonexistent/");
  p.ReadDataFromFile(kData + "rna.nex");
  EXPECT_EQ(p.Nsite, 4);
  EXPECT_EQ(p.DataFileSpec, kData + "rna.nex");
}

// The second alignment has more taxa (4 after 3) but fewer sites (9 after 21) and states (4 after
// 20), so anything left over from the first read would show up as a wrong length.
TEST(ParamsAlignment, ReadingAgainReplacesEverything) {
  MCParameters p;
  p.SetPath(kData);
  p.ReadDataFromFile("protein.nex");
  p.CVplugCheckData("dna.nex");
  ExpectTables(p, {"alpha", "beta", "gamma", "delta"},
               {"ACGT-ACG?T", "CAGTXACGTT", "CC-T?AGG-T", "AT-T-ACGA-"}, "ACGT");
}

// simulNUC and simulAA are not file names: they choose the alphabet and set the simulation flags,
// and DataFileSpec is made from the chain name. The sizes come in a second step, through
// readSimulationSize.
TEST(ParamsAlignment, PseudoData) {
  TempDir dir;
  dir.Write("size", "taxa 3 site 5\n");
  MCParameters p("chainA");
  p.ReadDataFromFile("simulNUC");
  EXPECT_EQ(p.doSimulation, Yes);
  EXPECT_EQ(p.doSimulNUC, Yes);
  EXPECT_EQ(p.DataFileSpec, "chainA.nex");
  itstream is(dir.File("size"));
  p.readSimulationSize(is);
  EXPECT_EQ(p.Ntaxa, 3);
  EXPECT_EQ(p.Nnode, 5);
  EXPECT_EQ(p.Nsite, 5);
  EXPECT_EQ(p.SpeciesNames, (std::vector<std::string>{"seq0", "seq1", "seq2"}));
  EXPECT_EQ(p.EmpiricalFreq, std::vector<double>(4, 0.25));
  // No cell is readable, so no state is seen and only the pooled index remains: 0 + 1 = 1.
  for (int j = 0; j < 5; j++) {
    EXPECT_EQ(p.OrbitSize[j], 0);
    EXPECT_EQ(p.ZipSize[j], 1);
    EXPECT_EQ(p.ZipData[1][j], -1);
  }
  MCParameters aa;
  aa.ReadDataFromFile("simulAA");
  EXPECT_EQ(aa.Nstate, 20);
  EXPECT_EQ(aa.doSimulNUC, No);
  EXPECT_EQ(aa.DataFileSpec, "noChainName.nex");
}

TEST(ParamsAlignment, NexusWriterRoundTrip) {
  TempDir dir;
  MCParameters p;
  p.SetPath(kData);
  p.ReadDataFromFile("protein.nex");
  // The mask has one flag per kept site, not per raw column: site 20 is raw column 21, since the
  // gap column before it was dropped.
  std::vector<int> mask(p.Nsite, 0);
  mask[0] = mask[20] = 1;
  p.WriteDataToFile(dir.File("mask.nex"), mask.data());
  // The last cell of the third row was a question mark in the input and is written as a gap,
  // because the tables hold the same -1 for either.
  EXPECT_EQ(dir.Read("mask.nex"),
            "#NEXUS\n\nBegin data;\n    dimensions ntax=3 nchar=2;\n"
            "    format datatype=protein gap=-;\n    Matrix\n\n"
            "first      AA\nsecond     AC\nthird      W-\n   ;\nEnd;\n");
  // Bounds count from 0 and both ends belong to the range: 1 to 3 gives three sites, which in the
  // first row are C, D and E, codes 1, 2 and 3.
  p.WriteDataToFile(dir.File("range.nex"), 1, 3);
  MCParameters back;
  back.ReadDataFromFile(dir.File("range.nex"));
  EXPECT_EQ(back.Nsite, 3);
  EXPECT_EQ(back.Data[0], (std::vector<int>{1, 2, 3}));
  // The lower bound must be below the upper one; equal bounds are refused, though they would
  // describe one site.
  const ChildOutcome bad = RunInChild([&] { p.WriteDataToFile(dir.File("x.nex"), 3, 3); });
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error in MCParameters::WriteDataToFile : bad boundaries (3;3)\n");
}

// Each refused alignment: its text, and the exact report.
struct Refusal {
  // Ends up in the name of the test, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string text;
  std::string err;  // "@" stands for the file's full name
};

class ParamsAlignmentRefusal : public ::testing::TestWithParam<Refusal> {};

// The child gives 0 if the text is accepted and -1 if a signal kills it, as after an uncaught
// exception, so status 1 can only come from an orderly exit.
TEST_P(ParamsAlignmentRefusal, GivesItsMessageAndStatusOne) {
  TempDir dir;
  const Refusal& r = GetParam();
  dir.Write("in.txt", r.text);
  std::string expected = r.err;
  // The search starts again from the front after each replacement, so it comes to an end only if
  // the full file name has no @ in it.
  for (std::size_t at; (at = expected.find('@')) != std::string::npos;) {
    expected.replace(at, 1, dir.File("in.txt"));
  }
  MCParameters p;
  p.SetPath(dir.Path());
  const ChildOutcome run = RunInChild([&] { p.ReadDataFromFile("in.txt"); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, expected);
}

// Breaks off after datatype= so that a case can finish the line with its own type. It promises 2
// taxa of 3 characters, which the cases on length and count then break.
const std::string kHead = "#NEXUS\nBegin data;\ndimensions ntax=2 nchar=3;\nformat datatype=";

// The matrix check lists each bad letter before it gives up, counting taxa and sites from 0: the N
// of ANC is at site 1. The phylip reader stops at the first one and counts columns from 1, so the
// B of ACB is in column 3. Header words must match exactly: two spaces in "Begin  data;" or a
// semicolon touching the data type are refused, and "#nexus" in lower case sends the file to the
// phylip reader. Huge counts in a header must still lead to the message about the short sequence,
// not to a failed allocation.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamsAlignmentRefusal,
    ::testing::Values(
        Refusal{"NInDna", kHead + "dna gap=-;\nMatrix\na ANC\nb ACN\n;\n",
                "taxon 0  site  1\tN\ntaxon 1  site  2\tN\n@: error in data matrix : -2\n"},
        Refusal{"LowerCase", kHead + "protein gap=-;\nMatrix\na Aac\nb ACD\n;\n",
                "taxon 0  site  1\ta\ntaxon 0  site  2\tc\n@: error in data matrix : -2\n"},
        Refusal{"RnaAsDna", kHead + "dna gap=-;\nMatrix\na ACU\nb UCA\n;\n",
                "taxon 0  site  2\tU\ntaxon 1  site  0\tU\n@: error in data matrix : -2\n"},
        Refusal{"TypeWithSemicolon", kHead + "protein;\nMatrix\na AAA\nb AAA\n;\n",
                "@: error : cannot recognise data type\n"},
        Refusal{"NoDataBlock", "#NEXUS\nBegin  data;\nntax=2 nchar=3;\n",
                "error : no line \"Begin data;\" in data file @\nerror while reading data file\n"},
        Refusal{"NoMatrix", kHead + "dna gap=-;\na AAA\nb AAA\n",
                "error : no word \"Matrix\" in data file @\nerror while reading data file\n"},
        Refusal{"BadCount", "#NEXUS\nBegin data;\ndimensions ntax=0 nchar=3;\n",
                "error : cannot read the number of taxa (ntax=) in data file @\n"
                "error while reading data file\n"},
        Refusal{"ShortMatrix", kHead + "dna gap=-;\nMatrix\na ACG\nb AC\n",
                "error : data file @ ends inside the sequence of taxon b after 2 of 3 characters\n"
                "error while reading data file\n"},
        Refusal{"HeaderClaimsMoreThanTheFile",
                "#NEXUS\nBegin data;\nntax=2000000000 nchar=2000000000;\ndatatype=dna\nMatrix\na AC\n",
                "error : data file @ ends inside the sequence of taxon a after 2 of 2000000000 "
                "characters\nerror while reading data file\n"},
        Refusal{"LongerRow", kHead + "dna gap=-;\nMatrix\na ACGT\nb ACG\n;\n",
                "error : in data file @ the sequence of taxon a (row 1) does not end after its 3 characters "
                "(nchar)\nerror while reading data file\n"},
        Refusal{"LongerLastRow", kHead + "dna gap=-;\nMatrix\na ACG\nb ACGA\n;\n",
                "error : in data file @ the sequence of taxon b (row 2) does not end after its 3 characters "
                "(nchar)\nerror while reading data file\n"},
        Refusal{"MoreTaxaThanNtax", kHead + "dna gap=-;\nMatrix\na ACG\nb ACG\nc ACG\n;\nEnd;\n",
                "error : data file @ holds more taxa than ntax=2: \"c\" follows taxon b\n"
                "error while reading data file\n"},
        Refusal{"PhylipMoreTaxa", "2 3\none AAA\ntwo AAA\nthree AAA\n",
                "BEWARE ! phylip format works only for amino acids\n"
                "error : data file @ holds more than 2 taxa: \"three\" follows taxon two\n"
                "error while reading data file\n"},
        Refusal{"UnclosedComment", kHead + "dna gap=-;\nMatrix\na ACG\n[ never closed\nb ACG\n",
                "error : data file @ ends inside a comment before taxon 1 of 2\nerror while reading data file\n"},
        Refusal{"MissingTaxon", kHead + "dna gap=-;\nMatrix\na ACG\n",
                "error : data file @ ends before taxon 1 of 2\nerror while reading data file\n"},
        Refusal{"NoSiteLeft", kHead + "dna gap=-;\nMatrix\na -?X\nb X--\n;\n",
                "error : no site left in data file @ once the sites missing in every taxon are "
                "removed\nerror while reading data file\n"},
        Refusal{"PhylipBadChar", "2 3\none ACB\ntwo AAA\n",
                "BEWARE ! phylip format works only for amino acids\n"
                "@: error : species one column 3 : does not recognize character B\n"},
        Refusal{"PhylipNoSiteLeft", "2 2\none -X\ntwo ?-\n",
                "BEWARE ! phylip format works only for amino acids\n2 empty columns were removed\n"
                "error : no site left in data file @ once the sites missing in every taxon are "
                "removed\nerror while reading data file\n"},
        Refusal{"LowerCaseNexusHeaderIsPhylip", "#nexus\nBegin data;\n",
                "BEWARE ! phylip format works only for amino acids\n"
                "error : cannot read the numbers of taxa and sites at the head of data file @\n"
                "error while reading data file\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A file that cannot be opened is reported and then thrown as an int, which leaves the decision to
// the caller. Status 7 proves that the catch was reached: a normal return would give 0.
TEST(ParamsAlignment, MissingFilePassesToTheCaller) {
  TempDir dir;
  MCParameters p;
  p.SetPath(dir.Path());
  const ChildOutcome run = RunInChild([&] {
    try {
      p.ReadDataFromFile("absent.nex");
    } catch (int) {
      _exit(7);
    }
  });
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.err, "non existing file : " + dir.File("absent.nex") + "\n");
}
