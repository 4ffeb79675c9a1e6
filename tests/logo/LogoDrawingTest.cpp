// The page bodies that the drawing classes write, on data set directly: line and page
// breaks, stack heights and letter order, columns and row labels.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "DistributionLogo.h"
#include "LogoPrologue.h"
#include "SequenceLogo.h"

namespace {

// The tests fill the fields of small logo objects, let the drawing classes write their PostScript
// into a string, and compare either the whole text or its end. NucleotideSites and NucleotideRows
// supply inputs of a chosen size, and the Body overloads run the matching writer. Frequencies lie
// in one flat array, four per site or row in the order ACGT, so the array and the site or row
// count must be set together. The last test compares the two prologue variants as text.
SequenceLogo NucleotideSites(int count, double rate = 1) {
  SequenceLogo logo({"ACGT", false});
  logo.mSiteNumber = count;
  logo.rate.assign(count, rate);
  logo.Stationary.assign(static_cast<std::size_t>(count) * 4, 0.25);
  return logo;
}

// Style 2 draws a letter at 3.3 times its frequency; style 1 first scales the whole stack by the
// information of its site.
std::string Body(SequenceLogo& logo, int style) {
  std::ostringstream os;
  logo.Vantorp(os, style);
  return os.str();
}

std::string Body(DistributionLogo& logo) {
  std::ostringstream os;
  logo.WritePageBody(os);
  return os.str();
}

// The length test comes first because the unsigned subtraction would wrap round for a shorter text
// and substr would then throw.
std::string Tail(const std::string& text, std::size_t length) {
  return text.size() < length ? text : text.substr(text.size() - length);
}

// Each letter is 0.25 * 3.3 = 0.825 high. The numbering line is left out because it precedes the
// stack and changes with the site.
const char* const kUniformStack =
    "gsave\n0.825 (A) numchar\n0.825 (C) numchar\n0.825 (G) numchar\n0.825 (T) numchar\n"
    "grestore\nshift\n";

TEST(SequenceLogoBody, NoSiteGivesOnePageWithAnEmptyLine) {
  SequenceLogo logo = NucleotideSites(0);
  EXPECT_EQ(Body(logo, 1),
            "%%Page: 1 1\nstartpage\nstartline\nendline\nendpage\n%%Trailer\n%%Pages: 1\n");
}

TEST(SequenceLogoBody, FullLinesAndPagesCloseBeforeTheNextStack) {
  {  // 50 stacks fill the first line; a line without stacks closes the page.
    SequenceLogo logo = NucleotideSites(50);
    const std::string body = Body(logo, 2);
    // Sites are numbered from 0, so the fiftieth stack carries 49. The line is closed as soon as
    // it is full, which is why an empty line follows when no stack is left.
    const std::string end = std::string("shift\nnumbering {(49) makenumber} if\n") +
                            kUniformStack + "endline\n 0 -130 translate\nstartline\n"
                            "endline\nendpage\n%%Trailer\n%%Pages: 1\n";
    EXPECT_EQ(Tail(body, end.size()), end);
    EXPECT_EQ(body.find("%%Page: 2"), std::string::npos);
  }
  {  // The 100th stack completes page 1; page 2 then holds only an empty line.
    SequenceLogo logo = NucleotideSites(100);
    const std::string body = Body(logo, 2);
    // After the second full line the page ends where another startline would otherwise come, and
    // the next page is opened at once, even with no site left to draw.
    const std::string pageEnd = std::string("numbering {(99) makenumber} if\n") + kUniformStack +
                                "endline\n 0 -130 translate\nendpage\n%%Page: 2 2\n"
                                "startpage\nstartline\nendline\nendpage\n%%Trailer\n"
                                "%%Pages: 2\n";
    EXPECT_EQ(Tail(body, pageEnd.size()), pageEnd);
    // The first line break of the page is not a page break.
    EXPECT_NE(body.find(std::string("numbering {(49) makenumber} if\n") + kUniformStack +
                        "endline\n 0 -130 translate\nstartline\n"
                        "numbering {(50) makenumber} if\n"),
              std::string::npos);
  }
}

TEST(SequenceLogoBody, LettersAreStackedLowestFirstAndZeroIsNeverDrawn) {
  SequenceLogo logo({"ACGT", false});
  logo.mSiteNumber = 2;
  logo.rate = {1, 1};
  // Equal letters keep alphabet order; zero and near-zero letters are left out, and a
  // negative share is drawn by its size, in the place its signed value sorts to.
  logo.Stationary = {0.4, 0.2, 0.4, 0.0, /**/ 0.0002, -0.1, 0.0, 0.9};
  // In the first site A and G tie at 0.4 * 3.3 = 1.32 and follow C at 0.66. In the second, -0.1
  // sorts below 0.0002, so C comes first with height 0.33, and A is too small to be drawn.
  EXPECT_EQ(Body(logo, 2),
            "%%Page: 1 1\nstartpage\nstartline\n"
            "numbering {(0) makenumber} if\ngsave\n0.66 (C) numchar\n1.32 (A) numchar\n"
            "1.32 (G) numchar\ngrestore\nshift\n"
            "numbering {(1) makenumber} if\ngsave\n0.33 (C) numchar\n2.97 (T) numchar\n"
            "grestore\nshift\n"
            "endline\nendpage\n%%Trailer\n%%Pages: 1\n");
}

TEST(SequenceLogoBody, InformationHeightsSpanTheRangeOfTheSites) {
  SequenceLogo logo({"ACGT", false});
  logo.mSiteNumber = 3;
  logo.rate = {1, 1, 1};
  // Information ln4 - H: 0 (uniform), ln 2, ln 4; heights 0.3, 1.8, 3.3.
  logo.Stationary = {0.25, 0.25, 0.25, 0.25, /**/ 0, 0.5, 0, 0.5, /**/ 0, 0, 1, 0};
  // Heights run from 0.3 to 3.3. The middle site has half of the largest information, hence 0.3 +
  // 0.5 * 3 = 1.8.
  const std::string body = Body(logo, 1);
  // A letter takes its share of the stack: 0.3 * 0.25 = 0.075 here, and 1.8 * 0.5 = 0.9 for the
  // middle site.
  EXPECT_NE(body.find("gsave\n0.075 (A) numchar\n0.075 (C) numchar\n0.075 (G) numchar\n"
                      "0.075 (T) numchar\ngrestore\n"),
            std::string::npos);
  EXPECT_NE(body.find("gsave\n0.9 (C) numchar\n0.9 (T) numchar\ngrestore\n"), std::string::npos);
  EXPECT_NE(body.find("gsave\n3.3 (G) numchar\ngrestore\n"), std::string::npos);
}

DistributionLogo NucleotideRows(int count) {
  // The 2 is the height of a letter with frequency 1, so the row values 0.1 to 0.4 are drawn as
  // 0.2 to 0.8.
  DistributionLogo logo({"ACGT", 2});
  logo.RowNumber = count;
  for (int row = 0; row < count; ++row) {
    logo.Label.push_back("r" + std::to_string(row));
    for (double f : {0.1, 0.2, 0.3, 0.4}) logo.Profile.push_back(f);
  }
  return logo;
}

TEST(DistributionLogoBody, NoRowGivesOneEmptyPage) {
  DistributionLogo logo = NucleotideRows(0);
  EXPECT_EQ(Body(logo), "%%Page: 1 1\nstartpage\nendpage\n%%Trailer\n%%Pages: 1\n");
}

TEST(DistributionLogoBody, TheNinthRowOpensPageTwo) {
  DistributionLogo logo = NucleotideRows(9);
  const std::string body = Body(logo);
  // Unlike a sequence stack, each letter has its own column, in alphabet order and not by size.
  // The label follows once the line is closed.
  const std::string row8 =
      "startline\ngsave\n0.2 (A) numchar\ngrestore\nshift\ngsave\n0.4 (C) numchar\n"
      "grestore\nshift\ngsave\n0.6 (G) numchar\ngrestore\nshift\ngsave\n0.8 (T) numchar\n"
      "grestore\nshift\nendline\n0 0 0 setrgbcolor\n240 30 moveto\n(r8) show\n"
      " 0 -50 translate\n";
  // Rows r0 to r7 fill the first page, and the move down after r7 is still written before the page
  // ends.
  const std::string expectedEnd =
      "(r7) show\n 0 -50 translate\nendpage\n%%Page: 2 2\nstartpage\n" + row8 +
      "endpage\n%%Trailer\n%%Pages: 2\n";
  EXPECT_EQ(Tail(body, expectedEnd.size()), expectedEnd);
  // Equal first and last positions mean that the header occurs once; the check above has already
  // shown that it is present.
  EXPECT_EQ(body.rfind("%%Page: 2 2"), body.find("%%Page: 2 2"));
}

TEST(LogoPrologueText, VariantsDifferOnlyInFrameAndClosingLine) {
  std::ostringstream landscape;
  std::ostringstream portrait;
  // Both calls get the same third argument, so it cannot cause a difference.
  WriteLogoPrologue(landscape, LogoPage::Landscape, "p");
  WriteLogoPrologue(portrait, LogoPage::Portrait, "p");
  std::string l = landscape.str();
  std::string p = portrait.str();
  // A failed ASSERT_NE leaves only this lambda, not the test, so the comparisons below still run.
  auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace(l, "/xcorner 8.5 cm def\n/ycorner 25 cm def\n/rotation -90 def\n", "FRAME");
  replace(p, "/xcorner 3.5 cm def\n/ycorner 20 cm def\n/rotation 0 def\n", "FRAME");
  // Once the frames are masked, the portrait text has just one more newline at its end.
  EXPECT_EQ(l + "\n", p);
  EXPECT_EQ(Tail(l, 12), "%%EndProlog\n");
}

}  // namespace
