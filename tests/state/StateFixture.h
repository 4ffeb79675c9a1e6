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

#include "HandBuiltState.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"
#include "mystream.h"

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

// Gives the state the tree whose node j has parent up[j] (-1 for the root, whose
// length is set to 0) and the branch length lengths[j]; children are linked in
// increasing label order.
using handbuilt::InstallTree;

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

// A state initialised from a state section (written to a file in dir), as the
// chain reads one.
inline std::unique_ptr<Quorvane> StateFromSection(MCParameters& param, ScratchDir& dir,
                                                  const std::string& section) {
  auto q = std::make_unique<Quorvane>(&param);
  std::string file = dir.File("section");
  WriteAll(file, section);
  itstream is(file);
  q->InitFromStream(is);
  return q;
}

// A regular expression that matches the text literally (for EXPECT_EXIT).
inline std::string Literal(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

#endif
