// Newick reading and writing, resolution into two children per node, registration of
// the leaves with the taxa of an alignment, and trees built from a model node array.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "BinaryNodeArray.h"
#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeTestHelpers.h"

namespace {

// Texts that read without error: what the tree looks like afterwards, written with
// names (or numbers for unnamed leaves), supports and lengths as asked.
struct ReadCase {
  const char* text;
  int withLengths, withProbs, withNames;
  const char* written;
};

const ReadCase kReadCases[] = {
    // names and lengths; the root's own length is never written
    {"((ant:0.1,bee:0.2):0.05,cow:0.3);", 1, 0, 1, "((ant:0.1,bee:0.2):0.05,cow:0.3)"},
    // a three-way root is resolved on the branch of its first child
    {"(ant,bee,cow);", 1, 0, 1, "(ant:0,(cow:0,bee:0):0)"},
    {"(ant,bee,cow,dog);", 0, 0, 1, "(ant,((dog,cow),bee))"},
    // numbered leaves are shifted to start at 0
    {"((1,2),3);", 0, 0, 0, "((0,1),2)"},
    {"((0,1),2);", 0, 0, 0, "((0,1),2)"},
    {"((3:0.5,4:1e-1),5);", 1, 0, 0, "((0:0.5,1:0.1):0,2:0)"},
    // whitespace between tokens is skipped
    {"(ant, bee);", 0, 0, 1, "(ant,bee)"},
    {"(ant,\n\tbee);", 0, 0, 1, "(ant,bee)"},
    {"  \n(ant,bee);", 0, 0, 1, "(ant,bee)"},
    // names run up to ",", ":" or ")", blanks and punctuation included
    {"(ant bee,c-d.e);", 0, 0, 1, "(ant bee,c-d.e)"},
    {"(ant ,bee);", 0, 0, 1, "(ant ,bee)"},
    // a carriage return is not whitespace: it starts a name
    {"(ant,\rbee);", 0, 0, 1, "(ant,\rbee)"},
    // a second word after a length renames the same node
    {"(ant:0.5bee,cow);", 1, 0, 1, "(bee:0.5,cow:0)"},
    // a ":" where a token is expected starts a name, up to the next ",", ":" or ")"
    {"(:0.5,b);", 1, 0, 1, "(:0.5:0,b:0)"},
    {"(a:0.5:0.25,b);", 1, 0, 1, "(:0.25:0.5,b:0)"},
    // a support after ")" and a length after it
    {"((a,b)0.95:0.5,c);", 1, 1, 1, "((a:0,b:0)0.95:0.5,c:0)"},
    {"((a,b)0.95,c);", 0, 1, 1, "((a,b)0.95,c)"},
    // the number after ":" may follow blanks (formatted extraction skips them)
    {"(a: 0.5,b);", 1, 0, 1, "(a:0.5,b:0)"},
    // input ending where a new token is expected: the tree built so far
    {"(a,b:0.5", 1, 0, 1, "(a:0,b:0.5)"},
    // reading stops at ";": what follows is left in the stream
    {"(a,b);(c,d);", 0, 0, 1, "(a,b)"},
};

TEST(TreeNewickReading, TableOfTexts) {
  for (const ReadCase& c : kReadCases) {
    auto tree = ReadNewick(c.text);
    EXPECT_EQ(WriteNewick(*tree, c.withLengths, c.withProbs, c.withNames, 0), c.written)
        << "text: " << c.text;
  }
}

TEST(TreeNewickReading, StopsRightAfterTheSemicolon) {
  std::istringstream is("((a,b),c); rest");
  Tree tree(nullptr);
  tree.ReadFromStream(is, 1);
  std::string rest;
  std::getline(is, rest);
  EXPECT_EQ(rest, " rest");
}

TEST(TreeNewickReading, ResolvedNodeIsNewWithZeroLengthAndFullSupport) {
  auto tree = ReadNewick("(ant:1,bee:2,cow:3);");
  PolyNode* root = tree->GetRoot();
  ASSERT_EQ(root->CountChildren(), 2);
  PolyNode* joint = root->Down()->Next();
  EXPECT_FALSE(joint->IsLeaf());
  EXPECT_EQ(joint->GetBranchLength(), 0);
  EXPECT_EQ(joint->GetProb(), 1.0);
  EXPECT_EQ(joint->Down()->GetName(), "cow");
  EXPECT_EQ(joint->Down()->Next()->GetName(), "bee");
  EXPECT_TRUE(tree->IsDichotomous());
  EXPECT_TRUE(root->CheckDegree());
}

// Malformed texts: each ends the process with status 1 and exactly this message.
struct ErrorCase {
  const char* text;
  const char* message;
};

const ErrorCase kErrorCases[] = {
    {"((a,b) ,c);", "error in reading tree file\n"},
    {"((a,b)x,c);", "error in reading tree file\n"},
    {"((a,b)", "error in reading tree file\n"},
    {"((a,b),c)0.5;", "error in reading tree file : after reading a branchlength of an internal node\n"},
    {"((a,b)0.5x,c);", "error in reading tree file : after reading a branchlength of an internal node\n"},
    {"((a,b):0.5x,c);", "error\n"},
    {"((a,b):0.5", "error\n"},
    {"(1 ,2);", "error in reading tree file\n"},
    {"(1:0.5;", "error\n"},
    {"(1:0.5 ,2);", "error\n"},
    {"(a,b", "error in reading treefile : unexpected end of file in string\n"},
    {"(a,:", "error in reading treefile : unexpected end of file in string\n"},
    {"a,b;", "error in reading tree file : found a coma not within brackets\n"},
    {"(a,b));", "error in reading tree file: found more closing than opening brackets\n"},
    {"((a,b);", "error in reading tree file : lacking closing brackets overall\n"},
    {"(a:x,b);", "error in reading tree file : could not read a number\n"},
    {"((a,b):,c);", "error in reading tree file : could not read a number\n"},
    {"(99999999999,1);", "error in reading tree file : could not read a leaf number\n"},
};

TEST(TreeNewickReadingDeathTest, MalformedTextsGiveTheirMessage) {
  for (const ErrorCase& c : kErrorCases) {
    EXPECT_EXIT(ReadNewick(c.text), testing::ExitedWithCode(1), Exactly(c.message))
        << "text: " << c.text;
  }
}

TEST(TreeNewickReadingDeathTest, AbsurdNestingIsRefusedInsteadOfOverflowingTheStack) {
  std::string text(10001, '(');
  text += "a";
  EXPECT_EXIT(ReadNewick(text), testing::ExitedWithCode(1),
              "brackets nested deeper than 10000 levels");
}

TEST(TreeNewickReadingDeathTest, StarTooDeepOnceResolvedIsRefused) {
  // 10003 leaves under the root: resolving it would nest 10002 levels
  std::string text = "(0";
  for (int i = 1; i < 10003; i++) text += "," + std::to_string(i);
  text += ");";
  EXPECT_EXIT(ReadNewick(text), testing::ExitedWithCode(1),
              "would be more than 10000 levels deep once resolved");
  // 10001 leaves resolve to 10000 levels: accepted
  text = "(0";
  for (int i = 1; i < 10001; i++) text += "," + std::to_string(i);
  text += ");";
  auto tree = ReadNewick(text);
  EXPECT_EQ(tree->GetSize(), 10001);
  EXPECT_TRUE(tree->IsDichotomous());
}

TEST(TreeNewickReading, DeepCaterpillarWithinTheLimit) {
  // (((0,1),2),3)... on 5000 taxa: every recursive operation copes with it.
  std::string text;
  const int n = 5000;
  for (int i = 1; i < n; i++) text += "(";
  text += "0";
  for (int i = 1; i < n; i++) text += "," + std::to_string(i) + ")";
  text += ";";
  auto tree = ReadNewick(text);
  EXPECT_EQ(tree->GetSize(), n);
  std::vector<std::string> names(n);
  for (int i = 0; i < n; i++) names[i] = "t" + std::to_string(i);
  EXPECT_EQ(tree->RegisterWithData(names.data(), n), 1);
  Tree copy(tree.get());
  EXPECT_EQ(WriteNewick(copy, 0, 0, 0, 0), text.substr(0, text.size() - 1));
}

// Writing: supports and lengths are cut toward zero to four decimals.
TEST(TreeNewickWriting, CutsToFourDecimals) {
  auto tree = ReadNewick("((a:0.00009,b:1.99999)0.99996:0.12349,c:-0.00009);");
  EXPECT_EQ(WriteNewick(*tree, 1, 1, 1, 0), "((a:0,b:1.9999)0.9999:0.1234,c:0)");
  // beyond the range of a 32-bit cut the value is still cut, not wrapped
  auto big = ReadNewick("(a:300000.123456,b:1);");
  EXPECT_EQ(WriteNewick(*big, 1, 0, 1, 0), "(a:300000,b:1)");
}

TEST(TreeNewickWriting, WriteThenReadGivesTheSameTree) {
  const char* texts[] = {
      "((ant:0.1,bee:0.25):0.5,(cow:1.5,(dog:0.001,eel:2):0.75):0.125)",
      "(((a:1,b:2):3,c:4):5,(d:6,e:7):8)",
  };
  for (const char* text : texts) {
    auto tree = ReadNewick(std::string(text) + ";");
    std::string written = WriteNewick(*tree, 1, 0, 1, 0);
    EXPECT_EQ(written, text);
    auto again = ReadNewick(written + ";");
    EXPECT_EQ(WriteNewick(*again, 1, 0, 1, 0), written);
  }
}

TEST(TreeNewickWriting, TreeBlockForm) {
  std::istringstream in("TaxaList Ntaxa 3 Names ant bee cow End Tree first ((0:1,1:2):0.5,2:3);");
  Tree tree(nullptr);
  tree.ReadFromStream(in, 0);
  tree.FinishCreation();
  EXPECT_EQ(tree.Name, "first");
  ASSERT_NE(tree.GetParameters(), nullptr);
  EXPECT_EQ(WriteNewick(tree, 0, 0, 1, 0), "((ant,bee),cow)");
  std::ostringstream os;
  tree.WriteToStream(os, 1, 1, 0, 0, 0);
  EXPECT_EQ(os.str(),
            "TaxaList\n\nNtaxa 3\nNames\nant\nbee\ncow\nEnd\n\n"
            "Tree\tfirst\t((0:1,1:2):0.5,2:3);\n");
}

TEST(TreeNewickWritingDeathTest, UnknownWordInTreeBlock) {
  std::istringstream in("Forest x (a,b);");
  Tree tree(nullptr);
  EXPECT_EXIT(tree.ReadFromStream(in, 0), testing::ExitedWithCode(1),
              Exactly("error in Tree::ReadFromStream: do not recognise Forest\n"));
}

TEST(TreeNewickWriting, ToMrBayesTrichotomisesAndCountsFromOne) {
  auto tree = ReadNewick("(((0:1,1:2):3,2:4):5,3:6);");
  std::ostringstream os;
  tree->ToMrBayes(os);
  // the first child is internal: the second (3) moves under it and takes its length
  EXPECT_EQ(os.str(), "((1:1,2:2):3,3:4,4:11)");
  // the tree itself is unchanged
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 0, 0), "(((0:1,1:2):3,2:4):5,3:6)");
}

TEST(TreeTrichotomise, MovesTheLeafWhenTheFirstChildIsALeaf) {
  auto tree = ReadNewick("(a:1,(b:2,c:3):4);");
  tree->Trichotomise();
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 1, 0), "(b:2,c:3,a:5)");
  tree->Trichotomise();  // three children: nothing changes
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 1, 0), "(b:2,c:3,a:5)");
}

TEST(TreeTrichotomiseDeathTest, TwoSpeciesTree) {
  auto tree = ReadNewick("(a,b);");
  EXPECT_EXIT(tree->Trichotomise(), testing::ExitedWithCode(1),
              Exactly("error : cannot trichotomise a two species tree\n"));
}

// Registration with the taxa of an alignment numbers the internal nodes from Ntaxa
// in preorder; these labels become the node indices of the model state.
TEST(TreeRegistration, NamedLeavesTakeTheirTaxonIndex) {
  auto tree = ReadNewick("((ant:0.1,bee:0.2):0.05,cow:0.3);");
  std::vector<std::string> names = {"cow", "ant", "bee"};
  ASSERT_EQ(tree->RegisterWithData(names.data(), 3), 1);
  PolyNode* root = tree->GetRoot();
  PolyNode* joint = root->Down();
  EXPECT_EQ(root->GetLabel(), 3);
  EXPECT_EQ(root->GetBranchLength(), 0);
  EXPECT_EQ(joint->GetLabel(), 4);
  EXPECT_EQ(joint->Down()->GetLabel(), 1);
  EXPECT_EQ(joint->Down()->Next()->GetLabel(), 2);
  EXPECT_EQ(joint->Next()->GetLabel(), 0);
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 0, 1), "((1:0.1,2:0.2)4:0.05,0:0.3)");
}

TEST(TreeRegistration, DichotomisedMultifurcationGetsFixedLabelsAndOrder) {
  auto tree = ReadNewick("(a,b,c,d,e);");
  std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  ASSERT_EQ(tree->RegisterWithData(names.data(), 5), 1);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 1, 1), "(a,(((e,d)8,c)7,b)6)");
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 1), "(0,(((4,3)8,2)7,1)6)");
  EXPECT_EQ(tree->GetRoot()->GetLabel(), 5);
}

TEST(TreeRegistration, NumberedLeavesKeepTheirNumbers) {
  auto tree = ReadNewick("((2,1),3);");  // shifted to ((1,0),2)
  std::vector<std::string> names = {"x", "y", "z"};
  ASSERT_EQ(tree->RegisterWithData(names.data(), 3), 1);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 1), "((1,0)4,2)");
}

// Trees that are not exactly the alignment's taxa, each once, are refused with a
// message, so that installing them can never index outside the node array.
struct RefusedCase {
  const char* text;
  const char* message;
};

const RefusedCase kRefused[] = {
    {"((ant,bee),dog);",
     "found a leaf node with name dog but no corresponding species name in data file \n"},
    {"((ant,bee),ant);", "tree refused: taxon ant appears 2 times among the leaves (each taxon must appear exactly once)\n"},
    {"(ant,bee);", "tree refused: taxon cow of the data is missing from the tree\n"},
    {"((ant,bee),(cow));", "tree refused: internal node 5 has a single child (every internal node needs two or more)\n"},
    {"((1,2),7);", "assuming labels in tree file, but leaf labels out of range\n"
                   "label equals 6 (should be between 0 and 3)\n"},
    {"((0,1),(2,2));", "tree refused: taxon cow appears 2 times among the leaves (each taxon must appear exactly once)\n"},
    {"((ant,bee),cow,);", "tree refused: taxon ant appears 2 times among the leaves (each taxon must appear exactly once)\n"},
};

TEST(TreeRegistration, TreesThatAreNotTheTaxaAreRefused) {
  std::vector<std::string> names = {"ant", "bee", "cow"};
  for (const RefusedCase& c : kRefused) {
    auto tree = ReadNewick(c.text);
    testing::internal::CaptureStderr();
    int result = tree->RegisterWithData(names.data(), 3);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << c.text;
    EXPECT_EQ(err, c.message) << c.text;
  }
}

TEST(TreeRegistration, DichotomiseRefusesASingleChild) {
  auto tree = ReadNewick("((a,b,c));");
  EXPECT_EQ(tree->IsDichotomous(), 0);
  EXPECT_EQ(tree->Dichotomise(), 0);
}

// The tree of a model state: node j has label j; the text dump writes it with lengths.
TEST(TreeModelTree, DumpTextHasCutLengths) {
  BinaryNodeArray nodes;
  // leaves 0, 1, 2; node 3 joins 0 and 1; node 4 is the root over 3 and 2
  nodes.up = {3, 3, 4, 4, -1};
  nodes.left = {-1, -1, -1, 0, 3};
  nodes.right = {-1, -1, -1, 1, 2};
  nodes.branchLength = {0.12349, 0.5, 0.25, 1.999999, 0};
  nodes.root = 4;
  nodes.taxonNames = {"ant", "bee", "cow"};
  Tree tree(nodes, nullptr);
  EXPECT_EQ(tree.fromQV, 1);
  EXPECT_EQ(WriteNewick(tree, 1, 0, 0, 0), "((0:0.1234,1:0.5):1.9999,2:0.25)");
  EXPECT_EQ(WriteNewick(tree, 0, 0, 1, 1), "((ant,bee)3,cow)");
  EXPECT_EQ(tree.GetLeaf(3)->GetLabel(), 3);
  EXPECT_EQ(tree.GetRoot()->degree, 2);
  ASSERT_NE(tree.GetParameters(), nullptr);
  EXPECT_EQ(tree.GetParameters()->GetSpeciesName(2), "cow");
}

TEST(TreeModelTreeDeathTest, BrokenArraysAreRefused) {
  BinaryNodeArray nodes;
  nodes.up = {2, 2, -1};
  nodes.left = {-1, -1, 0};
  nodes.right = {-1, -1, -1};
  nodes.branchLength = {1, 1, 0};
  nodes.root = 2;
  nodes.taxonNames = {"a", "b"};
  EXPECT_EXIT(Tree(nodes, nullptr), testing::ExitedWithCode(1),
              Exactly("error in Tree:Tree(Quorvane*) : right is null, but not left\n"));
  nodes.right = {-1, -1, 0};
  EXPECT_EXIT(Tree(nodes, nullptr), testing::ExitedWithCode(1), "node 0 is reached twice");
  nodes.right = {-1, -1, 7};
  EXPECT_EXIT(Tree(nodes, nullptr), testing::ExitedWithCode(1), "outside the array");
}

TEST(TreeCopy, DeepCopyKeepsNamesLabelsLengthsAndOrder) {
  auto tree = ReadNewick("((ant:0.1,bee:0.2):0.05,(cow:1,dog:2):3);");
  tree->Name = "original";
  Tree copy(tree.get());
  EXPECT_EQ(copy.Name, "original");
  EXPECT_EQ(WriteNewick(copy, 1, 0, 1, 0), WriteNewick(*tree, 1, 0, 1, 0));
  // the copy is independent of the original
  copy.GetRoot()->Down()->Down()->SetName("eel");
  EXPECT_EQ(tree->GetRoot()->Down()->Down()->GetName(), "ant");
}

TEST(TreeNodeRing, DetachingTheFirstChildLeavesTheLastOneFirst) {
  PolyNode parent;
  PolyNode a, b, c;
  a.AttachTo(&parent);
  b.AttachTo(&parent);
  c.AttachTo(&parent);
  a.Detach();
  EXPECT_EQ(parent.Down(), &c);
  EXPECT_EQ(parent.Down()->Next(), &b);
  EXPECT_EQ(parent.degree, 2);
  EXPECT_EQ(a.Next(), &a);
  EXPECT_TRUE(a.IsRoot());
  b.Detach();
  c.Detach();
  EXPECT_TRUE(parent.IsLeaf());
}

TEST(TreeNodeRing, AttachingANodeThatHasAParentMovesItCleanly) {
  PolyNode p1, p2, a, b;
  a.AttachTo(&p1);
  b.AttachTo(&p1);
  testing::internal::CaptureStderr();
  a.AttachTo(&p2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error : trying to attach non root node\n");
  EXPECT_EQ(p1.CountChildren(), 1);
  EXPECT_EQ(p1.degree, 1);
  EXPECT_EQ(p1.Down(), &b);
  EXPECT_EQ(p2.Down(), &a);
  EXPECT_EQ(a.Up(), &p2);
  a.Detach();
  b.Detach();
}

TEST(TreeNodeRing, NodesMadeOnTheirOwnAreFreedByDeleteRecursive) {
  // (a,b,c,d) made of loose nodes: resolving it makes loose nodes too, and
  // deleteRecursive frees them all (the leak checker of the sanitizer build sees it)
  PolyNode* root = new PolyNode();
  for (const char* name : {"a", "b", "c", "d"}) {
    PolyNode* leaf = new PolyNode();
    leaf->SetName(name);
    leaf->AttachTo(root);
  }
  EXPECT_EQ(root->Dichotomise(), 1);
  EXPECT_EQ(root->IsDichotomous(), 1);
  EXPECT_EQ(root->GetSize(), 4);
  root->deleteRecursive();
}

TEST(TreeLabelOffset, AllNamedLeavesGetLabelZero) {
  auto tree = ReadNewick("((a,b),c);");
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 0), "((0,0),0)");
  tree->SetLabelOffset(1);
  EXPECT_EQ(WriteNewick(*tree, 0, 0, 0, 0), "((1,1),1)");
  EXPECT_EQ(tree->mLabelOffset, 1);
}

}  // namespace
