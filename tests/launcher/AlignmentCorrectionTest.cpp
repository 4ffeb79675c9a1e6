// The alignment check on small Nexus files: the correction log, the backup and
// the rewritten alignment, run through the launcher.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LauncherHarness.h"

namespace {

using Lines = std::vector<std::string>;

// Besides the X in t2, this input has a comment, lower-case cells, one CRLF line end and a
// semicolon attached to the last row, so the rewrite has several things to normalise at once.
const char* const kOneIllegal =
    "#NEXUS\n[comment]\nBegin data;\n  dimensions ntax=3 nchar=5;\n  format datatype=dna;\nMatrix\n"
    "t1 ACGTA\r\nt2 ACXTa\nt3 acgta;\nend;\n";

// The expected rewrite of kOneIllegal: X becomes "-", cells are upper case, line ends are plain
// LF, the comment is emptied, the format line declares the gap character and the closing semicolon
// has its own line.
const char* const kCorrected =
    "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=3 nchar=5;\n    format datatype=dna gap=-;\n    Matrix\n"
    "t1  ACGTA\nt2  AC-TA\nt3  ACGTA\n;\nend;\n";

TEST(LauncherAlignment, VerboseCorrectionKeepsABackupAndALog) {
  LauncherSandbox box;
  box.write("x.nex", kOneIllegal);
  // A mode unlike the usual 0644 of a new file, so that the check below can tell kept permissions
  // from default ones.
  chmod(box.path("x.nex").c_str(), 0640);
  LauncherRun r = box.run({"-v", "-w", "-f", "c", "-d", "x.nex", "-m", "bp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("x.nexBK"), kOneIllegal);
  EXPECT_EQ(box.read("x.nex"), kCorrected);
  // The log counts sites from 0: in ACXTa the X is at index 2. The refusal message tested in
  // AmbiguousNucleotidesStayNucleotides counts from 1.
  EXPECT_EQ(box.read("x.nex.logfile"),
            "*********************** checkDNA_RNA_Character ***********************\n"
            "\nillegal character X\t: t2\tsite: 2\n\n\n"
            "force correction of 1 illegal characters to: -\n");
  struct stat st;
  ASSERT_EQ(stat(box.path("x.nex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(r.err.find("guess alphabet is DNA but found illegal letters:\nX\n"), std::string::npos);
  EXPECT_NE(r.err.find("Original datafile copied in x.nexBK\nChanges listed in x.nex.logfile\n"), std::string::npos);
  EXPECT_NE(box.read("init_c").find("DataFile        x.nex\n"), std::string::npos);
  box.log("quorvane");
  // Nothing else is left behind: no temporary file of the rewrite.
  for (const std::string& name : box.listing()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(LauncherAlignment, CorrectionRewritesTheFileTheInitFileNames) {
  LauncherSandbox box;
  box.write("x.phy", kOneIllegal);
  // A bystander with the name that a swap of the extension to .nex would produce. It must survive,
  // which shows that the rewrite and the backup take their names from the -d argument as given.
  box.write("x.nex", "someone else's file\n");
  LauncherRun r = box.run({"-w", "-f", "c", "-d", "x.phy"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("x.phy"), kCorrected);
  EXPECT_EQ(box.read("x.phyBK"), kOneIllegal);
  EXPECT_EQ(box.read("x.nex"), "someone else's file\n");
  // This run has no -v, and the log of changes is written only for the verbose run above.
  EXPECT_FALSE(box.exists("x.phy.logfile"));
  EXPECT_NE(box.read("init_c").find("DataFile        x.phy\n"), std::string::npos);
  box.log("quorvane");
}

TEST(LauncherAlignment, CorrectionThroughALinkRewritesTheLinkedFile) {
  LauncherSandbox box;
  mkdir(box.path("real").c_str(), 0755);
  box.write("real/x.nex", kOneIllegal);
  // The target is relative to the link's own directory, so it resolves inside the sandbox.
  ASSERT_EQ(symlink("real/x.nex", box.path("link.nex").c_str()), 0);
  LauncherRun r = box.run({"-w", "-f", "c", "-d", "link.nex"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  // lstat describes the link itself, where stat would follow it. A rewrite that renamed a new file
  // over link.nex would turn the link into a regular file and fail here.
  ASSERT_EQ(lstat(box.path("link.nex").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(box.read("real/x.nex"), kCorrected);
  // The backup takes the link's name and lies beside the link, not beside the real file.
  EXPECT_EQ(box.read("link.nexBK"), kOneIllegal);
  box.log("quorvane");
}

TEST(LauncherAlignment, ProteinCorrectionAndCleanLowerCase) {
  LauncherSandbox box;
  // The size and format lines start with just "d" and "f", which the launcher accepts. In the
  // first row b and J are not amino acid letters, so MKbJ becomes MK--, while the lower-case w and
  // y of the second row are legal and only change case.
  box.write("p.nex", "#NEXUS\nBegin data;\nd ntax=2 nchar=4;\nf\nMatrix\na MKbJ\nb wyKL\n");
  box.write("lower.nex", "#NEXUS\nBegin data;\nd ntax=2 nchar=4;\nf\nMatrix\na acgt\nb ac-t\n");
  LauncherRun r = box.run({"-w", "-f", "c", "-d", "p.nex", "-m", "bp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("p.nex"),
            "#NEXUS\n\n[]\nBegin data;\n    dimensions ntax=2 nchar=4;\n    format datatype=protein gap=-;\n"
            "    Matrix\na  MK--\nb  WYKL\n;\nend;\n");
  box.log("quorvane");

  LauncherRun clean = box.run({"-w", "-f", "d", "-d", "lower.nex", "-m", "bp"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  // Lower case and gaps alone are no reason to correct: the file stays byte for byte the same,
  // even with -w, and gets no backup.
  EXPECT_EQ(box.read("lower.nex"), "#NEXUS\nBegin data;\nd ntax=2 nchar=4;\nf\nMatrix\na acgt\nb ac-t\n");
  EXPECT_FALSE(box.exists("lower.nexBK"));
  box.log("quorvane [d]");
}

// DNA with N, "?" and an ambiguity code stays DNA: -w turns them into gaps; without
// -w the run is refused, naming the characters and the first ten places.
TEST(LauncherAlignment, AmbiguousNucleotidesStayNucleotides) {
  // Both rows have 40 cells: 10 + 10 + 20 in t1 and 10 + 30 in t2. The illegal ones are ten N and
  // one R in t1 and two "?" in t2, 13 in all.
  std::string ambiguous = "#NEXUS\nBegin data;\ndimensions ntax=2 nchar=40;\nformat datatype=dna;\nMatrix\n";
  ambiguous += "t1 " + std::string(10, 'N') + "ACGTRACGTA" + std::string(20, 'A') + "\n";
  ambiguous += "t2 ??ACGTACGT" + std::string(30, 'C') + "\n;\nend;\n";
  {
    LauncherSandbox box;
    box.write("x.nex", ambiguous);
    LauncherRun r = box.run({"-f", "c", "-d", "x.nex", "-m", "bp"});
    EXPECT_EQ(r.status, 1);
    // Only the first line of the error output is compared. The ten N fill the list of places, so
    // the R and the two "?" are summed up as "3 more".
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "ERROR in dravel: the alignment x.nex holds 13 character(s) that are neither nucleotides (A, C, G, T "
              "or U) nor gaps: 'N' (taxon t1, site 1), 'N' (taxon t1, site 2), 'N' (taxon t1, site 3), 'N' (taxon t1, "
              "site 4), 'N' (taxon t1, site 5), 'N' (taxon t1, site 6), 'N' (taxon t1, site 7), 'N' (taxon t1, site "
              "8), 'N' (taxon t1, site 9), 'N' (taxon t1, site 10) and 3 more; option -w replaces them with gaps\n");
    EXPECT_EQ(box.read("x.nex"), ambiguous);
    EXPECT_FALSE(box.exists("init_c"));
  }
  LauncherSandbox box;
  box.write("x.nex", ambiguous);
  LauncherRun r = box.run({"-w", "-f", "c", "-d", "x.nex", "-m", "bp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(box.read("x.nexBK"), ambiguous);
  const std::string corrected = box.read("x.nex");
  EXPECT_NE(corrected.find("format datatype=dna gap=-;"), std::string::npos) << corrected;
  // The ten N and the R each become one gap, so the other cells keep their columns.
  EXPECT_NE(corrected.find("t1  ----------ACGT-ACGTA"), std::string::npos) << corrected;
  EXPECT_NE(corrected.find("t2  --ACGTACGT"), std::string::npos) << corrected;
  box.log("quorvane");
}

TEST(LauncherAlignment, NoAlphabetFitsSoNothingIsRewritten) {
  LauncherSandbox box;
  const char* text = "#NEXUS\nBegin data;\nd ntax=2 nchar=2;\nf\nMatrix\na X?\nb ??\n";
  box.write("e.nex", text);
  LauncherRun r = box.run({"-w", "-f", "c", "-d", "e.nex"});
  EXPECT_EQ(r.status, 1);
  // The whole error output is compared, so a refusal that also printed a correction message would
  // fail.
  EXPECT_EQ(r.err,
            "ERROR in check_datafile, no alphabet fits the characters of e.nex, it is left unchanged\n"
            "ERROR in dravel, problems with either input files\nfor details, run option dravel -v\nexiting\n");
  EXPECT_EQ(box.read("e.nex"), text);
  // The input is the only file left: no backup, log, init file or temporary file.
  EXPECT_EQ(box.listing(), (Lines{"e.nex"}));
}

// Without -w an alignment that fits no alphabet fails like any other illegal one.
TEST(LauncherAlignment, NoAlphabetFitsWithoutCorrectionGivesTheIllegalCharacterErrors) {
  const char* text = "#NEXUS\nBegin data;\nd ntax=2 nchar=2;\nf\nMatrix\na X?\nb ??\n";
  const std::string inputError = "ERROR in dravel, problems with either input files\nfor details, run option dravel -v\nexiting\n";
  const std::string verboseEnd =
      "ERROR in check_datafile, found illegal caracters, can not process properly\n"
      "replace illegal caracters with GAP using option ./dravel -w,\n exiting\n";
  for (bool verbose : {false, true}) {
    LauncherSandbox box;
    box.write("e.nex", text);
    Lines args{"-f", "c", "-d", "e.nex"};
    if (verbose) args.push_back("-v");
    LauncherRun r = box.run(args);
    EXPECT_EQ(r.status, 1);
    if (verbose) {
      // Without this guard the unsigned subtraction below would wrap on a short output, and substr
      // would throw instead of giving a readable failure.
      ASSERT_GE(r.err.size(), verboseEnd.size());
      // Only the end is compared in verbose mode, since other messages may come before it.
      EXPECT_EQ(r.err.substr(r.err.size() - verboseEnd.size()), verboseEnd) << r.err;
    } else {
      // Without -v the general message must be the entire error output, with nothing about illegal
      // characters.
      EXPECT_EQ(r.err, inputError);
    }
    EXPECT_EQ(box.read("e.nex"), text);
    EXPECT_FALSE(box.exists("init_c"));
  }
}

}  // namespace
