#ifndef STATE_TEST_FIXTURE_H
#define STATE_TEST_FIXTURE_H

// Run parameters on a small alignment, states built on them, and a way to give
// a state a chosen tree, for the tests of the model state.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

inline std::string StateData(const std::string& name) { return std::string(QUORV_TEST_DATA) + "state/" + name; }

// Run parameters on one of the fixtures, with the settings changed by `adjust`
// before any state is built.
inline std::unique_ptr<MCParameters> LoadParameters(const std::string& fixture,
                                                    const std::function<void(MCParameters&)>& adjust = {}) {
  auto param = std::make_unique<MCParameters>("statetest");
  param->ReadDataFromFile(StateData(fixture));
  if (adjust) adjust(*param);
  return param;
}

// Gives the state the tree whose node j has parent up[j] (-1 for the root) and
// the branch length lengths[j]; children are linked in increasing label order.
inline void InstallTree(Quorvane& q, const std::vector<int>& up, const std::vector<double>& lengths) {
  for (int j = 0; j < q.Nnode; j++) {
    q.tree[j].label = j;
    q.tree[j].up = q.tree[j].left = q.tree[j].right = nullptr;
    q.tree[j].branchLength = lengths[j];
  }
  for (int j = 0; j < q.Nnode; j++) {
    if (up[j] < 0) {
      q.root = &q.tree[j];
      continue;
    }
    AmphiNode& parent = q.tree[up[j]];
    q.tree[j].up = &parent;
    if (!parent.left)
      parent.left = &q.tree[j];
    else
      parent.right = &q.tree[j];
  }
  q.SetBranchTree(q.tree.data());
}

// A fresh directory under /tmp, removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/quorv-state-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    path = made;
  }
  ~ScratchDir() {
    for (const std::string& name : created) unlink((path + "/" + name).c_str());
    rmdir(path.c_str());
  }
  std::string File(const std::string& name) {
    created.push_back(name);
    return path + "/" + name;
  }
  std::string path;

 private:
  std::vector<std::string> created;
};

inline std::string ReadAll(const std::string& file) {
  std::ifstream is(file, std::ios::binary);
  std::stringstream text;
  text << is.rdbuf();
  return text.str();
}

inline void WriteAll(const std::string& file, const std::string& bytes) {
  std::ofstream os(file, std::ios::binary);
  os << bytes;
}

#endif
