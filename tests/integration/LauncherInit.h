#ifndef INTEGRATION_LAUNCHER_INIT_H
#define INTEGRATION_LAUNCHER_INIT_H

// The launcher's side of a new chain, up to the point where it would start the
// chain-creating program: its alignment check and its init-file writer, run on
// the launcher's own code in the chain's directory. The real launcher cannot be
// run for this, since it always goes on to start that program and the runner.

#include <string>

struct LaunchSettings {
  std::string chain;
  std::string data;      // alignment file name, relative to the chain's directory
  std::string model;     // "bp" or "catbp"
  std::string topology;  // topology file name for a fixed tree, or empty
  std::string profiles;  // "C20", "C60", a profile file, or empty
  int modes = 50;        // -n
  int rateCategories = 4;
  int saveEvery = 10;
  int chainSize = 1000;
};

// Checks the alignment as the launcher does and writes "init_<chain>" into
// `dir`. Returns the alphabet word the launcher guessed ("dna", "rna",
// "protein", ...); an alignment the launcher refuses gives an empty word and
// no init file.
std::string WriteInitAsLauncher(const std::string& dir, const LaunchSettings& settings);

#endif
