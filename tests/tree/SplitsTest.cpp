// Splits of trees against brute force over every unrooted binary tree on 5 and 6
// taxa; split arithmetic; rerooting, topology comparison and consensus.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Bipartition.h"
#include "BipartitionList.h"
#include "Consensus.h"
#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"
#include "TreeTestHelpers.h"

namespace {

// ---------------------------------------------------------------------------
// An independent model of unrooted binary trees: leaves 0..n-1, internal nodes from
// n, an edge list with a length per edge. Built by stepwise addition, which gives
// every unrooted binary tree on n taxa exactly once.
struct Unrooted {
  int n = 0;
  std::vector<std::pair<int, int>> edges;
  std::vector<double> lengths;
};

std::vector<Unrooted> AllUnrootedTrees(int n) {
  Unrooted star;
  star.n = n;
  star.edges = {{0, n}, {1, n}, {2, n}};
  std::vector<Unrooted> trees{star};
  for (int k = 3; k < n; k++) {
    const int w = n + k - 2;  // the internal node that taxon k brings
    std::vector<Unrooted> grown;
    for (const Unrooted& t : trees) {
      for (size_t e = 0; e < t.edges.size(); e++) {
        Unrooted g = t;
        auto [u, v] = g.edges[e];
        g.edges[e] = {u, w};
        g.edges.push_back({w, v});
        g.edges.push_back({k, w});
        grown.push_back(g);
      }
    }
    trees = grown;
  }
  // distinct lengths, exact in binary and in decimal text
  for (Unrooted& t : trees)
    for (size_t e = 0; e < t.edges.size(); e++) t.lengths.push_back(0.125 * (e + 1));
  return trees;
}

std::vector<int> Neighbours(const Unrooted& t, int node) {
  std::vector<int> out;
  for (auto [u, v] : t.edges) {
    if (u == node) out.push_back(v);
    if (v == node) out.push_back(u);
  }
  return out;
}

double EdgeLength(const Unrooted& t, int a, int b) {
  for (size_t e = 0; e < t.edges.size(); e++)
    if ((t.edges[e].first == a && t.edges[e].second == b) ||
        (t.edges[e].first == b && t.edges[e].second == a))
      return t.lengths[e];
  ADD_FAILURE() << "no edge " << a << "-" << b;
  return 0;
}

// Split (as a bit mask of the side without taxon 0) -> length of its edge.
typedef std::map<unsigned, double> SplitMap;

SplitMap BruteForceSplits(const Unrooted& t) {
  SplitMap out;
  const unsigned all = (1u << t.n) - 1;
  for (size_t e = 0; e < t.edges.size(); e++) {
    auto [u, v] = t.edges[e];
    unsigned mask = 0;
    std::function<void(int, int)> walk = [&](int node, int from) {
      if (node < t.n) mask |= 1u << node;
      for (int x : Neighbours(t, node))
        if (x != from) walk(x, node);
    };
    walk(v, u);
    if (mask & 1u) mask = all & ~mask;
    out[mask] = t.lengths[e];
  }
  return out;
}

std::string NewickOf(const Unrooted& t) {
  std::function<std::string(int, int)> write = [&](int node, int from) {
    std::ostringstream os;
    if (node < t.n) {
      os << node;
    } else {
      os << "(";
      bool first = true;
      for (int x : Neighbours(t, node)) {
        if (x == from) continue;
        if (!first) os << ",";
        first = false;
        os << write(x, node);
      }
      os << ")";
    }
    if (from != -1) os << ":" << EdgeLength(t, node, from);
    return os.str();
  };
  return write(t.n, -1) + ";";
}

// The splits that the library finds in a tree (the tree is trichotomised on the way).
SplitMap LibrarySplits(Tree& tree) {
  BipartitionList list(&tree, 1);
  SplitMap out;
  for (int i = 0; i < list.GetSize(); i++) {
    unsigned mask = 0;
    for (int k = 0; k < list[i].Ntaxa; k++)
      if (list[i].GetTaxonStatus(k) == 1) mask |= 1u << k;
    EXPECT_EQ(out.count(mask), 0u) << "split found twice";
    out[mask] = list.GetLength(i);
  }
  return out;
}

TaxaParameters MakeTaxa(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back("t" + std::to_string(i));
  return TaxaParameters(n, names.data());
}

std::unique_ptr<Tree> TreeOn(const std::string& newick, TaxaParameters* taxa) {
  auto tree = ReadNewick(newick);
  tree->SetParameters(taxa);
  return tree;
}

// Every node of a tree in depth-first order, children in ring order.
std::vector<PolyNode*> AllNodes(PolyNode* node) {
  std::vector<PolyNode*> out{node};
  if (node->IsLeaf()) return out;
  PolyNode* c = node->Down();
  do {
    for (PolyNode* x : AllNodes(c)) out.push_back(x);
    c = c->Next();
  } while (c != node->Down());
  return out;
}

// ---------------------------------------------------------------------------

TEST(TreeSplitsBruteForce, EveryTreeOnFiveAndSixTaxa) {
  for (int n : {5, 6}) {
    TaxaParameters taxa = MakeTaxa(n);
    std::vector<Unrooted> trees = AllUnrootedTrees(n);
    const size_t expectedCount = (n == 5) ? 15 : 105;  // (2n-5)!!
    ASSERT_EQ(trees.size(), expectedCount);
    std::set<std::set<unsigned>> topologies;
    for (const Unrooted& t : trees) {
      SplitMap expected = BruteForceSplits(t);
      auto tree = TreeOn(NewickOf(t), &taxa);
      SplitMap found = LibrarySplits(*tree);
      EXPECT_EQ(found, expected) << NewickOf(t);
      EXPECT_EQ(found.size(), static_cast<size_t>(2 * n - 3));
      std::set<unsigned> topology;
      for (auto& [mask, length] : found) topology.insert(mask);
      topologies.insert(topology);
    }
    EXPECT_EQ(topologies.size(), expectedCount);
  }
}

TEST(TreeSplitsBruteForce, TopologyComparisonAgreesWithSplitSets) {
  TaxaParameters taxa = MakeTaxa(5);
  std::vector<Unrooted> trees = AllUnrootedTrees(5);
  for (size_t i = 0; i < trees.size(); i++) {
    for (size_t j = 0; j < trees.size(); j++) {
      auto a = TreeOn(NewickOf(trees[i]), &taxa);
      auto b = TreeOn(NewickOf(trees[j]), &taxa);
      EXPECT_EQ(*a == *b, i == j ? 1 : 0) << i << " " << j;
      EXPECT_EQ(*a != *b, i == j ? 0 : 1);
    }
  }
}

TEST(TreeSplitsBruteForce, RerootingKeepsEverySplitAndLength) {
  TaxaParameters taxa = MakeTaxa(6);
  for (const Unrooted& t : AllUnrootedTrees(6)) {
    SplitMap expected = BruteForceSplits(t);
    auto original = TreeOn(NewickOf(t), &taxa);
    // rooted binary as read, and with a three-way root as splits leave it
    for (int trichotomised : {0, 1}) {
      Tree base(original.get());
      if (trichotomised) base.Trichotomise();
      const size_t count = AllNodes(base.GetRoot()).size();
      for (size_t k = 1; k < count; k++) {  // node 0 is the root
        Tree rerooted(&base);
        PolyNode* node = AllNodes(rerooted.GetRoot())[k];
        rerooted.RootAt(node);
        EXPECT_EQ(rerooted.GetRoot()->CountChildren(), 2);
        EXPECT_EQ(rerooted.GetRoot()->Down()->Next(), node);
        EXPECT_EQ(rerooted.GetSize(), 6);
        EXPECT_EQ(LibrarySplits(rerooted), expected) << NewickOf(t) << " node " << k;
      }
    }
  }
}

TEST(TreeSplitsBruteForce, ConsensusOfIdenticalTreesIsThatTree) {
  TaxaParameters taxa = MakeTaxa(5);
  for (const Unrooted& t : AllUnrootedTrees(5)) {
    TreeList list(&taxa, 3);
    for (int i = 0; i < 3; i++) list.mTreeArray[i] = TreeOn(NewickOf(t), &taxa);
    Consensus consensus(&list, nullptr, 0.5);
    EXPECT_EQ(LibrarySplits(consensus), BruteForceSplits(t)) << NewickOf(t);
  }
}

// ---------------------------------------------------------------------------

TEST(TreeConsensus, StarInsertionGivesTheDescribedShape) {
  TaxaParameters taxa = MakeTaxa(5);
  TreeList list(&taxa, 3);
  for (int i = 0; i < 3; i++)
    list.mTreeArray[i] = TreeOn("((0:1,1:2):3,((2:4,3:5):6,4:7):8);", &taxa);
  Consensus consensus(&list, nullptr, 0.5);
  // leaf 0 alone at the root with length 0; one node over all the other leaves,
  // carrying taxon 0's mean length; every internal node with support 1
  EXPECT_EQ(WriteNewick(consensus, 1, 1, 1, 0), "(t0:0,(t1:2,((t2:4,t3:5)1:6,t4:7)1:11)1:1)");
}

TEST(TreeConsensus, MajorityRuleKeepsFrequentSplitsWithTheirSupport) {
  TaxaParameters taxa = MakeTaxa(5);
  TreeList list(&taxa, 3);
  list.mTreeArray[0] = TreeOn("((0,1),(2,(3,4)));", &taxa);
  list.mTreeArray[1] = TreeOn("((0,1),(2,(3,4)));", &taxa);
  list.mTreeArray[2] = TreeOn("((0,2),(1,(3,4)));", &taxa);
  Consensus consensus(&list, nullptr, 0.5);
  Bipartition split(&taxa);
  split = "...**";
  PolyNode* node34 = consensus.FindNode(split);
  ASSERT_NE(node34, nullptr);
  EXPECT_DOUBLE_EQ(node34->GetProb(), 1.0);
  split = "..***";
  PolyNode* node234 = consensus.FindNode(split);
  ASSERT_NE(node234, nullptr);
  EXPECT_DOUBLE_EQ(node234->GetProb(), 2.0 / 3.0);
  split = ".*.**";  // 1/3 of the trees: below the cutoff
  EXPECT_EQ(consensus.FindNode(split), nullptr);
  EXPECT_EQ(consensus.mReducedList->GetSize(), 7);
}

TEST(TreeConsensus, LeafSplitsAloneGiveLeafZeroBesideOneNode) {
  std::vector<std::string> names = {"ant", "bee", "cow", "dog"};
  TaxaParameters taxa(4, names.data());
  BipartitionList leaves(&taxa);
  leaves.mWeight = 2;
  const char* splits[] = {"*...", ".*..", "..*.", "...*"};
  const double lengthSums[] = {1, 3, 5, 7};
  for (int i = 0; i < 4; i++) {
    Bipartition b(&taxa);
    b = splits[i];
    leaves.Insert(b, 2, lengthSums[i]);
  }
  leaves.Modulo();  // taxon 0's split is held as all the others on side 1
  Consensus consensus(&leaves, 0.5);
  // each leaf's own split moves the leaf to the end of the ring; taking out a first
  // child leaves the former last child first, hence cow before bee
  EXPECT_EQ(WriteNewick(consensus, 1, 1, 1, 0), "(ant:0,(cow:2.5,bee:1.5,dog:3.5)1:0.5)");
  EXPECT_EQ(consensus.mBList, &leaves);
}

TEST(TreeConsensusDeathTest, EmptyListIsRefused) {
  TaxaParameters taxa = MakeTaxa(4);
  BipartitionList empty(&taxa);
  EXPECT_EXIT(Consensus(&empty, 0.5), testing::ExitedWithCode(1),
              Exactly("error : cannot build a consensus with an empty list\n"));
}

TEST(TreeConsensusDeathTest, ListsThatCannotMakeATree) {
  TaxaParameters taxa = MakeTaxa(4);
  // the same split six times: all compatible, too many for four taxa
  BipartitionList repeated(&taxa);
  repeated.mWeight = 1;
  Bipartition b(&taxa);
  b = "..**";
  for (int i = 0; i < 6; i++) repeated.Insert(b, 1, 0);
  EXPECT_EXIT(Consensus(&repeated, 0.5), testing::ExitedWithCode(1),
              Exactly("error : too many partitions to build a consensus : 6\n"));
  // a leaf's own split below frequency 1
  BipartitionList rareLeaf(&taxa);
  rareLeaf.mWeight = 2;
  b = ".*..";
  rareLeaf.Insert(b, 1, 0);
  EXPECT_EXIT(Consensus(&rareLeaf, 0.2), testing::ExitedWithCode(1),
              Exactly("error : probability is not 1\n0.5\n"));
}

TEST(TreeSplitsBruteForce, UniformExpectationOfSplitSizesMatchesCounts) {
  // On 6 taxa, the share of the 105 unrooted trees that hold a given split of each
  // size, counted over every tree, is what the split-size table expects: the
  // observed column then equals the expected one.
  const int n = 6;
  TaxaParameters taxa = MakeTaxa(n);
  const unsigned splits[] = {0x20u, 0x30u, 0x38u};  // {5}, {4,5}, {3,4,5}
  BipartitionList list(&taxa);
  list.mWeight = 105;
  for (unsigned mask : splits) {
    int holding = 0;
    for (const Unrooted& t : AllUnrootedTrees(n)) holding += BruteForceSplits(t).count(mask);
    Bipartition b(&taxa);
    for (int k = 0; k < n; k++)
      if (mask & (1u << k)) b.SetTaxon(k);
    list.Insert(b, holding, 0);
  }
  EXPECT_DOUBLE_EQ(list.GetProb(1), 15.0 / 105);
  EXPECT_DOUBLE_EQ(list.GetProb(2), 9.0 / 105);
  std::ostringstream os;
  list.writeKbipProba(os);
  std::istringstream lines(os.str());
  int count = 0;
  double observed = 0, expected = 0;
  std::string spread, diff;
  while (lines >> observed >> expected >> spread >> diff) {
    EXPECT_NEAR(observed, expected, 1e-5) << os.str();
    EXPECT_LT(std::fabs(std::stod(diff)), 1e-6) << os.str();
    count++;
  }
  EXPECT_EQ(count, 3);
}

// ---------------------------------------------------------------------------

Bipartition SplitOf(TaxaParameters* taxa, const std::string& text) {
  Bipartition b(taxa);
  b = text;
  return b;
}

TEST(TreeBipartition, CompatibilityNestedDisjointCrossing) {
  TaxaParameters taxa = MakeTaxa(4);
  Bipartition b23 = SplitOf(&taxa, "..**");
  struct Case {
    const char* other;
    int compatible;
  } cases[] = {
      {"...*", 1},  // nested
      {".*..", 1},  // disjoint
      {".*.*", 0},  // crossing
      {"..**", 1},  // itself
      {"**..", 1},  // complement
      {"***.", 1},  // together they cover every taxon
  };
  for (const Case& c : cases) {
    EXPECT_EQ(b23.IsCompatibleWith(SplitOf(&taxa, c.other)), c.compatible) << c.other;
  }
  Boolean orientation = -1;
  EXPECT_EQ(b23.IsCompatibleWith(SplitOf(&taxa, "...*"), orientation), 1);
  EXPECT_EQ(orientation, 1);
  EXPECT_EQ(b23.IsCompatibleWith(SplitOf(&taxa, ".*.."), orientation), 1);
  EXPECT_EQ(orientation, 0);
}

TEST(TreeBipartition, InformativeModuloSizeAndText) {
  TaxaParameters taxa = MakeTaxa(5);
  EXPECT_EQ(SplitOf(&taxa, "...*.").IsInformative(), 0);
  EXPECT_EQ(SplitOf(&taxa, "****.").IsInformative(), 0);
  EXPECT_EQ(SplitOf(&taxa, "..**.").IsInformative(), 1);
  Bipartition b = SplitOf(&taxa, "**...");
  b.Modulo();
  std::ostringstream os;
  b.WriteToStream(os);
  EXPECT_EQ(os.str(), "..***");
  b.Modulo();  // already in normal form
  EXPECT_EQ(b, SplitOf(&taxa, "..***"));
  Bipartition absent = SplitOf(&taxa, " *.*.");
  absent.Modulo();  // the first present taxon is 1
  EXPECT_EQ(absent, SplitOf(&taxa, " .*.*"));
  EXPECT_EQ(SplitOf(&taxa, "..***").sizeBip(), 2);
  Bipartition complement = !SplitOf(&taxa, " *.*.");
  EXPECT_EQ(complement, SplitOf(&taxa, " .*.*"));
  EXPECT_EQ(b.GetTaxonStatus(-1), -3);
}

TEST(TreeBipartition, OrAndKeepAbsentTaxa) {
  TaxaParameters taxa = MakeTaxa(4);
  Bipartition a = SplitOf(&taxa, " *..");
  a |= SplitOf(&taxa, "*.*.");
  EXPECT_EQ(a, SplitOf(&taxa, " **."));
  Bipartition c = SplitOf(&taxa, "**.*");
  c &= SplitOf(&taxa, " *..");  // and with -1 keeps the code
  EXPECT_EQ(c, SplitOf(&taxa, "**.."));
}

TEST(TreeBipartitionDeathTest, BadTextAndAbsentTaxon) {
  TaxaParameters taxa = MakeTaxa(4);
  Bipartition b(&taxa);
  EXPECT_EXIT(b = std::string("..x."), testing::ExitedWithCode(1),
              Exactly("error in Bipartition::operator=(string)\n"));
  EXPECT_EXIT(b = std::string("..."), testing::ExitedWithCode(1),
              Exactly("error in Bipartition::operator=(string)\n"));
  b = " ...";
  EXPECT_EXIT(b.SetTaxon(0), testing::ExitedWithCode(1), Exactly("error in Bipartition::SetTaxon\n"));
  EXPECT_EXIT(b.sizeBip(), testing::ExitedWithCode(1),
              Exactly("error in Bipartition::sizeBip()\nfound : -1\n"));
}

// ---------------------------------------------------------------------------

TEST(TreeBipartitionList, TwoIdenticalTreesGiveFrequencyOneAndMeanLengths) {
  TaxaParameters taxa = MakeTaxa(4);
  TreeList list(&taxa, 2);
  list.mTreeArray[0] = TreeOn("((0:1,1:2):3,(2:4,3:5):6);", &taxa);
  list.mTreeArray[1] = TreeOn("((0:3,1:4):5,(2:6,3:7):8);", &taxa);
  BipartitionList splits(&list, nullptr, 0);
  ASSERT_EQ(splits.GetSize(), 5);
  EXPECT_EQ(splits.GetWeight(), 2);
  for (int i = 0; i < splits.GetSize(); i++) EXPECT_EQ(splits.GetProb(i), 1.0);
  // the root's two branches are joined: (3+6 + 5+8) / 2
  EXPECT_EQ(splits.GetLength(splits.GetIndex(SplitOf(&taxa, "..**"))), 11);
  EXPECT_EQ(splits.GetLength(splits.GetIndex(SplitOf(&taxa, ".*.."))), 3);
  EXPECT_EQ(splits.CheckForDuplicates(), 0);
}

TEST(TreeBipartitionList, TextFormWrittenAndReadBack) {
  TaxaParameters taxa = MakeTaxa(3);
  BipartitionList list(&taxa);
  list.Insert(SplitOf(&taxa, ".**"), 3, 1.5);
  list.Insert(SplitOf(&taxa, "..*"), 1, 0.25);
  list.mWeight = 4;
  std::ostringstream os;
  list.WriteToStream(os, 1);
  const std::string text =
      "TaxaList\n\nNtaxa 3\nNames\nt0\nt1\nt2\nEnd\n\n"
      "BipartitionList\nSize 2\nWeight 4\n\n"
      ".**\t0.75\t0.5\n"
      "..*\t0.25\t0.25\n";
  EXPECT_EQ(os.str(), text);
  std::istringstream is(text + "End\n");
  BipartitionList back(&taxa);
  back.ReadFromStream(is);
  ASSERT_EQ(back.GetSize(), 2);
  ASSERT_NE(back.GetParameters(), &taxa);  // a set of its own, read from the text
  EXPECT_EQ(back.GetParameters()->GetSpeciesName(2), "t2");
  EXPECT_EQ(back.GetWeight(), 4);
  EXPECT_DOUBLE_EQ(back.GetProb(0), 0.75);
  EXPECT_DOUBLE_EQ(back.GetLength(0), 0.5);
  EXPECT_DOUBLE_EQ(back.GetProb(1), 0.25);
  EXPECT_DOUBLE_EQ(back.GetLength(1), 0.25);
}

TEST(TreeBipartitionList, SortTruncateGrowAndPop) {
  TaxaParameters taxa = MakeTaxa(3);
  BipartitionList list(&taxa);
  list.mWeight = 10;
  list.Insert(SplitOf(&taxa, "..*"), 2, 0);
  list.Insert(SplitOf(&taxa, ".*."), 9, 0);
  list.Insert(SplitOf(&taxa, ".**"), 2, 0);
  list.Insert(SplitOf(&taxa, "*.."), 5, 0);
  list.Sort();
  EXPECT_EQ(list[0], SplitOf(&taxa, ".*."));
  EXPECT_EQ(list[1], SplitOf(&taxa, "*.."));
  EXPECT_EQ(list[2], SplitOf(&taxa, "..*"));  // equal weights keep their order
  EXPECT_EQ(list[3], SplitOf(&taxa, ".**"));
  list.Truncate(0.3);
  EXPECT_EQ(list.GetSize(), 2);
  for (int i = 0; i < 250; i++) list.FastInsert(SplitOf(&taxa, "..*"), 1, 0);
  EXPECT_EQ(list.GetSize(), 252);
  EXPECT_EQ(list.mAllocatedSize, 400);
  list.Pop();
  EXPECT_EQ(list.GetSize(), 251);
  list.Flush();
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(list.GetWeight(), 0);
}

TEST(TreeBipartitionList, DuplicatesAreReportedNotRemoved) {
  TaxaParameters taxa = MakeTaxa(3);
  BipartitionList list(&taxa);
  list.Insert(SplitOf(&taxa, "..*"), 1, 0);
  list.Insert(SplitOf(&taxa, ".*."), 1, 0);
  list.Insert(SplitOf(&taxa, "..*"), 1, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(list.CheckForDuplicates(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error: found duplicates\n..*\n..*\n");
  EXPECT_EQ(list.GetSize(), 3);
}

TEST(TreeBipartitionListDeathTest, Refusals) {
  TaxaParameters taxa = MakeTaxa(3);
  BipartitionList list(&taxa);
  EXPECT_EXIT(list.Pop(), testing::ExitedWithCode(1),
              Exactly("error in BipartitionList : pop called on list of size 0\n"));
  const std::string block = "BipartitionList\nSize 1\nWeight 2\n\n..*\t1\t0.5\n";
  struct Case {
    std::string text, message;
  } cases[] = {
      {block + "Forest\n", "error in BipartitionList::ReadFromStream\n"},
      {block, "error in BipartitionList::ReadFromStream\n"},  // no End
      // a taxon set that does not fit the splits already read
      {block + "TaxaList\n\nNtaxa 2\nNames\na\nb\nEnd\n\nEnd\n",
       "error in BipartitionList::ReadFromStream : a taxon set of 2 taxa follows splits of 3 "
       "taxa\n"},
  };
  for (const Case& c : cases) {
    std::istringstream is(c.text);
    EXPECT_EXIT(list.ReadFromStream(is), testing::ExitedWithCode(1), Exactly(c.message)) << c.text;
  }
  BipartitionList bigger(&taxa);
  bigger.mWeight = 1;
  TaxaParameters five = MakeTaxa(5);
  bigger.Insert(SplitOf(&five, "..***"), 1, 0);
  std::ostringstream os;
  EXPECT_EXIT(bigger.writeKbipProba(os), testing::ExitedWithCode(1),
              Exactly("error in BipartitionList::writeKbipProba : a split of 5 taxa in a list of 3 "
                      "taxa\n"));
}

TEST(TreeBipartitionList, SplitSizesAgainstUniformTrees) {
  TaxaParameters taxa = MakeTaxa(4);
  BipartitionList list(&taxa);
  list.mWeight = 1;
  list.Insert(SplitOf(&taxa, "..**"), 1, 0);
  std::ostringstream os;
  list.writeKbipProba(os);
  // -ln(1), -ln(1/3), a spread over a single split (0/0), 100 (1 - 1/3) / (1/3)
  const std::string out = os.str();
  EXPECT_EQ(out.substr(0, 11), "-0\t1.09861\t");
  EXPECT_EQ(out.substr(out.size() - 5), "\t200\n");
}

// ---------------------------------------------------------------------------

TEST(TreeSplitQueries, FindNodeSearchesDepthFirst) {
  std::vector<std::string> names = {"a", "b", "c", "d"};
  TaxaParameters taxa(4, names.data());
  Tree tree(&taxa);
  std::istringstream is("((0,1),(2,3));");
  tree.ReadFromStream(is, 1);
  tree.SetNames();
  PolyNode* ab = tree.GetRoot()->Down();
  Boolean orientation = -1;
  Bipartition split = SplitOf(&taxa, "**..");
  EXPECT_EQ(tree.FindNode(split, orientation), ab);
  EXPECT_EQ(orientation, 1);
  split = "..**";
  EXPECT_EQ(tree.FindNode(split, orientation), ab);
  EXPECT_EQ(orientation, 0);
  split = ".*.*";
  EXPECT_EQ(tree.FindNode(split, orientation), nullptr);
}

TEST(TreeSplitQueries, ComparisonIsOneSided) {
  TaxaParameters taxa = MakeTaxa(5);
  // (0,1,(2,3,4)) built by hand: the reader would resolve it
  Tree coarseTree(&taxa);
  Tree* coarse = &coarseTree;
  coarse->mRoot = coarse->NewNode();
  PolyNode* inner = coarse->NewNode();
  for (int i : {0, 1}) {
    PolyNode* leaf = coarse->NewNode();
    leaf->SetLabel(i);
    leaf->AttachTo(coarse->mRoot);
  }
  inner->AttachTo(coarse->mRoot);
  for (int i : {2, 3, 4}) {
    PolyNode* leaf = coarse->NewNode();
    leaf->SetLabel(i);
    leaf->AttachTo(inner);
  }
  auto fine = TreeOn("((0,1),((2,3),4));", &taxa);
  EXPECT_EQ(*fine == *fine, 1);
  EXPECT_EQ(*coarse == *fine, 1);
  EXPECT_EQ(*fine == *coarse, 0);
}

TEST(TreeRerooting, OnALeafAndOnTheRootsOwnChild) {
  TaxaParameters taxa = MakeTaxa(3);
  auto tree = TreeOn("((0,1),2);", &taxa);
  PolyNode* leaf0 = tree->GetRoot()->Down()->Down();
  tree->RootAt(leaf0);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 0), "((2,1),0)");
  auto same = TreeOn("((0,1),2);", &taxa);
  same->RootAt(same->GetRoot()->Down()->Next());
  EXPECT_EQ(WriteNewick(*same, 0, 0, 0, 0), "((0,1),2)");
}

TEST(TreeRerooting, KeepsPathLengths) {
  TaxaParameters taxa = MakeTaxa(3);
  auto tree = TreeOn("((0:1,1:2):3,2:4);", &taxa);
  tree->RootAt(tree->GetRoot()->Down()->Down());
  // leaf 0 keeps its branch; 1 to 2 is still 2 + 3 + 4 and 0 to 1 still 1 + 2
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 0, 0), "((2:7,1:2):0,0:1)");
}

TEST(TreeRerooting, OnAnOutgroupSplit) {
  TaxaParameters taxa = MakeTaxa(4);
  auto tree = TreeOn("(((0,1),2),3);", &taxa);
  tree->RootAt(SplitOf(&taxa, "..*."));
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 0), "(((0,1),3),2)");
  testing::internal::CaptureStderr();
  tree->RootAt(SplitOf(&taxa, ".*.*"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error in Tree::RootAt(Bipartition) : could not find this outgroup\n");
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 0), "(((0,1),3),2)");
}

TEST(TreeLeafRemoval, ByNameAndByLabel) {
  std::vector<std::string> names = {"ant", "bee", "cow", "dog"};
  TaxaParameters taxa(4, names.data());
  auto tree = TreeOn("((0,1),(2,3));", &taxa);
  tree->SetNames();
  EXPECT_EQ(tree->Eliminate(std::string("eel")), 1);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 1, 0), "((ant,bee),(cow,dog))");
  testing::internal::CaptureStderr();
  EXPECT_EQ(tree->Eliminate(std::string("bee")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "found\n");
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 1, 0), "((ant),(cow,dog))");
  tree->Eliminate(3);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 1, 0), "((ant),(cow))");
}

// ---------------------------------------------------------------------------

TEST(TreeTaxonSets, BlocksAndTranslationTables) {
  std::istringstream noNames("Ntaxa 3 End");
  TaxaParameters numbered;
  numbered.ReadFromStream(noNames);
  EXPECT_EQ(numbered.SpeciesNames, (std::vector<std::string>{"0", "1", "2"}));

  std::istringstream table("#junk Translate 1 ant, 2 bee, 3 cow ;");
  TaxaParameters translated;
  translated.ReadNexus(table);
  EXPECT_EQ(translated.SpeciesNames, (std::vector<std::string>{"ant", "bee", "cow"}));

  std::istringstream glued("Translate 1 ant 2 bee 3 cow; 4 dog ;");
  TaxaParameters gluedSet;
  gluedSet.ReadNexus(glued);
  EXPECT_EQ(gluedSet.SpeciesNames, (std::vector<std::string>{"ant", "bee", "cow;", "dog"}));

  std::vector<std::string> names = {"ant", "bee"};
  TaxaParameters set(2, names.data());
  std::ostringstream os;
  set.WriteToStream(os);
  EXPECT_EQ(os.str(), "TaxaList\n\nNtaxa 2\nNames\nant\nbee\nEnd\n\n");
}

TEST(TreeTaxonSetsDeathTest, Refusals) {
  std::istringstream unknown("Ntaxa 2 Colours red blue End");
  TaxaParameters set;
  EXPECT_EXIT(set.ReadFromStream(unknown), testing::ExitedWithCode(1),
              Exactly("error in TaxaParameters::ReadFromStream : does not recognise Colours\n"));
  std::istringstream noTable("#NEXUS begin trees;");
  EXPECT_EXIT(set.ReadNexus(noTable), testing::ExitedWithCode(1),
              Exactly("error when reading tree list from nexus filz: did not find 'Translate' keyword\n"));
  std::istringstream cut("Ntaxa 3 Names a b");
  EXPECT_EXIT(set.ReadFromStream(cut), testing::ExitedWithCode(1), "input ended inside the names");
  std::istringstream huge("Ntaxa 2000000000 End");
  EXPECT_EXIT(set.ReadFromStream(huge), testing::ExitedWithCode(1), "impossible taxon count");
  EXPECT_EXIT(set.GetSpeciesName(5), testing::ExitedWithCode(1), "taxon index 5 is outside");
}

}  // namespace
