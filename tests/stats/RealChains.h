#ifndef STATS_REAL_CHAINS_H
#define STATS_REAL_CHAINS_H

// Chains made by the suite's own programs: the launcher's init file (its
// alignment check and writer), the chain creator brevold and the runner
// quorvane, run in the foreground until the chain holds its samples. The tree
// is fixed (the one the example alignment was simulated on) or sampled, and the
// schedule may be made lighter so that a test can afford hundreds of samples.

#include <string>

#include "Scratch.h"

struct RealChainSpec {
  std::string name;
  std::string model = "bp";
  std::string example = "example-dna.nex";
  int firstSite = 0;     // the alignment: sites [firstSite, firstSite + sites) of the example
  int sites = 0;         // 0: all
  int modes = 3;         // catbp
  int samples = 20;      // StopAfter, with a sample saved every cycle
  int scheduleDivisor = 1;  // repeat counts of the moves that need the likelihood divided by this, at least 1
  bool thinEverything = false;  // divide the repeat counts of every move (but "back")
  bool fixedTree = true;  // false: the tree is sampled too, as in the launcher's default
  int seed = 1;          // QUORVANE_SEED of both programs
};

// Writes the alignment and the init file and runs brevold; the runner is
// started separately (RunRealChain) so that several can run at once.
void CreateRealChain(const ScratchDir& dir, const RealChainSpec& spec);
// Runs quorvane on the chain until it stops; returns its outcome.
Outcome RunRealChain(const ScratchDir& dir, const RealChainSpec& spec);

#endif
