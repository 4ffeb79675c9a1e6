// Compressed states turned back into real states, real substitutions of a history, and
// the homoplasy counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "MCParameters.h"
#include "MappingFixture.h"

namespace {

using fixture::Form;

std::vector<std::uint64_t> GeneratorState() {
  return std::vector<std::uint64_t>(Random::sseed, Random::sseed + Random::StateWords);
}

TEST(UnzipState, ObservedStatesWithoutDrawsPooledStatesAmongTheUnobserved) {
  auto built = fixture::Build(Form::Zip, true, false, 13);
  Quorvane& q = built.q();
  const MCParameters& p = *q.mParam;
  struct Case {
    int zip, site, expected;
  };
  // site 0 sees A, C (zip 0, 1); site 4 sees all four, first seen A, C, G, T in taxon order
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 4, 0}, Case{3, 4, p.Indices[4][3]},
                        Case{2, 6, 2}}) {
    const auto before = GeneratorState();
    EXPECT_EQ(q.unzipState(c.zip, c.site, 1, 0.1), c.expected);
    EXPECT_EQ(GeneratorState(), before) << "no draw for an observed state";
  }
  // site 6 sees A, C, G: its pooled state can only be T
  for (int i = 0; i < 50; i++) EXPECT_EQ(q.unzipState(3, 6, 4, 0.2), 3);
  // unknown
  EXPECT_EQ(q.unzipState(-1, 0, 1, 0.1), -1);
  // site 0: pooled draws among G, T in the proportions of the area's full profile
  const std::vector<double>& full = q.CATBPstationary[3][0];  // leaf branch 1 lies in area 3
  const double pG = full[2] / (full[2] + full[3]);
  int g = 0;
  const int draws = 20000;
  for (int i = 0; i < draws; i++) {
    const int x = q.unzipState(2, 0, 1, 0.25);
    ASSERT_TRUE(x == 2 || x == 3);
    g += x == 2;
  }
  EXPECT_NEAR(g / double(draws), pG, 5 * std::sqrt(pG * (1 - pG) / draws));
}

TEST(UnzipState, ProfileOfThePlaceAndOfTheRoot) {
  for (bool beforeRoot : {false, true}) {
    auto built = fixture::Build(Form::Zip, true, beforeRoot, 14);
    Quorvane& q = built.q();
    // at site 0 (pooled: G or T) area 0 favours G, area 1 T, area 3 G, before-root T
    q.CATBPstationary[0][0] = {0.25, 0.25, 0.5, 0.0};
    q.CATBPstationary[1][0] = {0.25, 0.25, 0.0, 0.5};
    q.CATBPstationary[3][0] = {0.25, 0.25, 0.5, 0.0};
    q.CATBPbeforeRoot[0] = {0.25, 0.25, 0.0, 0.5};
    const double L = *q.branchTree[4].branchLenght;  // breakpoints 1 at 0.4, 3 at 0.8
    EXPECT_EQ(q.unzipState(2, 0, 4, 0.1 * L), 2);
    EXPECT_EQ(q.unzipState(2, 0, 4, 0.4 * L), 3);  // a segment holds its top
    EXPECT_EQ(q.unzipState(2, 0, 4, 0.5 * L), 3);
    EXPECT_EQ(q.unzipState(2, 0, 4, L), 2);        // the bottom belongs to the last segment
    EXPECT_EQ(q.unzipState(2, 0, q.branchRoot->indexTipNode, 0), beforeRoot ? 3 : 2);
  }
}

// A compressed history drawn given zip states.
struct ZipDraw {
  fixture::Built built;
  fixture::States states;
  fixture::Tables tables;
  ZipDraw() : built(fixture::Build(Form::Zip, true, false, 15)), states(built.q(), true), tables(built.q()) {
    built.q().FULLmappingZipCATBP(states.node, states.bp, tables.nb, tables.absc, tables.st);
  }
};

TEST(Unzip, HistoriesAndNodeStatesComeBackConsistentWithTheAlignment) {
  ZipDraw d;
  Quorvane& q = d.built.q();
  const MCParameters& p = *q.mParam;
  int*** real = q.FULLmappingUnzip(d.tables.nb, d.tables.absc, d.tables.st);
  double** nodes = q.unzipMornaval(d.states.node);
  for (int s = 0; s < q.Nsite; s++) {
    std::vector<int> observed(p.Indices[s].begin(), p.Indices[s].begin() + p.OrbitSize[s]);
    auto isObserved = [&](int x) { return std::find(observed.begin(), observed.end(), x) != observed.end(); };
    for (int i = 0; i < q.Nnode; i++) {
      ASSERT_NE(real[i][s], nullptr);
      for (int e = 0; e < d.tables.nb[i][s]; e++) {
        const int z = d.tables.st[i][s][e];
        const int x = real[i][s][e];
        ASSERT_GE(x, 0);
        ASSERT_LT(x, q.Nstate);
        if (z < p.OrbitSize[s]) {
          EXPECT_EQ(x, p.Indices[s][z]);
        } else {
          EXPECT_FALSE(isObserved(x));
        }
      }
      if (i < q.Ntaxa && q.Data[i][s] >= 0) {
        EXPECT_EQ(nodes[i][s], q.Data[i][s]) << i << " " << s;
      }
    }
  }
  // the unzipped node and breakpoint states, reconciled with the unzipped history
  double** nodeBack = q.newMornavalNodeBuffer();
  double** bpBack = q.newMornavalBPbuffer();
  q.unzipBuffer(d.states.bp, d.states.node, bpBack, nodeBack, d.tables.nb, d.tables.absc, real);
  for (int i = 0; i < q.Ntaxa; i++)
    for (int s = 0; s < q.Nsite; s++)
      if (q.Data[i][s] >= 0) {
        EXPECT_EQ(nodeBack[i][s], q.Data[i][s]);
      }
  double** bpReal = q.unzipAncestralBP(d.states.bp);
  for (int k = 0; k < q.nbBP; k++)
    for (int s = 0; s < q.Nsite; s++)
      if (d.states.bp[k][s] < p.OrbitSize[s]) {
        EXPECT_EQ(bpBack[k][s], bpReal[k][s]);
      }
  q.deleteMornavalBPbuffer(bpReal);
  q.deleteMornavalBPbuffer(bpBack);
  q.deleteMornavalNodeBuffer(nodeBack);
  q.deleteMornavalNodeBuffer(nodes);
  q.deleteFULLmappingState(real);
}

using UnzipDeathTest = ::testing::Test;

TEST_F(UnzipDeathTest, ZipStateOutsideTheSiteAlphabetEndsWithStatusOne) {
  auto built = fixture::Build(Form::Zip, false, false, 16);
  EXPECT_EXIT(built.q().unzipState(3, 0, 1, 0.1), ::testing::ExitedWithCode(1), "zip state 3 out of range");
}

// Writes one site's events on a branch into fresh cells.
void Put(fixture::Tables& t, int node, int site, std::vector<double> pos, std::vector<int> st) {
  t.nb[node][site] = static_cast<int>(pos.size());
  if (pos.empty()) return;
  t.absc[node][site] = new double[pos.size()];
  t.st[node][site] = new int[st.size()];
  std::copy(pos.begin(), pos.end(), t.absc[node][site]);
  std::copy(st.begin(), st.end(), t.st[node][site]);
}

TEST_F(UnzipDeathTest, HistoryThatContradictsAnObservedNodeStateEndsWithStatusOne) {
  auto built = fixture::Build(Form::Zip, false, false, 19);
  Quorvane& q = built.q();
  fixture::Tables t(q);
  double** zipNodes = q.newMornavalNodeBuffer();
  for (int i = 0; i < q.Ntaxa; i++)
    for (int s = 0; s < q.Nsite; s++) zipNodes[i][s] = std::max(0, q.ZipData[i][s]);
  // every branch agrees with its node's state except leaf 1 at site 4: observed C, its
  // branch ends in G
  for (int s = 0; s < q.Nsite; s++) {
    Put(t, 6, s, {0}, {q.mParam->Indices[s][0]});
    for (int i = 0; i < q.Ntaxa; i++) {
      if (q.Data[i][s] >= 0) Put(t, i, s, {0.1}, {i == 1 && s == 4 ? 2 : q.Data[i][s]});
    }
  }
  double** nodeBack = q.newMornavalNodeBuffer();
  EXPECT_EXIT(q.unzipBuffer(nullptr, zipNodes, nullptr, nodeBack, t.nb, t.absc, t.st),
              ::testing::ExitedWithCode(1),
              "incongruent Node state and FULL mapping, at site 5 branch 1\n sipsize 4 zipstate 1");
  q.deleteMornavalNodeBuffer(nodeBack);
  q.deleteMornavalNodeBuffer(zipNodes);
}

TEST(TrueSubstitutions, VirtualEventsAreDropped) {
  auto built = fixture::Build(Form::Zip, false, false, 17);
  Quorvane& q = built.q();
  fixture::Tables t(q), truth(q);
  for (int s = 0; s < q.Nsite; s++) Put(t, 6, s, {0}, {0});
  // site 0: root 0; branch 4: 0 (kept out), 2, 2 (out), 1; leaf 0 below: 1 (out);
  // leaf 1: nothing; branch 5: 3; leaf 2: 0
  Put(t, 4, 0, {0.05, 0.1, 0.2, 0.3}, {0, 2, 2, 1});
  Put(t, 0, 0, {0.1}, {1});
  Put(t, 5, 0, {0.3}, {3});
  Put(t, 2, 0, {0.15}, {0});
  q.FULLmappingOnlyTrueSub(t.nb, t.absc, t.st, truth.nb, truth.absc, truth.st);
  EXPECT_EQ(truth.nb[6][0], 1);
  EXPECT_EQ(truth.st[6][0][0], 0);
  ASSERT_EQ(truth.nb[4][0], 2);
  EXPECT_EQ(truth.absc[4][0][0], 0.1);
  EXPECT_EQ(truth.st[4][0][0], 2);
  EXPECT_EQ(truth.absc[4][0][1], 0.3);
  EXPECT_EQ(truth.st[4][0][1], 1);
  EXPECT_EQ(truth.nb[0][0], 0);
  EXPECT_NE(truth.absc[0][0], nullptr);  // events, none real: an empty array
  EXPECT_EQ(truth.nb[1][0], 0);
  EXPECT_EQ(truth.absc[1][0], nullptr);  // no events: no array
  EXPECT_EQ(truth.nb[5][0], 1);
  EXPECT_EQ(truth.nb[2][0], 1);
  EXPECT_EQ(truth.st[2][0][0], 0);
}

TEST(Homoplasy, CountsOverSitesSkipUnknownStates) {
  auto built = fixture::Build(Form::Zip, false, false, 18);
  Quorvane& q = built.q();
  // node-state matrix: columns are sites; rows b1..b4 = nodes 0..3
  // site: 0 SS (1,2,1,2)  1 HP (1,1,3,3)  2 neither (1,2,3,4)  3 HP with an unknown (-1,-1,2,2)
  //       4 SS (0,3,0,3)  5 all equal (2,2,2,2)  6 HP (0,0,1,1)
  int rows[4][7] = {{1, 1, 1, -1, 0, 2, 0}, {2, 1, 2, -1, 3, 2, 0}, {1, 3, 3, 2, 0, 2, 1}, {2, 3, 4, 2, 3, 2, 1}};
  int* matrix[7];
  for (int i = 0; i < 4; i++) matrix[i] = rows[i];
  int hp = -1, ss = -1;
  q.OstrelNODEmappHomoplasy(hp, ss, 0, 1, 2, 3, matrix);
  EXPECT_EQ(hp, 2);
  EXPECT_EQ(ss, 2);
  // with b1 = b2 every site with s3 = s4 != s1 counts towards homoplasy
  q.OstrelNODEmappHomoplasy(hp, ss, 0, 0, 2, 3, matrix);
  EXPECT_EQ(hp, 2);
  EXPECT_EQ(ss, 0);

  // from a history: the state after the last event at or above each branch; leaf 0 is
  // missing at site 5
  fixture::Tables t(q);
  for (int s = 0; s < q.Nsite; s++) Put(t, 6, s, {0}, {1});
  Put(t, 4, 5, {0.1}, {2});
  Put(t, 5, 5, {0.2}, {3});
  Put(t, 3, 5, {0.2}, {2});
  // site 5: leaf 0 -> -1 (missing), leaf 1 -> 2, leaf 2 -> 3, leaf 3 -> 2; every other site all 1
  q.OstrelFULLmappHomoplasy(hp, ss, 1, 4, 2, 5, t.nb, t.st);
  // site 5: s1 = 2, s2 = 2, s3 = 3, s4 = 3: homoplasy
  EXPECT_EQ(hp, 1);
  EXPECT_EQ(ss, 0);
  q.OstrelFULLmappHomoplasy(hp, ss, 0, 1, 0, 1, t.nb, t.st);
  EXPECT_EQ(hp, 0);
  EXPECT_EQ(ss, 0);  // site 5 would count, but leaf 0 is missing there
  q.OstrelFULLmappHomoplasy(hp, ss, 1, 2, 1, 2, t.nb, t.st);
  EXPECT_EQ(ss, 1);
}

}  // namespace
