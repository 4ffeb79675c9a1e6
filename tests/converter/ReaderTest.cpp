// The three readers, checked through the Phylip writer (whose layout is plain enough to
// write expected outputs by hand), and their refusals.

#include <gtest/gtest.h>

#include "KestrinRun.h"
#include "TestAlignments.h"

namespace {

// Feeds small hand-made alignments to the converter and compares its whole answer with text
// written out by hand. Each table row becomes one test: the input is written to `in`, converted to
// Phylip, and then either the output file or standard error must match exactly, depending on the
// expected status. Two plain tests after the tables cover what a table row cannot hold: inputs
// that are absent or a directory, and lines of more than a million characters passed through the
// three readers in turn.
struct ReadCase {
  const char* label;
  const char* format;
  std::string input;
  std::vector<std::string> extra;
  int status;
  std::string expected;  // the Phylip output when status is 0, else standard error
};

// GoogleTest finds this overload by argument type and prints the label, not the raw bytes of the
// struct, when a case fails.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class KestrinReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(KestrinReadTable, ReadsOrRefuses) {
  const ReadCase& c = GetParam();
  TempDir dir;
  dir.write("in", c.input);
  std::vector<std::string> args{"-f", "in", "-F", c.format, "-o", "out", "-O", "Phylip"};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const RunResult r = runKestrin(args, dir.path());
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status == 0) {
    EXPECT_EQ(dir.read("out"), c.expected);
  } else {
    // The whole of standard error is compared, so one extra or reordered message fails the case.
    EXPECT_EQ(r.err, c.expected);
    // A refused input must leave no output file behind, not even a partial one.
    EXPECT_FALSE(dir.exists("out"));
  }
  EXPECT_EQ(dir.read("in"), c.input);
}

// The general message that closes a refusal; the tables put the specific reason in front of it.
const std::string failFasta = "failed to read Fasta file: in\n";
const std::string failPhylip = "failed to read phylip file: in\n";
const std::string failNexus = "failed to read Nexus file: in\n";
const std::string nexusHead = "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=2 nchar=4;\n    format datatype=dna gap=-;\n    Matrix\n";

INSTANTIATE_TEST_SUITE_P(
    Fasta, KestrinReadTable,
    ::testing::Values(
        ReadCase{"LinesOfAnyWidthFillCellsInOrder", "Fasta", ">a\nACG\nTACGT\nA\n\n>b\nACGTAC\nGTA\n", {}, 0,
                 "2 9\na ACGTACGTA\nb ACGTACGTA\n"},
        ReadCase{"SingleSequenceKeepsItsSites", "Fasta", ">only\nACGT\nAC\n", {}, 0, "1 6\nonly ACGTAC\n"},
        ReadCase{"ShorterSequenceIsRefused", "Fasta", ">a\nACGTAC\n>b\nAC\n", {}, 1,
                 "sequence 2 'b' holds 2 sites, while the first sequence holds 6\n" + failFasta},
        ReadCase{"EmptySequenceIsRefused", "Fasta", ">a\nACGTAC\n>b\n\n>c\nACGTAC\n", {}, 1,
                 "sequence 2 'b' is empty\n" + failFasta},
        ReadCase{"DuplicateNameIsRefused", "Fasta", ">a\nAC\n>b\nGT\n>a\nTT\n", {}, 1,
                 "sequences 1 and 3 have the same name 'a'\n" + failFasta},
        ReadCase{"NulByteIsRefused", "Fasta", std::string(">a\nAC\n>b\nG\0\n", 11), {}, 1,
                 "line 4 holds a NUL byte\n" + failFasta},
        ReadCase{"BlanksOfHeadersBecomeUnderscores", "Fasta", ">\nAC\n> x y\nGT\n", {}, 0, "2 2\n AC\n_x_y GT\n"},
        ReadCase{"CarriageReturnEndsTheLine", "Fasta", ">a\r\nAC\r\nG\r\n\r\n>b\r\nGTA\r\n", {}, 0, "2 3\na ACG\nb GTA\n"},
        ReadCase{"FieldsTwoAndThree", "Fasta", ">Homo sapiens 9606\nAC\n", {"-n", "2-3"}, 0, "1 2\nsapiens_9606 AC\n"},
        ReadCase{"FieldListIsNotARange", "Fasta", ">f1 f2 f3 f4\nAC\n", {"--namefield=1-4"}, 0, "1 2\nf1_f4 AC\n"},
        ReadCase{"FieldMatchingNothingStopsTheSelection", "Fasta", ">a b\nAC\n", {"-n", "1-3"}, 0, "1 2\na_ AC\n"},
        ReadCase{"TwoBlanksGiveAnEmptyField", "Fasta", ">a  c\nAC\n", {"-n", "3"}, 0, "1 2\nc AC\n"},
        ReadCase{"LongerSequenceIsRefused", "Fasta", ">a\nACG\n>b\nACGT\n", {}, 1,
                 "sequence 2 'b' holds 4 sites, while the first sequence holds 3\n" + failFasta},
        ReadCase{"SequenceBeforeHeaderIsRefused", "Fasta", "ACGT\n>a\nACGT\n", {}, 1,
                 "sequence line before the first header '>' in in\n" + failFasta}),
    [](const auto& info) { return std::string(info.param.label); });

// The input is taken as words parted by any blanks, so the two counts may stand on separate lines
// and a sequence may follow its name after an empty line. One word holds a whole sequence, and its
// length is checked against the announced number of sites: "b ACG" under "2 4" is refused with 3
// against 4. A further word after the last announced sequence is refused too. A NUL byte is
// reported by sequence number here, where the other two readers give the line.
INSTANTIATE_TEST_SUITE_P(
    Phylip, KestrinReadTable,
    ::testing::Values(
        ReadCase{"WordsAcrossLinesAndLongNames", "Phylip", " 2\n3\nA_very_long_sequence_name\tACG\nb\n\nT-a\n", {}, 0,
                 "2 3\nA_very_long_sequence_name ACG\nb T-a\n"},
        ReadCase{"ShortWordIsRefused", "Phylip", "2 4\na ACGT\nb ACG\n", {}, 1,
                 "sequence 'b' holds 3 sites while 4 are announced\n" + failPhylip},
        ReadCase{"LongWordIsRefused", "Phylip", "1 2\na ACG\n", {}, 1,
                 "sequence 'a' holds 3 sites while 2 are announced\n" + failPhylip},
        ReadCase{"MissingSequenceIsRefused", "Phylip", "3 2\na AC\nb GT\n", {}, 1,
                 "the file ends after 2 of the 3 sequences\n" + failPhylip},
        ReadCase{"CountThatIsNoNumberIsRefused", "Phylip", "2x 2\na AC\nb GT\n", {}, 1,
                 "the file does not begin with the numbers of sequences and sites\n" + failPhylip},
        ReadCase{"NegativeCountIsRefused", "Phylip", "-1 2\n", {}, 1,
                 "the file does not begin with the numbers of sequences and sites\n" + failPhylip},
        ReadCase{"CarriageReturnsAreBlanks", "Phylip", "2 2\r\na AC\r\nb GT\r\n", {}, 0, "2 2\na AC\nb GT\n"},
        ReadCase{"MoreSequencesThanAnnouncedAreRefused", "Phylip", "2 2\na AC\nb GT\nc TT\n", {}, 1,
                 "the file holds more than the 2 sequences announced: 'c' follows the last one\n" + failPhylip},
        ReadCase{"DuplicateNameIsRefused", "Phylip", "2 2\na AC\na GT\n", {}, 1,
                 "sequences 1 and 2 have the same name 'a'\n" + failPhylip},
        ReadCase{"NulByteIsRefused", "Phylip", std::string("2 2\na AC\nb G\0\n", 14), {}, 1,
                 "sequence 2 holds a NUL byte\n" + failPhylip}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    Nexus, KestrinReadTable,
    ::testing::Values(
        ReadCase{"ReadsItsOwnLayout", "Nexus", nexusHead + "a ACGT\nb AC-T\n;\nend;\n", {}, 0, "2 4\na ACGT\nb AC-T\n"},
        ReadCase{"OtherHeaderLinesAreAccepted", "Nexus",
                 "#NEXUS\n[comment]\nBegin data;\nDimensions NTax=2 NChar=3;\nFormat x;\nMatrix\n a ACG\n\tb ACG;\nEND;\n", {},
                 0, "2 3\na ACG\nb ACG\n"},
        ReadCase{"CarriageReturnsEndTheLines", "Nexus",
                 "#NEXUS\r\nBegin data;\r\n dimensions ntax=2 nchar=2;\r\n format;\r\nMatrix\r\na AC\r\nb GT\r\n;\r\n", {}, 0,
                 "2 2\na AC\nb GT\n"},
        ReadCase{"LongerSequenceWord", "Nexus", nexusHead + "a ACGTT\nb ACGT\n", {}, 1,
                 "row 1 ('a') holds more than the 4 sites announced\n" + failNexus},
        ReadCase{"SequenceInTwoWords", "Nexus", nexusHead + "a ACGT\nb AC GT\n", {}, 1,
                 "row 2 ('b') holds 2 sites, fewer than the 4 announced\n" + failNexus},
        ReadCase{"WordAfterTheSequence", "Nexus", nexusHead + "a ACGT x\nb ACGT\n", {}, 1,
                 "row 1 ('a') holds more than the 4 sites announced\n" + failNexus},
        ReadCase{"MoreRowsThanAnnounced", "Nexus", nexusHead + "a ACGT\nb ACGT\n\nc ACGT\n;\n", {}, 1,
                 "the matrix holds more than the 2 sequences announced: row 3 ('c') follows\n" + failNexus},
        ReadCase{"DuplicateName", "Nexus", nexusHead + "a ACGT\na ACGT\n", {}, 1,
                 "sequences 1 and 2 have the same name 'a'\n" + failNexus},
        ReadCase{"NulByte", "Nexus", nexusHead + std::string("a AC\0T\nb ACGT\n", 14), {}, 1,
                 "line 8 holds a NUL byte\n" + failNexus},
        ReadCase{"BlankAfterTheMagicWord", "Nexus", "#NEXUS \n" + nexusHead.substr(7) + "a ACGT\nb ACGT\n", {}, 1,
                 "Nexus file should begin by #NEXUS\n" + failNexus},
        ReadCase{"NoDataBlock", "Nexus", "#NEXUS\nbegin data;\n", {}, 1,
                 "reach EOF while waiting for \"Begin data;\"" + failNexus},
        ReadCase{"NoMatrixLine", "Nexus", "#NEXUS\nBegin data;\n dimensions ntax=1 nchar=2;\n format;\n a AC\n", {}, 1,
                 "expected to read \"Matrix\"\n" + failNexus},
        ReadCase{"ShortSequenceWord", "Nexus", nexusHead + "a ACGT\nb ACG\n", {}, 1,
                 "row 2 ('b') holds 3 sites, fewer than the 4 announced\n" + failNexus},
        ReadCase{"BlankLinesInsideTheMatrix", "Nexus", nexusHead + "\n\na ACGT\n \t\nb AC-T\n\n;\nend;\n", {}, 0,
                 "2 4\na ACGT\nb AC-T\n"},
        ReadCase{"CommentsInsideTheMatrix", "Nexus",
                 nexusHead + "[rows]\na ACGT\n[two\nlines] [x]\r\n[y] b AC-T\n[after the last]\n;\n", {}, 0,
                 "2 4\na ACGT\nb AC-T\n"},
        ReadCase{"UnclosedCommentInsideTheMatrix", "Nexus", nexusHead + "a ACGT\n[ never closed\nb ACGT\n", {}, 1,
                 "the matrix ends after 1 of the 2 sequences\n" + failNexus},
        ReadCase{"NulByteAfterABlankLine", "Nexus", nexusHead + std::string("\na AC\0T\nb ACGT\n", 15), {}, 1,
                 "line 9 holds a NUL byte\n" + failNexus},
        ReadCase{"MissingSequenceLine", "Nexus", nexusHead + "a ACGT\n", {}, 1,
                 "the matrix ends after 1 of the 2 sequences\n" + failNexus},
        ReadCase{"DimensionsWithoutNumbers", "Nexus", "#NEXUS\nBegin data;\n dimensions ntax=two nchar=3;\n", {}, 1,
                 "no numbers of sequences and sites in the dimensions line after \"Begin data;\"\n" + failNexus}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KestrinReaders, MissingFilesFailEachReaderItsOwnWay) {
  TempDir dir;
  // Nexus alone gives two messages, as an absent file also fails its check of the first line.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Fasta", "failed to read Fasta file: absent\n"},
      {"Phylip", "failed to read phylip file: absent\n"},
      {"Nexus", "Nexus file should begin by #NEXUS\nfailed to read Nexus file: absent\n"}};
  for (const auto& c : cases) {
    const RunResult r = runKestrin({"-f", "absent", "-F", c.first, "-o", "out", "-O", "Fasta"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.second);
  }
  // A directory cannot be read as an alignment either.
  const RunResult r = runKestrin({"-f", ".", "-F", "Fasta", "-o", "out", "-O", "Fasta"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "failed to read Fasta file: .\n");
  // Nothing was written here by the test itself, so an empty list shows that none of the four runs
  // created an output file.
  EXPECT_TRUE(dir.list().empty());
}

TEST(KestrinReaders, LinesLongerThanAMillionCharactersAreRead) {
  TempDir dir;
  std::string sequence(1200003, 'A');
  // A C at every seventh site gives the long line a pattern, so that a piece lost, repeated or
  // moved at a buffer edge shows in the comparison, where a run of one letter could hide a swap.
  for (std::size_t k = 0; k < sequence.size(); k += 7) sequence[k] = 'C';
  dir.write("in.fa", ">a\n" + sequence + "\n>b\n" + sequence + "\n");
  ASSERT_EQ(runKestrin({"-f", "in.fa", "-F", "Fasta", "-o", "out.phy", "-O", "Phylip"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("out.phy"), phylipText({{"a", sequence}, {"b", sequence}}));
  // Each step reads the file made by the one before, hence the ASSERTs. The sequences hold
  // upper-case A and C alone, which DNA-typed Nexus output leaves as they are, so the text must
  // come back unchanged.
  ASSERT_EQ(runKestrin({"-f", "out.phy", "-F", "Phylip", "-o", "out.nex", "-O", "Nexus", "-A", "dna"}, dir.path()).status, 0);
  ASSERT_EQ(runKestrin({"-f", "out.nex", "-F", "Nexus", "-o", "back.phy", "-O", "Phylip"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("back.phy"), dir.read("out.phy"));
}

}  // namespace
