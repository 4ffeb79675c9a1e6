#ifndef STATS_TEST_CHAINS_H
#define STATS_TEST_CHAINS_H

// Chains written for the tests of the chain statistics, without the sampler:
// the launcher's init file on a shipped example alignment, the chain's first
// state built from it, then every sample a variation of that state (branch
// lengths, rates, hyperparameters, breakpoint compositions and, under CAT+BP,
// mode profiles and site allocations) drawn from fixed distributions, its
// energies computed afresh. The files are those a chain leaves: "<name>.param"
// (the last state embedded, HowManySaved set) and "<name>.chain", with the
// alignment copied beside them.

#include <ostream>
#include <string>
#include <vector>

#include "Scratch.h"

struct TestChainSpec {
  std::string name;
  std::string model = "bp";  // "bp" or "catbp"
  std::string example = "example-dna.nex";
  int samples = 60;
  int initSeed = 7;       // the first state (random tree and breakpoints)
  unsigned seed = 1;      // the variations
  int modes = 4;          // catbp
  bool vary = true;       // false: every sample is the first state
  int fewerModesFrom = -1;  // catbp: from this sample on, one mode less
};

inline void PrintTo(const TestChainSpec& s, std::ostream* os) { *os << s.name; }

void MakeTestChain(const ScratchDir& dir, const TestChainSpec& spec);

// A trace list file: c names, then rows of c values, written with 17 digits.
std::string TraceListText(const std::vector<std::string>& names, const std::vector<std::vector<double>>& columns);

// Runs an outside program (looked up on PATH) in dir.
Outcome RunExternal(const std::string& program, const std::vector<std::string>& args, const std::string& dir);

#endif
