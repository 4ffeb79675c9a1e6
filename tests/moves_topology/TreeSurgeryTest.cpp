// The tree surgery of the node-tree moves (saw threading and rebuilding,
// rerooting) and the refusals of trees and settings the moves cannot work on.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "HandBuiltState.h"
#include "TopologyChains.h"

namespace {

// ((0:0.1,1:0.2)4:0.3,(2:0.4,3:0.5)5:0.6)6
struct FourTaxa {
  std::unique_ptr<MCParameters> param =
      handbuilt::Parameters(4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}});
  Quorvane q{param.get()};
  FourTaxa() {
    handbuilt::InstallTree(q, {4, 4, 5, 5, 6, 6, -1}, {0.1, 0.2, 0.4, 0.5, 0.3, 0.6, 0});
  }
};

// Each node as "label(parent):length", rooted, in label order.
std::string RootedText(const Quorvane& q) {
  std::ostringstream os;
  for (int i = 0; i < q.Nnode; i++) {
    const AmphiNode& n = q.tree[i];
    os << i << "(" << (n.up ? n.up->label : -1) << "):" << static_cast<float>(n.branchLength) << " ";
  }
  return os.str();
}

}  // namespace

TEST(TreeSurgery, SignOfZeroIsMinusOne) {
  EXPECT_EQ(sgn(0.0), -1);
  EXPECT_EQ(sgn(-0.0), -1);
  EXPECT_EQ(sgn(1e-300), 1);
  EXPECT_EQ(sgn(-2.5), -1);
}

// The saw of a four-leaf tree alternates leaf, internal node, leaf, ... with
// heights measured from the root; rebuilding it gives the tree back.
TEST(TreeSurgery, SawAlternatesAndRebuildsTheTree) {
  FourTaxa t;
  const std::string before = RootedText(t.q);
  AmphiNode* first = t.q.root->order(0, 0);
  std::vector<AmphiNode*> saw{first};
  for (AmphiNode* m = first->next; m != first; m = m->next) saw.push_back(m);
  ASSERT_EQ(saw.size(), 7u);
  const int expectedLabels[] = {0, 4, 1, 6, 2, 5, 3};
  const float expectedHeights[] = {0.4f, 0.3f, 0.5f, 0.0f, 1.0f, 0.6f, 1.1f};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(saw[i]->label, expectedLabels[i]);
    EXPECT_EQ(saw[i]->isLeaf() == 1, i % 2 == 0);
    EXPECT_NEAR(saw[i]->height, expectedHeights[i], 1e-6);
  }
  EXPECT_EQ(first->deepest(), &t.q.tree[6]);
  t.q.root = first->makeTree();
  EXPECT_EQ(t.q.root, &t.q.tree[6]);
  EXPECT_EQ(RootedText(t.q), before);
}

// Rerooting on any node keeps the unrooted tree and its lengths; rootAt0 hangs
// leaf 0 from the root with length 0; rootAt(label) halves the root branch.
TEST(TreeSurgery, RerootingKeepsTheUnrootedTree) {
  FourTaxa t;
  const std::string unrooted = topotest::NodeTreeText(t.q, 6);
  for (int k = 0; k < t.q.Nnode; k++) {
    if (&t.q.tree[k] == t.q.root) continue;
    SCOPED_TRACE(k);
    t.q.root->rootAt(&t.q.tree[k]);
    EXPECT_EQ(t.q.root, &t.q.tree[6]);
    EXPECT_TRUE(t.q.root->left == &t.q.tree[k] || t.q.root->right == &t.q.tree[k]);
    EXPECT_EQ(topotest::NodeTreeText(t.q, 6), unrooted);
  }
  std::ostringstream captured;
  std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
  t.q.rootAt0();
  std::cerr.rdbuf(saved);
  EXPECT_EQ(captured.str(), "root at 0\n");
  EXPECT_EQ(t.q.root->left, &t.q.tree[0]);
  EXPECT_EQ(t.q.tree[0].branchLength, 0);
  EXPECT_EQ(topotest::NodeTreeText(t.q, 6), unrooted);
  t.q.rootAt(3);
  EXPECT_EQ(t.q.root->left, &t.q.tree[3]);
  EXPECT_DOUBLE_EQ(t.q.root->left->branchLength, 0.25);
  EXPECT_DOUBLE_EQ(t.q.root->right->branchLength, 0.25);
  EXPECT_EQ(topotest::NodeTreeText(t.q, 6), unrooted);
}

// With delta 0 the global move keeps the splits and the lengths (to the
// single precision of the saw), roots on leaf 0 and says so once.
TEST(TreeSurgery, GlobalMoveWithoutPerturbationKeepsTheTree) {
  auto chain = topotest::MakeChain(6, 4, "Beta 0\nBPmodel No\nRefFastCompute Yes\n",
                                   "Tree Random\nMeanLength 0.1\n", 31);
  Quorvane& q = chain->next();
  const auto before = topotest::SplitLengths(q);
  for (int i = 0; i < 20; i++) {
    std::ostringstream captured;
    std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
    q.globalMove(0, &chain->current());
    std::cerr.rdbuf(saved);
    EXPECT_EQ(captured.str(), "root at 0\n");
    EXPECT_EQ(q.root->left, &q.tree[0]);
    EXPECT_EQ(q.tree[0].branchLength, 0);
    for (const Quorvane* state : {&q, &chain->current()}) {
      const auto after = topotest::SplitLengths(*state);
      ASSERT_EQ(after.size(), before.size());
      for (const auto& e : before) EXPECT_NEAR(after.at(e.first), e.second, 1e-6);
    }
  }
}

// Trees too small for a move and node-tree moves under a likelihood computed
// on the breakpoint tree are refused with a message, never looped on.
TEST(TreeSurgeryDeathTest, UnworkableMovesAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* nodeTree = "Beta 0\nBPmodel No\nRefFastCompute Yes\n";
  const char* bpTree = "Beta 0\nBPIModelSwitch 1\nRefFastCompute Yes\n";
  const char* state = "Tree Random\nMeanLength 0.1\nBPnumber 1\n";
  EXPECT_EXIT(
      {
        auto c = topotest::MakeChain(3, 4, nodeTree, state, 1);
        c->next().localMove(1, &c->current());
      },
      testing::ExitedWithCode(1), "move Local needs a tree of at least 4 taxa");
  EXPECT_EXIT(
      {
        auto c = topotest::MakeChain(3, 4, nodeTree, state, 1);
        c->next().nodeSlidingMove(1, &c->current());
      },
      testing::ExitedWithCode(1), "move NodeSliding needs a tree of at least 4 taxa");
  EXPECT_EXIT(
      {
        auto c = topotest::MakeChain(5, 4, bpTree, state, 1);
        c->next().globalMove(1, &c->current());
      },
      testing::ExitedWithCode(1), "move Global changes the node tree, but the likelihood");
  const char* bpMoves[] = {"BPspr", "BProot", "BPnodeSliding", "BProotSliding"};
  for (const char* move : bpMoves) {
    EXPECT_EXIT(
        {
          auto c = topotest::MakeChain(2, 4, bpTree, state, 1);
          Quorvane& q = c->next();
          const std::string m = move;
          if (m == "BPspr") q.BPsprMove(1, 1, &c->current());
          if (m == "BProot") q.BProotMove(1, 1, &c->current());
          if (m == "BPnodeSliding") q.BPnodeSlidingMove(1, 1, &c->current());
          if (m == "BProotSliding") q.BProotSlidingMove(1, 1, &c->current());
        },
        testing::ExitedWithCode(1), std::string("move ") + move + " needs a tree of at least 3 taxa");
  }
}
