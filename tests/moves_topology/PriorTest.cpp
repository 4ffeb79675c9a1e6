// Prior-only runs (tempering power 0) of the topology moves: the chain must
// visit the topologies with their prior frequencies (uniform), and the branch
// lengths and breakpoint positions must follow their priors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TopologyChains.h"

using topotest::Chain;
using topotest::MakeChain;

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr long kScale = 4;  // the sanitizer build runs a quarter of the steps
#else
constexpr long kScale = 1;
#endif
// bounds on means widen with the square root of the fewer samples
const double kWiden = std::sqrt(static_cast<double>(kScale));

struct Moments {
  double n = 0, sum = 0, sum2 = 0;
  void Add(double x) {
    n++;
    sum += x;
    sum2 += x * x;
  }
  double Mean() const { return sum / n; }
  double Variance() const { return sum2 / n - Mean() * Mean(); }
};

std::vector<long> Counts(const std::map<std::string, long>& visits) {
  std::vector<long> counts;
  for (const auto& e : visits) counts.push_back(e.second);
  return counts;
}

enum class NodeMoves { Global, Local, NodeSliding, All };

struct NodeRun {
  std::map<std::string, long> visits;
  Moments leaf0, leaf3, internal, total;
  double lengthDrift = 0;  // largest change of the tree length
};

NodeRun RunNodeTreeMoves(NodeMoves which, long steps, int seed, int thin) {
  topotest::QuietErrors quiet;
  auto chain = MakeChain(5, 6, "Beta 0\nBPmodel No\nBPIModelSwitch 0\nRefFastCompute Yes\n",
                         "Tree Random\nMeanLength 0.1\n", seed);
  Quorvane& next = chain->next();
  Quorvane* backup = &chain->current();
  while (next.globalMove(0.05, backup) == 0) {
  }  // roots the tree on leaf 0
  NodeRun run;
  const double length = next.GetLength();
  const long burnIn = 2000;
  for (long i = -burnIn; i < steps; i++) {
    if (which == NodeMoves::Global || which == NodeMoves::All) next.globalMove(0.3, backup);
    if (which == NodeMoves::Local || which == NodeMoves::All) {
      next.localMove(1.0, backup);
      next.localMove(0.2, backup);
    }
    if (which == NodeMoves::NodeSliding || which == NodeMoves::All) {
      next.nodeSlidingMove(0.1, backup);
      next.nodeSlidingMove(0.3, backup);
    }
    run.lengthDrift = std::max(run.lengthDrift, std::fabs(next.GetLength() - length));
    if (i < 0) continue;
    if (i % thin == 0) run.visits[topotest::UnrootedTopology(next)]++;
    if (i % 4) continue;
    const AmphiNode* c = next.root->Right();
    run.leaf0.Add(c->branchLength);
    run.leaf3.Add(next.tree[3].branchLength);
    for (int k = next.Ntaxa; k < next.Nnode; k++)
      if (&next.tree[k] != next.root && &next.tree[k] != c) run.internal.Add(next.tree[k].branchLength);
    run.total.Add(next.GetLength());
  }
  return run;
}


}  // namespace

// Five taxa under the node-tree moves: the 15 unrooted topologies equally
// often, the 7 branch lengths i.i.d. exponential with the mean length. The
// global and the local move each sample the whole prior alone; so do the
// three together.
TEST(TopologyPrior, NodeTreeMovesOnFiveTaxa) {
  const double mu = 0.1;
  const struct {
    NodeMoves moves;
    long steps;
    int thin;  // steps between topology samples
  } cases[] = {{NodeMoves::Global, 200000, 100}, {NodeMoves::Local, 120000, 60}, {NodeMoves::All, 80000, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.moves));
    const NodeRun run = RunNodeTreeMoves(c.moves, c.steps / kScale, 11, c.thin);
    ASSERT_EQ(run.visits.size(), 15u);
    // 14 degrees of freedom; the samples are correlated, hence the wide bound
    EXPECT_LT(topotest::ChiSquareUniform(Counts(run.visits)), 60.0);
    for (const Moments* m : {&run.leaf0, &run.leaf3, &run.internal}) {
      EXPECT_NEAR(m->Mean(), mu, kWiden * 0.06 * mu);
      EXPECT_NEAR(m->Variance(), mu * mu, kWiden * 0.15 * mu * mu);
    }
    EXPECT_NEAR(run.total.Mean(), 7 * mu, kWiden * 0.05 * 7 * mu);
    EXPECT_NEAR(run.total.Variance(), 7 * mu * mu, kWiden * 0.15 * 7 * mu * mu);
  }
}

// The node-sliding move alone keeps the tree length: the 15 topologies equally
// often and the lengths uniform on the simplex (each branch 1/7 of the total
// on average, with variance 6/(7^2 8) of its square).
TEST(TopologyPrior, NodeSlidingAloneOnFiveTaxa) {
  const NodeRun run = RunNodeTreeMoves(NodeMoves::NodeSliding, 200000 / kScale, 14, 100);
  ASSERT_EQ(run.visits.size(), 15u);
  EXPECT_LT(topotest::ChiSquareUniform(Counts(run.visits)), 60.0);
  const double L = run.total.Mean();
  EXPECT_LT(run.lengthDrift, 1e-9 * L);
  for (const Moments* m : {&run.leaf0, &run.leaf3, &run.internal}) {
    EXPECT_NEAR(m->Mean(), L / 7, kWiden * 0.06 * L / 7);
    EXPECT_NEAR(m->Variance(), 6.0 / (49 * 8) * L * L, kWiden * 0.15 * 6.0 / (49 * 8) * L * L);
  }
}


namespace {

// ---- breakpoint tree ----


enum BreakpointMoves { Spr = 1, Reroot = 2, NodeSlide = 4, RootSlide = 8 };


struct BreakpointRun {
  std::map<std::string, long> visits;  // rooted topologies
  // the unrooted branch that carries the root (the leaves of the root's child
  // without leaf 0), its visits and its length
  std::map<std::string, long> rootBranchVisits;
  std::map<std::string, double> rootBranchLength;
  Moments rootChildrenLength, rootChildrenBreakpoints, leaf0Length, leaf0Breakpoints;
  double lengthDrift = 0;
};

void CollectLeaves(const Branch* b, std::set<int>& leaves) {
  if (!b->leftB) {
    leaves.insert(b->indexTipNode);
    return;
  }
  CollectLeaves(b->leftB, leaves);
  CollectLeaves(b->rightB, leaves);
}

std::string LeavesBelow(const Branch* b) {
  std::set<int> leaves;
  CollectLeaves(b, leaves);
  std::string text;
  for (int leaf : leaves) text += std::to_string(leaf) + " ";
  return text;
}


BreakpointRun RunBreakpointMoves(int ntaxa, int moves, int rootDepth, double slide, long steps, int thin,
                                 int seed, int breakpoints) {
  auto chain = MakeChain(ntaxa, 6,
                         "Beta 0\nBPIModelSwitch 1\nRefFastCompute Yes\nnumberBPprior Poisson\n"
                         "BPmarkovOrder 0\n",
                         "Tree Random\nMeanLength 0.1\nBPnumber " + std::to_string(breakpoints) +
                             "\nBPstationaries Random\n",
                         seed);
  Quorvane& next = chain->next();
  Quorvane* backup = &chain->current();
  const double L = next.GetLength();
  BreakpointRun run;
  const long burnIn = 2000;
  for (long i = -burnIn; i < steps; i++) {
    if (moves & Spr) next.BPsprMove(1, 1, backup);
    if (moves & Reroot) next.BProotMove(1, rootDepth, backup);
    if (moves & NodeSlide) next.BPnodeSlidingMove(slide, 1, backup);
    if (moves & RootSlide) next.BProotSlidingMove(slide, 1, backup);
    run.lengthDrift = std::max(run.lengthDrift, std::fabs(next.GetLength() - L));
    if (i < 0) continue;
    const Branch* a = next.branchRoot->leftB;
    const Branch* b = next.branchRoot->rightB;
    if (i % thin == 0) {
      run.visits[topotest::RootedTopology(next)]++;
      const std::string side = LeavesBelow(next.indexBelongToSubTree(const_cast<Branch*>(a), 0) ? b : a);
      run.rootBranchVisits[side]++;
      run.rootBranchLength[side] = *a->branchLenght + *b->branchLenght;
    }
    if (i % 2) continue;
    run.rootChildrenLength.Add((*a->branchLenght + *b->branchLenght) / L);
    run.rootChildrenBreakpoints.Add(static_cast<double>(a->nbBP + b->nbBP) / next.nbBP);
    run.leaf0Length.Add(next.tree[0].branchLength / L);
    run.leaf0Breakpoints.Add(static_cast<double>(next.branchTree[0].nbBP) / next.nbBP);
  }
  run.lengthDrift /= L;
  return run;
}


// Chi-square of the visits of the root's unrooted branch against the law of
// the root placed uniformly along the tree (the unrooted lengths do not
// change under the rerooting moves alone).
double RootPlacementChiSquare(const BreakpointRun& run) {
  double total = 0, visits = 0;
  for (const auto& e : run.rootBranchLength) total += e.second;
  for (const auto& e : run.rootBranchVisits) visits += e.second;
  double chi = 0;
  for (const auto& e : run.rootBranchVisits) {
    const double expected = visits * run.rootBranchLength.at(e.first) / total;
    chi += (e.second - expected) * (e.second - expected) / expected;
  }
  return chi;
}


}  // namespace

// Four taxa under the moves that change the unrooted tree (all of them keep
// the total length): the 15 rooted topologies equally often; the lengths
// uniform on the simplex and the breakpoints uniform along the tree, so that
// each branch holds on average 1/6 of the length and of the breakpoints.
TEST(TopologyPrior, BreakpointTreeMovesOnFourTaxa) {
  const struct {
    int moves;
    double slide;  // width of the slides
    long steps;
    int thin;  // steps between topology samples
  } cases[] = {{Spr, 0, 200000, 100},
               {NodeSlide, 0.5, 200000, 100},
               {Spr | Reroot | NodeSlide | RootSlide, 0.2, 80000, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moves);
    const BreakpointRun run = RunBreakpointMoves(4, c.moves, 1, c.slide, c.steps / kScale, c.thin, 12, 20);
    EXPECT_LT(run.lengthDrift, 1e-9);
    ASSERT_EQ(run.visits.size(), 15u);
    EXPECT_LT(topotest::ChiSquareUniform(Counts(run.visits)), 60.0);
    EXPECT_NEAR(run.rootChildrenLength.Mean(), 2.0 / 6, kWiden * 0.02);
    EXPECT_NEAR(run.rootChildrenBreakpoints.Mean(), 2.0 / 6, kWiden * 0.02);
    EXPECT_NEAR(run.leaf0Length.Mean(), 1.0 / 6, kWiden * 0.015);
    EXPECT_NEAR(run.leaf0Breakpoints.Mean(), 1.0 / 6, kWiden * 0.015);
  }
}

// The rerooting moves alone keep the unrooted tree and its lengths: the root
// must then lie on each unrooted branch in proportion to its length. On four
// taxa for both moves; on six taxa for the rerooting drawn within 4 levels of
// the root (the deepest trees have 5), whose candidate sets differ between a
// move and its reverse.
TEST(TopologyPrior, RootPlacementUnderRerooting) {
  const struct {
    int ntaxa;
    int moves;
    int depth;
  } cases[] = {{4, RootSlide, 1}, {4, Reroot, 1}, {6, Reroot, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moves * 100 + c.ntaxa);
    const BreakpointRun run = RunBreakpointMoves(c.ntaxa, c.moves, c.depth, 0.5, 200000 / kScale, 20, 13, 2);
    ASSERT_EQ(static_cast<int>(run.rootBranchVisits.size()), 2 * c.ntaxa - 3);
    // 2n - 4 degrees of freedom
    EXPECT_LT(RootPlacementChiSquare(run), 5.0 * (2 * c.ntaxa - 4));
  }
}
