// The writers on chains of each model: a substitution mapping sampled from a
// sample of the chain, written to the substitution-map file and read back, its
// mapping document, and the tree drawings, each compiled by TeX and rendered.
// Set QUORV_DRAWING_KEEP to a directory to keep the PDF and PNG files there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "BeamerDocuments.h"
#include "ChainSteps.h"
#include "HandWrittenChain.h"
#include "MapFileReader.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "Scratch.h"
#include "TexTools.h"
#include "../mapping/MappingFixture.h"

namespace {

// Takes one sample of a chain for each model, draws a substitution mapping from it, and checks
// what is written from that mapping. The map file is parsed back and compared event by event with
// the tables in memory; the drawings are compiled and their pages counted. Buffers are filled
// first, the mapping is sampled from them, and they are released only once every document is
// written. The TeX part comes last, so a machine without the tools still checks the map file.
const ChainModel kModels[] = {{"bp_dna", "bp", "example-dna.nex"},
                              {"catbp_protein", "catbp", "example-protein.nex"},
                              {"bp_rna", "bp", "example-rna.nex"}};

// Does nothing when the variable is unset or empty, or the file was not made. The label in front
// keeps the models from overwriting each other's files.
void Keep(const ScratchDir& dir, const std::string& name, const std::string& label) {
  const char* keep = std::getenv("QUORV_DRAWING_KEEP");
  if (keep && *keep && dir.Exists(name)) {
    std::ofstream(std::string(keep) + "/" + label + "-" + name, std::ios::binary) << dir.Read(name);
  }
}

// The map file of one mapping, read back: every event where the tables have it.
void ExpectMapFileHolds(const ScratchDir& dir, Quorvane& q, fixture::Tables& t, int*** states,
                        double logP) {
  {
    // The inner block closes the stream, so that the whole text is on disk before it is parsed.
    std::ofstream os(dir.File("ANC_c.Bmap"));
    q.writeBeginBranchFullMap(&os);
    q.writeAddBranchFullMap(&os, t.nb, states, t.absc, logP, 1);
    os << "\nEND\n";
    q.writeGAPlistFullMap(&os);
  }
  const mapfile::File f = mapfile::Parse(dir.Read("ANC_c.Bmap"));
  // Stops before maps[0] is used if anything has failed so far. An ASSERT here leaves this helper
  // only; the calling test goes on.
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_EQ(f.maps.size(), 1u);
  EXPECT_EQ(f.data, "data.nex");
  EXPECT_EQ(f.nBranch, q.Nnode);
  EXPECT_EQ(f.nSite, q.Nsite);
  // Indexed by state number. Four-state data is expected with T, never U; in the longer alphabet
  // state 20 is the gap.
  const char* letters = q.Nstate == 4 ? "ACGT" : "ACDEFGHIKLMNPQRSTVWY-";
  int gaps = 0;
  for (int i = 0; i < q.Nnode; i++)
    for (int s = 0; s < q.Nsite; s++) {
      ASSERT_EQ(static_cast<int>(f.maps[0].events[i][s].size()), t.nb[i][s]);
      for (int k = 0; k < t.nb[i][s]; k++) {
        // The tolerance is relative, with a tiny floor for zero: 0.5 may differ by about 5e-6, and
        // 0 by 1e-12.
        EXPECT_NEAR(f.maps[0].events[i][s][k].absc, t.absc[i][s][k], 1e-5 * t.absc[i][s][k] + 1e-12);
        EXPECT_EQ(f.maps[0].events[i][s][k].letter, letters[states[i][s][k]]);
      }
    }
  for (int j = 0; j < q.Ntaxa; j++) {
    for (int site : f.gaps[j]) EXPECT_EQ(q.Data[j][site], -1);
    gaps += static_cast<int>(f.gaps[j].size());
  }
  // Without this, an empty gap list would pass the loop above with nothing compared.
  EXPECT_GT(gaps, 0) << "the example alignments hold gaps";
}

class ChainDocuments : public ::testing::TestWithParam<ChainModel> {};

TEST_P(ChainDocuments, MappingFileAndDocumentsOfASample) {
  const ChainModel& model = GetParam();
  ScratchDir dir;
  WriteChain(dir, "c", model, 1, 21);
  std::unique_ptr<MCParameters> p = OpenChain(dir.Path(), "c");
  Quorvane& q = *p->currentState;
  // Kept for what its constructor does, as it is not used again. The word `class` selects the type
  // even where a function or variable of the same name is visible.
  class Random seeder(1001);
  ASSERT_GT(q.nbBP, 0);

  const bool zip = p->ModeFastCompute == Yes;
  double** node = q.newMornavalNodeBuffer();
  double** bp = q.newMornavalBPbuffer();
  fixture::Tables t(q);
  int*** real = nullptr;
  std::unique_ptr<fixture::Tables> trueOnly;
  double logP = 0;
  int mode = 2;
  if (zip) {
    q.mornavalZipCATBP(node, bp);
    logP = q.FULLmappingZipCATBP(node, bp, t.nb, t.absc, t.st);
    // In this branch t.st is not what the map file is checked against: the unzipped states in
    // `real` are, with the same counts and positions from t.
    real = q.FULLmappingUnzip(t.nb, t.absc, t.st);
    // as the ancestral-sequence program draws a CAT mapping: the state changes
    // only, without node or breakpoint states
    trueOnly = std::make_unique<fixture::Tables>(q);
    q.FULLmappingOnlyTrueSub(t.nb, t.absc, real, trueOnly->nb, trueOnly->absc, trueOnly->st);
    mode = 1;
  } else {
    q.mornavalMatrixWithBP(node, bp);
    logP = q.FULLmappingMatrixWithBP(node, bp, t.nb, t.absc, t.st);
  }
  ASSERT_TRUE(std::isfinite(logP));
  ExpectMapFileHolds(dir, q, t, zip ? real : t.st, logP);

  // May refer to *trueOnly, so it must not be used after the reset below.
  fixture::Tables& drawn = zip ? *trueOnly : t;
  q.drawFullMapping(dir.File("ANC_c.MAP1"), drawn.nb, drawn.st, drawn.absc, node, bp, mode);
  q.drawONElabeledBeamerBPtree(dir.File("labels"));
  WriteAllBeamerDocument(q, dir.File("all"));
  if (q.Nstate == 4) q.drawONEbeamerLOGOtree(dir.File("logos"), 1, 1, 1);
  if (real) q.deleteFULLmappingState(real);
  q.deleteMornavalNodeBuffer(node);
  q.deleteMornavalBPbuffer(bp);
  trueOnly.reset();
  fixture::ReleaseStore(q);

  const std::string missing = MissingTexTools();
  if (!missing.empty()) GTEST_SKIP() << "TeX tools not installed (" << missing << "): documents written, not compiled";
  struct Doc {
    const char* base;
    int pages;
  };
  // Expected page counts: one page per site for the mapping, one for each of the four add calls in
  // WriteAllBeamerDocument, and one for the labels. The logo tree is listed under the same
  // four-state condition that wrote it.
  std::vector<Doc> docs = {{"ANC_c.MAP1", q.Nsite}, {"labels", 1}, {"all", 4}};
  if (q.Nstate == 4) docs.push_back({"logos", 1});
  for (const Doc& d : docs) {
    SCOPED_TRACE(d.base);
    const TexBuild build = CompileThroughDvips(dir.Path(), d.base);
    // EXPECT, not ASSERT, so that one broken document does not hide the others and its files can
    // still be kept.
    EXPECT_TRUE(build.ok) << build.log;
    EXPECT_EQ(build.pages, d.pages);
    const std::string png = std::string(d.base) + ".png";
    const ToolRun render = RenderFirstPage(dir.Path(), std::string(d.base) + ".pdf", png);
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_TRUE(dir.Exists(png));
    Keep(dir, std::string(d.base) + ".pdf", model.label);
    Keep(dir, png, model.label);
  }
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Models, ChainDocuments, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<ChainModel>& info) { return info.param.label; });

}  // namespace
