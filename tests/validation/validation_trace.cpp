// validation_trace: the parameters that the coverage study checks, one row per
// saved sample of a chain (or only the last one, the true state drawn by a
// prior-only chain).
//
//   validation_trace <chain> [last | trees | fresh | profiles]
//   validation_trace <chain> profile length|gamma <factor>...
//
// "trees" prints instead the node tree of every saved sample in Newick form
// with its lengths: the tree that the node-tree moves sample (wendrel writes
// the breakpoint tree, which those moves leave alone).
//
// Columns: tree length (sum of the branch lengths), mean site rate, gamma
// shape, number of breakpoints, mean number of breakpoints (hyperparameter),
// concentration of the breakpoint compositions' prior, number of modes,
// mean branch length (hyperparameter), concentration of the mode profiles'
// prior, and the log-likelihood of the saved state (the likelihood energy of
// the sample record, with its sign turned).
//
// "profiles" prints, for every saved sample, the mode profiles' prior
// concentration, its centre and each mode's profile on one row: enough to
// check that a concentration and its profiles go together as the prior says.
//
// "fresh" prints, for every saved sample, that recorded log-likelihood beside
// one computed afresh from the state. "profile" prints the log-likelihood of
// the first saved sample with every branch length (or the gamma shape)
// multiplied by each factor, the rest of the state unchanged: summed over many
// alignments simulated from one true state, it peaks at a factor of 1 when
// the simulation and the likelihood agree on what the parameter means.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

namespace {

int Usage() {
  std::cerr << "usage: validation_trace <chain> [last | trees | fresh | profiles]\n"
               "       validation_trace <chain> profile length|gamma <factor>...\n";
  return 1;
}

// The log-likelihood of `state` with the lengths or the gamma shape scaled.
int PrintProfile(Quorvane& state, const std::string& what, int count, char* text[]) {
  std::vector<double> factors;
  for (int i = 0; i < count; i++) {
    char* end = nullptr;
    const double f = std::strtod(text[i], &end);
    if (*text[i] == '\0' || *end != '\0' || !(f > 0)) {
      std::cerr << "validation_trace: the factor " << text[i] << " is not a positive number\n";
      return 1;
    }
    factors.push_back(f);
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

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  const bool profile = mode == "profile";
  if (argc < 2 || (!profile && argc > 3) ||
      (argc == 3 && mode != "last" && mode != "trees" && mode != "fresh" && mode != "profiles"))
    return Usage();
  const std::string what = profile && argc > 3 ? argv[3] : "";
  if (profile && (argc < 5 || (what != "length" && what != "gamma"))) return Usage();
  const std::string chain = argv[1];
  const bool lastOnly = mode == "last";
  const bool trees = mode == "trees";
  const bool fresh = mode == "fresh";
  const bool profiles = mode == "profiles";
  MCParameters param(chain);
  {
    icstream is(chain, "param");
    is >> param;
    is >> CLOSE;
  }
  param.Update();
  Quorvane state(&param);
  state.RecordFileName = "the sample file " + chain + ".chain";
  icstream is(chain, "chain");
  if (profile) {
    is >> state;
    is >> CLOSE;
    return PrintProfile(state, what, argc - 4, argv + 4);
  }
  if (!trees && !fresh && !profiles) std::printf("length\tmeanrate\tgamma\tnumberBP\tHPmeanNbBP\tHPstatBPconcentration\tnumberMode\tHPmeanLength\tHPmodeAlpha\tloglik\n");
  for (int i = 0; i < param.HowManySaved; i++) {
    is >> state;
    if (lastOnly && i + 1 < param.HowManySaved) continue;
    if (fresh) {
      const double saved = -state.mLogSampling;
      state.Update();
      std::printf("%.10g\t%.10g\n", saved, -state.logSampling());
      continue;
    }
    if (profiles) {
      std::printf("%.10g\t%d\t%d", state.ModeStatAlpha, state.Nstate, state.Nmode);
      for (int j = 0; j < state.Nstate; j++) std::printf("\t%.17g", state.ModeStatCenter[j]);
      for (int m = 0; m < state.Nmode; m++)
        for (int j = 0; j < state.Nstate; j++) std::printf("\t%.17g", state.Stationary[m][j]);
      std::printf("\n");
      continue;
    }
    if (trees) {
      state.Phylip(std::cout, 1, 0, 1, 0);
      std::cout << "\n";
      continue;
    }
    std::printf("%.10g\t%.10g\t%.10g\t%d\t%.10g\t%.10g\t%d\t%.10g\t%.10g\t%.10g\n", state.GetLength(), state.GetMeanRate(),
                state.gamma, state.nbBP, state.HPmeanNbBP, state.BPhyperParamConcentration, state.Nmode,
                state.MeanLength, state.ModeStatAlpha, -state.mLogSampling);
  }
  is >> CLOSE;
  return 0;
}
