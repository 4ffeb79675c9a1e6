// The launcher's alignment class: the fixed Nexus layout it reads, the alphabet
// guess, the corrections and their log, and the bytes its writers produce.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Kestrin.h"
#include "TestFiles.h"

namespace {

// Binary mode lets CR LF and NUL bytes reach the file unchanged. The stream is a temporary, closed
// at the end of its statement, so the file is complete before its path is returned.
std::string writeTemp(const std::string& dir, const std::string& name, const std::string& content) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The caller supplies the dimensions line with its own semicolon, and the rows with whatever
// closes the matrix, so that a case can leave either out.
std::string nexus(const std::string& dims, const std::string& rows) {
  return "#NEXUS\n\nBegin data;\n" + dims + "\nformat datatype=dna;\nMatrix\n" + rows;
}

TEST(KestrinRead, ReadsTheFixedLayoutCellByCell) {
  std::string dir = tempDir("kestrin-test");
  // Line ends of other systems are line ends; the last row may close the matrix.
  std::string path = writeTemp(dir, "a.nex", "#NEXUS\r\n\r\nBegin data;\r\n  dimensions ntax=3 nchar=4;\r\nformat;\r\n"
                                             "Matrix\r\nt1 ACGT\r\nt2 AC-T\r\nt3 acgt;\r\nend;\r\n");
  Kestrin k;
  k.readNexus(path);
  EXPECT_EQ(k.importNbSp, 3);
  EXPECT_EQ(k.importNbSite, 4);
  EXPECT_EQ(k.importSpName, (std::vector<std::string>{"t1", "t2", "t3"}));
  // Cells keep the case they have in the file, as "acgt" shows; turning them into capitals is left
  // to the character checks tested further down.
  EXPECT_EQ(k.importdata, (std::vector<std::string>{"ACGT", "AC-T", "acgt"}));
  EXPECT_EQ(k.getAlphabet(k.importdata, 3, 4), "dna");
}

// Blank lines and bracketed comments may stand anywhere between the rows.
TEST(KestrinRead, BlankAndCommentLinesInsideTheMatrixAreSkipped) {
  // Every layout holds the same two taxa, so one pair of expectations serves them all. Between
  // them they cover a comment over two lines, two comments on one line, a comment in front of a
  // row, a semicolon attached to the last row, and a matrix that simply ends with the file.
  const std::string layouts[] = {
      "\nt1 ACGT\nt2 AC-T\n;\nend;\n",
      "\n\n  \t\nt1 ACGT\n\nt2 AC-T\n\n;\nend;\n",
      "[rows follow]\nt1 ACGT\n  [ between ]  \nt2 AC-T\n[after the last]\n;\n",
      "[a comment\nover two lines]\nt1 ACGT\n[x] [y]\nt2 AC-T;\n",
      "[first] t1 ACGT\r\n\r\nt2 AC-T\r\n",
  };
  std::string dir = tempDir("kestrin-test");
  for (const std::string& rows : layouts) {
    std::string path = writeTemp(dir, "blank.nex", nexus("dimensions ntax=2 nchar=4;", rows));
    Kestrin k;
    k.readNexus(path);
    EXPECT_EQ(k.importSpName, (std::vector<std::string>{"t1", "t2"})) << rows;
    EXPECT_EQ(k.importdata, (std::vector<std::string>{"ACGT", "AC-T"})) << rows;
  }
}

TEST(KestrinRead, LinesLongerThanTheOldBufferAreRead) {
  std::string dir = tempDir("kestrin-test");
  // The row has 150000 cells, and nchar in the header must agree with it, because a row of any
  // other length is refused.
  std::string longRow(150000, 'A');
  std::string path = writeTemp(dir, "long.nex", nexus("dimensions ntax=1 nchar=150000;", "t " + longRow + "\n"));
  Kestrin k;
  k.readNexus(path);
  EXPECT_EQ(k.importdata[0], longRow);
}

TEST(KestrinRead, RefusedFilesEndTheProcessWithStatusOne) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"#NEXUS \nBegin data;\n", "Nexus file should begin by #NEXUS\n"},
      {"#nexus\nBegin data;\n", "Nexus file should begin by #NEXUS\n"},
      {"#NEXUS\nBEGIN DATA;\ndimensions ntax=1 nchar=1;\n", "reach EOF while waiting for \"Begin data;\""},
      {nexus("dimensions ntax=3 nchar=4;", "t1 ACGT\nt2 ACG\nt3 ACGT\n"), "should hold a name and a sequence"},
      {nexus("dimensions ntax=3 nchar=4;", "t1 ACGT\n[ never closed\nt2 ACGT\nt3 ACGT\n"),
       "the matrix ends before taxon line 2 of 3\n"},
      {nexus("dimensions ntax=2 nchar=4;", "t1 ACGT\n\n[a comment]\nt2 ACGT\n\nt3 ACGT\n"),
       "the matrix holds more taxa than ntax=2: taxon line 3 ('t3') follows\n"},
      {nexus("dimensions ntax=3 nchar=4;", "t1 ACGT\n"), "taxon line 2 of 3"},
      {nexus("dimensions ntax=3 nchar=4;", "t1 ACGT\nt2 ACGTT\nt3 ACGT\n"), "taxon line 2 of 3 ('t2') should hold"},
      {nexus("dimensions ntax=3 nchar=4;", "t1 ACGT\nt2 AC-T extra\nt3 ACGT\n"), "taxon line 2 of 3 ('t2') should hold"},
      {nexus("dimensions ntax=2 nchar=4;", "t1 ACGT\nt2 ACGT\nt3 ACGT\n;\n"),
       "the matrix holds more taxa than ntax=2: taxon line 3 ('t3') follows\n"},
      {nexus("dimensions ntax=2 nchar=4;", "t1 ACGT\nt1 ACGT\n"), "taxon lines 1 and 2 have the same name 't1'\n"},
      {nexus("dimensions ntax=2 nchar=4;", std::string("t1 AC\0T\nt2 ACGT\n", 16)), "taxon line 1 of 2 holds a NUL byte\n"},
      {"#NEXUS\nBegin data;\ndimensions ntax=1 nchar=1;\nformat;\nMatrx\nt A\n", "expected to read \"Matrix\"\n"},
      {nexus("dimensions ntax=1 nchar=4", "t ACGT\n"), "dimensions line should read"},
      {nexus("dimensions ntax=-2 nchar=4;", "t ACGT\n"), "the taxon count \"-2\" is not a positive whole number"},
      {nexus("dimensions ntax=0 nchar=4;", "t ACGT\n"), "the taxon count \"0\""},
      {nexus("dimensions ntax=1 nchar=99999999999;", "t ACGT\n"), "the site count \"99999999999\""},
      {nexus("dimensions ntax=x nchar=4;", "t ACGT\n"), "the taxon count \"x\""},
  };
  std::string dir = tempDir("kestrin-test");
  for (const Case& c : cases) {
    std::string path = writeTemp(dir, "bad.nex", c.text);
    // The read ends the process, so EXPECT_EXIT runs it in a child and matches what that child
    // wrote to standard error. Each file is read twice: this pass looks for the particular reason,
    // the next one for the closing line that names the path.
    EXPECT_EXIT(
        {
          Kestrin k;
          k.readNexus(path);
        },
        ::testing::ExitedWithCode(1), Literally(c.message + std::string("")))
        << c.text;
    EXPECT_EXIT(
        {
          Kestrin k;
          k.readNexus(path);
        },
        ::testing::ExitedWithCode(1), Literally("failed to read Nexus file: " + path + "\n"));
  }
  // A file that does not exist ends the same way as a malformed one, with status 1 and the same
  // closing message.
  EXPECT_EXIT(
      {
        Kestrin k;
        k.readNexus(dir + "/none.nex");
      },
      ::testing::ExitedWithCode(1), Literally("failed to read Nexus file: "));
}

TEST(KestrinAlphabet, GuessesTheAlphabetWithTheFewestIllegalCells) {
  struct Case {
    std::vector<std::string> rows;
    std::string guess;
    std::string verbose;  // what verbose mode prints
  };
  // A leading "f" marks a guess that still leaves illegal cells. In the tie, "ACXT" and "ACGU"
  // leave two illegal cells under each alphabet: X and U for DNA, X and T for RNA, X and U for
  // amino acids. Illegal letters are listed row by row in the order met, hence "XU". Cells that
  // are all X or "?" support no alphabet and give "error".
  const Case cases[] = {
      {{"ACGT", "ac-t"}, "dna", ""},
      {{"ACGU", "--cu"}, "rna", ""},
      {{"MKLW", "acgt"}, "protein", ""},
      {{"ACGT", "ACXT"}, "fdna", "guess alphabet is DNA but found illegal letters:\nX\n"},
      {{"ACGU", "ACXU"}, "frna", "guess alphabet is RNA but found illegal letters:\nX\n"},
      {{"MKbJ", "WYKL"}, "fprotein", "guess alphabet is Amino Acid but found illegal letters:\nbJ\n"},
      {{"ACXT", "ACGU"}, "fdna", "guess alphabet is DNA but found illegal letters:\nXU\n"},  // a tie of all three: DNA
      {{"X?", "??"}, "error", ""},
      // Ambiguity codes and "?" in nucleotide data: nucleotides still, though N, R and
      // the other codes are amino-acid letters too.
      {{"ACGN", "AC?T"}, "fdna", "guess alphabet is DNA but found illegal letters:\nN?\n"},
      {{"ACGR", "acgt"}, "fdna", "guess alphabet is DNA but found illegal letters:\nR\n"},
      {{"ACGU", "ACnU"}, "frna", "guess alphabet is RNA but found illegal letters:\nn\n"},
      // Mostly codes, or one letter no nucleotide data uses: amino acids.
      {{"KMSW", "RYDA"}, "protein", ""},
      {{"ACGN", "ACGE"}, "protein", ""},
  };
  for (const Case& c : cases) {
    Kestrin k;
    // The first call runs in quiet mode and checks the guess alone; the second repeats it in
    // verbose mode with standard error captured.
    EXPECT_EQ(k.getAlphabet(c.rows, 2, static_cast<int>(c.rows[0].size())), c.guess);
    k.opt.doVerbose = true;
    testing::internal::CaptureStderr();
    k.getAlphabet(c.rows, 2, static_cast<int>(c.rows[0].size()));
    std::string err = testing::internal::GetCapturedStderr();
    // A guess longer than three letters, other than "protein", is one with the "f" prefix or
    // "error", and those bring the warning. For "error" the warning stands alone, with no list of
    // letters after it.
    std::string warning =
        c.guess.size() > 3 && c.guess != "protein"
            ? "WARNING in Kestrin::getAlphabet, there are non nucleotidic or non amino acid letters\n"
            : "";
    EXPECT_EQ(err, warning + c.verbose) << c.guess;
  }
}

// A long list of illegal letters is cut, with their number.
TEST(KestrinAlphabet, VerboseListOfIllegalLettersIsCapped) {
  Kestrin k;
  k.opt.doVerbose = true;
  // Half of the 400 cells are N, which is also an amino-acid letter, and the guess is still
  // nucleotides. The list shows the first 60 of the 200 and then the total.
  const std::vector<std::string> rows = {std::string(200, 'A'), std::string(200, 'N')};
  testing::internal::CaptureStderr();
  EXPECT_EQ(k.getAlphabet(rows, 2, 200), "fdna");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("illegal letters:\n" + std::string(60, 'N') + " ... (200 in all)\n"), std::string::npos) << err;
}

TEST(KestrinCorrection, IllegalCellsBecomeGapsAndAreLogged) {
  Kestrin k;
  k.importSpName = {"a", "b"};
  std::vector<std::string> dna = {"AcgX", "uN-t"};
  std::ostringstream log;
  // The object keeps only a pointer to the stream, so pointing it at another one later in the test
  // gives each check a log of its own.
  k.log_os = &log;
  k.opt.doVerbose = true;
  k.checkDNA_RNA_Character(dna, 2, 4);
  // Legal letters become capitals, and both T and U are accepted, so "uN-t" turns into "U--T":
  // only the N is replaced, and the gap already there is not counted. Sites in the log are counted
  // from 0, which puts the X of "AcgX" at site 3.
  EXPECT_EQ(dna, (std::vector<std::string>{"ACG-", "U--T"}));
  EXPECT_EQ(log.str(),
            "*********************** checkDNA_RNA_Character ***********************\n"
            "illegal character X\t: a\tsite: 3\n\n"
            "illegal character N\t: b\tsite: 1\n\n"
            "force correction of 2 illegal characters to: -\n");

  std::vector<std::string> protein = {"MKbJ", "wyKL"};
  std::ostringstream plog;
  k.log_os = &plog;
  k.checkPROTEIN_Character(protein, 2, 4);
  EXPECT_EQ(protein, (std::vector<std::string>{"MK--", "WYKL"}));  // no amino acid is written "b"
  // A newline closes every row in the log, also a row without errors. Both errors are in row a
  // here, so the empty line after it is followed by one more for row b.
  EXPECT_EQ(plog.str(),
            "*********************** checkPROTEIN_Character ***********************\n"
            "illegal character b\t: a\tsite: 2\nillegal character J\t: a\tsite: 3\n\n\n"
            "force correction of 2 illegal characters to: -\n");

  // Quiet mode corrects the same cells and writes no log.
  Kestrin quiet;
  quiet.importSpName = {"a", "b"};
  std::ostringstream none;
  quiet.log_os = &none;
  std::vector<std::string> again = {"AcgX", "uN-t"};
  quiet.checkDNA_RNA_Character(again, 2, 4);
  EXPECT_EQ(again, dna);
  EXPECT_EQ(none.str(), "");
}

TEST(KestrinWrite, NexusBytesNamesAndSiteSelection) {
  std::string dir = tempDir("kestrin-test");
  Kestrin k;
  // The fields a reader would fill are set by hand, so the writer is tested without reading a file
  // first.
  k.importNbSp = 2;
  k.importNbSite = 5;
  k.importSpName = {"one", "two"};
  k.importdata = {"AC-TA", "AC--G"};
  k.opt.filename = dir + "/data.nex";
  ASSERT_TRUE(k.writeNexus("dna"));
  EXPECT_EQ(slurp(dir + "/data.nex"),
            "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=2 nchar=5;\n    format datatype=dna gap=-;\n    Matrix\n"
            "one  AC-TA\ntwo  AC--G\n;\nend;\n");

  k.opt.filename = "ab";
  k.opt.hasOutput = false;
  // The name is shorter than the extension it is checked for, and still gets ".nex" appended.
  EXPECT_EQ(k.outputName(), "ab.nex");

  k.opt.filename = dir + "/data.nex";
  // Sites 0 and 1 hold one letter in both rows and are constant. Site 2 is all gaps and never
  // counts as constant; site 3, T against a gap, is half gaps and exceeds the limit of 0. With a
  // gap limit of 40, sites 2 and 3 are marked, so no site carries both marks and the intersection
  // is 0.
  k.importConstantSite = k.getConstantSite(0);
  k.importGAPsite = k.getGAPsite(40);
  EXPECT_EQ(k.importConstantSite, (std::vector<int>{1, 1, 0, 0, 0}));
  EXPECT_EQ(k.importGAPsite, (std::vector<int>{0, 0, 1, 1, 0}));
  EXPECT_EQ(k.intersctionRemovedGAPremovedConstant(), 0);
  k.opt.removeConst = true;
  k.opt.removeGAP = true;
  k.opt.doBegin = true;
  // Site limits count from 1 and become part of the file name; without an end the last site, 5, is
  // used. Removing the constant sites 0 and 1 and the gap sites 2 and 3 leaves only the fifth
  // column, A over G, so nchar is 1.
  k.opt.siteBegin = 1;
  ASSERT_TRUE(k.writeNexus("dna"));
  EXPECT_EQ(slurp(dir + "/data_1-5.nex"),
            "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=2 nchar=1;\n    format datatype=dna gap=-;\n    Matrix\n"
            "one  A\ntwo  G\n;\nend;\n");
  k.opt.siteBegin = 2;
  k.opt.doEnd = true;
  k.opt.siteEnd = 4;
  // Sites 2 to 4, counted from 1, are all marked for removal. The call still reports success,
  // although nothing is written into the file.
  ASSERT_TRUE(k.writeNexus("dna"));
  EXPECT_EQ(slurp(dir + "/data_2-4.nex"), "");  // no site kept: an empty file
}

TEST(KestrinSites, ConstantAndGapMarksWithTheirLogAndPlots) {
  Kestrin k;
  k.importNbSp = 4;
  k.importNbSite = 4;
  k.importSpName = {"a", "b", "c", "d"};
  k.importdata = {"A-C-", "A-G-", "--C-", "A-CT"};
  std::ostringstream log;
  k.log_os = &log;
  k.opt.doVerbose = true;
  // Site 0 has one gap in four rows, exactly 25%, and is marked, so the limit itself is included.
  // Site 3 has 75% gaps around a single T and is marked once the limit reaches 75. The log line
  // shows the letter of a marked site and a blank for the others.
  EXPECT_EQ(k.getConstantSite(25), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(log.str(),
            "\n\n\n*********************** getConstantSite ***********************\n"
            "A   \nremove 1 constant site with less than 25% GAP\n");
  EXPECT_EQ(k.getConstantSite(75), (std::vector<int>{1, 0, 0, 1}));
  // The gap limit works the other way: a site is marked when its share is above the limit. Site 3,
  // at 75%, is marked at 74, while site 2, with no gaps, is not marked even at 0.
  EXPECT_EQ(k.getGAPsite(50), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(k.getGAPsite(74), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(k.getGAPsite(0), (std::vector<int>{1, 1, 0, 1}));

  std::ostringstream plot;
  k.log_os = &plot;
  // Each line gives a gap limit and the percentage of sites kept. At 0 only site 2 stays, 25%; at
  // 74 site 0 stays too, 50%; at 75 site 3 joins them, 75%. The site made of gaps alone is still
  // dropped at 100, so the last line also says 75.
  k.removingGAPSitePlot();
  std::string text = plot.str();
  EXPECT_EQ(text.rfind("\n\n\n*********************** removingGAPSitePlot ***********************\n0\t25\n1\t25\n", 0), 0u);
  EXPECT_NE(text.find("\n74\t50\n75\t75\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "\n100\t75\n\n");
  // Plotting must leave verbose mode as it found it.
  EXPECT_TRUE(k.opt.doVerbose);
}

TEST(KestrinSites, SixtySiteRulerInTheLog) {
  Kestrin k;
  k.importNbSp = 1;
  // One site more than a ruler line holds, so the log has to break after 60 letters and put the
  // last one on a line of its own.
  k.importNbSite = 61;
  k.importSpName = {"a"};
  k.importdata = {std::string(61, 'C')};
  std::ostringstream log;
  k.log_os = &log;
  k.opt.doVerbose = true;
  k.getConstantSite(0);
  EXPECT_NE(log.str().find(std::string(60, 'C') + "   sites 0..59\nC\nremove 61 constant"), std::string::npos);
}

TEST(KestrinOtherFormats, FastaAndPhylipStayInsideTheDerivedSizes) {
  std::string dir = tempDir("kestrin-test");
  Kestrin fasta;
  // Lines as wide as the first line, each record as long as the first; CR LF line ends.
  fasta.readFasta(writeTemp(dir, "a.fa", ">one x y\r\nACG\r\nTA\r\n\r\n>two\nCCC\nGG\n>three\nAC-\nT-\n"));
  EXPECT_EQ(fasta.importNbSp, 3);
  EXPECT_EQ(fasta.importNbSite, 5);
  // Spaces inside a header line become underscores, so the whole line serves as the name.
  EXPECT_EQ(fasta.importSpName, (std::vector<std::string>{"one_x_y", "two", "three"}));
  EXPECT_EQ(fasta.importdata, (std::vector<std::string>{"ACGTA", "CCCGG", "AC-T-"}));
  // A ragged, empty or NUL-holding sequence, or a name given twice, is refused.
  const std::pair<std::string, std::string> refused[] = {
      {">a\nACG\nTA\n>b\nCCCGGGTTT\n", "sequence 2 ('b') does not fit the first sequence's 5 sites in lines of 3\n"},
      {">a\nACG\nTA\n>b\nAC\n", "sequence 2 ('b') holds 2 sites, the first sequence 5\n"},
      {">a\nACG\n>b\n>c\nACG\n", "sequence 2 ('b') holds 0 sites, the first sequence 3\n"},
      {">a\nACG\n>a\nACG\n", "sequences 1 and 2 have the same name 'a'\n"},
      {std::string(">a\nA\0G\n", 8), "line 2 holds a NUL byte\n"},
  };
  // The first record sets the measure: "ACG" and "TA" mean 5 sites in lines of 3, and later
  // records must have the same shape. The reason must come directly before the closing message,
  // since the two are matched as one text.
  for (const auto& r : refused) {
    EXPECT_EXIT(
        {
          Kestrin k;
          k.readFasta(writeTemp(dir, "r.fa", r.first));
        },
        ::testing::ExitedWithCode(1), Literally(r.second + "failed to read Fasta file: "))
        << r.first;
  }

  Kestrin fields;
  fields.opt.doParseSpName = true;
  // Fields are numbered from 1, so fields 1 and 3 of "g s p" give "g_p".
  fields.opt.spField = {1, 3};
  fields.readFasta(writeTemp(dir, "b.fa", ">g s p\nAC\n>h t q\nGT\n"));
  EXPECT_EQ(fields.importSpName, (std::vector<std::string>{"g_p", "h_q"}));

  Kestrin phylip;
  std::string row0(50, 'A'), row1(50, 'C');
  // The 53 sites are split into a block of 50 with names and a block of 3 without; rows of the
  // second block belong to the taxa by their order alone.
  phylip.readPhylip(writeTemp(dir, "c.phy", "2 53\r\none " + row0 + "\r\ntwo " + row1 + "\r\nGGG\r\nTTT\r\n"));
  EXPECT_EQ(phylip.importdata, (std::vector<std::string>{row0 + "GGG", row1 + "TTT"}));
  // In turn: a second block longer than the 3 sites left, a name given twice, and a line after the
  // last row.
  for (const std::string& text : {"2 53\none " + row0 + "\ntwo " + row1 + "\nGGGGGGGG\nTTT\n",
                                  "2 53\none " + row0 + "\none " + row1 + "\nGGG\nTTT\n",
                                  "2 53\none " + row0 + "\ntwo " + row1 + "\nGGG\nTTT\nthree\n"}) {
    EXPECT_EXIT(
        {
          Kestrin k;
          k.readPhylip(writeTemp(dir, "r.phy", text));
        },
        ::testing::ExitedWithCode(1), Literally("failed to read phylip file: "))
        << text;
  }
  // Here the second block stops after the first taxon, so the other one would remain at 50 of 53
  // sites.
  EXPECT_EXIT(
      {
        Kestrin k;
        k.readPhylip(writeTemp(dir, "d.phy", "2 53\none " + row0 + "\ntwo " + row1 + "\nGGG\n"));
      },
      ::testing::ExitedWithCode(1), Literally("failed to read phylip file: "));
  // Sequence text before the first ">" line belongs to no record and is refused.
  EXPECT_EXIT(
      {
        Kestrin k;
        k.readFasta(writeTemp(dir, "e.fa", "AC\n>x\nAC\n"));
      },
      ::testing::ExitedWithCode(1), Literally("failed to read Fasta file: "));

  int count = 0;
  // A part that is not a number yields 0 but keeps its place, so the count, returned through the
  // second argument, is still 3.
  EXPECT_EQ(phylip.parseField("3-x-12", count), (std::vector<int>{3, 0, 12}));
  EXPECT_EQ(count, 3);
}

TEST(KestrinOtherFormats, PhylipBlocksOfFiftySites) {
  std::string dir = tempDir("kestrin-test");
  Kestrin k;
  k.importNbSp = 2;
  k.importNbSite = 60;
  k.importSpName = {"a", "b"};
  k.importdata = {std::string(60, 'A'), std::string(60, 'C')};
  k.opt.filename = dir + "/x.nex";
  k.opt.hasOutput = true;
  // An explicit output name takes the place of the input's name. Names are written in the first
  // block only, and an empty line ends every block, the last one included.
  k.opt.outputname = dir + "/x.phy";
  testing::internal::CaptureStdout();
  ASSERT_TRUE(k.writePhylip());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 1 2 3 4 !5!\n");
  EXPECT_EQ(slurp(dir + "/x.phy"), "a " + std::string(50, 'A') + "\nb " + std::string(50, 'C') + "\n\n" +
                                       std::string(10, 'A') + "\n" + std::string(10, 'C') + "\n\n");
}

}  // namespace
