// The Newick writers and the substitution-map file, on the three-taxon tree
// ((X,Y),Z) and on sampled mappings read back by an independent reader.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MapFileReader.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Scratch.h"
#include "SmallTree.h"
#include "../mapping/MappingFixture.h"

namespace {

// What a writer puts on a fresh stream.
std::string Written(const std::function<void(std::ofstream*)>& write) {
  ScratchDir dir;
  {
    // The inner block destroys the stream, which flushes and closes the file before it is read
    // back.
    std::ofstream os(dir.File("out"));
    write(&os);
  }
  return dir.Read("out");
}

// A row per taxon (X, Y, Z) and a column per site, with -1 for a gap: X has gaps at sites 2 and 5,
// Y none, Z at 1 and 7. The gap list in the golden file follows from this.
const std::vector<std::vector<int>> kThreeTaxa = {{0, 1, -1, 3, 0, -1, 2, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {1, -1, 2, 2, 2, 2, 2, -1}};

TEST(NewickWriters, TheThreeModesAndOthers) {
  auto b = smalltree::Build(4, kThreeTaxa);
  Quorvane& q = b.q();
  // Mode 0 writes names and lengths, 1 the index of each node, 2 names at the leaves and indices
  // inside. Any other number tried here, above or below that range, leaves just the brackets and
  // commas.
  const std::pair<int, const char*> cases[] = {
      {0, "((X:0.1,Y:0.2):0.05,Z:0.3);"},
      {1, "((0,1)3,2)4;"},
      {2, "((X,Y)3,Z)4;"},
      {3, "((,),);"},
      {-1, "((,),);"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Written([&](std::ofstream* os) { q.writePhylipTree(os, c.first); }), c.second)
        << "mode " << c.first;
}

TEST(NewickWriters, NamesAsTheyStandAndSixDigitLengths) {
  auto b = smalltree::Build(4, kThreeTaxa);
  Quorvane& q = b.q();
  // The blank, colon and parentheses inside these names must come out unquoted and unescaped.
  b.param->SpeciesNames = {"a b", "c:(d)", "e"};
  // Lengths are rounded to six significant digits and switch to exponents at the extremes:
  // 0.0123456789 becomes 0.0123457 and 123456789 becomes 1.23457e+08.
  q.tree[0].branchLength = 0.0123456789;
  q.tree[2].branchLength = 1e-05;
  q.tree[3].branchLength = 123456789;
  EXPECT_EQ(Written([&](std::ofstream* os) { q.writePhylipTree(os, 0); }),
            "((a b:0.0123457,c:(d):0.2):1.23457e+08,e:1e-05);");
}

TEST(NewickWriters, BufferLabelsAndNoRootLength) {
  auto b = smalltree::Build(4, kThreeTaxa);
  Quorvane& q = b.q();
  q.tree[4].branchLength = 9;  // a root length is never written
  // Indexed by node, so 1.5, 0.25 and 2 replace the names X, Y and Z, and 1e-05 labels (X,Y). The
  // root's 7 does not appear in the output.
  std::vector<double> buf = {1.5, 0.25, 2, 1e-05, 7};
  EXPECT_EQ(Written([&](std::ofstream* os) { q.writePhylipTreeBUF(os, buf.data()); }),
            "((1.5:0.1,0.25:0.2)1e-05:0.05,2:0.3);");
  // Writing with a buffer must leave the state as it was: the plain writer still gives the names.
  EXPECT_EQ(Written([&](std::ofstream* os) { q.writePhylipTree(os, 0); }),
            "((X:0.1,Y:0.2):0.05,Z:0.3);");
}

// The whole file for two mappings: the header, two MAP blocks, the end marker
// and the gap list, byte for byte.
TEST(SubstitutionMapFile, GoldenFile) {
  auto b = smalltree::Build(4, kThreeTaxa);
  Quorvane& q = b.q();
  q.Alphabet = "ACGU";  // the file spells nucleotides ACGT whatever the alphabet
  smalltree::Events first(5, 8), second(5, 8);
  // Nothing is added for branches 1 and 2, which must still get a line of their own, with nothing
  // between the colon and the semicolon.
  first.Add(0, 3, 0.05, 2);
  // Two events at one site share one pair of parentheses and keep the order in which they were
  // added, giving (7:0.01,A;0.08,T).
  first.Add(0, 7, 0.01, 0);
  first.Add(0, 7, 0.08, 3);
  for (int s = 0; s < 8; s++) first.Add(4, s, 0, s % 4);  // the root carries its state
  for (int s = 0; s < 8; s++) second.Add(4, s, 0, 1);
  // Added after the root's events but printed before them, since the file goes by branch index.
  second.Add(3, 0, 0.025, 1);
  // The writers put down only their own parts, so the caller must keep this order: header, maps,
  // end marker, gap list. The end marker is written by the caller itself.
  const std::string text = Written([&](std::ofstream* os) {
    q.writeBeginBranchFullMap(os);
    q.writeAddBranchFullMap(os, first.nb(), first.state(), first.absc(), -12.5, 1);
    // A log probability this small shows that the exponent form is used on the logP line too.
    q.writeAddBranchFullMap(os, second.nb(), second.state(), second.absc(), -3.25e-7, 2);
    *os << "\nEND\n";
    q.writeGAPlistFullMap(os);
  });
  EXPECT_EQ(text,
            "FORMAT Bmap\n"
            "FILE small.nex\n"
            "nBranch 5\n"
            "nSite 8\n"
            "nState 4\n"
            "lblTREE ((0,1)3,2)4;\n"
            "PhylipTREE ((X:0.1,Y:0.2):0.05,Z:0.3);\n"
            "\n"
            "MAP 1\n"
            "logP -12.5\n"
            "branch 0,0.1:(3:0.05,G)(7:0.01,A;0.08,T);\n"
            "branch 1,0.2:;\n"
            "branch 2,0.3:;\n"
            "branch 3,0.05:;\n"
            "branch 4,0:(0:0,A)(1:0,C)(2:0,G)(3:0,T)(4:0,A)(5:0,C)(6:0,G)(7:0,T);\n"
            "\n"
            "MAP 2\n"
            "logP -3.25e-07\n"
            "branch 0,0.1:;\n"
            "branch 1,0.2:;\n"
            "branch 2,0.3:;\n"
            "branch 3,0.05:(0:0.025,C);\n"
            "branch 4,0:(0:0,C)(1:0,C)(2:0,C)(3:0,C)(4:0,C)(5:0,C)(6:0,C)(7:0,C);\n"
            "\n"
            "END\n"
            "GAPlist\n"
            "taxa0 nGAP= 2 : 2 5 \n"
            "taxa1 nGAP= 0 : \n"
            "taxa2 nGAP= 2 : 1 7 \n");
}

TEST(SubstitutionMapFile, ProteinLettersAndTheGapListOfTheStatesAlignment) {
  // Twenty states, with letters in the alphabetical order of the one-letter codes: 0 is A, 1 C, 2
  // D, 8 K, 18 W and 19 Y.
  const std::vector<std::vector<int>> protein = {{0, 19}, {5, 1}, {12, -1}};
  auto b = smalltree::Build(20, protein);
  Quorvane& q = b.q();
  smalltree::Events events(5, 2);
  events.Add(1, 0, 0.1, 19);
  events.Add(1, 0, 0.15, 1);
  events.Add(2, 1, 0.2, 8);
  events.Add(4, 0, 0, 18);
  events.Add(4, 1, 0, 2);
  const std::string map = Written([&](std::ofstream* os) {
    q.writeAddBranchFullMap(os, events.nb(), events.state(), events.absc(), -1, 7);
  });
  EXPECT_NE(map.find("branch 1,0.2:(0:0.1,Y;0.15,C);\n"), std::string::npos) << map;
  EXPECT_NE(map.find("branch 2,0.3:(1:0.2,K);\n"), std::string::npos) << map;
  EXPECT_NE(map.find("branch 4,0:(0:0,W)(1:0,D);\n"), std::string::npos) << map;
  // the gap block reads the alignment the state holds when it is written
  q.Data[1][0] = -1;
  EXPECT_EQ(Written([&](std::ofstream* os) { q.writeGAPlistFullMap(os); }),
            "GAPlist\ntaxa0 nGAP= 0 : \ntaxa1 nGAP= 1 : 0 \ntaxa2 nGAP= 1 : 1 \n");
}

// Mappings drawn by the samplers, written and read back: every event of every
// branch and site, in order, at six significant digits.
TEST(SubstitutionMapFile, SampledMappingsReadBackByAnIndependentReader) {
  // The two forms use different sampling functions but share the file format and the checks below.
  for (fixture::Form form : {fixture::Form::Matrix, fixture::Form::Poisson}) {
    SCOPED_TRACE(form == fixture::Form::Matrix ? "matrix" : "Poisson");
    fixture::Built b = fixture::Build(form, true, false, 11);
    Quorvane& q = b.q();
    b.param->DataFileSpec = "four.nex";
    // The tables outlive the writing, because each event read back is compared with them after the
    // file is closed.
    std::vector<std::unique_ptr<fixture::Tables>> maps;
    std::vector<double> logPs;
    ScratchDir dir;
    {
      std::ofstream os(dir.File("c.Bmap"));
      q.writeBeginBranchFullMap(&os);
      for (int m = 0; m < 3; m++) {
        fixture::States states(q, false);
        maps.push_back(std::make_unique<fixture::Tables>(q));
        fixture::Tables& t = *maps.back();
        const double logP =
            form == fixture::Form::Matrix
                ? q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st)
                : q.FULLmappingPoissonWithBP(states.node, states.bp, t.nb, t.absc, t.st);
        logPs.push_back(logP);
        // Maps are numbered from 1 in the file, while maps and logPs are indexed from 0.
        q.writeAddBranchFullMap(&os, t.nb, t.st, t.absc, logP, m + 1);
      }
      os << "\nEND\n";
      q.writeGAPlistFullMap(&os);
    }
    const mapfile::File f = mapfile::Parse(dir.Read("c.Bmap"));
    // A failed parse may have returned early with fewer maps or gap lists than the loops below
    // index.
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(f.format, "Bmap");
    EXPECT_EQ(f.data, "four.nex");
    EXPECT_EQ(f.nBranch, q.Nnode);
    EXPECT_EQ(f.nSite, q.Nsite);
    EXPECT_EQ(f.nState, 4);
    ASSERT_EQ(f.maps.size(), 3u);
    int events = 0;
    for (int m = 0; m < 3; m++) {
      const mapfile::Map& map = f.maps[m];
      fixture::Tables& t = *maps[m];
      EXPECT_EQ(map.number, m + 1);
      // Rounding to six digits changes a value by at most 5e-6 of its size, so a relative 1e-5 is
      // enough at any magnitude.
      EXPECT_NEAR(map.logP, logPs[m], 1e-5 * std::fabs(logPs[m]));
      for (int i = 0; i < q.Nnode; i++) {
        EXPECT_NEAR(map.lengths[i], q.tree[i].branchLength, 1e-6);
        for (int s = 0; s < q.Nsite; s++) {
          // Fatal on a mismatch, since the loop below indexes the parsed events up to the
          // sampler's count.
          ASSERT_EQ(static_cast<int>(map.events[i][s].size()), t.nb[i][s]) << i << " " << s;
          for (int k = 0; k < t.nb[i][s]; k++, events++) {
            // The added 1e-12 keeps the tolerance above zero for events at position 0.
            EXPECT_NEAR(map.events[i][s][k].absc, t.absc[i][s][k], 1e-5 * t.absc[i][s][k] + 1e-12);
            EXPECT_EQ(map.events[i][s][k].letter, "ACGT"[t.st[i][s][k]]);
          }
        }
      }
    }
    // With one root event per site, three maps already give 3 * Nsite. Only a larger count shows
    // that events on other branches were compared too.
    EXPECT_GT(events, 3 * q.Nsite) << "more events than the root's alone";
    ASSERT_EQ(static_cast<int>(f.gaps.size()), q.Ntaxa);
    // The fixture's first taxon has a single gap, at site 5, and the other taxa have none.
    EXPECT_EQ(f.gaps[0], std::vector<int>{5});
    for (int j = 1; j < q.Ntaxa; j++) EXPECT_TRUE(f.gaps[j].empty());
    fixture::ReleaseStore(q);
  }
}

}  // namespace
