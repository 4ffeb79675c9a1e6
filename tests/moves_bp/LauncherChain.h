#ifndef MOVES_BP_LAUNCHER_CHAIN_H
#define MOVES_BP_LAUNCHER_CHAIN_H

// A chain read from the launcher's own init text for a model (with the
// substitution mapping the launcher asks for), its schedule shortened so that
// a test can walk every entry under the invariant harness. Needs the
// launcher's parts (dravel_parts).

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "BpMoveFixture.h"
#include "InitScript.h"
#include "LauncherOptions.h"

namespace bpfixture {

// The launcher's init text for a model on `data` (the topology fixed to
// `tree` when hastopo is 1, sampled when it is 0), with every repeat count
// divided by `divisor` (at least 1 each; the back entries keep theirs).
inline std::string LauncherInit(const std::string& model, const std::string& data, int hastopo,
                                const std::string& tree, int divisor) {
  options o;
  o.model = model;
  o.data = data;
  o.nbratecat = 4;
  o.nbcat = 3;
  o.hastopo = hastopo;
  o.saveeach = 1;
  o.chainsize = 10;
  const std::string text = InitScriptText(o, {}, tree);
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  const std::regex entry(R"(^(MoveType\s+)(\S+)(\s+)(\d+)(.*)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, entry) && m[2] != "back") {
      const int repeats = std::max(1, std::stoi(m[4]) / divisor);
      line = std::string(m[1]) + std::string(m[2]) + std::string(m[3]) + std::to_string(repeats) +
             std::string(m[5]);
    }
    out << line << "\n";
  }
  return out.str();
}

// The run parameters of that init text on a two-composition alignment of 30
// sites, read with the generator seeded by `seed`, the two states made equal.
inline std::unique_ptr<MCParameters> LauncherChain(Dir& dir, const std::string& model, int hastopo,
                                                   const std::string& tree, int seed, int divisor) {
  const std::string data = dir.Write("data.nex", Nexus(TwoCompositionRows(30)));
  dir.Write("init", LauncherInit(model, data, hastopo, tree, divisor));
  class Random seeder(seed);
  auto p = std::make_unique<MCParameters>("noChainName");
  p->SetPath(dir.path + "/");
  p->InitFromFile("init");
  p->Reset();
  return p;
}

}  // namespace bpfixture

#endif
