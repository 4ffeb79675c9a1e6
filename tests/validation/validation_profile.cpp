// validation_profile: the log-likelihood of a chain's first saved sample with
// every branch length (or the gamma shape) multiplied by each given factor,
// the rest of the state unchanged. Summed over many alignments simulated from
// one true state, the profile peaks at a factor of 1 when the simulation and
// the likelihood agree on what the parameter means; the coverage study uses it
// to tell a biased posterior from a slowly mixing one.
//
//   validation_profile <chain> length|gamma <factor>...
//
// Prints one line per factor: the factor and the log-likelihood.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

int main(int argc, char* argv[]) {
  const std::string what = argc > 2 ? argv[2] : "";
  if (argc < 4 || (what != "length" && what != "gamma")) {
    std::cerr << "usage: validation_profile <chain> length|gamma <factor>...\n";
    return 1;
  }
  const std::string chain = argv[1];
  std::vector<double> factors;
  for (int i = 3; i < argc; i++) {
    char* end = nullptr;
    const double f = std::strtod(argv[i], &end);
    if (*argv[i] == '\0' || *end != '\0' || !(f > 0)) {
      std::cerr << "validation_profile: the factor " << argv[i] << " is not a positive number\n";
      return 1;
    }
    factors.push_back(f);
  }
  MCParameters param(chain);
  {
    icstream is(chain, "param");
    is >> param;
    is >> CLOSE;
  }
  param.Update();
  Quorvane state(&param);
  state.RecordFileName = "the sample file " + chain + ".chain";
  {
    icstream is(chain, "chain");
    is >> state;
    is >> CLOSE;
  }
  std::vector<double> lengths(state.Nnode);
  for (int i = 0; i < state.Nnode; i++) lengths[i] = state.tree[i].branchLength;
  const double gamma = state.gamma;
  for (double f : factors) {
    if (what == "length") {
      for (int i = 0; i < state.Nnode; i++) state.tree[i].branchLength = lengths[i] * f;
      state.UpdateTotalLength();
    } else {
      state.gamma = gamma * f;
    }
    state.Update();
    std::printf("%.6g\t%.10g\n", f, -state.logSampling());
  }
  return 0;
}
