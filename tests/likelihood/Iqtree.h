#ifndef LIKELIHOOD_TEST_IQTREE_H
#define LIKELIHOOD_TEST_IQTREE_H

// Runs IQ-TREE, an independent program, as a reference for likelihoods: the
// log-likelihood of a fixed tree with fixed branch lengths and a given model,
// in a temporary directory that is removed afterwards.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace iqtree {

// The installed program (iqtree2 or iqtree on the PATH), or "".
inline std::string FindProgram() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"iqtree2", "iqtree"}) {
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

// The log-likelihood IQ-TREE reports for rows (taxa T0, T1, ...; "-" for a
// missing cell) on the unrooted Newick tree, NaN when it gives none.
inline double LogLikelihood(const std::string& program, const std::vector<std::string>& rows,
                            bool protein, const std::string& model, const std::string& newick) {
  char pattern[] = "/tmp/quorv_iqtree_XXXXXX";
  const char* dir = mkdtemp(pattern);
  EXPECT_NE(dir, nullptr);
  const std::string d = dir;
  {
    std::ofstream aln(d + "/aln.phy");
    aln << rows.size() << " " << rows[0].size() << "\n";
    for (size_t i = 0; i < rows.size(); i++) aln << "T" << i << " " << rows[i] << "\n";
    std::ofstream tree(d + "/tree.nwk");
    tree << newick << "\n";
  }
  std::vector<std::string> args = {program, "-s", d + "/aln.phy", "-te", d + "/tree.nwk", "-m", model,
                                   "-blfix", "-nt", "1", "-redo", "-quiet", "-pre", d + "/run",
                                   "-st", protein ? "AA" : "DNA"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << model;
  std::ifstream report(d + "/run.iqtree");
  std::string line;
  double value = NAN;
  const std::string key = "Log-likelihood of the tree: ";
  while (std::getline(report, line)) {
    const size_t at = line.find(key);
    if (at != std::string::npos) value = std::stod(line.substr(at + key.size()));
  }
  for (const char* f : {"aln.phy", "tree.nwk", "run.iqtree", "run.log", "run.treefile", "run.ckp.gz",
                        "aln.phy.uniqueseq.phy", "run.uniqueseq.phy"}) {
    unlink((d + "/" + f).c_str());
  }
  rmdir(d.c_str());
  return value;
}

// Comma-separated values with every digit, for IQ-TREE's model parameters.
inline std::string Join(const std::vector<double>& v) {
  std::ostringstream os;
  os.precision(17);
  for (size_t i = 0; i < v.size(); i++) os << (i ? "," : "") << v[i];
  return os.str();
}

}  // namespace iqtree

#endif
