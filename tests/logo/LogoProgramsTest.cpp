// The four logo programs run end to end in a temporary directory: exact page bodies,
// the prologue's fixed lines, rendering by Ghostscript, the geometry of a drawn letter,
// and the refusals of bad command lines and inputs.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogoTestSupport.h"

namespace {

// No separator is added here, so QUORV_BIN has to end with its own slash. It also has to be an
// absolute path: RunProgram starts the child inside the temporary directory, where a relative path
// would be looked up.
std::string Bin(const std::string& program) { return std::string(QUORV_BIN) + program; }

// Text of one column of a distribution logo: the letter lines it draws, if any.
std::string Column(const std::string& drawn = "") { return "gsave\n" + drawn + "grestore\nshift\n"; }

// Empty columns still shift one column to the right, so a row must always account for each letter
// of its alphabet. In the amino-acid distribution case, A, C and D come first, Columns(16) stands
// for E to W, and Y completes the 20.
std::string Columns(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += Column();
  return text;
}

// The label is inserted as given, so a caller passes it already escaped, the way it should appear
// inside the PostScript string. The space before "0 -50 translate" is part of the expected text,
// because page bodies are compared exactly.
std::string RowEnd(const std::string& label) {
  return "endline\n0 0 0 setrgbcolor\n240 30 moveto\n(" + label + ") show\n 0 -50 translate\n";
}

// Twenty amino-acid values, zero but for the given letters.
std::string AminoRow(const std::vector<std::pair<char, std::string>>& values) {
  // This order is the column order of the input rows, so changing it would silently give values to
  // other letters. A letter outside the string is ignored, and when a letter is listed twice the
  // later value wins.
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string row;
  for (char letter : letters) {
    std::string value = "0";
    for (const auto& v : values) {
      if (v.first == letter) value = v.second;
    }
    // Each value brings its own leading space, so a row can be appended straight after a name or a
    // rate, as in "site0 1" + AminoRow(...).
    row += " " + value;
  }
  return row;
}

// Splits at newlines and keeps empty lines, so an index into the result equals the line's place in
// the document. "a\n\nb\n" gives "a", "" and "b": the final newline adds no empty element, and a
// last line without a newline is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// One run of a program with everything it should produce. The body is the text after the prologue,
// and standardOutput must match in full, so an empty string there demands silence.
struct GoldenCase {
  const char* name;
  const char* program;
  std::string input;
  // Placed after in.txt and out.ps on the command line: the style for the sequence programs,
  // nothing for the distribution programs.
  std::vector<std::string> extraArgs;
  std::string body;
  std::string standardOutput;
};

TEST(LogoPrograms, PageBodiesMatchGoldenTexts) {
  const std::string twoSitesAa = "2\nsite0 1" + AminoRow({{'A', "0.5"}, {'C', "0.5"}}) +
                                 "\nsite1 1" + AminoRow({{'A', "1"}}) + "\n";
  // Shared by both alphabets although their values differ (ln 2 and ln 4 against ln 10 and ln 20).
  // Only the place within the range counts, and in both inputs site 0 is the lowest and site 1 the
  // highest. Site 0 then splits 0.3 cm into two letters of 0.15.
  const std::string twoSitesBody =
      "%%Page: 1 1\nstartpage\nstartline\n"
      "numbering {(0) makenumber} if\ngsave\n0.15 (A) numchar\n0.15 (C) numchar\ngrestore\nshift\n"
      "numbering {(1) makenumber} if\ngsave\n3.3 (A) numchar\ngrestore\nshift\n"
      "endline\nendpage\n%%Trailer\n%%Pages: 1\n";
  const std::vector<GoldenCase> cases = {
      // Information style: values ln 2 and ln 4 span the range, so heights 0.3 and 3.3.
      {"nucleotide information", "vantorpseqnt",
       "2\nsite0 1 0.5 0.5 0 0\nsite1 1 1 0 0 0\n", {"1"}, twoSitesBody, ""},
      // Same stacks in the amino-acid build, which lists ln 20 - ln 2 and ln 20.
      {"amino-acid information", "vantorpseqaa", twoSitesAa, {"1"}, twoSitesBody,
       "2.30259\n2.99573\n"},
      // Rate style: -ln(rate) is 0, 1, 2, so heights 0.3, 1.8, 3.3; the lowest letter first,
      // equal letters in alphabet order; nothing on standard output outside style 1.
      {"amino-acid rate", "vantorpseqaa",
       "3 s0 1" + AminoRow({{'A', "0.25"}, {'C', "0.25"}, {'D', "0.5"}}) +
           " s1 0.367879441171" + AminoRow({{'W', "0.6"}, {'Y', "0.4"}}) +
           " s2 0.135335283237" + AminoRow({{'K', "1"}}),
       {"3"},
       "%%Page: 1 1\nstartpage\nstartline\n"
       "numbering {(0) makenumber} if\ngsave\n0.075 (A) numchar\n0.075 (C) numchar\n"
       "0.15 (D) numchar\ngrestore\nshift\n"
       "numbering {(1) makenumber} if\ngsave\n0.72 (Y) numchar\n1.08 (W) numchar\n"
       "grestore\nshift\n"
       "numbering {(2) makenumber} if\ngsave\n3.3 (K) numchar\ngrestore\nshift\n"
       "endline\nendpage\n%%Trailer\n%%Pages: 1\n",
       ""},
      // Flat style, given as "2x": every stack 3.3 cm.
      {"nucleotide flat", "vantorpseqnt", "1\nonly 0.2 0.1 0.2 0.3 0.4\n", {"2x"},
       "%%Page: 1 1\nstartpage\nstartline\n"
       "numbering {(0) makenumber} if\ngsave\n0.33 (A) numchar\n0.66 (C) numchar\n"
       "0.99 (G) numchar\n1.32 (T) numchar\ngrestore\nshift\n"
       "endline\nendpage\n%%Trailer\n%%Pages: 1\n",
       ""},
      // Nucleotide profiles: 2 cm per unit; negative and tiny values are not drawn; labels
      // are escaped inside the PostScript string.
      {"nucleotide distribution", "vantorpnt",
       "2\nfirst 1 0 0.5 -0.2\nse(c)\\ 0.0005 0.00051 0 0.3\n", {},
       "\n%%Page: 1 1\nstartpage\n"
       "startline\n" + Column("2 (A) numchar\n") + Column() + Column("1 (G) numchar\n") +
           Column() + RowEnd("first") +
       "startline\n" + Column() + Column("0.00102 (C) numchar\n") + Column() +
           Column("0.6 (T) numchar\n") + RowEnd("se\\(c\\)\\\\") +
       "endpage\n%%Trailer\n%%Pages: 1\n",
       ""},
      // Amino-acid profiles: 10 cm per unit; 0.0001 gives 0.001 cm, which is not drawn.
      {"amino-acid distribution", "vantorpaa",
       "1\nalpha" + AminoRow({{'A', "0.5"}, {'C', "0.0001"}, {'D', "0.00011"},
                              {'E', "-0.3"}, {'Y', "0.2"}}) + "\n",
       {},
       "\n%%Page: 1 1\nstartpage\n"
       "startline\n" + Column("5 (A) numchar\n") + Column() + Column("0.0011 (D) numchar\n") +
           Columns(16) + Column("2 (Y) numchar\n") + RowEnd("alpha") +
       "endpage\n%%Trailer\n%%Pages: 1\n",
       ""},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so out.ps and the rendered pages can only come from this run.
    TempDir dir;
    WriteText(dir.Path("in.txt"), c.input);
    std::vector<std::string> args = {"in.txt", "out.ps"};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const RunResult run = RunProgram(Bin(c.program), args, dir.Dir());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.standardOutput);
    // The prologue is cut off before comparing, since it has its own test below. Rendering
    // afterwards shows that the expected text is also accepted by a PostScript interpreter,
    // including the escaped label.
    EXPECT_EQ(PageBody(ReadText(dir.Path("out.ps"))), c.body);
    EXPECT_EQ(RenderedPageCount(dir.Path("out.ps"), dir.Dir()), 1);
  }
}

// An input with a count of 0 is enough here, because the program still writes the whole prologue
// and opens a first page. The first eleven lines are checked by position, and the layout constants
// after them by content alone.
TEST(LogoPrograms, PrologueHasTheFixedHeaderAndTheVariantsParameters) {
  struct Variant {
    const char* program;
    std::string input;
    std::vector<std::string> extraArgs;
    bool landscape;
  };
  const std::vector<Variant> variants = {
      {"vantorpseqaa", "0\n", {"1"}, true},
      {"vantorpseqnt", "0\n", {"1"}, true},
      {"vantorpaa", "0\n", {}, false},
      {"vantorpnt", "0\n", {}, false},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.program);
    TempDir dir;
    WriteText(dir.Path("in.txt"), v.input);
    std::vector<std::string> args = {"in.txt", "out.ps"};
    args.insert(args.end(), v.extraArgs.begin(), v.extraArgs.end());
    ASSERT_EQ(RunProgram(Bin(v.program), args, dir.Dir()).status, 0);
    const std::string document = ReadText(dir.Path("out.ps"));
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. The same idiom is used for the Creator line and for the error messages further down.
    ASSERT_EQ(document.rfind("%!PS-Adobe-2.0 EPSF-2.0\n", 0), 0u);
    const std::vector<std::string> lines = Lines(document);
    // Fatal, because the checks below index lines[1] to lines[10] and would read past the end of a
    // shorter document.
    ASSERT_GT(lines.size(), 11u);
    EXPECT_EQ(lines[1], "%%Title: vantorp 8.69");
    EXPECT_EQ(lines[2].rfind("%%Creator:", 0), 0u);
    // The Creator line is the one header line that varies with the program, so only its start and
    // the program name in it are checked.
    EXPECT_NE(lines[2].find(v.program), std::string::npos);
    // The whole-number form of the four corner definitions below, each rounded to the nearest
    // point: 14.2 gives 14, 70.9 gives 71, 439.4 gives 439 and 793.7 gives 794. Changing a corner
    // means changing both places.
    EXPECT_EQ(lines[3], "%%BoundingBox:    14    71   439   794");
    // The page count is deferred to the trailer, so the "%%Pages:" line that ends the document is
    // the one that carries the number.
    EXPECT_EQ(lines[4], "%%Pages: atend");
    EXPECT_EQ(lines[5], "%%DocumentFonts:");
    EXPECT_EQ(lines[6], "%%EndComments");
    EXPECT_EQ(lines[7], "/llx 14.2 def");
    EXPECT_EQ(lines[8], "/lly 70.9 def");
    EXPECT_EQ(lines[9], "/urx 439.4 def");
    EXPECT_EQ(lines[10], "/ury 793.7 def");

    // Compares whole lines wherever they stand, so the order of the definitions is free but their
    // spacing and number format are not.
    auto defines = [&](const std::string& line) {
      bool found = false;
      for (const std::string& l : lines) found = found || l == line;
      return found;
    };
    EXPECT_TRUE(defines(v.landscape ? "/xcorner 8.5 cm def" : "/xcorner 3.5 cm def"));
    EXPECT_TRUE(defines(v.landscape ? "/ycorner 25 cm def" : "/ycorner 20 cm def"));
    EXPECT_TRUE(defines(v.landscape ? "/rotation -90 def" : "/rotation 0 def"));
    for (const char* shared : {"/charwidth 0.40878 cm def", "/barheight 2.33333 cm def",
                               "/barwidth 0.02 cm def", "/barbits 4 def", "/barends true def",
                               "/linesperpage 8 def", "/linemove 0.1 def",
                               "/numbering true def", "/shrinking false def",
                               "/shrink 0.5 def", "/ShowEnds (-) def"}) {
      EXPECT_TRUE(defines(shared)) << shared;
    }
    // The distribution programs put an empty line between the prologue and the first page. This is
    // why their expected bodies in the golden test begin with a newline and those of the sequence
    // programs do not.
    const std::string end = v.landscape ? "%%EndProlog\n%%Page: 1 1\n"
                                        : "%%EndProlog\n\n%%Page: 1 1\n";
    EXPECT_NE(document.find(end), std::string::npos);
  }
}

// Page breaks: 50 stacks a line and two lines a page; 8 rows a page. Every document must
// render in Ghostscript with the page count of its trailer.
TEST(LogoPrograms, PagesBreakWhereTheLayoutSaysAndRender) {
  struct PageCase {
    const char* program;
    int items;
    int pages;
  };
  // For sites, the break comes as soon as 100 stacks are complete: 99 sites take one page, exactly
  // 100 take two and 201 take three. For rows, it comes only when another row follows: 8 rows fit
  // on one page, 9 need two and 17 need three. With no items at all there is still one page.
  const std::vector<PageCase> cases = {
      {"vantorpseqnt", 0, 1},   {"vantorpseqnt", 50, 1}, {"vantorpseqnt", 99, 1},
      {"vantorpseqnt", 100, 2}, {"vantorpseqaa", 201, 3}, {"vantorpnt", 0, 1},
      {"vantorpnt", 8, 1},      {"vantorpnt", 9, 2},      {"vantorpaa", 17, 3},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.items));
    // The program name decides the input format: "seq" adds a rate after each name and a style on
    // the command line, and "aa" asks for 20 values per item instead of 4.
    const bool sequence = std::string(c.program).find("seq") != std::string::npos;
    const bool amino = std::string(c.program).find("aa") != std::string::npos;
    std::string input = std::to_string(c.items) + "\n";
    for (int i = 0; i < c.items; ++i) {
      input += (sequence ? "site" : "row") + std::to_string(i) + (sequence ? " 1" : "");
      const int letters = amino ? 20 : 4;
      // One dominant letter moves through the alphabet from item to item. For amino acids the
      // values sum to 0.7 + 19 * 0.0157894 = 0.9999986, and for nucleotides to about 0.747, so the
      // sum stays below 1 in both.
      for (int k = 0; k < letters; ++k) input += (k == i % letters) ? " 0.7" : " 0.0157894";
      input += "\n";
    }
    TempDir dir;
    WriteText(dir.Path("in.txt"), input);
    std::vector<std::string> args = {"in.txt", "out.ps"};
    if (sequence) args.push_back("1");
    const RunResult run = RunProgram(Bin(c.program), args, dir.Dir());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string body = PageBody(ReadText(dir.Path("out.ps")));
    const std::string trailer = "%%Trailer\n%%Pages: " + std::to_string(c.pages) + "\n";
    // The subtraction below is unsigned, so a body shorter than the trailer would wrap to a huge
    // start position and make substr throw.
    ASSERT_GE(body.size(), trailer.size());
    EXPECT_EQ(body.substr(body.size() - trailer.size()), trailer);
    // The count written in the trailer and the number of pages Ghostscript produces are checked
    // separately, since either could be wrong while the other is right.
    EXPECT_EQ(RenderedPageCount(dir.Path("out.ps"), dir.Dir()), c.pages);
  }
}

// Where a letter lands on the sheet, from the prologue's constants: a single full-height
// magenta A, measured on a 72 dpi rendering (one pixel a point).
TEST(LogoPrograms, LetterLandsWhereThePrologueGeometryPutsIt) {
  const double cm = 72 / 2.54;
  // Built from linemove times barheight plus 15 points: 6.6 + 15 = 21.6 points down.
  const double lineDrop = 0.1 * 2.33333 * cm + 15;  // each startline
  // Lines per page times linemove times barheight, about 52.9 points up. Together with one drop,
  // the first line's base lies about 31.3 points above the frame's corner.
  const double firstLineLift = 8 * 0.1 * 2.33333 * cm;
  const double column = 0.40878 * cm;
  // The low green limit separates the letter from the white page, where all three channels are
  // high, and the red and blue limits exclude black.
  auto magenta = [](int r, int g, int b) { return r > 200 && g < 80 && b > 200; };
  // The drawn edges fall between pixels, so a tolerance of one and a half pixels absorbs the
  // rounding to whole pixels.
  auto expectNear = [](int pixel, double point, const char* what) {
    EXPECT_NEAR(pixel, point, 1.5) << what;
  };

  {  // Portrait: frame at (3.5 cm, 20 cm), upright; A of frequency 1 is 2 cm tall.
    TempDir dir;
    WriteText(dir.Path("in.txt"), "1\nx 1 0 0 0\n");
    ASSERT_EQ(RunProgram(Bin("vantorpnt"), {"in.txt", "out.ps"}, dir.Dir()).status, 0);
    const PixelBox box = BoxOf(RenderFirstPage(dir.Path("out.ps"), dir.Dir()), magenta);
    // An empty box has all its edges at 0, and comparing those would only add misleading failures.
    ASSERT_FALSE(box.empty);
    // About 566.9 + 52.9 - 21.6 = 598.2 points from the bottom of the sheet. Raster rows count
    // down from the top, hence the 792 - base below, which puts the foot of the letter near row
    // 193.8.
    const double base = 20 * cm + firstLineLift - lineDrop;
    expectNear(box.left, 3.5 * cm, "left");
    // The box's right and bottom are the last pixels inside the letter, so the outer edge lies one
    // pixel further.
    expectNear(box.right + 1, 3.5 * cm + column, "right");
    expectNear(box.bottom + 1, 792 - base, "bottom");
    expectNear(box.top, 792 - (base + 2 * cm), "top");
  }
  {  // Landscape: frame at (8.5 cm, 25 cm) turned by -90 degrees; flat stack of 3.3 cm.
    TempDir dir;
    WriteText(dir.Path("in.txt"), "1\ns 1 1 0 0 0\n");
    ASSERT_EQ(RunProgram(Bin("vantorpseqnt"), {"in.txt", "out.ps", "2"}, dir.Dir()).status, 0);
    const PixelBox box = BoxOf(RenderFirstPage(dir.Path("out.ps"), dir.Dir()), magenta);
    ASSERT_FALSE(box.empty);
    // After the turn by -90 degrees, up in the frame points right on the sheet, and the frame's
    // rightward direction points down. The lift and drop therefore add to the horizontal position,
    // about 272.2 points, while the column width is measured downwards from 25 cm.
    const double base = 8.5 * cm + firstLineLift - lineDrop;  // the stack grows rightwards
    expectNear(box.left, base, "stack base");
    expectNear(box.right + 1, base + 3.3 * cm, "stack top");
    expectNear(box.top, 792 - 25 * cm, "column start");
    expectNear(box.bottom + 1, 792 - (25 * cm - column), "column end");
  }
}

// Covers ranges whose two ends may coincide. The range starts with lo at 1 and hi at 0 and is
// widened by the values, so a single shared value can still leave a real range. When lo and hi do
// end up equal, the expected result is full height, not the outcome of dividing by zero.
TEST(LogoPrograms, SameValueEverywhereGivesTheRangeHeights) {
  struct Case {
    const char* name;
    const char* program;
    std::string input;
    std::string style;
    std::string stacks;
  };
  // With four frequencies of 0.25 the value is ln 4 - ln 4 = 0, so lo and hi are both 0 and each
  // letter gets 3.3 * 0.25 = 0.825. With four of 0.3 the value is about -0.06 while hi stays 0,
  // which puts the stack at the bottom of the range: 0.3 * 0.3 = 0.09. A certain site has ln 4,
  // about 1.39, above the starting lo of 1, and so reaches 3.3.
  const std::vector<Case> cases = {
      {"one site", "vantorpseqnt", "1 s 1 0.25 0.25 0.25 0.25", "1",
       "0.825 (A) numchar\n0.825 (C) numchar\n0.825 (G) numchar\n0.825 (T) numchar\n"},
      // Frequencies summing above 1 give a negative value: the range runs from it to the
      // starting hi of 0, so the stack has the base height.
      {"one site of negative information", "vantorpseqnt", "1 s 1 0.3 0.3 0.3 0.3", "1",
       "0.09 (A) numchar\n0.09 (C) numchar\n0.09 (G) numchar\n0.09 (T) numchar\n"},
      {"one certain site", "vantorpseqnt", "1 s 1 0 0 1 0", "1", "3.3 (G) numchar\n"},
      {"equal rates", "vantorpseqnt", "2 s 0.5 0 0 1 0 t 0.5 0 0 1 0", "3",
       "3.3 (G) numchar\n"},
      // Rates above one give equal negative values and the range reaches up to 0.
      {"equal rates above one", "vantorpseqnt", "2 s 2 0 0 1 0 t 2 0 0 1 0", "3",
       "0.3 (G) numchar\n"},
      // Rates below 1/e give values above the starting lo of 1: full height by the formula.
      {"equal small rates", "vantorpseqnt", "2 s 0.1 0 0 1 0 t 0.1 0 0 1 0", "3",
       "3.3 (G) numchar\n"},
      {"rates of one", "vantorpseqnt", "2 s 1 0 0 1 0 t 1 0 0 1 0", "3", "3.3 (G) numchar\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteText(dir.Path("in.txt"), c.input);
    ASSERT_EQ(RunProgram(Bin(c.program), {"in.txt", "out.ps", c.style}, dir.Dir()).status, 0);
    const std::string document = ReadText(dir.Path("out.ps"));
    // Searches the entire document, so neither word may appear anywhere in it, prologue included.
    EXPECT_EQ(document.find("nan"), std::string::npos);
    EXPECT_EQ(document.find("inf"), std::string::npos);
    // The surrounding gsave and grestore make this match a complete stack, so an extra letter,
    // such as one of frequency 0, would fail it.
    EXPECT_NE(document.find("gsave\n" + c.stacks + "grestore\n"), std::string::npos);
  }
}

// The sequence programs print their usage on standard output and need three arguments, so a source
// and target without a style are still refused. The distribution programs print theirs on standard
// error and need two.
TEST(LogoPrograms, MissingArgumentsGiveTheUsageAndStatusOne) {
  const std::string sequenceUsage =
      "\nvantorp <sourcefile> <targetfile> [logo-style]\n\n\tsource file : \n\t\tSiteNumber\n"
      "\tname\trate\t\tstat1\tstat2\t...\tstat";
  const std::string sequenceUsageEnd = "\n\n\ttarget file : logo in ps format\n\n";
  const std::string distributionUsage =
      "vantorp infile outfile\n\ninfile format:\nN\nstring1 f1_1 f1_2 ... f1_{K}\n"
      "string2 f2_1 f2_2 ... f2_{K}\n...\n\n";
  // Works on its own copy of the text and replaces each "{K}", three characters long, until none
  // is left, so "f1_{K}" becomes "f1_20". The loop ends because the replacement never contains
  // "{K}" itself.
  auto withK = [&](std::string text, const std::string& k) {
    for (std::size_t at; (at = text.find("{K}")) != std::string::npos;) text.replace(at, 3, k);
    return text;
  };
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"vantorpseqaa", {}, sequenceUsage + "20" + sequenceUsageEnd, ""},
      {"vantorpseqnt", {}, sequenceUsage + "4" + sequenceUsageEnd, ""},
      {"vantorpseqnt", {"in.txt"}, sequenceUsage + "4" + sequenceUsageEnd, ""},
      {"vantorpseqaa", {"in.txt", "out.ps"}, sequenceUsage + "20" + sequenceUsageEnd, ""},
      {"vantorpaa", {}, "", withK(distributionUsage, "20")},
      {"vantorpnt", {}, "", withK(distributionUsage, "4")},
      {"vantorpnt", {"in.txt"}, "", withK(distributionUsage, "4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with " + std::to_string(c.args.size()));
    TempDir dir;
    // A valid input is present, so the missing arguments are the only reason to refuse.
    WriteText(dir.Path("in.txt"), "0\n");
    const RunResult run = RunProgram(Bin(c.program), c.args, dir.Dir());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(FileExists(dir.Path("out.ps")));
  }
}

// Bad inputs and command lines: a message naming the problem, status 1, and no logo file
// (a logo file already there is left as it was).
TEST(LogoPrograms, BadInputsAreRefusedBeforeTheOutputIsTouched) {
  struct Case {
    const char* name;
    const char* program;
    std::string input;  // written to in.txt
    std::vector<std::string> args;
    // A fragment that must occur somewhere in standard error, after the "ERROR: " prefix checked
    // separately.
    std::string message;
  };
  // Complete for four letters only. The "style 12" case gives it to the 20-letter program and
  // still expects the complaint about the style, so a bad style has to be reported ahead of the
  // input's missing values.
  const std::string goodSites = "1\ns 1 0.25 0.25 0.25 0.25\n";
  // Messages count sites from 0 but rows from 1. The two number limits are distinct as well: 1e400
  // does not fit a double and is refused as not finite, while 1e308 is finite and is refused for
  // lying outside -1 to 1.
  const std::vector<Case> cases = {
      {"missing input", "vantorpseqnt", goodSites, {"absent.txt", "out.ps", "1"},
       "cannot open input file absent.txt"},
      {"input is a directory", "vantorpseqnt", goodSites, {".", "out.ps", "1"},
       "is a directory"},
      {"truncated sites", "vantorpseqnt", "2\ns 1 0.25 0.25 0.25 0.25\nt 1 0.5",
       {"in.txt", "out.ps", "1"}, "truncated"},
      {"empty input", "vantorpseqaa", "", {"in.txt", "out.ps", "1"}, "site count"},
      {"negative site count", "vantorpseqnt", "-1\n", {"in.txt", "out.ps", "1"}, "negative"},
      {"huge site count", "vantorpseqnt", "99999999999\n", {"in.txt", "out.ps", "1"},
       "too large"},
      {"count not a number", "vantorpseqnt", "two\n", {"in.txt", "out.ps", "1"},
       "not a whole number"},
      {"mistyped frequency", "vantorpseqnt", "1\ns 1 0.25 0.2x5 0.25 0.25\n",
       {"in.txt", "out.ps", "1"}, "the frequency of C at site 0 \"0.2x5\" is not a number"},
      {"nan frequency", "vantorpseqnt", "1\ns 1 0.25 nan 0.25 0.25\n",
       {"in.txt", "out.ps", "1"}, "not a finite number"},
      {"infinite rate", "vantorpseqnt", "1\ns inf 0.25 0.25 0.25 0.25\n",
       {"in.txt", "out.ps", "1"}, "not a finite number"},
      {"zero rate in rate style", "vantorpseqnt", "1\ns 0 0.25 0.25 0.25 0.25\n",
       {"in.txt", "out.ps", "3"}, "positive rates"},
      {"negative rate in rate style", "vantorpseqnt", "1\ns -2 0.25 0.25 0.25 0.25\n",
       {"in.txt", "out.ps", "3"}, "positive rates"},
      {"style 0", "vantorpseqnt", goodSites, {"in.txt", "out.ps", "0"}, "logo style"},
      {"style 4", "vantorpseqnt", goodSites, {"in.txt", "out.ps", "4"}, "logo style"},
      {"style 12", "vantorpseqaa", goodSites, {"in.txt", "out.ps", "12"}, "logo style"},
      {"style not a number", "vantorpseqnt", goodSites, {"in.txt", "out.ps", "x"},
       "logo style"},
      {"empty style", "vantorpseqnt", goodSites, {"in.txt", "out.ps", ""}, "logo style"},
      {"target in missing directory", "vantorpseqnt", goodSites,
       {"in.txt", "nowhere/out.ps", "1"}, "cannot create the target file nowhere/out.ps"},
      {"missing profile input", "vantorpaa", "0\n", {"absent.txt", "out.ps"},
       "cannot open input file absent.txt"},
      {"truncated rows", "vantorpnt", "2\nr1 0.1 0.2 0.3 0.4\nr2 0.1\n", {"in.txt", "out.ps"},
       "truncated"},
      {"row without values", "vantorpnt", "1\nr1\n", {"in.txt", "out.ps"}, "truncated"},
      {"negative row count", "vantorpaa", "-3\n", {"in.txt", "out.ps"}, "negative"},
      {"mistyped value", "vantorpnt", "1\nr1 0.1 abc 0.3 0.4\n", {"in.txt", "out.ps"},
       "the value of C in row 1 (r1) \"abc\" is not a number"},
      {"infinite value", "vantorpnt", "1\nr1 0.1 1e400 0.3 0.4\n", {"in.txt", "out.ps"},
       "not a finite number"},
      {"value too large to draw", "vantorpnt", "1\nr1 0.1 1e308 0.3 0.4\n",
       {"in.txt", "out.ps"}, "the value of C in row 1 (r1) 1e+308 is outside -1 to 1"},
      {"value above one", "vantorpaa", "1\nr1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1.01\n",
       {"in.txt", "out.ps"}, "the value of Y in row 1 (r1) 1.01 is outside -1 to 1"},
      {"value below minus one", "vantorpnt", "1\nr1 -1.5 0 0 0\n", {"in.txt", "out.ps"},
       "the value of A in row 1 (r1) -1.5 is outside -1 to 1"},
      {"negative frequency", "vantorpseqnt", "1\ns 1 0.5 -0.25 0.5 0.25\n", {"in.txt", "out.ps", "1"},
       "the frequency of C at site 0 -0.25 is outside 0 to 1"},
      {"frequency above one", "vantorpseqaa",
       "1\ns 1 1.2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", {"in.txt", "out.ps", "2"},
       "the frequency of A at site 0 1.2 is outside 0 to 1"},
      {"unknown option", "vantorpaa", "0\n", {"in.txt", "out.ps", "--big"}, "unknown option --big"},
      {"target in missing directory", "vantorpnt", "0\n", {"in.txt", "nowhere/out.ps"},
       "cannot create the target file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.name);
    // Each case runs with and without an earlier logo file. The first run shows that a refusal
    // leaves no new file, the second that the target was not truncated before the input had been
    // checked.
    for (bool targetExists : {false, true}) {
      TempDir dir;
      WriteText(dir.Path("in.txt"), c.input);
      if (targetExists) WriteText(dir.Path("out.ps"), "previous logo\n");
      const RunResult run = RunProgram(Bin(c.program), c.args, dir.Dir());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      // The sequence programs may list values on standard output in style 1, but a refused run
      // must not print any of them.
      EXPECT_EQ(run.out, "");
      if (targetExists) {
        EXPECT_EQ(ReadText(dir.Path("out.ps")), "previous logo\n");
      } else {
        EXPECT_FALSE(FileExists(dir.Path("out.ps")));
      }
      EXPECT_EQ(ReadText(dir.Path("in.txt")), c.input);
    }
  }
}

TEST(LogoPrograms, TheInputIsNeverTheOutput) {
  for (const char* program : {"vantorpseqaa", "vantorpseqnt", "vantorpaa", "vantorpnt"}) {
    SCOPED_TRACE(program);
    const bool sequence = std::string(program).find("seq") != std::string::npos;
    // Three ways to name one file: the same text, another spelling of the path, and a hard link.
    // Comparing the two names as text would catch only the first.
    for (const char* target : {"in.txt", "./in.txt", "link.txt"}) {
      TempDir dir;
      // Valid for all four programs, so the refusal can only come from the choice of target.
      const std::string input = "0\n";
      WriteText(dir.Path("in.txt"), input);
      // The hard link shares the file's contents, so writing through link.txt would overwrite
      // in.txt. That is what the last check of this loop guards.
      ASSERT_EQ(link(dir.Path("in.txt").c_str(), dir.Path("link.txt").c_str()), 0);
      std::vector<std::string> args = {"in.txt", target};
      if (sequence) args.push_back("1");
      const RunResult run = RunProgram(Bin(program), args, dir.Dir());
      EXPECT_EQ(run.status, 1) << target;
      EXPECT_NE(run.err.find("is the source file"), std::string::npos) << run.err;
      EXPECT_EQ(ReadText(dir.Path("in.txt")), input);
    }
  }
}

}  // namespace
