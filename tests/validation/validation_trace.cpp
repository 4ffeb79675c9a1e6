// validation_trace: the parameters that the coverage study checks, one row per
// saved sample of a chain (or only the last one, the true state drawn by a
// prior-only chain).
//
//   validation_trace <chain> [last | trees]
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

#include <cstdio>
#include <iostream>
#include <string>

#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

int main(int argc, char* argv[]) {
  const std::string mode = argc == 3 ? argv[2] : "";
  if (argc < 2 || argc > 3 || (argc == 3 && mode != "last" && mode != "trees" && mode != "fresh")) {
    std::cerr << "usage: validation_trace <chain> [last | trees | fresh]\n";
    return 1;
  }
  const std::string chain = argv[1];
  const bool lastOnly = mode == "last";
  const bool trees = mode == "trees";
  const bool fresh = mode == "fresh";
  MCParameters param(chain);
  {
    icstream is(chain, "param");
    is >> param;
    is >> CLOSE;
  }
  param.Update();
  Quorvane state(&param);
  state.RecordFileName = "the sample file " + chain + ".chain";
  if (!trees && !fresh) std::printf("length\tmeanrate\tgamma\tnumberBP\tHPmeanNbBP\tHPstatBPconcentration\tnumberMode\tHPmeanLength\tHPmodeAlpha\tloglik\n");
  icstream is(chain, "chain");
  for (int i = 0; i < param.HowManySaved; i++) {
    is >> state;
    if (lastOnly && i + 1 < param.HowManySaved) continue;
    if (fresh) {
      const double saved = -state.mLogSampling;
      state.Update();
      std::printf("%.10g\t%.10g\n", saved, -state.logSampling());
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
