#ifndef TESTS_MOVES_MOVEFIXTURE_H
#define TESTS_MOVES_MOVEFIXTURE_H

// Run parameters and states made as a new chain makes them (an init file read
// with InitFromFile, which initialises the state, then Update), on an alignment written
// by the test, in a scratch directory removed afterwards.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "Random.h"

namespace movefixture {

// A small DNA alignment: taxa made from one ancestor by a few changes each,
// so that sites vary but the data carry a tree signal.
inline std::vector<std::string> SmallDna(int taxa, int sites, unsigned seed = 7) {
  const char* letters = "ACGT";
  std::vector<std::string> rows(taxa, std::string(sites, 'A'));
  unsigned x = seed;
  auto next = [&x] {
    x = x * 1103515245u + 12345u;
    return (x >> 16) & 0x7fff;
  };
  std::string ancestor(sites, 'A');
  for (int s = 0; s < sites; s++) ancestor[s] = letters[next() % 4];
  for (int t = 0; t < taxa; t++) {
    rows[t] = ancestor;
    for (int s = 0; s < sites; s++) {
      if (static_cast<int>(next() % 100) < 10 + 5 * t) rows[t][s] = letters[next() % 4];
    }
  }
  return rows;
}

inline std::string Nexus(const std::vector<std::string>& rows) {
  std::string text = "#NEXUS\n\nBegin data;\n    dimensions ntax=" + std::to_string(rows.size()) +
                     " nchar=" + std::to_string(rows[0].size()) +
                     ";\n    format datatype=dna gap= - ;\n    Matrix\n";
  for (std::size_t t = 0; t < rows.size(); t++) text += "T" + std::to_string(t) + "\t" + rows[t] + "\n";
  return text + ";\nend;\n\n";
}

class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/quorv-moves-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    path = made;
  }
  ~Scratch() {
    for (const std::string& f : files) std::remove(f.c_str());
    rmdir(path.c_str());
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string file = path + "/" + name;
    std::ofstream(file) << text;
    files.push_back(file);
    return file;
  }
  std::string path;

 private:
  std::vector<std::string> files;
};

// Run parameters from the settings and schedule (`head`, up to and including
// "End"), the state section (`state`, after "InitState") on the alignment
// `rows`; the generator is seeded first.
inline std::unique_ptr<MCParameters> Chain(const std::string& head, const std::string& state,
                                           const std::vector<std::string>& rows, int seed = 1) {
  Scratch scratch;
  const std::string data = scratch.Write("data.nex", Nexus(rows));
  const std::string init =
      scratch.Write("init", "DataFile " + data + "\n" + head + "\nInitState\n" + state + "\n//\n");
  class Random seeder(seed);
  auto p = std::make_unique<MCParameters>();
  p->SetPath("");
  p->InitFromFile(init);
  p->Update();
  return p;
}

// The chain of Chain at tempering power 0, which samples the prior alone;
// `adjust`, when given, sets parameters on the current state before both
// states are refreshed.
inline std::unique_ptr<MCParameters> PriorOnlyChain(const std::string& head, const std::string& state,
                                                    const std::vector<std::string>& rows, int seed = 1,
                                                    const std::function<void(Quorvane&)>& adjust = {}) {
  auto p = Chain(head, state, rows, seed);
  p->Beta = 0;
  if (adjust) adjust(*p->currentState);
  p->Update();
  return p;
}

// The settings of the launcher's "bp" chains (the discrete gamma categories
// given), without their schedule.
inline std::string BpSettings(int categories) {
  return "Normalise       Yes\nRefFastCompute  No\nModeFastCompute No\nDiscreteGamma   " +
         std::to_string(categories) +
         "\nRatePrior       GammaInv\nLengthPrior     Exponential\nnumberBPprior   Poisson\n"
         "HPnbBPprior     Exponential\nBPmarkovOrder   0\nSUBModelSwitch  0\nBPIModelSwitch  1\n"
         "BPmodel Yes\n";
}

// The state section of the launcher's "bp" chains, the mapping switch apart.
inline std::string BpState(bool mapped, int breakpoints = 10) {
  return std::string(mapped ? "MappSamp\n" : "") +
         "RefRR            Random\nRefStationaries  Empirical\nBPstationaries   Random\n"
         "ModeStationaries Uniform\nBPbeforeRoot     Random\nBPnumber         " +
         std::to_string(breakpoints) + "\nHPmeanNbBP       1\nMeanLength       0.1\nGamma            1\n";
}

// The settings and state of the launcher's "catbp" chains.
inline std::string CatBpSettings(int categories) {
  return "Normalise       No\nModeFastCompute Yes\nDiscreteGamma   " + std::to_string(categories) +
         "\nRatePrior       GammaInv\nLengthPrior     Exponential\nnumberBPprior   Poisson\n"
         "ModeStatPrior   MultiGamma\nAlphaPrior      Flat\nHPnbBPprior     Flat\nBPmarkovOrder   0\n"
         "SUBModelSwitch  1\nBPIModelSwitch  1\nBPmodel         Yes\n";
}

inline std::string CatBpState(bool mapped, int modes, int breakpoints = 20) {
  return std::string(mapped ? "MappSamp\n" : "") + "Nmode " + std::to_string(modes) +
         "\nRefStationaries       Empirical\nModeStationaries      Random\n"
         "BPstationaries        Random\nBPhyperParamVector    FlatBPhyperP\nBPbeforeRoot          Uniform\n"
         "BPnumber              " + std::to_string(breakpoints) +
         "\nHPmeanNbBP            1\nModeStatAlpha         10\nMeanLength            0.1\nGamma                 1\n";
}

// One schedule line.
inline std::string Line(const std::string& move, int repeats, double delta, int count) {
  return "MoveType " + move + " " + std::to_string(repeats) + " " + std::to_string(delta) + " " +
         std::to_string(count) + "\n";
}

}  // namespace movefixture

#endif
