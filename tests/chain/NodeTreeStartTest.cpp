// Chains whose schedule moves the node tree (local and node-sliding moves,
// which walk from a root beside leaf 0) made with brevold from a start tree
// rooted anywhere, random or read, and run by quorvane: the chain is created
// with the same unrooted tree and lengths, rooted beside leaf 0, and runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChainTestSupport.h"
#include "MCParameters.h"
#include "Quorvane.h"

namespace {

// The example alignment's taxa, in file order (leaf labels 0 to 9).
const char* const kTaxa[] = {"Arvina_lenta", "Arvina_ruba",  "Belso_major", "Belso_minor", "Belso_parva",
                             "Corvel_alta",  "Corvel_nana",  "Dumra_ferox", "Dumra_mitis", "Estel_solus"};

// A tree rooted between two clades, leaf 0 three nodes deep.
const char* const kReadTree =
    "(((Arvina_lenta:0.11,Arvina_ruba:0.12):0.05,(Belso_major:0.13,Belso_minor:0.14):0.06):0.07,"
    "((Belso_parva:0.15,Corvel_alta:0.16):0.08,((Corvel_nana:0.17,Dumra_ferox:0.18):0.09,"
    "(Dumra_mitis:0.19,Estel_solus:0.2):0.1):0.04):0.03);";

std::string InitText(const std::string& treeLine) {
  return "DataFile        data.nex\n"
         "Normalise       Yes\n"
         "RefFastCompute  No\n"
         "ModeFastCompute No\n"
         "DiscreteGamma   4\n"
         "RatePrior       GammaInv\n"
         "LengthPrior     Exponential\n"
         "BPmodel         No\n"
         "SUBModelSwitch  0\n"
         "BPIModelSwitch  0\n\n"
         "MoveType        Local                   5       1        1\n"
         "MoveType        NodeSliding             5       0.5      1\n"
         "MoveType        OneBranchLength         5       0.5      1\n"
         "End\n\n"
         "SaveEvery       1\n"
         "StopAfter       4\n\n"
         "InitState\n"
         "RefRR            Random\n"
         "MeanLength       0.1\n" +
         treeLine + "//\n";
}

// The splits of a node tree, each as the set of leaves on the side without
// leaf 0, with the length of its branch (the two branches at the root make one).
std::map<std::set<int>, double> Splits(const Quorvane& q) {
  std::map<std::set<int>, double> splits;
  const int ntaxa = q.Ntaxa;
  for (int i = 0; i < q.Nnode; i++) {
    const AmphiNode* n = &q.tree[i];
    if (n == q.root) continue;
    std::set<int> below;
    std::vector<const Node*> stack{n};
    while (!stack.empty()) {
      const Node* m = stack.back();
      stack.pop_back();
      if (m->left == nullptr) {
        below.insert(m->label);
      } else {
        stack.push_back(m->left);
        stack.push_back(m->right);
      }
    }
    std::set<int> side = below;
    if (below.count(0)) {
      side.clear();
      for (int t = 0; t < ntaxa; t++)
        if (!below.count(t)) side.insert(t);
    }
    splits[side] += n->branchLength;
  }
  return splits;
}

bool RootedBesideLeafZero(const Quorvane& q) {
  return q.root->left == &q.tree[0] || q.root->right == &q.tree[0];
}

TEST(NodeTreeMovesStart, ARandomOrReadTreeIsRootedBesideLeafZeroAndTheChainRuns) {
  // The read tree, through a chain made without node-tree moves (kept as read).
  std::map<std::set<int>, double> readSplits;
  {
    ScratchDir dir;
    WriteInit(dir, InitRecipe().Stop(1));
    std::string init = InitText(std::string("Tree ") + kReadTree + "\n");
    const std::size_t first = init.find("MoveType"), end = init.find("End\n");
    init.replace(first, end - first, "MoveType        Gamma                   1       0.5      1\n");
    dir.Write("init_c", init);
    const Outcome made = RunSeeded("brevold", {"init_c", "c"}, dir.Path(), "3");
    ASSERT_EQ(made.status, 0) << made.err;
    const auto param = ReadChain(dir);
    ASSERT_FALSE(RootedBesideLeafZero(*param->currentState));
    ASSERT_EQ(param->SpeciesNames, std::vector<std::string>(std::begin(kTaxa), std::end(kTaxa)));
    readSplits = Splits(*param->currentState);
    ASSERT_EQ(readSplits.size(), 17u);  // 7 internal splits and 10 leaves
  }
  struct Case {
    const char* label;
    std::string tree;
    const char* seed;
  };
  const Case cases[] = {{"read tree", std::string("Tree ") + kReadTree + "\n", "3"},
                        {"random tree, seed 1", "", "1"},
                        {"random tree, seed 2", "", "2"},
                        {"random tree, seed 3", "", "3"}};
  int rerooted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    WriteInit(dir, InitRecipe().Stop(1));  // the alignment
    dir.Write("init_c", InitText(c.tree));
    const Outcome made = RunSeeded("brevold", {"init_c", "c"}, dir.Path(), c.seed);
    ASSERT_EQ(made.status, 0) << made.err;
    rerooted += made.err.find("root at 0\n") != std::string::npos;
    {
      const auto param = ReadChain(dir);
      const Quorvane& q = *param->currentState;
      EXPECT_TRUE(RootedBesideLeafZero(q));
      if (!c.tree.empty()) {
        const std::map<std::set<int>, double> splits = Splits(q);
        ASSERT_EQ(splits.size(), readSplits.size());
        for (const auto& [side, length] : readSplits) {
          ASSERT_TRUE(splits.count(side));
          EXPECT_NEAR(splits.at(side), length, 1e-12);
        }
      }
    }
    const Outcome run = RunSeeded("quorvane", {"c"}, dir.Path(), c.seed);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("not rooted"), std::string::npos) << run.err;
    EXPECT_EQ(ReadChain(dir)->HowManySaved, 4);
  }
  EXPECT_GE(rerooted, 2);  // the read tree, and most random ones, needed it
}

}  // namespace
