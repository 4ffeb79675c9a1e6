// The mapping document: one frame of the three-taxon tree byte for byte in each
// drawing mode, the frames of a document, the refusals, and the documents
// compiled by TeX.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BeamerDocuments.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Scratch.h"
#include "SmallTree.h"
#include "TexText.h"
#include "TexTools.h"
#include "../mapping/MappingFixture.h"

namespace {

// Pieces as the tab-separated text stream writes them after an earlier piece.
std::string L(const std::vector<std::string>& pieces) {
  // The tab goes before each piece, the first included, so results can be joined with +: L({"a",
  // "b"}) is a tab, a, a tab, b.
  std::string s;
  for (const std::string& p : pieces) s += "\t" + p;
  return s;
}
// A vertical line going up from (x, y) for e units: Stem("0", "-95", "80") ends at -15, where X's
// letter is put.
std::string Stem(const char* x, const char* y, const char* e) {
  return L({"\\put(", x, ",", y, "){\\line(0,1){", e, "}}\n"});
}
std::string Bar(const char* x, const char* y, const char* w) {
  return L({"\\put(", x, ",", y, "){\\line(1,0){", w, "}}\n"});
}
// In the expected frames A and T are magenta, C and G black.
const char* kMagenta = "\\color{magenta}{";
const char* kBlack = "\\color{black}{";
std::string Letter(const char* x, const char* y, const char* colour, const char* letter) {
  // The letter and its closing braces are one piece, so no tab stands between them. The colour is
  // a piece of its own and has a tab in front.
  return L({"\\put(", x, ",", y, "){\\scriptsize{", colour}) + "\t" + letter + "}}}\n";
}
// Not the same as Letter with another colour: here size and colour are a single piece without a
// tab between them, which matters in a comparison byte for byte.
std::string Yellow(const char* x, const char* y, const char* letter) {
  return L({"\\put(", x, ",", y, "){\\scriptsize{\\color{yellow}{"}) + "\t" + letter + "}}}\n";
}
std::string Frame(const std::string& body) {
  return "\n\\frame{\n" + L({"\\begin{picture}(", "29", ",", "21", ")\n"}) + body +
         L({"\\end{picture}\n", "}\n\n"});
}
const std::string kPreamble = "\\documentclass[slidetop,serif]{beamer}\n" +
                              L({"\\usepackage[latin1]{inputenc}\n", "\\usepackage{pstricks}\n",
                                 "\\usepackage{color}\n", "\\begin{document}\n\n"});
const std::string kClosing = "\n\\end{document}\n";

// ((X,Y),Z) on one site: X shows A, Y is missing, Z shows T; a breakpoint in the
// middle of the branch above (X,Y); drawn states G at (X,Y) and C at the
// breakpoint; events C and A on X's branch, G on (X,Y)'s, the root's A.
struct OneSite {
  smalltree::Built b = smalltree::Build(4, {{0}, {-1}, {3}});
  // Five nodes, one site. Nodes 0, 1 and 2 are X, Y and Z, 3 is (X,Y) and 4 is the root.
  smalltree::Events events{5, 1};
  smalltree::Buffer node{5, 1, 0};
  smalltree::Buffer bp{1, 1, 0};
  OneSite() {
    Quorvane& q = b.q();
    // The root takes slot 0 of allBP, and nbBP below does not count it. The real breakpoint is
    // therefore number 1 in allBP but row 0 of the bp table.
    BP* root = q.allBP.create(0, &q);
    root->indexBranch = 4;
    handbuilt::HangBreakpoint(q, root);
    BP* mid = q.allBP.create(1, &q);
    mid->indexBranch = 3;
    mid->indexBPall = 1;
    // A fraction of the branch, unlike the event positions below, which are lengths measured from
    // the root-side end of the branch.
    mid->abscisse = 0.5;
    handbuilt::HangBreakpoint(q, mid);
    q.nbBP = 1;
    // States are alphabet indices, 0 to 3 for A, C, G, T. X's branch has its C at 0.02 and then
    // its A at 0.05.
    events.Add(0, 0, 0.02, 1);
    events.Add(0, 0, 0.05, 0);
    events.Add(3, 0, 0.01, 2);
    events.Add(4, 0, 0, 0);
    node[3][0] = 2;
    bp[0][0] = 1;
  }
  std::string Draw(const ScratchDir& dir, int mode) {
    b.q().drawFullMapping(dir.File("doc"), events.nb(), events.state(), events.absc(), node.rows(),
                          bp.rows(), mode);
    return dir.Read("doc.tex");
  }
};

// The coordinates follow from the tree. The longest path, 0.3 to Z, takes 240 units, so a length
// is multiplied by 800, starting from -135 at the root. Branch (X,Y) of 0.05 is 40 high and ends
// at -95, and X's 0.1 adds 80, up to -15. The event at 0.02 on X's branch lies at -95 + 16 = -79,
// and its letter 0.125 lower. Leaves stand 11 apart and a parent midway between its children:
// (X,Y) at 5.5, the root at (5.5 + 22) / 2 = 13.75.
TEST(MappingDocument, OneFrameByteForByteInEachMode) {
  // Y's stem is followed by a black square instead of a letter, because its state is missing.
  const std::string leaves =
      Stem("0", "-95", "80") + Letter("-5.5", "-15", kMagenta, "A") +
      Letter("-8.5", "-79.125", kBlack, "C") + Letter("-8.5", "-55.125", kMagenta, "A") +
      Stem("11", "-95", "160") +
      L({"\\psline*[linecolor=black](", "0.335", ",", "2.288", ")(", "0.435", ",", "2.288", ")(",
         "0.435", ",", "2.388", ")(", "0.335", ",", "2.388", ")\n"}) +
      Bar("0", "-95", "11") + Stem("5.5", "-135", "40");
  // The breakpoint's mark is centred on the branch at x 5.5 (1.375 + 8.25 / 2), halfway between
  // -135 and -95.
  const std::string tick = L({"\\put(", "1.375", ",", "-115", "){\\line(1,0){", "8.25", "}}\n"});
  const std::string drawnStates = Yellow("0", "-115.125", "C") + Yellow("0", "-95", "G");
  const std::string rest = Letter("-3", "-127.125", kBlack, "G") + Stem("22", "-135", "240") +
                           Letter("16.5", "105", kMagenta, "T") + Bar("5.5", "-135", "16.5") +
                           Stem("13.75", "-135", "0") + Letter("5.25", "-135.125", kMagenta, "A");
  // Mode 0 leaves breakpoints out, mode 1 adds the mark and mode 2 also the drawn states. The
  // additions come between the leaves and the rest, since order in the file counts here.
  const std::string bodies[] = {leaves + rest, leaves + tick + rest,
                                leaves + tick + drawnStates + rest};
  for (int mode = 0; mode < 3; mode++) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ScratchDir dir;
    OneSite s;
    EXPECT_EQ(s.Draw(dir, mode), kPreamble + Frame(bodies[mode]) + kClosing);
  }
}

TEST(MappingDocument, OneFramePerSiteInSiteOrder) {
  ScratchDir dir;
  auto b = smalltree::Build(4, {{0, 1, 2}, {0, 1, 2}, {3, 3, -1}});
  smalltree::Events events(5, 3);
  // Only the root has events, state s at site s, so each frame can be told by its letters.
  for (int s = 0; s < 3; s++) events.Add(4, s, 0, s);
  smalltree::Buffer node(5, 3, 0);
  // No breakpoint states are passed; mode 1 marks breakpoints but does not print their states.
  b.q().drawFullMapping(dir.File("three"), events.nb(), events.state(), events.absc(),
                        node.rows(), nullptr, 1);
  const std::string doc = dir.Read("three.tex");
  ASSERT_EQ(doc.compare(0, kPreamble.size(), kPreamble), 0);
  ASSERT_GE(doc.size(), kClosing.size());
  EXPECT_EQ(doc.substr(doc.size() - kClosing.size()), kClosing);
  std::vector<std::size_t> frames;
  for (std::size_t at = doc.find("\\frame{"); at != std::string::npos;
       at = doc.find("\\frame{", at + 1))
    frames.push_back(at);
  // Fatal on a mismatch, because the loop below indexes frames up to 2.
  ASSERT_EQ(frames.size(), 3u);
  for (int s = 0; s < 3; s++) {
    // A frame's text runs to the start of the next one, and the last frame's to the end of the
    // document.
    const std::string frame = doc.substr(frames[s], s < 2 ? frames[s + 1] - frames[s] : std::string::npos);
    // X's letter at the site, and the root's event
    EXPECT_NE(frame.find(Letter("-5.5", "-15", s == 0 ? kMagenta : kBlack, s == 0 ? "A" : s == 1 ? "C" : "G")),
              std::string::npos) << frame;
    EXPECT_EQ(frame.find("psline") != std::string::npos, s == 2) << "Z is missing at site 2 only";
  }
}

TEST(MappingDocument, ZeroLengthBranchAndUnknownStates) {
  ScratchDir dir;
  OneSite s;
  Quorvane& q = s.b.q();
  q.tree[3].branchLength = 0;  // (X,Y) drawn as a point: its event at the root-side end
  // The event has to move from 0.01 to 0 with the branch, or it would lie beyond the branch's end.
  s.events.SetAbscissa(3, 0, 0, 0);
  // Both values lie outside the four states and must come out as a question mark. The node's is
  // expected at -135 and the breakpoint's 0.125 lower, now that the branch has no height.
  s.node[3][0] = -1;           // a drawn state that stayed unknown
  s.bp[0][0] = 7;              // and one outside the alphabet
  const std::string doc = s.Draw(dir, 2);
  // longest path 0.3 still (Z), so scaleH 800; (X,Y) at y0 -135 with length 0
  EXPECT_NE(doc.find(Stem("5.5", "-135", "0")), std::string::npos) << doc;
  EXPECT_NE(doc.find(Letter("-3", "-135.125", kBlack, "G")), std::string::npos) << doc;
  EXPECT_NE(doc.find(Yellow("0", "-135.125", "?")), std::string::npos) << doc;
  EXPECT_NE(doc.find(Yellow("0", "-135", "?")), std::string::npos) << doc;
}

TEST(MappingDocument, LettersAreEscapedForTeX) {
  const std::pair<const char*, const char*> cases[] = {
      {"ACGT-", "ACGT-"},     {"a_b", "a\\_b"},         {"50%", "50\\%"},
      {"#&$", "\\#\\&\\$"},   {"{x}", "\\{x\\}"},       {"\\", "\\textbackslash{}"},
      {"~^", "\\textasciitilde{}\\textasciicircum{}"},
  };
  // The backslash case also shows that replacements are not escaped again: the braces of
  // \textbackslash{} come out bare, while braces in the input get a backslash.
  for (const auto& c : cases) EXPECT_EQ(TexEscaped(c.first), c.second) << c.first;
}

TEST(MappingDocumentDeathTest, ADocumentThatCannotBeCreatedEndsTheRun) {
  OneSite s;
  // The statement runs in a child process, so the exit does not end the test program. The message
  // is matched as a regular expression.
  EXPECT_EXIT(s.b.q().drawFullMapping("/nonexistent-dir/doc", s.events.nb(), s.events.state(),
                                      s.events.absc(), s.node.rows(), s.bp.rows(), 2),
              testing::ExitedWithCode(1), "cannot read-open /nonexistent-dir/doc.tex\n");
}

TEST(MappingDocumentDeathTest, LogosOfProteinProfilesAreRefused) {
  fixture::Built b = fixture::Build(fixture::Form::Poisson, true, false, 3);
  // The number of states is changed on the parameters and on the state alike, so that both say
  // protein before the drawing.
  b.param->Nstate = 20;
  Quorvane& q = b.q();
  q.Nstate = 20;
  ScratchDir dir;
  // Capture starts right before the call, so only what the drawing prints is searched for the
  // message.
  testing::internal::CaptureStderr();
  q.drawONEbeamerLOGOtree(dir.File("aa"), 1, 0, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ERROR: can not draw AA logos\n"),
            std::string::npos);
  EXPECT_EQ(dir.Read("aa.tex").find("psscalebox"), std::string::npos);
  q.Nstate = 4;
}

// ---------------------------------------------------------------------------
// The documents through TeX.

#define REQUIRE_TEX()                                                                \
  do {                                                                               \
    const std::string missing = MissingTexTools();                                   \
    if (!missing.empty()) GTEST_SKIP() << "TeX tools not installed: " << missing;    \
  } while (0)

TEST(MappingDocumentTeX, EveryModeCompilesWithOnePagePerSite) {
  REQUIRE_TEX();
  fixture::Built b = fixture::Build(fixture::Form::Matrix, true, false, 5);
  Quorvane& q = b.q();
  ScratchDir dir;
  for (int mode = 0; mode < 4; mode++) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // Each mode gets its own states and tables, and the sampler must fill them before
    // drawFullMapping reads them.
    fixture::States states(q, false);
    fixture::Tables t(q);
    q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
    const std::string base = "map" + std::to_string(mode);
    q.drawFullMapping(dir.File(base), t.nb, t.st, t.absc, states.node, states.bp, mode);
    const TexBuild build = CompileThroughDvips(dir.Path(), base);
    EXPECT_TRUE(build.ok) << build.log;
    EXPECT_EQ(build.pages, q.Nsite);
  }
  // Relies on the loop above having left map2.pdf in the directory.
  EXPECT_EQ(RenderFirstPage(dir.Path(), "map2.pdf", "map2.png").status, 0);
}

TEST(MappingDocumentTeX, AGapFreeDocumentAlsoCompilesWithPdflatex) {
  REQUIRE_TEX();
  if (!OnPath("pdflatex")) GTEST_SKIP() << "pdflatex not installed";
  ScratchDir dir;
  OneSite s;
  // Gives Y a state at the only site. A missing one would be drawn with \psline, a PostScript
  // picture that pdflatex does not handle directly.
  s.b.q().Data[1][0] = 2;
  s.Draw(dir, 2);
  const TexBuild build = CompileWithPdflatex(dir.Path(), "doc");
  EXPECT_TRUE(build.ok) << build.log;
}

TEST(TreeDocumentsTeX, EveryDrawingCompiles) {
  REQUIRE_TEX();
  fixture::Built b = fixture::Build(fixture::Form::Poisson, true, true, 9);
  Quorvane& q = b.q();
  ScratchDir dir;
  q.drawONElabeledBeamerBPtree(dir.File("labels"));
  q.drawONEbeamerLOGOtree(dir.File("logos"), 1, 1, 1);
  WriteAllBeamerDocument(q, dir.File("all"));
  // Each name goes with the number of pages its document must have.
  const std::pair<const char*, int> docs[] = {{"labels", 1}, {"logos", 1}, {"all", 4}};
  for (const auto& d : docs) {
    SCOPED_TRACE(d.first);
    const TexBuild build = CompileThroughDvips(dir.Path(), d.first);
    EXPECT_TRUE(build.ok) << build.log;
    EXPECT_EQ(build.pages, d.second);
  }
  // the drawings without PostScript pictures also go through pdflatex
  if (OnPath("pdflatex")) {
    // The logo document is left out here, since it has PostScript pictures.
    for (const char* doc : {"labels", "all"}) {
      const TexBuild build = CompileWithPdflatex(dir.Path(), doc);
      EXPECT_TRUE(build.ok) << doc << ": " << build.log;
    }
  }
  // every breakpoint's number and logo is in the logo drawing
  const std::string logos = dir.Read("logos.tex");
  // Breakpoints are numbered from 1, so the last one, nbBP, is included.
  for (int k = 1; k <= q.nbBP; k++)
    EXPECT_NE(logos.find("\\tiny{\t" + std::to_string(k) + "\t}}}\n"), std::string::npos) << k;
  fixture::ReleaseStore(q);
}

}  // namespace
