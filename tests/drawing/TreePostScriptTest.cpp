// The tree library's PostScript output through the real latex and dvips: a
// tree and a list of trees, whose names hold TeX's special characters, come
// out as PostScript that Ghostscript renders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Scratch.h"
#include "TexTools.h"

extern char** environ;

namespace {

const char* kTree = "((a_b:1,c%d:2)0.9:1,(e#f:1.5,g:0.5):0.5);";

// Runs the helper program with QUORVANE pointing at the prepared directory: the
// tree library reads its LaTeX header from there when a program starts.
int RunWriter(const std::string& quorvane, const std::string& target) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (std::string(*e).compare(0, 9, "QUORVANE=") != 0) env.push_back(*e);
  env.push_back("QUORVANE=" + quorvane);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string program = QUORV_TREE_PS_WRITER;
  std::string targetWord = target;
  std::string newick = kTree;
  char* argv[] = {&program[0], &targetWord[0], &newick[0], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TreePostScript, RealLatexAndDvips) {
  const std::string missing = MissingTexTools();
  if (!missing.empty()) GTEST_SKIP() << "TeX tools not installed: " << missing;
  ScratchDir installed, work;
  mkdir(installed.File("aux").c_str(), 0755);
  std::ofstream(installed.File("aux/header.tex")) << "\\documentclass{article}\n";
  ASSERT_EQ(RunWriter(installed.Path(), work.File("tree")), 0);
  for (const char* base : {"tree", "treelist"}) {
    SCOPED_TRACE(base);
    const std::string ps = work.Read(std::string(base) + ".ps");
    ASSERT_GT(ps.size(), 1000u) << "latex and dvips made no PostScript";
    EXPECT_EQ(ps.compare(0, 4, "%!PS"), 0);
    const ToolRun render = RunTool(work.Path(), {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                                 "-sDEVICE=png16m", "-r60",
                                                 "-sOutputFile=" + std::string(base) + "-%d.png",
                                                 std::string(base) + ".ps"});
    EXPECT_EQ(render.status, 0) << render.output;
    EXPECT_EQ(render.output.find("Error"), std::string::npos) << render.output;
    EXPECT_TRUE(work.Exists(std::string(base) + "-1.png"));
  }
  EXPECT_TRUE(work.Exists("treelist-2.png")) << "one page per tree of the list";
  // the names reached TeX escaped
  const std::string tex = work.Read("tree.tex");
  for (const char* name : {"{a\\_b", "{c\\%d", "{e\\#f", "{g"})
    EXPECT_NE(tex.find(name), std::string::npos) << name << "\n" << tex;
  if (const char* keep = std::getenv("QUORV_DRAWING_KEEP"))
    std::ofstream(std::string(keep) + "/tree-library.png", std::ios::binary) << work.Read("tree-1.png");
  unlink(installed.File("aux/header.tex").c_str());
  rmdir(installed.File("aux").c_str());
}

}  // namespace
