// Every topology move applied with chosen values and then its inverse gives
// the original state back: topology, lengths, and every breakpoint with its
// branch, place, rank and composition (compared to 9 significant digits,
// the positions going through lengths).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BreakpointTreeProposals.h"
#include "BreakpointTreeSupport.h"
#include "NodeTreeProposals.h"
#include "TopologyChains.h"

using topotest::BreakpointTreeText;
using topotest::MakeChain;
using topotest::NodeTreeText;

namespace {

const char* kBreakpointSettings =
    "Beta 0\nBPIModelSwitch 1\nRefFastCompute Yes\nnumberBPprior Poisson\nBPmarkovOrder 0\n";
const char* kBreakpointState = "Tree Random\nMeanLength 0.1\nBPnumber 12\nBPstationaries Random\n";

bool Internal(const Branch& b) { return b.leftB && b.rightB; }

std::vector<int> InternalNonRoot(const Quorvane& q) {
  std::vector<int> list;
  for (int i = 0; i < q.Nnode; i++)
    if (&q.branchTree[i] != q.branchRoot && Internal(q.branchTree[i])) list.push_back(i);
  return list;
}

}  // namespace

// The slides of the node below Bv's parent: a slide short of M is undone by
// the opposite slide, a slide past M by the same slide along the new path
// (B3 now hangs beside Bv, Bc below it as Bv's right child).
TEST(TopologyInverse, BreakpointSlides) {
  auto chain = MakeChain(7, 5, kBreakpointSettings, kBreakpointState, 21);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  const std::string before = BreakpointTreeText(q, 9);
  int crossings = 0;
  for (int v : InternalNonRoot(original)) {
    for (bool b3Left : {true, false}) {
      for (bool cross : {false, true}) {
        SCOPED_TRACE(v * 10 + b3Left * 2 + cross);
        Branch* Bv = &q.branchTree[v];
        Branch* Bc = topology::OtherChild(Bv->upB, Bv);
        Branch* B3 = b3Left ? Bv->leftB : Bv->rightB;
        const double lBc = topology::LengthOf(Bc), lBv = topology::LengthOf(Bv);
        const double offset = cross ? lBv + 0.4 * topology::LengthOf(B3) : -0.3 * lBc;
        const topology::SlideResult r = topology::SlideProposal(q, Bv, b3Left, offset);
        ASSERT_EQ(r.crossed, cross);
        q.SetNodeTopoEqualToBranchTopo();
        if (cross) crossings++;
        const topology::SlideResult back =
            topology::SlideProposal(q, Bv, cross ? false : b3Left, cross ? offset : -offset);
        ASSERT_EQ(back.crossed, cross);
        q.SetNodeTopoEqualToBranchTopo();
        EXPECT_NEAR(back.H, -r.H, 1e-9);
        EXPECT_EQ(BreakpointTreeText(q, 9), before);
        q.Clone(original, 1);
      }
    }
  }
  EXPECT_GT(crossings, 0);
}

// Prune and regraft, every pruned subtree on every regraft branch: undone by
// pruning the same branch again (the subtree is now its left child) and
// regrafting it on the former sister, at the place of the merge.
TEST(TopologyInverse, BreakpointPruneAndRegraft) {
  auto chain = MakeChain(6, 5, kBreakpointSettings, kBreakpointState, 22);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  const std::string before = BreakpointTreeText(q, 9);
  for (int m : InternalNonRoot(original)) {
    for (bool pruneLeft : {true, false}) {
      for (int r = 0; r < q.Nnode; r++) {
        Branch* Bm = &q.branchTree[m];
        Branch* Bs = pruneLeft ? Bm->rightB : Bm->leftB;
        const topology::Pruned pruned = topology::SprPrune(q, Bm, pruneLeft);
        Branch* Br = &q.branchTree[r];
        // only branches of the pruned tree below the root can take the subtree
        if (Br == q.branchRoot || Br == Bm || !q.indexBelongToSubTree(q.branchRoot, r)) {
          q.Clone(original, 1);
          continue;
        }
        SCOPED_TRACE(m * 1000 + pruneLeft * 100 + r);
        const double H = topology::SprRegraft(q, pruned, Br, 0.37);
        const topology::Pruned again = topology::SprPrune(q, Bm, true);
        const double back = topology::SprRegraft(q, again, Bs, pruned.L2 / (pruned.L1 + pruned.L2));
        q.SetNodeTopoEqualToBranchTopo();
        EXPECT_NEAR(back, -H, 1e-9);
        EXPECT_EQ(BreakpointTreeText(q, 9), before);
        q.Clone(original, 1);
      }
    }
  }
}

// Rerooting on every branch that can take the root: undone by rerooting on
// the branch that merged the old root's children, at the old root's place;
// the compositions shifted along the path come back too.
TEST(TopologyInverse, BreakpointRerooting) {
  auto chain = MakeChain(7, 5, kBreakpointSettings, kBreakpointState, 23);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  const std::string before = BreakpointTreeText(q, 9);
  for (int n = 0; n < q.Nnode; n++) {
    Branch* Bn = &q.branchTree[n];
    if (Bn == q.branchRoot || Bn->upB == q.branchRoot) continue;
    SCOPED_TRACE(n);
    // the old root's children: Bd above Bn, Bg the other
    Branch* Bd = Bn;
    while (Bd->upB != q.branchRoot) Bd = Bd->upB;
    Branch* Bg = topology::OtherChild(q.branchRoot, Bd);
    const double L1 = topology::LengthOf(Bg), L2 = topology::LengthOf(Bd);
    const double H = topology::RerootProposal(q, Bn, 0.41);
    const double back = topology::RerootProposal(q, Bg, L2 / (L1 + L2));
    q.SetNodeTopoEqualToBranchTopo();
    EXPECT_NEAR(back, -H, 1e-9);
    EXPECT_EQ(BreakpointTreeText(q, 9), before);
    q.Clone(original, 1);
  }
}

namespace {

const char* kNodeSettings = "Beta 0\nBPmodel No\nBPIModelSwitch 0\nRefFastCompute Yes\n";

// A node-tree state rooted on leaf 0.
std::unique_ptr<topotest::Chain> NodeTreeChain(int seed) {
  topotest::QuietErrors quiet;
  auto chain = MakeChain(7, 5, kNodeSettings, "Tree Random\nMeanLength 0.1\n", seed);
  chain->next().rootAt0();
  chain->current().Clone(chain->next(), 0);
  return chain;
}

std::vector<int> PathNodes(const Quorvane& q) {
  std::vector<int> list;
  for (int k = q.Ntaxa; k < q.Nnode; k++)
    if (&q.tree[k] != q.root && &q.tree[k] != q.root->right) list.push_back(k);
  return list;
}

}  // namespace

// The local move without crossing, for every path: undone by the opposite
// rescaling with the other inner point drawn back to its old fraction.
TEST(TopologyInverse, LocalWithoutCrossing) {
  auto chain = NodeTreeChain(24);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  const std::string before = NodeTreeText(q, 9);
  for (int u : PathNodes(original)) {
    for (int coins = 0; coins < 8; coins++) {
      for (bool moveFirst : {true, false}) {
        SCOPED_TRACE(u * 100 + coins * 2 + moveFirst);
        topology::NodeTreePath p = topology::NodeTreePathAt(q, u, coins & 1, coins & 2, coins & 4);
        const double la = *p.xLength, Y = la + p.U->branchLength, L = Y + *p.zLength;
        // the moved point lands between its old place and the other point's
        const double fraction = moveFirst ? 0.6 * la / L : (Y + 0.5 * *p.zLength) / L;
        const double m = 0.3;
        topology::LocalProposal(p, m, moveFirst, fraction);
        topology::NodeTreePath r = topology::NodeTreePathAt(q, u, coins & 1, coins & 2, coins & 4);
        topology::LocalProposal(r, -m, moveFirst, (moveFirst ? la : Y) / L);
        EXPECT_EQ(NodeTreeText(q, 9), before);
        q.Clone(original, 0);
      }
    }
  }
}

// Node sliding past the other inner point, for every path: a nearest-neighbour
// interchange whose reverse is the same slide along the path seen from its
// other end (one of the eight coin settings), whichever end it started from.
TEST(TopologyInverse, NodeSlidingAcrossTheOtherPoint) {
  auto chain = NodeTreeChain(25);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  Quorvane scratch(chain->param.get());
  const std::string before = NodeTreeText(q, 9);
  const std::string beforeTopology = topotest::UnrootedTopology(q);
  for (int u : PathNodes(original)) {
    for (int coins = 0; coins < 8; coins++) {
      SCOPED_TRACE(u * 100 + coins);
      topology::NodeTreePath p = topology::NodeTreePathAt(q, u, coins & 1, coins & 2, coins & 4);
      const double la = *p.xLength, F = la + p.U->branchLength, L = F + *p.zLength;
      const double g = (F + 0.5 * *p.zLength) - la;
      ASSERT_TRUE(topology::NodeSlidingProposal(p, g));
      EXPECT_NE(topotest::UnrootedTopology(q), beforeTopology);
      EXPECT_NEAR(q.GetLength(), original.GetLength(), 1e-12);
      scratch.Clone(q, 0);
      int restored = 0;
      for (int back = 0; back < 8; back++) {
        q.Clone(scratch, 0);
        topology::NodeTreePath r = topology::NodeTreePathAt(q, u, back & 1, back & 2, back & 4);
        if (std::abs(*r.xLength + r.U->branchLength + *r.zLength - L) > 1e-12) continue;
        topology::NodeSlidingProposal(r, g);
        if (NodeTreeText(q, 9) == before) restored++;
      }
      EXPECT_EQ(restored, 1);
      q.Clone(original, 0);
    }
  }
}

// Under the one-breakpoint-per-branch models every move ends with breakpoint
// i at the top of branch i (i - 1 up to the root branch's index), one on each
// branch but the root's, and the two states equal.
TEST(TopologyInverse, OneBreakpointPerBranchModelsKeepTheirLayout) {
  auto chain = MakeChain(6, 5, "Beta 1\nBPIModelSwitch 1\nRefFastCompute Yes\nDumramodel\n",
                         "Tree Random\nMeanLength 0.1\n", 26);
  Quorvane& q = chain->next();
  ASSERT_EQ(q.nbBP, q.Nnode - 1);
  const std::string start = topotest::RootedTopology(q);
  bool moved = false;
  for (int i = 0; i < 200; i++) {
    for (MoveType type : {BPspr, BProot, BPnodeSliding, BProotSliding}) {
      q.Move(type, 0.2, 1, &chain->current());
      const int rootIndex = q.branchRoot->indexTipNode;
      ASSERT_EQ(q.branchRoot->nbBP, 0);
      for (int k = 1; k <= q.nbBP; k++) {
        const BP* bp = q.allBP[k];
        ASSERT_EQ(bp->indexBranch, k > rootIndex ? k : k - 1);
        ASSERT_EQ(bp->abscisse, 0);
        ASSERT_EQ(q.branchTree[bp->indexBranch].nbBP, 1);
      }
      ASSERT_EQ(BreakpointTreeText(q, 17), BreakpointTreeText(chain->current(), 17));
      moved = moved || topotest::RootedTopology(q) != start;
    }
  }
  EXPECT_TRUE(moved);
}

// The local move with its inner points crossing, for every path: some local
// move rescaling back by e^-m and redrawing one point to its old place (along
// the path from either end) undoes it (an interchange of the off-path
// neighbours when the path starts on V's side, a reordering of the two points
// otherwise).
TEST(TopologyInverse, LocalAcrossTheOtherPoint) {
  auto chain = NodeTreeChain(27);
  Quorvane& q = chain->next();
  Quorvane& original = chain->current();
  Quorvane scratch(chain->param.get());
  const std::string before = NodeTreeText(q, 9);
  for (int u : PathNodes(original)) {
    for (int coins = 0; coins < 8; coins++) {
      SCOPED_TRACE(u * 100 + coins);
      topology::NodeTreePath p = topology::NodeTreePathAt(q, u, coins & 1, coins & 2, coins & 4);
      const double la = *p.xLength, Y = la + p.U->branchLength, L = Y + *p.zLength;
      const double m = -0.2;
      // the first point drawn beyond the rescaled second one
      topology::LocalProposal(p, m, true, 0.5 * (Y / L + 1));
      scratch.Clone(q, 0);
      int restored = 0;
      // the reverse may run from either end: old places seen from x or from z
      const double places[] = {la, Y, L - la, L - Y};
      for (int back = 0; back < 64; back++) {
        q.Clone(scratch, 0);
        topology::NodeTreePath r = topology::NodeTreePathAt(q, u, back & 1, back & 2, back & 4);
        const double position = places[back >> 4];
        topology::LocalProposal(r, -m, back & 8, position / L);
        if (NodeTreeText(q, 9) == before) restored++;
      }
      EXPECT_GE(restored, 1);
      q.Clone(original, 0);
    }
  }
}
