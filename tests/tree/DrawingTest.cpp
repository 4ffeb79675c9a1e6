// LaTeX pictures of trees, and the PostScript output through stand-in latex and dvips
// programs (started without a shell, in a scratch directory).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TaxaParameters.h"
#include "Tree.h"
#include "TreeList.h"
#include "TreeTestHelpers.h"

extern char** environ;

namespace {

std::string Picture(Tree& tree, double sizeX, double sizeY, int withLengths, int withProbs,
                    int withNames, int withLabels) {
  std::ostringstream os;
  tree.ToLatex(os, sizeX, sizeY, withLengths, withProbs, withNames, withLabels);
  return os.str();
}

const char* kTwoLeafPicture =
    "\\setlength{\\unitlength}{0.6cm}\n"
    "\\begin{picture}(10,10)\n"
    "\n"
    "\\linethickness{0.5mm}\n"
    "\\put(10,0){a }\n"
    "\\put(10,10){b}\n"
    "\\put(0,0){\\line(0,1){10}}\n"
    "\\put(0,5){}\n"
    "\\put(0,0){\\line(1,0){10}}\n"
    "\\put(0,10){\\line(1,0){10}}\n"
    "\n"
    "\\end{picture}\n";

TEST(TreeDrawing, TwoLeafTree) {
  auto tree = ReadNewick("(a:1,b:1);");
  EXPECT_EQ(Picture(*tree, 10, 10, 1, 0, 1, 0), kTwoLeafPicture);
}

TEST(TreeDrawing, CladogramLengthsPutEveryLeafAtTheSameDistance) {
  auto tree = ReadNewick("(((a:5,b:5):5,c:5):5,d:5);");
  std::string picture = Picture(*tree, 8, 3, 0, 0, 1, 0);
  EXPECT_EQ(WriteNewick(*tree, 1, 0, 1, 0), "(((a:1,b:1):1,c:2):1,d:3)");
  // the root's own branch counts in the depth (4, so scaleX 2) but the root sits at
  // X = 0: every leaf ends at X = 6; leaves at heights 0, 1, 2, 3
  for (const char* leaf : {"\\put(6,0){a }\n", "\\put(6,1){b}\n", "\\put(6,2){c}\n", "\\put(6,3){d}\n"})
    EXPECT_NE(picture.find(leaf), std::string::npos) << leaf << picture;
}

TEST(TreeDrawing, LabelsSupportsAndEscapedNames) {
  auto tree = ReadNewick("((a_b:1,c:1)0.87:1,d:2);");
  std::vector<std::string> names = {"a_b", "c", "d"};
  tree->RegisterWithData(names.data(), 3);  // root 3, inner node 4
  std::string withProbs = Picture(*tree, 4, 2, 1, 1, 1, 0);
  EXPECT_NE(withProbs.find("{a\\_b }\n"), std::string::npos) << withProbs;
  EXPECT_NE(withProbs.find("){0.87}\n"), std::string::npos) << withProbs;
  EXPECT_NE(withProbs.find("\\put(0,1.25){}\n"), std::string::npos) << withProbs;  // root: nothing
  std::string withLabels = Picture(*tree, 4, 2, 1, 0, 0, 1);
  EXPECT_NE(withLabels.find("){4}\n"), std::string::npos) << withLabels;
  EXPECT_NE(withLabels.find("\\put(0,1.25){3}\n"), std::string::npos) << withLabels;
  EXPECT_NE(withLabels.find("){0 }\n"), std::string::npos) << withLabels;  // leaf numbers
}

TEST(TreeDrawing, CoordinatesAreTruncatedNotRounded) {
  auto tree = ReadNewick("(a:1,b:1);");
  std::string picture = Picture(*tree, 1.239, 10, 1, 0, 1, 0);
  EXPECT_NE(picture.find("\\put(1.23,0){a }\n"), std::string::npos) << picture;
  EXPECT_NE(picture.find("\\begin{picture}(1.239,10)\n"), std::string::npos);
  // a coordinate cut to nothing is 0, even from a negative length
  auto negative = ReadNewick("(a:-0.0001,b:1);");
  picture = Picture(*negative, 10, 10, 1, 0, 1, 0);
  EXPECT_NE(picture.find("\\put(0,0){a }\n"), std::string::npos) << picture;
  EXPECT_NE(picture.find("\\put(0,0){\\line(1,0){0}}\n"), std::string::npos) << picture;
}

TEST(TreeDrawingDeathTest, LeafAndTooShallowOrder) {
  auto tree = ReadNewick("(a:1,b:1);");
  EXPECT_EXIT(tree->GetRoot()->Down()->Draw(std::cout, 1, 1, 0, 0, 0), testing::ExitedWithCode(1),
              Exactly("error in PolyNode::Draw : called on leaf node\n"));
  EXPECT_EXIT(tree->GetRoot()->SetFormalBranchLengths(1, 1), testing::ExitedWithCode(1),
              Exactly("error in PolyNode::SetFormalBranchLength : order = 0 \n"));
}

// ---------------------------------------------------------------------------
// PostScript output. The header path is fixed when a program starts, from the
// environment variable QUORVANE, so the output is made in a fresh run of this test
// program (the child below) whose environment points at a prepared directory.

const char* kChildTarget = "QUORV_TREE_PS_TARGET";

TEST(TreeDrawingChild, WritePostScript) {
  const char* target = getenv(kChildTarget);
  if (!target) GTEST_SKIP() << "run by TreeDrawingPostScript.StandInPrograms";
  auto tree = ReadNewick("(a:1,b:1);");
  tree->ToPS(target, 10, 10, 1, 0, 1, 0);
  TaxaParameters taxa(2, nullptr);
  TreeList list(&taxa, 3);
  for (int i = 0; i < 3; i++) list.mTreeArray[i] = ReadNewick("(a:1,b:1);");
  list.ToPS(std::string(target) + " list", 2, 10, 10, 1, 0, 1, 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void WriteScript(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(d);
  }
  return names;
}

void RemoveTree(const std::string& dir) {
  for (const std::string& name : Listing(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      RemoveTree(path);
    else
      unlink(path.c_str());
  }
  rmdir(dir.c_str());
}

TEST(TreeDrawingPostScript, StandInPrograms) {
  char pattern[] = "/tmp/quorv-treeps-XXXXXX";
  const std::string root = mkdtemp(pattern);
  for (const char* sub : {"/aux", "/bin", "/work", "/scratch"}) mkdir((root + sub).c_str(), 0755);
  std::ofstream(root + "/aux/header.tex") << "\\documentclass{article}\n";
  // latex: records its arguments and directory, leaves the usual files behind
  WriteScript(root + "/bin/latex",
              "#!/bin/sh\n"
              "printf 'latex %s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" >> " + root + "/calls\n"
              "base=$(basename \"$1\" .tex)\n"
              "cp \"$1\" \"$base.dvi\"; echo aux > \"$base.aux\"; echo log > \"$base.log\"\n"
              "echo 'latex says hello'\n");
  WriteScript(root + "/bin/dvips",
              "#!/bin/sh\n"
              "printf 'dvips %s|%s|%s|%s\\n' \"$#\" \"$1\" \"$2\" \"$3\" >> " + root + "/calls\n"
              "cp \"$3.dvi\" \"$2\"\n"
              "echo 'dvips complains' >&2\n");

  // the name holds what latex would read as commands: a backslash, braces, a space
  const std::string target = root + "/work/my \\relax{tree}";
  auto runChild = [&](const std::string& childTarget) {
    std::vector<std::string> env = {
        std::string("QUORVANE=") + root,
        std::string(kChildTarget) + "=" + childTarget,
        "PATH=" + root + "/bin:/usr/bin:/bin",
        "TMPDIR=" + root + "/scratch",
    };
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=TreeDrawingChild.WritePostScript";
    char* argv[] = {&self[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  };
  runChild(target);

  const std::string tex = ReadFile(target + ".tex");
  EXPECT_EQ(tex, std::string("\\documentclass{article}\n\\begin{document}\n") + kTwoLeafPicture +
                     "\\end{document}\n");
  // the stand-in dvips copied the document through: the PostScript file is where asked
  EXPECT_EQ(ReadFile(target + ".ps"), tex);
  // nothing but the document and its PostScript in the working directory; the
  // scratch directory is gone
  EXPECT_EQ(Listing(root + "/work"),
            (std::set<std::string>{"my \\relax{tree}.tex", "my \\relax{tree}.ps",
                                   "my \\relax{tree} list.tex", "my \\relax{tree} list.ps"}));
  EXPECT_TRUE(Listing(root + "/scratch").empty());

  const std::string list = ReadFile(target + " list.tex");
  EXPECT_NE(list.find("\\noindent\ntree 0\n\\\\\n\\setlength"), std::string::npos);
  EXPECT_NE(list.find("\\noindent\ntree 2\n\\\\\n"), std::string::npos);
  EXPECT_EQ(list.find("tree 1\n"), std::string::npos);
  const std::string ending = "\\end{picture}\n\\newpage\n\n\\end{document}\n";
  ASSERT_GE(list.size(), ending.size());
  EXPECT_EQ(list.substr(list.size() - ending.size()), ending);

  // latex read a copy under a plain name in the scratch area, so the target name never
  // reached it; dvips got the PostScript file name as a single argument
  std::istringstream calls(ReadFile(root + "/calls"));
  std::string line;
  std::getline(calls, line);
  EXPECT_EQ(line.substr(0, line.rfind('|')), "latex 1|tree.tex");
  const std::string scratchPrefix = root + "/scratch/quorv-tree-";
  EXPECT_EQ(line.substr(line.rfind('|') + 1, scratchPrefix.size()), scratchPrefix);
  std::getline(calls, line);
  EXPECT_EQ(line, "dvips 3|-o|" + target + ".ps|tree");

  // an empty header leaves the document alone
  std::ofstream(root + "/aux/header.tex", std::ios::trunc).close();
  runChild(root + "/work/bare");
  EXPECT_EQ(ReadFile(root + "/work/bare.tex"),
            std::string("\\begin{document}\n") + kTwoLeafPicture + "\\end{document}\n");
  RemoveTree(root);
}

}  // namespace
