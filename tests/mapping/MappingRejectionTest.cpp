// Histories drawn by rejection (breakpoint matrices, Poisson with breakpoints), their
// densities, and the area buffers kept for the mapped moves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HistoryReader.h"
#include "MappingFixture.h"

namespace {

using fixture::Form;

// The jump rates of an area written independently of the library's tables: the
// breakpoint's own matrix through its accessor, or the F81 process of its composition.
reader::Rates RatesOf(Quorvane& q, Form form) {
  // The lambda holds q by reference and reads the matrix at each call, so rates follow later
  // changes of a composition. Only the matrix form has submatrix set, so the form passed here must
  // be the one the state was built with.
  if (form == Form::Matrix) {
    return [&q](int area, int x, int y) { return (*q.allBP[area]->submatrix)(x, y); };
  }
  return [&q](int area, int x, int y) {
    const std::vector<double>& pi = q.allBP[area]->stationary;
    // The composition sums to 1, so the diagonal pi[x] - 1 is minus the sum of the other entries.
    // With pi[x] = 0.3 the leaving rate is 0.7.
    if (x != y) return pi[y];
    return pi[x] - 1;
  };
}

// Each site gets the same pointer, into the state's own composition. Replacing that composition
// can free the storage behind it, so take the laws again after such a change.
std::vector<const double*> RootLaws(Quorvane& q) {
  const double* law = q.IsInitBPbeforeRoot == Yes ? q.BPbeforeRoot.data() : q.allBP[0]->stationary.data();
  return std::vector<const double*>(q.Nsite, law);
}

// Relative for large log densities and absolute near zero: a density of -200 is allowed an error
// of about 2e-7, one of 0 is allowed 1e-9.
double Tolerance(double x) { return 1e-9 * (1 + std::fabs(x)); }

struct Variant {
  Form form;
  bool beforeRoot;
};

class RejectionHistory : public ::testing::TestWithParam<Variant> {};

// Three values of one history must agree: the sum built up while drawing, the library's score of
// the stored events, and the independent reader's score. Repetitions go on along the same random
// stream, so each one draws new end states and a new history.
TEST_P(RejectionHistory, ReturnedDensityIsTheScoreOfTheDrawnHistory) {
  const Variant v = GetParam();
  auto built = fixture::Build(v.form, true, v.beforeRoot, 21);
  Quorvane& q = built.q();
  for (int rep = 0; rep < 5; rep++) {
    fixture::States states(q, false);
    fixture::Tables t(q);
    double P, scored;
    if (v.form == Form::Matrix) {
      P = q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
      // The library's score takes no breakpoint states, only the node states and the events; the
      // reader below is also given the states at the breakpoints.
      scored = q.FULLMatrixProbaMapping(states.node, t.nb, t.absc, t.st);
    } else {
      P = q.FULLmappingPoissonWithBP(states.node, states.bp, t.nb, t.absc, t.st);
      scored = q.FULLPoissonProbaMapping(states.node, t.nb, t.absc, t.st);
      // Drawing and scoring in Poisson form must work from the compositions alone, without a
      // matrix being created in any area.
      for (int k = 0; k <= q.nbBP; k++) EXPECT_FALSE(q.allBP[k]->submatrix);
    }
    EXPECT_NEAR(P, scored, Tolerance(P));
    const double independent =
        reader::Score(q, states.node, states.bp, t.nb, t.absc, t.st, RatesOf(q, v.form), RootLaws(q));
    EXPECT_NEAR(P, independent, Tolerance(P));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, RejectionHistory,
                         ::testing::Values(Variant{Form::Matrix, false}, Variant{Form::Matrix, true},
                                           Variant{Form::Poisson, false},
                                           Variant{Form::Poisson, true}));

// The rejection draw replayed from its definition, to pin the order of the uniforms: per
// site the root's left subtree, then its right one, a branch before its children (left
// first), its segments from the top; in an attempt one uniform per waiting time and one
// per jump; a failed attempt starts again from the segment's top state.
struct Replayed {
  // The two vectors run in parallel: entry e is the position of a jump, measured from the top of
  // the branch, and the state it enters.
  std::vector<double> position;
  std::vector<int> state;
};

// Draws a path from a to b over length len in one area and returns its log density. Jumps of the
// accepted attempt are appended to out, so successive segments of a branch build one list.
double ReplaySegment(const reader::Rates& rate, int area, int n, int a, int b, double len, double r,
                     double offset, Replayed& out) {
  // The loop ends only when an attempt reaches b, so b must be reachable. A failed attempt loses
  // its jumps and its lp but not its uniforms, which keeps the replay in step with the library's
  // stream.
  for (;;) {
    Replayed attempt;
    int last = a;
    double elapsed = 0, lp = 0;
    bool first = true;
    for (;;) {
      const double u = Random::Uniform();
      const double d = rate(area, last, last);
      double t;
      if (first && a != b) {
        // Different ends need at least one jump, so the first wait is drawn conditioned on being
        // shorter than len. With d = -0.7, r = 1, len = 1 and u = 0.5, t = -log(1 - 0.5 * 0.503) /
        // 0.7 = 0.414; as u nears 1, t nears len.
        t = -std::log(1 - u * (1 - std::exp(d * len * r))) / (-d * r);
      } else {
        t = std::log(1 - u) / (d * r);
      }
      first = false;
      // A wait that passes the end means no further jump: the density gets only the probability of
      // staying in last over the remaining length, and no uniform is spent on a target state.
      if (elapsed + t >= len) {
        lp += (len - elapsed) * d * r;
        break;
      }
      std::vector<double> w(n, 0.0);
      double sum = 0;
      for (int i = 0; i < n; i++) {
        // The current state keeps weight 0, and the strict comparison below cannot select it even
        // when v is 0. For pi = {0.1, 0.2, 0.3, 0.4} and last = 0 the weights are 0, 0.222, 0.333,
        // 0.444, so v = 0.5 stops at state 2, where the running sum is 0.556.
        if (i != last) w[i] = rate(area, last, i) / -d;
        sum += w[i];
      }
      const double v = Random::Uniform();
      int next = -1;
      double running = 0;
      for (int i = 0; i < n && next < 0; i++) {
        running += w[i] / sum;
        if (running > v) next = i;
      }
      // This is the density of the unconditioned process: the truncation of the first wait is not
      // divided out. The site rate r scales the waiting time only; the jump itself counts with the
      // bare matrix entry.
      lp += d * r * t + std::log(rate(area, last, next));
      elapsed += t;
      attempt.position.push_back(offset + elapsed);
      attempt.state.push_back(next);
      last = next;
    }
    if (last == b) {
      out.position.insert(out.position.end(), attempt.position.begin(), attempt.position.end());
      out.state.insert(out.state.end(), attempt.state.begin(), attempt.state.end());
      return lp;
    }
  }
}

// Replays the branch above one node, then its subtrees, adding up the log densities. Jumps are
// filed under the node at the lower end of the branch, the same indexing as the event tables.
double ReplayBranch(Quorvane& q, const reader::Rates& rate, int site, const Branch* b,
                    double** node, double** bp, std::vector<Replayed>& perNode) {
  const double L = *b->branchLenght;
  const double r = q.rate[site];
  int x = static_cast<int>(node[b->upB->indexTipNode][site]);
  Replayed& events = perNode[b->indexTipNode];
  double total = 0;
  const int m = b->nbBP;
  // The m breakpoints cut the branch into m + 1 segments. Segment j runs under the area of
  // branchBPs[j], entry 0 being the area already in force at the top, and ends at breakpoint j + 1
  // or, for the last one, at the node.
  for (int j = 0; j <= m; j++) {
    // Slot 0 has no row in the breakpoint states, hence the index minus 1.
    const int to = j == m ? static_cast<int>(node[b->indexTipNode][site])
                          : static_cast<int>(bp[b->branchBPs[j + 1]->indexBPall - 1][site]);
    double len = L, offset = 0;
    // Abscisses are fractions of the branch from its top. Branch 4 has length 0.4 and breakpoints
    // at 0.4 and 0.8, so its segments start at 0, 0.16 and 0.32 and have lengths 0.16, 0.16 and
    // 0.08.
    if (m > 0) {
      if (j == 0) {
        len = b->branchBPs[1]->abscisse * L;
      } else {
        offset = b->branchBPs[j]->abscisse * L;
        len = ((j == m ? 1 : b->branchBPs[j + 1]->abscisse) - b->branchBPs[j]->abscisse) * L;
      }
    }
    total += ReplaySegment(rate, b->branchBPs[j]->indexBPall, q.Nstate, x, to, len, r, offset, events);
    // A breakpoint changes the process, not the state: the next segment starts where this one
    // ended, and no event is recorded there.
    x = to;
  }
  if (b->leftB != nullptr && b->rightB != nullptr) {
    total += ReplayBranch(q, rate, site, b->leftB, node, bp, perNode);
    total += ReplayBranch(q, rate, site, b->rightB, node, bp, perNode);
  }
  return total;
}

TEST(RejectionHistory, DrawsFollowTheirOrder) {
  for (Form form : {Form::Matrix, Form::Poisson}) {
    auto built = fixture::Build(form, true, false, 64);
    Quorvane& q = built.q();
    fixture::States states(q, false);
    fixture::Tables t(q);
    { class Random seed(2719); }
    // The states were drawn before the seeding, so the first uniform after it belongs to the
    // history, in this draw and in the replay alike.
    const double P = form == Form::Matrix
                         ? q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st)
                         : q.FULLmappingPoissonWithBP(states.node, states.bp, t.nb, t.absc, t.st);
    { class Random seed(2719); }
    const reader::Rates rate = RatesOf(q, form);
    const int root = q.branchRoot->indexTipNode;
    double replayed = 0;
    for (int s = 0; s < q.Nsite; s++) {
      std::vector<Replayed> perNode(q.Nnode);
      replayed += ReplayBranch(q, rate, s, q.branchRoot->leftB, states.node, states.bp, perNode);
      replayed += ReplayBranch(q, rate, s, q.branchRoot->rightB, states.node, states.bp, perNode);
      // The root term uses no uniform, so adding it after both subtrees does not shift the stream.
      // This state has no before-root law, hence the composition of area 0.
      replayed += std::log(q.allBP[0]->stationary[static_cast<int>(states.node[root][s])]);
      for (int i = 0; i < q.Nnode; i++) {
        if (i == root) continue;
        // Stops at a differing count, because the entries compared next exist on both sides only
        // when the counts agree.
        ASSERT_EQ(t.nb[i][s], static_cast<int>(perNode[i].state.size())) << "node " << i << " site " << s;
        for (int e = 0; e < t.nb[i][s]; e++) {
          EXPECT_EQ(t.st[i][s][e], perNode[i].state[e]);
          EXPECT_NEAR(t.absc[i][s][e], perNode[i].position[e], 1e-12);
        }
      }
    }
    EXPECT_NEAR(P, replayed, Tolerance(P));
  }
}

// Copies of the area buffers, to compare two states of them.
struct BufferCopy {
  // Deep copies, since the updates rewrite the library's arrays in place. Rows of siteAndBP are
  // areas, including area 0, and columns are sites.
  std::vector<std::vector<double>> siteAndBP;
  std::vector<double> site, bp, root;
  explicit BufferCopy(const Quorvane& q) {
    for (int k = 0; k <= q.nbBP; k++)
      siteAndBP.emplace_back(q.FULLmappSiteAndBPProba[k], q.FULLmappSiteAndBPProba[k] + q.Nsite);
    site.assign(q.FULLmappSiteProba, q.FULLmappSiteProba + q.Nsite);
    root.assign(q.FULLmappBPbeforeRootProba, q.FULLmappBPbeforeRootProba + q.Nsite);
    bp.assign(q.FULLmappBPProba, q.FULLmappBPProba + q.nbBP + 1);
  }
  void ExpectNear(const BufferCopy& o, const std::string& what) const {
    for (size_t k = 0; k < siteAndBP.size(); k++)
      for (size_t s = 0; s < site.size(); s++)
        EXPECT_NEAR(siteAndBP[k][s], o.siteAndBP[k][s], 1e-9) << what << " area " << k << " site " << s;
    for (size_t s = 0; s < site.size(); s++) {
      EXPECT_NEAR(site[s], o.site[s], 1e-9) << what << " site " << s;
      EXPECT_NEAR(root[s], o.root[s], 1e-9) << what << " root " << s;
    }
    for (size_t k = 0; k < bp.size(); k++) EXPECT_NEAR(bp[k], o.bp[k], 1e-9) << what << " area " << k;
  }
};

TEST(RejectionBuffers, BufferedDrawIsTheSameHistoryWithItsAreaTerms) {
  auto built = fixture::Build(Form::Matrix, true, false, 33);
  Quorvane& q = built.q();
  fixture::States states(q, false);
  fixture::Tables plain(q), buffered(q);
  { class Random seed(4242); }
  const double P1 = q.FULLmappingMatrixWithBP(states.node, states.bp, plain.nb, plain.absc, plain.st);
  { class Random seed(4242); }
  // Runs after the seeding, so it must not consume a uniform, or the two histories would differ.
  q.createFULLmappProbaBuffers();
  const double P2 =
      q.FULLmappingMatrixWithBPwithBuffer(states.node, states.bp, buffered.nb, buffered.absc, buffered.st);
  // Exact equality of doubles: keeping the area terms must not change even the order in which the
  // returned density is summed.
  EXPECT_EQ(P1, P2);
  for (int i = 0; i < q.Nnode; i++) {
    for (int s = 0; s < q.Nsite; s++) {
      ASSERT_EQ(plain.nb[i][s], buffered.nb[i][s]);
      for (int e = 0; e < plain.nb[i][s]; e++) {
        EXPECT_EQ(plain.absc[i][s][e], buffered.absc[i][s][e]);
        EXPECT_EQ(plain.st[i][s][e], buffered.st[i][s][e]);
      }
    }
  }
  // area by area, against the independent reader
  std::vector<std::vector<double>> perArea;
  reader::Score(q, states.node, states.bp, plain.nb, plain.absc, plain.st, RatesOf(q, Form::Matrix),
                RootLaws(q), true, &perArea);
  double total = 0;
  for (int s = 0; s < q.Nsite; s++) {
    double siteSum = 0;
    for (int k = 0; k <= q.nbBP; k++) {
      EXPECT_NEAR(q.FULLmappSiteAndBPProba[k][s], perArea[k][s], 1e-9) << "area " << k << " site " << s;
      siteSum += perArea[k][s];
    }
    // The site sums leave out the root term, which has its own buffer; the full density is the sum
    // of both over the sites.
    EXPECT_NEAR(q.FULLmappSiteProba[s], siteSum, 1e-9);
    EXPECT_NEAR(q.FULLmappBPbeforeRootProba[s],
                std::log(q.allBP[0]->stationary[static_cast<int>(states.node[q.branchRoot->indexTipNode][s])]),
                1e-12);
    total += q.FULLmappSiteProba[s] + q.FULLmappBPbeforeRootProba[s];
  }
  EXPECT_NEAR(total, P2, Tolerance(P2));
  EXPECT_NEAR(q.checkFULLmappProbaBuffers(), P2, Tolerance(P2));
  q.deleteFULLmappProbaBuffers();
}

// A matrix-form state holding a sampled history in its store, with its buffers built.
struct StoredHistory {
  fixture::Built built;
  explicit StoredHistory(bool beforeRoot) : built(fixture::Build(Form::Matrix, true, beforeRoot, 55)) {
    Quorvane& q = built.q();
    q.newFULLmapp();
    q.createFULLmappProbaBuffers();
    fixture::States states(q, false);
    // The node states are copied into the store because states is released when the constructor
    // ends. The breakpoint states are needed for the draw only, so they are not kept.
    for (int i = 0; i < q.Nnode; i++)
      for (int s = 0; s < q.Nsite; s++) q.MAPPnodeState[i][s] = states.node[i][s];
    q.FULLmappingMatrixWithBPwithBuffer(q.MAPPnodeState, states.bp, q.MAPPnbSub, q.MAPPabscSub,
                                        q.MAPPstateSub);
    q.isInitFULLmapp = Yes;
  }
  // Runs before the member built is destroyed, so the state is still alive when its store is
  // released.
  ~StoredHistory() { fixture::ReleaseStore(built.q()); }
  double Full() {
    Quorvane& q = built.q();
    return q.FULLMatrixProbaMapping(q.MAPPnodeState, q.MAPPnbSub, q.MAPPabscSub, q.MAPPstateSub);
  }
  // the buffers after the updates must equal a rebuild from scratch
  void ExpectEqualToRebuild(const std::string& what) {
    // The copy has to come first, as the rebuild overwrites the buffers. It also leaves fresh
    // values behind, so rounding errors do not add up from one step to the next.
    Quorvane& q = built.q();
    BufferCopy updated(q);
    q.FULLMatrixProbaMappingUpdateBuffers();
    BufferCopy rebuilt(q);
    updated.ExpectNear(rebuilt, what);
  }
};

// The pointer is taken after the assignment, which can move the storage, and the array is computed
// last, once the matrix has the new composition.
void NewComposition(Quorvane& q, int k) {
  q.allBP[k]->stationary = fixture::RandomComposition(q.Nstate);
  q.allBP[k]->submatrix->PlugStationaries(q.allBP[k]->stationary.data());
  q.allBP[k]->submatrix->ComputeArray();
}

TEST(RejectionBuffers, AreaUpdatesEqualAFullRebuild) {
  for (bool beforeRoot : {false, true}) {
    StoredHistory h(beforeRoot);
    Quorvane& q = h.built.q();
    class Random seed(77);
    for (int step = 0; step < 15; step++) {
      // Steps 0, 5 and 10 force area 0, whose composition is also the root law when there is no
      // before-root law, so its update has to refresh the root terms too. Other steps pick any of
      // the areas 0 to nbBP.
      const int k = step % 5 == 0 ? 0 : static_cast<int>(Random::Uniform() * (q.nbBP + 1));
      NewComposition(q, k);
      const double P = q.FULLMatrixProbaMappingWithBuffForBP(k);
      EXPECT_NEAR(P, h.Full(), Tolerance(P)) << "area " << k << " step " << step;
      h.ExpectEqualToRebuild("one area");
    }
    // two areas at once, the second as if just created: its row never entered the site
    // sums and still holds an earlier breakpoint's terms, which must not leave them
    for (const auto& pair : std::vector<std::pair<int, int>>{{1, 3}, {0, 2}}) {
      // The values 123 and 456 are junk that would show: an update that subtracted the old row of
      // the second area would leave each site sum off by 123.
      for (int s = 0; s < q.Nsite; s++) {
        q.FULLmappSiteProba[s] -= q.FULLmappSiteAndBPProba[pair.second][s];
        q.FULLmappSiteAndBPProba[pair.second][s] = 123;
      }
      q.FULLmappBPProba[pair.second] = 456;
      NewComposition(q, pair.first);
      NewComposition(q, pair.second);
      const double P2 = q.FULLMatrixProbaMappingWithBuffForBP(pair.first, pair.second);
      EXPECT_NEAR(P2, h.Full(), Tolerance(P2)) << pair.first << " and " << pair.second;
      h.ExpectEqualToRebuild("created area");
    }
  }
}

TEST(RejectionBuffers, MovingABreakpointUpdatesBothAreas) {
  StoredHistory h(false);
  Quorvane& q = h.built.q();
  // slot 1 sits on branch 4 below area 0; slot 4 on leaf branch 3 below area 0
  for (const auto& move : std::vector<std::pair<int, double>>{{1, 0.15}, {1, 0.7}, {4, 0.9}, {4, 0.05}}) {
    // Only the boundary moves; the stored events stay in place, and those it passes are now scored
    // by the other area. Slot 1 stays above slot 3 at 0.8, so the order of breakpoints on the
    // branch holds.
    q.allBP[move.first]->abscisse = move.second;
    // After this first call the density still contains the old terms of the moved area, so only
    // the value of the second call is compared.
    double P = q.FULLMatrixProbaMappingWithBuffForBP(0);
    P = q.FULLMatrixProbaMappingWithBuffForBP(move.first);
    EXPECT_NEAR(P, h.Full(), Tolerance(P)) << move.first << " to " << move.second;
    h.ExpectEqualToRebuild("moved breakpoint");
  }
}

TEST(RejectionBuffers, TermsOfAStretchOfTree) {
  StoredHistory h(false);
  Quorvane& q = h.built.q();
  q.FULLMatrixProbaMappingUpdateBuffers();
  // area 3 starts on branch 4 and covers leaf branch 1 and the top of leaf branch 0;
  // area 1 lies inside branch 4 only
  for (int area : {3, 1, 4}) {
    double sum = 0;
    double* perSite = q.FULLMatrixProbaMappingForBPfromBranch(area, q.allBP[area]->indexBranch, sum);
    EXPECT_NEAR(sum, q.FULLmappBPProba[area], 1e-9) << area;
    for (int s = 0; s < q.Nsite; s++) EXPECT_NEAR(perSite[s], q.FULLmappSiteAndBPProba[area][s], 1e-9);
    // The per-site array belongs to the caller.
    delete[] perSite;
  }
  // one branch alone: a branch of another area has no terms in this one
  double none = 1;
  double* zero = q.FULLMatrixProbaMappingForBP(2, 5, none);
  EXPECT_EQ(none, 0.0);
  for (int s = 0; s < q.Nsite; s++) EXPECT_EQ(zero[s], 0.0);
  delete[] zero;
}

TEST(RejectionHistory, HistoriesWithManyEventsAreStored) {
  auto built = fixture::Build(Form::Poisson, true, false, 8);
  Quorvane& q = built.q();
  // Leaf branch 3 has length 0.7, which gives 210 units of scaled time; with an even composition
  // about three quarters of that, some 157 jumps, are expected.
  q.rate[4] = 300;  // hundreds of events per branch at site 4
  fixture::States states(q, false);
  fixture::Tables t(q);
  const double P = q.FULLmappingPoissonWithBP(states.node, states.bp, t.nb, t.absc, t.st);
  int most = 0;
  for (int i = 0; i < q.Nnode; i++) most = std::max(most, t.nb[i][4]);
  EXPECT_GT(most, 99);
  EXPECT_NEAR(P, q.FULLPoissonProbaMapping(states.node, t.nb, t.absc, t.st), 1e-9 * std::fabs(P));
}

using RejectionRefusalDeathTest = ::testing::Test;

TEST_F(RejectionRefusalDeathTest, ImpossibleSegmentsEndWithStatusOne) {
  auto built = fixture::Build(Form::Matrix, true, false, 9);
  Quorvane& q = built.q();
  fixture::States states(q, false);
  // leaf branch 2 without length, its ends in different states
  q.tree[2].branchLength = 0;
  states.node[5][1] = 0;
  states.node[2][1] = 2;
  // The statement runs in a child process, so its exit leaves the state here intact for the second
  // case.
  EXPECT_EXIT(
      {
        fixture::Tables t(q);
        q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
      },
      ::testing::ExitedWithCode(1), "no substitution history can go from state 0 to state 2");
  // With its length back, the segment to leaf 2 is possible again, so the second exit can only
  // come from the state outside 0 to 3 at node 4.
  q.tree[2].branchLength = 0.2;
  states.node[4][0] = 7;
  EXPECT_EXIT(
      {
        fixture::Tables t(q);
        q.FULLmappingMatrixWithBP(states.node, states.bp, t.nb, t.absc, t.st);
      },
      ::testing::ExitedWithCode(1), "state 7 out of range");
}

}  // namespace
