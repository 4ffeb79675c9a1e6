// Compressed-state CAT+BP histories by uniformisation, their profile densities, the area
// event counts and the buffers the mapped moves update area by area and site by site.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HistoryReader.h"
#include "MappingFixture.h"
#include "MCParameters.h"

namespace {

using fixture::Form;

// Independent score: ln pi(area, site)[state] for every event, its area found from the
// branch's breakpoint positions (an event on a segment end scores nothing), plus the root
// term. counts[area][site][z] receives the events per area (segment ends included below).
double ZipScore(const Quorvane& q, int** nb, double*** absc, int*** st,
                std::vector<std::vector<std::vector<int>>>* counts = nullptr) {
  // Area in force at the upper end of each branch, before any breakpoint on it.
  const std::vector<int> top = reader::TopAreas(q);
  const int root = q.branchRoot->indexTipNode;
  if (counts) {
    counts->assign(q.nbBP + 1, std::vector<std::vector<int>>(q.Nsite));
    for (auto& a : *counts)
      for (int s = 0; s < q.Nsite; s++) a[s].assign(q.mParam->ZipSize[s], 0);
  }
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) {
    // The root state is drawn from the separate before-root profile when there is one, otherwise
    // from area 0's profile at that site.
    const double* rootLaw =
        q.IsInitBPbeforeRoot == Yes ? q.ZipCATBPbeforeRoot[s] : q.ZipCATBPstationary[0][s];
    // The root has no branch of its own to hold events; entry 0 of its state array holds the root
    // state.
    total += std::log(rootLaw[st[root][s][0]]);
    for (int i = 0; i < q.Nnode; i++) {
      if (i == root) continue;
      // ends[k] is the lower end of segment k, in the same units as the event positions, and
      // areas[k] is the area of that segment. The branch length closes the last segment, so both
      // lists have equal length.
      std::vector<double> ends;
      std::vector<int> areas{top[i]};
      for (const auto& bp : reader::BreakpointsOn(q, i)) {
        ends.push_back(bp.position);
        areas.push_back(bp.slot);
      }
      ends.push_back(*q.branchTree[i].branchLenght);
      for (int e = 0; e < nb[i][s]; e++) {
        const double p = absc[i][s][e];
        // An event exactly on a boundary goes to the segment below it. With ends 0.2 and 0.6,
        // position 0.1 gives segment 0 and 0.2 gives segment 1; the last segment also takes
        // position 0.6.
        size_t seg = 0;
        while (seg + 1 < ends.size() && p >= ends[seg]) seg++;
        const double segTop = seg == 0 ? 0 : ends[seg - 1];
        const int area = areas[seg];
        // Counted before the test for segment ends, because the area counts include those events
        // although the density does not.
        if (counts) (*counts)[area][s][st[i][s][e]]++;
        // On a divided branch an event at the very top of its segment scores nothing: with ends
        // 0.2 and 0.6, an event at 0.2 is counted in the lower area and then skipped. An undivided
        // branch scores all its events.
        if (ends.size() > 1 && !(p > segTop)) continue;
        total += std::log(q.ZipCATBPstationary[area][s][st[i][s][e]]);
      }
    }
  }
  return total;
}

double Tolerance(double x) { return 1e-9 * (1 + std::fabs(x)); }

class ZipHistory : public ::testing::TestWithParam<bool> {};

// The density summed up while drawing must equal two scores taken afterwards from the finished
// tables: the state's own and the independent one above.
TEST_P(ZipHistory, ReturnedDensityIsTheScoreOfTheDrawnHistory) {
  auto built = fixture::Build(Form::Zip, true, GetParam(), 31);
  Quorvane& q = built.q();
  for (int rep = 0; rep < 5; rep++) {
    fixture::States states(q, true);
    fixture::Tables t(q);
    const double P = q.FULLmappingZipCATBP(states.node, states.bp, t.nb, t.absc, t.st);
    EXPECT_NEAR(P, q.FULLzipCATBPprobaMapping(states.node, t.nb, t.absc, t.st), Tolerance(P));
    EXPECT_NEAR(P, ZipScore(q, t.nb, t.absc, t.st), Tolerance(P));
    // joins the states: the last event of every segment enters its end state
    reader::Score(q, states.node, states.bp, t.nb, t.absc, t.st, nullptr, {}, false);
    for (int i = 0; i < q.Nnode; i++) {
      for (int s = 0; s < q.Nsite; s++) {
        // The root is excluded because it has no branch on which segments could be drawn.
        const bool withBPs = q.branchTree[i].nbBP > 0 && &q.branchTree[i] != q.branchRoot;
        if (withBPs) {
          EXPECT_NE(t.absc[i][s], nullptr) << "a branch with breakpoints keeps arrays";
        } else if (t.nb[i][s] == 0) {
          // An undivided branch without events has no position array, so readers must look at the
          // count before they touch the pointer.
          EXPECT_EQ(t.absc[i][s], nullptr);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BeforeRoot, ZipHistory, ::testing::Values(false, true));

// A compressed-state history sampled into the store with its buffers.
struct StoredZipHistory {
  fixture::Built built;
  double drawn = 0;
  // Does by hand what computeCurrentFULLmapp does for a store: allocate the tables, create the
  // buffers, draw, then mark the history as held. The draw writes into tables and buffers, so both
  // must exist first.
  explicit StoredZipHistory(bool beforeRoot, int seed = 41)
      : built(fixture::Build(Form::Zip, true, beforeRoot, seed)) {
    Quorvane& q = built.q();
    q.newFULLmapp();
    q.createFULLmappProbaBuffers();
    fixture::States states(q, true);
    // The sampled node states live in a local object, so they are copied into the store, where
    // later scoring reads them.
    for (int i = 0; i < q.Nnode; i++)
      for (int s = 0; s < q.Nsite; s++) q.MAPPnodeState[i][s] = states.node[i][s];
    drawn = q.FULLmappingZipCATBPwithBuffer(q.MAPPnodeState, states.bp, q.MAPPnbSub, q.MAPPabscSub,
                                            q.MAPPstateSub);
    q.isInitFULLmapp = Yes;
  }
  ~StoredZipHistory() { fixture::ReleaseStore(built.q()); }
  // Scores the stored events anew from the current profiles, as the reference for totals that were
  // updated piece by piece.
  double Full() {
    Quorvane& q = built.q();
    return q.FULLzipCATBPprobaMapping(q.MAPPnodeState, q.MAPPnbSub, q.MAPPabscSub, q.MAPPstateSub);
  }
  // The root terms are kept in a buffer of their own and must be added to the site sums to give
  // the whole log density.
  double TotalFromSites() {
    Quorvane& q = built.q();
    double P = 0;
    for (int s = 0; s < q.Nsite; s++) P += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
    return P;
  }
  struct Snapshot {
    std::vector<double> values;
    std::vector<int> counts;
  };
  // The values are flattened in a fixed order, areas first and then sites, so two snapshots can be
  // compared by index only if the number of breakpoints has not changed between them.
  Snapshot Take() {
    Quorvane& q = built.q();
    Snapshot snap;
    for (int k = 0; k <= q.nbBP; k++) {
      snap.values.push_back(q.FULLmappBPProba[k]);
      for (int s = 0; s < q.Nsite; s++) {
        snap.values.push_back(q.FULLmappSiteAndBPProba[k][s]);
        for (int z = 0; z < q.mParam->ZipSize[s]; z++) snap.counts.push_back(q.FULLmappSubCount[k][s][z]);
      }
    }
    for (int s = 0; s < q.Nsite; s++) {
      snap.values.push_back(q.FULLmappSiteProba[s]);
      snap.values.push_back(q.FULLmappBPbeforeRootProba[s]);
    }
    return snap;
  }
  // Leaves the rebuilt buffers in place. In a loop of updates each step therefore starts from a
  // fresh rebuild, and rounding from earlier steps does not pile up.
  void ExpectEqualToRebuild(const std::string& what) {
    Snapshot updated = Take();
    built.q().FULLzipCATBPprobaMappingUpdateBuffers();
    Snapshot rebuilt = Take();
    ASSERT_EQ(updated.values.size(), rebuilt.values.size());
    for (size_t i = 0; i < updated.values.size(); i++)
      EXPECT_NEAR(updated.values[i], rebuilt.values[i], 1e-9) << what << " value " << i;
    EXPECT_EQ(updated.counts, rebuilt.counts) << what;
  }
};

TEST(ZipBuffers, BufferedDrawIsTheSameHistoryWithItsCounts) {
  StoredZipHistory h(false);
  Quorvane& q = h.built.q();
  // the same draws without buffers give the same history
  fixture::Tables plain(q);
  {
    // The same settings and seed, with the states sampled before the history as in
    // StoredZipHistory, use the same random numbers. Hence the exact comparison of density,
    // positions and states.
    auto again = fixture::Build(Form::Zip, true, false, 41);
    Quorvane& r = again.q();
    fixture::States states(r, true);
    fixture::Tables t(r);
    const double P = r.FULLmappingZipCATBP(states.node, states.bp, t.nb, t.absc, t.st);
    EXPECT_EQ(P, h.drawn);
    for (int i = 0; i < q.Nnode; i++)
      for (int s = 0; s < q.Nsite; s++) {
        ASSERT_EQ(t.nb[i][s], q.MAPPnbSub[i][s]);
        for (int e = 0; e < t.nb[i][s]; e++) {
          EXPECT_EQ(t.absc[i][s][e], q.MAPPabscSub[i][s][e]);
          EXPECT_EQ(t.st[i][s][e], q.MAPPstateSub[i][s][e]);
        }
      }
  }
  std::vector<std::vector<std::vector<int>>> counts;
  EXPECT_NEAR(ZipScore(q, q.MAPPnbSub, q.MAPPabscSub, q.MAPPstateSub, &counts), h.drawn, Tolerance(h.drawn));
  for (int k = 0; k <= q.nbBP; k++)
    for (int s = 0; s < q.Nsite; s++)
      for (int z = 0; z < q.mParam->ZipSize[s]; z++)
        EXPECT_EQ(q.FULLmappSubCount[k][s][z], counts[k][s][z]) << k << " " << s << " " << z;
  EXPECT_NEAR(h.TotalFromSites(), h.drawn, Tolerance(h.drawn));
  EXPECT_NEAR(q.checkFULLmappProbaBuffers(), h.drawn, Tolerance(h.drawn));
  q.checkFULLmappSubCount();  // ends the process on a difference
  h.ExpectEqualToRebuild("after the draw");
}

// Writes over the profile where it lies. The buffers still describe the old profile until the
// caller runs the update for this area.
void NewAreaProfile(Quorvane& q, int k) {
  for (int s = 0; s < q.Nsite; s++) {
    const auto p = fixture::RandomComposition(q.mParam->ZipSize[s]);
    std::copy(p.begin(), p.end(), q.ZipCATBPstationary[k][s]);
  }
}

// Replaces everything site s's density depends on among the profiles: its row in each area and its
// before-root profile. The other sites are untouched, so updating the one site is enough.
void NewSiteProfiles(Quorvane& q, int s) {
  for (int k = 0; k <= q.nbBP; k++) {
    const auto p = fixture::RandomComposition(q.mParam->ZipSize[s]);
    std::copy(p.begin(), p.end(), q.ZipCATBPstationary[k][s]);
  }
  const auto p = fixture::RandomComposition(q.mParam->ZipSize[s]);
  std::copy(p.begin(), p.end(), q.ZipCATBPbeforeRoot[s]);
}

TEST(ZipBuffers, AreaAndSiteUpdatesEqualAFullRebuild) {
  for (bool beforeRoot : {false, true}) {
    StoredZipHistory h(beforeRoot);
    Quorvane& q = h.built.q();
    // Constructing a Random object seeds the generator that the static draws use.
    class Random seed(17);
    for (int step = 0; step < 20; step++) {
      // Steps 2, 5, 8, 11, 14 and 17 change a site. Among the others, steps 0, 4, 12 and 16 take
      // area 0 and the rest draw an area at random.
      if (step % 3 == 2) {
        const int s = static_cast<int>(Random::Uniform() * q.Nsite);
        NewSiteProfiles(q, s);
        const double share = q.FULLzipCATBPprobaMappingWithBuffForSite(s);
        // The site update returns only that site's share, root term included, while the area
        // update below returns the density of the whole history.
        EXPECT_NEAR(share, q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s], 1e-12);
      } else {
        // area 0 every few steps: its root terms must follow its profile
        const int k = step % 4 == 0 ? 0 : static_cast<int>(Random::Uniform() * (q.nbBP + 1));
        NewAreaProfile(q, k);
        const double P = q.FULLzipCATBPprobaMappingWithBuffForBP(k);
        EXPECT_NEAR(P, h.Full(), Tolerance(P)) << "area " << k << " step " << step;
      }
      EXPECT_NEAR(h.TotalFromSites(), h.Full(), Tolerance(h.Full())) << "step " << step;
      h.ExpectEqualToRebuild("step");
    }
  }
}

// Moving a breakpoint hands part of the branch from one area to its neighbour, so events change
// area although the history itself stays as it was.
TEST(ZipBuffers, MovingABreakpointRecountsBothAreas) {
  StoredZipHistory h(false);
  Quorvane& q = h.built.q();
  for (const auto& move : std::vector<std::pair<int, double>>{{1, 0.1}, {1, 0.75}, {4, 0.95}, {2, 0.2}}) {
    const BP* bp = q.allBP[move.first];
    const Branch& b = q.branchTree[bp->indexBranch];
    // branchBPs is ordered from the top of the branch, and its entry 0 carries the area entering
    // from above, so rank - 1 exists even for the first breakpoint on a branch.
    const int above = b.branchBPs[bp->rank - 1]->indexBPall;
    // The position is a fraction of the branch length. The branch's list is not sorted again, so
    // the new value must keep the breakpoint between its neighbours.
    q.allBP[move.first]->abscisse = move.second;
    q.updateFULLmappSubCountForBP(above);
    q.updateFULLmappSubCountForBP(move.first);
    // The total returned here is ignored, because the moved breakpoint's own area still has its
    // old terms. Only the second update gives the density of the moved state.
    q.FULLzipCATBPprobaMappingWithBuffForBP(above);
    const double P = q.FULLzipCATBPprobaMappingWithBuffForBP(move.first);
    EXPECT_NEAR(P, h.Full(), Tolerance(P)) << move.first << " to " << move.second;
    h.ExpectEqualToRebuild("moved breakpoint");
  }
}

TEST(ZipBuffers, NewAreaJoinsTheSums) {
  StoredZipHistory h(false);
  Quorvane& q = h.built.q();
  // area 4 as if just created below area 0: its old row never entered the site sums
  for (int s = 0; s < q.Nsite; s++) {
    // Takes area 4 out of the site sums and leaves arbitrary numbers in its row and total, which
    // must not show in the result.
    q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[4][s];
    q.FULLmappSiteAndBPProba[4][s] = 123;
  }
  q.FULLmappBPProba[4] = 456;
  NewAreaProfile(q, 0);
  NewAreaProfile(q, 4);
  // The second argument names the area that is new to the sums. Were its old row subtracted like
  // that of an existing area, each site sum would be off by 123.
  const double P = q.FULLzipCATBPprobaMappingWithBuffForBP(0, 4);
  EXPECT_NEAR(P, h.Full(), Tolerance(P));
  h.ExpectEqualToRebuild("created area");
}

// Draws one branch many times with known numbers and checks the event count, the positions and the
// state entered last against their exact distributions.
TEST(ZipSegments, CountsPositionsAndEndStatesOnABranch) {
  auto built = fixture::Build(Form::Zip, false, false, 51);
  Quorvane& q = built.q();
  const int site = 4;  // every state observed: four zip states
  const int node = 5;  // internal branch without breakpoints, length 0.6
  const double L = *q.branchTree[node].branchLenght;
  // Makes the expected number of events, rate times length, 0.5 whatever the length is.
  q.rate[site] = 0.5 / L;  // lambda = 0.5
  double* pi = q.ZipCATBPstationary[0][site];
  // The three other states share the remaining 0.8, about 0.2667 each, so the profile sums to 1.
  const double other = 0.8 / 3;
  pi[0] = other, pi[1] = 0.2, pi[2] = other, pi[3] = other;
  fixture::States states(q, true);
  class Random seed(61);
  std::vector<double> relative;
  int sameDraws = 0, sameEmpty = 0;
  for (int rep = 0; rep < 20000; rep++) {
    const bool same = rep % 2 == 0;
    // Node 6 is the upper end of node 5's branch. Even draws keep state 1 along the branch, odd
    // draws go from 1 to 3.
    states.node[6][site] = 1;
    states.node[node][site] = same ? 1 : 3;
    fixture::Tables t(q);
    q.FULLmappingZipCATBPBranchPropagator(site, &q.branchTree[node], states.node, states.bp, t.nb,
                                          t.absc, t.st);
    const int n = t.nb[node][site];
    if (same) {
      sameDraws++;
      if (n == 0) sameEmpty++;
    } else {
      // Different end states cannot be joined without an event.
      ASSERT_GE(n, 1);
    }
    for (int e = 0; e < n; e++) {
      if (e > 0) {
        ASSERT_GE(t.absc[node][site][e], t.absc[node][site][e - 1]);
      }
      relative.push_back(t.absc[node][site][e] / L);
    }
    if (n > 0) {
      ASSERT_EQ(t.st[node][site][n - 1], states.node[node][site]);
    }
  }
  // Probability of no event given state 1 at both ends: e / (e + (1 - e) * 0.2) with e = exp(-0.5)
  // = 0.60653, which is 0.60653 / 0.68522.
  const double p0 = 0.88516;
  // Five standard errors: with 10000 draws one is about 0.0032, so the share may be off by about
  // 0.016.
  EXPECT_NEAR(sameEmpty / double(sameDraws), p0, 5 * std::sqrt(p0 * (1 - p0) / sameDraws));
  // positions uniform on the branch: Kolmogorov-Smirnov distance
  std::sort(relative.begin(), relative.end());
  double d = 0;
  // The empirical distribution jumps at each point, so the gap is measured both just after the
  // jump and just before it.
  for (size_t i = 0; i < relative.size(); i++) {
    d = std::max(d, std::fabs((i + 1.0) / relative.size() - relative[i]));
    d = std::max(d, std::fabs(relative[i] - double(i) / relative.size()));
  }
  // 1.95 over the root of the sample size is the asymptotic limit that a correct sampler exceeds
  // about once in a thousand runs.
  EXPECT_LT(d, 1.95 / std::sqrt(double(relative.size())));
}

// The uniformised draw replayed from its definition, to pin the order of the uniforms:
// per site the root's left subtree, then its right one, a branch before its children
// (left first), its segments from the top; in a segment the count, then every position,
// then the states of all events but the last.
struct Replayed {
  // The two lists run in parallel, and the segments of a branch are appended from the top down, so
  // they line up with the stored event arrays.
  std::vector<double> position;
  std::vector<int> state;
};

void ReplayZipSegment(int x, int y, double a0, double a1, double L, double lambda, const double* pi,
                      int z, bool wholeBranch, Replayed& out) {
  int n = 0;
  if (x != y) {
    // Zero events are impossible between different states, so the count comes from the Poisson law
    // truncated to at least one.
    n = Random::truncPoisson(lambda);
  } else {
    const double u = Random::Uniform();
    const double e = std::exp(-lambda);
    // Probability of being in x again at the end: either no event, or at least one with the last
    // one entering x.
    const double D = e + (1 - e) * pi[x];
    double sum = e / D;
    // One uniform is inverted through the cumulative count probabilities. With lambda 0.5 and
    // pi[x] 0.2 they begin 0.885, 0.974, so u = 0.5 gives no event and u = 0.9 gives one.
    if (!(sum > u)) {
      double power = 1, factorial = 1;
      for (int i = 1; i <= 98 && n == 0; i++) {
        power *= lambda;
        factorial *= i;
        sum += e * power * pi[x] / factorial / D;
        if (sum > u) n = i;
      }
      ASSERT_GT(n, 0);
    }
  }
  std::vector<double> drawn(n);
  for (int i = 0; i < n; i++) {
    const double u = Random::Uniform();
    // The order of the arithmetic matters, since the positions are compared bit for bit with the
    // drawn ones.
    drawn[i] = wholeBranch ? u * L : a0 * L + u * L * (a1 - a0);
  }
  std::sort(drawn.begin(), drawn.end());
  for (int i = 0; i < n; i++) {
    // The last event must enter the segment's end state, so it uses no uniform. The earlier ones
    // are drawn from the profile regardless of the state before, and may enter the state already
    // held.
    int state = y;
    if (i < n - 1) {
      const double u = Random::Uniform();
      double running = 0;
      state = -1;
      for (int k = 0; k < z && state < 0; k++) {
        running += pi[k];
        if (running > u) state = k;
      }
    }
    out.position.push_back(drawn[i]);
    out.state.push_back(state);
  }
}

void ReplayZipBranch(Quorvane& q, int site, const Branch* b, double** node, double** bp,
                     std::vector<Replayed>& perNode) {
  const double L = *b->branchLenght;
  const double r = q.rate[site];
  const int z = q.mParam->ZipSize[site];
  const int m = b->nbBP;
  int x = static_cast<int>(node[b->upB->indexTipNode][site]);
  Replayed& events = perNode[b->indexTipNode];
  for (int k = 0; k <= m; k++) {
    // The last segment ends in the node's state, the others in the state sampled at the next
    // breakpoint. Area 0 has no row in bp, hence the index less one.
    const int y = k == m ? static_cast<int>(node[b->indexTipNode][site])
                         : static_cast<int>(bp[b->branchBPs[k + 1]->indexBPall - 1][site]);
    const double a0 = k == 0 ? 0.0 : b->branchBPs[k]->abscisse;
    const double a1 = k == m ? 1.0 : b->branchBPs[k + 1]->abscisse;
    const double lambda = m == 0 ? r * L : r * L * (a1 - a0);
    // A segment of zero length takes no uniforms; drawing any here would shift all later draws out
    // of step.
    if (m == 0 || a1 - a0 != 0) {
      // Segment k lies in the area of entry k of the branch's list, entry 0 being the area that
      // enters from above.
      ReplayZipSegment(x, y, a0, a1, L, lambda, q.ZipCATBPstationary[b->branchBPs[k]->indexBPall][site],
                       z, m == 0, events);
    }
    x = y;
  }
  // Inner nodes have two children, so testing the left one is enough to stop at a leaf.
  if (b->leftB != nullptr) {
    ReplayZipBranch(q, site, b->leftB, node, bp, perNode);
    ReplayZipBranch(q, site, b->rightB, node, bp, perNode);
  }
}

TEST(ZipSegments, DrawsFollowTheirOrder) {
  auto built = fixture::Build(Form::Zip, true, false, 65);
  Quorvane& q = built.q();
  fixture::States states(q, true);
  fixture::Tables t(q);
  { class Random seed(3141); }
  // The generator is reset to the same seed before this draw and again before the replay, so both
  // consume one sequence. A single uniform too many or too few makes the comparisons below fail.
  q.FULLmappingZipCATBP(states.node, states.bp, t.nb, t.absc, t.st);
  { class Random seed(3141); }
  const int root = q.branchRoot->indexTipNode;
  int events = 0;
  for (int s = 0; s < q.Nsite; s++) {
    // Cleared for each site, because the replay finishes the whole tree for one site before it
    // starts the next.
    std::vector<Replayed> perNode(q.Nnode);
    ReplayZipBranch(q, s, q.branchRoot->leftB, states.node, states.bp, perNode);
    ReplayZipBranch(q, s, q.branchRoot->rightB, states.node, states.bp, perNode);
    for (int i = 0; i < q.Nnode; i++) {
      if (i == root) continue;
      ASSERT_EQ(t.nb[i][s], static_cast<int>(perNode[i].state.size())) << "node " << i << " site " << s;
      for (int e = 0; e < t.nb[i][s]; e++) {
        EXPECT_EQ(t.st[i][s][e], perNode[i].state[e]);
        EXPECT_EQ(t.absc[i][s][e], perNode[i].position[e]);
        events++;
      }
    }
  }
  // Guards against a run with so few events that the comparisons prove little.
  EXPECT_GT(events, 20);
}

using ZipRefusalDeathTest = ::testing::Test;

TEST_F(ZipRefusalDeathTest, ZeroLengthBranchBetweenDifferentStatesEndsWithStatusOne) {
  auto built = fixture::Build(Form::Zip, false, false, 3);
  Quorvane& q = built.q();
  fixture::States states(q, true);
  q.tree[5].branchLength = 0;
  // With no length there can be no event, so node 5 first takes its parent's state at each site.
  // Site 4 alone is then set to conflict, and the message must name the states 0 and 1.
  for (int s = 0; s < q.Nsite; s++) states.node[5][s] = states.node[6][s];
  states.node[6][4] = 0;
  states.node[5][4] = 1;
  EXPECT_EXIT(
      {
        fixture::Tables t(q);
        q.FULLmappingZipCATBP(states.node, states.bp, t.nb, t.absc, t.st);
      },
      ::testing::ExitedWithCode(1), "no substitution can take zip state 0 to zip state 1");
}

}  // namespace
