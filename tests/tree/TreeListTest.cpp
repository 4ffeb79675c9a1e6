// Tree lists in their block and Nexus forms, and the split comparison of samples.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BPCompare.h"
#include "BipartitionList.h"
#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"
#include "TreeTestHelpers.h"

namespace {

// Owns a fresh directory and deletes it at scope end. rmdir only removes an empty directory, so
// each file placed here must go through Write, which records it for unlink. A death-test child
// ends through exit, which skips destructors of locals, so the parent's files survive each
// EXPECT_EXIT.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorv-treelist-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    for (const std::string& f : files) unlink(f.c_str());
    rmdir(path.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string file = path + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a reader. Reusing a name truncates the old text and lists
    // the path twice; the second unlink then finds nothing and its result is ignored.
    std::ofstream(file) << text;
    files.push_back(file);
    return file;
  }
  std::string path;
  std::vector<std::string> files;
};

// The translation keys start at 1 while the trees in memory number taxa from 0, so ((1,3),(2,4))
// is expected back as ((0,2),(1,3)). Only the first tree carries branch lengths.
const char* kNexus =
    "#NEXUS\n"
    "begin trees;\n"
    "  Translate\n"
    "    1 ant,\n"
    "    2 bee,\n"
    "    3 cow,\n"
    "    4 dog\n"
    "    ;\n"
    "  tree one = [&U] [p] [q] ((1:1,2:1):1,(3:1,4:1):1);\n"
    "  tree two = [&U] [p] [q] ((1,3),(2,4));\n"
    "  tree three = [&U] [p] [q] ((1,4),(2,3));\n"
    "  tree four = [&U] [p] [q] (1,(2,(3,4)));\n"
    "end;\n";

TEST(TreeListReading, NexusTreesAreNamedAndNumbered) {
  TempDir dir;
  std::string file = dir.Write("sample.nex", kNexus);
  testing::internal::CaptureStderr();
  TreeList list(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "found 4trees\ntree list : ok\n");
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list.GetParameters()->SpeciesNames,
            (std::vector<std::string>{"ant", "bee", "cow", "dog"}));
  EXPECT_EQ(WriteNewick(*list.GetTree(0), 1, 0, 1, 0), "((ant:1,bee:1):1,(cow:1,dog:1):1)");
  EXPECT_EQ(WriteNewick(*list.GetTree(1), 0, 0, 0, 0), "((0,2),(1,3))");
  EXPECT_EQ(WriteNewick(*list.GetTree(3), 0, 0, 1, 0), "(ant,(bee,(cow,dog)))");
  // The name is the tree's position in the list, not the word "three" from the file.
  EXPECT_EQ(list.GetTree(2)->Name, "2");
}

TEST(TreeListReading, BlockFormWrittenAndReadBack) {
  std::vector<std::string> names = {"ant", "bee", "cow"};
  TaxaParameters taxa(3, names.data());
  TreeList list(&taxa, 2);
  list.mTreeArray[0] = ReadNewick("((0:0.5,1:0.25):1,2:2);");
  list.mTreeArray[1] = ReadNewick("((0:1,2:1):1,1:1);");
  // Both slots must be filled before this call, since it exits on a null tree.
  list.SetParameters();
  std::ostringstream os;
  list.WriteToStream(os, 1);
  const std::string text =
      "TaxaList\n\nNtaxa 3\nNames\nant\nbee\ncow\nEnd\n\n"
      "TreeList\nSize 2\n"
      "Tree\t0\t((0:0.5,1:0.25):1,2:2);\n"
      "Tree\t1\t((0:1,2:1):1,1:1);\n"
      "End\n";
  EXPECT_EQ(os.str(), text);
  TempDir dir;
  TreeList back(dir.Write("list.txt", text));
  ASSERT_EQ(back.GetSize(), 2);
  EXPECT_EQ(back.GetTree(1)->Name, "1");
  std::ostringstream again;
  back.WriteToStream(again, 1);
  EXPECT_EQ(again.str(), text);
}

// EXPECT_EXIT runs its statement in a child process, so the exits leave this process running and
// every check sees the same one-slot list with nothing in it.
TEST(TreeListDeathTest, Refusals) {
  TaxaParameters taxa;
  TreeList list(&taxa, 1);
  // With size 1 the only valid index is 0, so 1 is the first index past the end.
  EXPECT_EXIT(list.GetTree(1), testing::ExitedWithCode(1),
              Exactly("error in tree array : try to access a tree out of range\n"));
  EXPECT_EXIT(list.SetParameters(), testing::ExitedWithCode(1),
              Exactly("error in TreeList::SetParameters : found a null tree\n"));
  // an empty slot is refused, not followed
  EXPECT_EXIT(list.WriteToStream(std::cout, 0), testing::ExitedWithCode(1),
              Exactly("error in TreeList : tree 0 is missing\n"));
  EXPECT_EXIT(BipartitionList(&list, nullptr, 0), testing::ExitedWithCode(1),
              Exactly("error in BipartitionList::Prune : no tree\n"));
  TempDir dir;
  std::string cut = dir.Write("cut.nex", "#NEXUS Translate 1 a 2 b ; tree x = a b c (1,2);");
  // The braces matter: TreeList(cut) as a statement would declare a variable named cut instead of
  // building a list from the file.
  EXPECT_EXIT(TreeList{cut}, testing::ExitedWithCode(1),
              Exactly("error when reading tree list from nexus\n"));
  std::string bad = dir.Write("bad.txt", "Forest\n");
  EXPECT_EXIT(TreeList{bad}, testing::ExitedWithCode(1),
              Exactly("error in TreeList::ReadFromStream\n"));

  // trees that do not hold each taxon of the set once
  const std::string taxa3 = "TaxaList\n\nNtaxa 3\nNames\na\nb\nc\nEnd\n\nTreeList\nSize 2\n";
  const std::string good = "Tree\tT\t((0:1,1:1):1,2:1);\n";
  // In `why`, @ stands for the path of the file, known only once it is written. The second case
  // has the right number of leaves but repeats 0 and lacks 1, and the repeat is what gets
  // reported. In the last case the leaf check comes after the Nexus reader has announced success,
  // hence the text in `before`.
  struct Case {
    std::string text, why, before = "";  // `before`: what the reader writes first
  } cases[] = {
      {taxa3 + good + "Tree\tT\t((0:1,1:1):1,7:1);\nEnd\n",
       "tree 1 of @ has a leaf numbered 7, outside the taxon set (0 to 2)"},
      {taxa3 + good + "Tree\tT\t((0:1,1:1):1,0:1);\nEnd\n", "tree 1 of @ holds taxon 0 twice"},
      {taxa3 + "Tree\tT\t(0:1,2:1);\n" + good + "End\n", "tree 0 of @ lacks taxon 1"},
      // names in a Nexus tree where the translation keys were expected
      {"#NEXUS\nbegin trees;\nTranslate\n1 a,\n2 b,\n3 c\n;\n"
       "tree one = [&U] [p] [q] ((a,b),c);\nend;\n",
       "tree 0 of @ holds taxon 0 twice", "found 1trees\ntree list : ok\n"},
  };
  for (const Case& c : cases) {
    std::string file = dir.Write("leaves.txt", c.text);
    std::string why = c.why;
    // Each `why` must contain an @, because replace throws when find returns npos.
    why.replace(why.find('@'), 1, file);
    EXPECT_EXIT(TreeList{file}, testing::ExitedWithCode(1),
                Exactly(c.before + "error in TreeList: " + why + "\n"))
        << c.text;
  }
}

TEST(TreeFiles, TaxonSetTreeAndSplitListFromFiles) {
  TempDir dir;
  std::vector<std::string> names = {"ant", "bee", "cow", "dog"};
  TaxaParameters taxa(4, names.data());
  std::ostringstream block;
  taxa.WriteToStream(block);
  TaxaParameters back(dir.Write("taxa.txt", block.str()));
  EXPECT_EQ(back.Ntaxa, 4);
  EXPECT_EQ(back.SpeciesNames, names);

  Tree tree(dir.Write("tree.txt", block.str() + "Tree\tsample\t((0:1,1:2):3,(2:4,3:5):6);\n"));
  EXPECT_EQ(tree.Name, "sample");
  EXPECT_EQ(WriteNewick(tree, 1, 0, 1, 0), "((ant:1,bee:2):3,(cow:4,dog:5):6)");
  TaxaParameters fromTree(&tree);  // leaf names in depth-first order
  EXPECT_EQ(fromTree.SpeciesNames, names);

  BipartitionList splits(&tree, 1);
  std::ostringstream list;
  splits.WriteToStream(list, 1);
  BipartitionList read(dir.Write("splits.txt", list.str() + "End\n"));
  // Four leaf splits plus one internal split: {0,1} and {2,3} are the two sides of the same
  // division, so the root's two branches count once.
  ASSERT_EQ(read.GetSize(), 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(read[i], splits[i]);
    EXPECT_EQ(read.GetLength(i), splits.GetLength(i));
  }
}

// ---------------------------------------------------------------------------

std::unique_ptr<TreeList> Sample(TaxaParameters* taxa, const std::vector<std::string>& texts) {
  // The order of the texts is kept as the order of the sample, which the detailed comparison
  // depends on.
  auto list = std::make_unique<TreeList>(taxa, static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); i++) list->mTreeArray[i] = ReadNewick(texts[i]);
  list->SetParameters();
  return list;
}

// Each tree has two internal splits, written as the side without taxon 0; here {0,1} is the other
// side of {2,3,4}. A and B share {3,4}, and C shares none with them, so the three trees give five
// distinct internal splits.
const std::string A = "((0,1),(2,(3,4)));";  // {3,4} {2,3,4}
const std::string B = "((0,2),(1,(3,4)));";  // {3,4} {1,3,4}
const std::string C = "((0,3),(1,(2,4)));";  // {2,4} {1,2,4}

TEST(TreeSplitComparison, OneSampleHasNoDifference) {
  TaxaParameters taxa(5, nullptr);
  auto list = Sample(&taxa, {A, B, C});
  TreeList* lists[] = {list.get()};
  // An arbitrary value that a comparison would not produce, so that an unwanted write shows.
  int maxTime = -7;
  std::ostringstream os;
  EXPECT_EQ(BPCompare(lists, 1, maxTime, &os, 0.1, 0), 0);
  EXPECT_EQ(maxTime, -7);  // only a detailed comparison sets it
  std::istringstream report(os.str());
  std::string line;
  std::getline(report, line);
  EXPECT_EQ(line, "sample size : 3");
  int rows = 0;
  while (std::getline(report, line))
    if (line.size() > 6 && line.find("\t0\t\t") == 5) rows++;
  EXPECT_EQ(rows, 5 + 5);  // five leaf splits, five internal ones
}

TEST(TreeSplitComparison, LargestFrequencyDifference) {
  TaxaParameters taxa(5, nullptr);
  auto first = Sample(&taxa, {A, A, B, C});   // {3,4} in 3 of 4
  auto second = Sample(&taxa, {A, C, B, C});  // {3,4} in 2 of 4
  TreeList* lists[] = {first.get(), second.get()};
  int maxTime = 0;
  std::ostringstream os;
  // {3,4} gives 3/4 - 2/4 = 0.25. {2,3,4}, {2,4} and {1,2,4} also differ by 0.25, and {1,3,4} by
  // 0, so no split exceeds it.
  EXPECT_DOUBLE_EQ(BPCompare(lists, 2, maxTime, &os, 0.1, 0), 0.25);
  const std::string report = os.str();
  EXPECT_EQ(report.substr(0, report.find("bipartition")),
            "sample size : 4\nmean number of bp : 4\ntotal number of bp : 10\ncutoff : 0.1\n");
  // A star at position i marks taxon i, so ...** is {3,4}; the 25 is the difference in percent.
  EXPECT_NE(report.find("\n...**\t25\t\t0.75\t0.5\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n.*.**\t0\t\t0.25\t0.25\n"), std::string::npos) << report;
}

TEST(TreeSplitComparison, DifferencesAreTruncated) {
  // 0.95 against 0.9 differ by just below 0.05 in doubles: written 4
  TaxaParameters taxa(5, nullptr);
  // A holds {2,3,4} and C does not, so the split has 19 of 20 trees in one sample and 18 of 20 in
  // the other. Rounding to the nearest percent would print 5.
  std::vector<std::string> first(19, A), second(18, A);
  first.push_back(C);
  second.push_back(C);
  second.push_back(C);
  auto one = Sample(&taxa, first);
  auto two = Sample(&taxa, second);
  TreeList* lists[] = {one.get(), two.get()};
  int maxTime = 0;
  std::ostringstream os;
  BPCompare(lists, 2, maxTime, &os, 0.1, 0);
  EXPECT_NE(os.str().find("\n..***\t4\t\t0.95\t0.9\n"), std::string::npos) << os.str();
}

TEST(TreeSplitComparison, DetailedFollowsSplitsAlongTheSamples) {
  TaxaParameters taxa(5, nullptr);
  auto steady = Sample(&taxa, {A, A, A, A});
  // {3,4} is in the first two trees and gone from the last two: one change in three steps. Over
  // both samples it is in 6 of 8 trees, which gives the 0.75 and 0.25 in the rate below; that rate
  // is about 1.78 and is written as 1.
  auto moving = Sample(&taxa, {A, B, C, C});
  TreeList* lists[] = {steady.get(), moving.get()};
  int maxTime = 0;
  std::ostringstream os;
  // The detailed form also prints its table to standard output, so it is captured to check that
  // the same row appears in both places.
  testing::internal::CaptureStdout();
  BPCompare(lists, 2, maxTime, &os, 0.1, 1);
  std::string out = testing::internal::GetCapturedStdout();
  // a split present in every tree of a sample stays for size - 1 steps
  EXPECT_EQ(maxTime, 3);
  // {3,4}: longest stay 3, no change in the steady sample, rate 4/3/0.75/0.25/4
  const std::string row = "...**\t3\t0\t1\t\t50\t50\t75\t100\n";
  EXPECT_NE(os.str().find(row), std::string::npos) << os.str();
  EXPECT_NE(out.find(row), std::string::npos);
  EXPECT_EQ(out.substr(0, 2), "\nb");
}

}  // namespace
