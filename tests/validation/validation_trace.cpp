// validation_trace: the parameters that the coverage study checks, one row per
// saved sample of a chain (or only the last one, the true state drawn by a
// prior-only chain).
//
//   validation_trace <chain> [last]
//
// Columns: tree length (sum of the branch lengths), mean site rate, gamma
// shape, number of breakpoints, mean number of breakpoints (hyperparameter),
// concentration of the breakpoint compositions' prior, number of modes,
// mean branch length (hyperparameter), concentration of the mode profiles'
// prior.

#include <cstdio>
#include <iostream>
#include <string>

#include "MCParameters.h"
#include "Quorvane.h"
#include "mystream.h"

int main(int argc, char* argv[]) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "last")) {
    std::cerr << "usage: validation_trace <chain> [last]\n";
    return 1;
  }
  const std::string chain = argv[1];
  const bool lastOnly = argc == 3;
  MCParameters param(chain);
  {
    icstream is(chain, "param");
    is >> param;
    is >> CLOSE;
  }
  param.Update();
  Quorvane state(&param);
  state.RecordFileName = "the sample file " + chain + ".chain";
  std::printf("length\tmeanrate\tgamma\tnumberBP\tHPmeanNbBP\tHPstatBPconcentration\tnumberMode\tHPmeanLength\tHPmodeAlpha\n");
  icstream is(chain, "chain");
  for (int i = 0; i < param.HowManySaved; i++) {
    is >> state;
    if (lastOnly && i + 1 < param.HowManySaved) continue;
    std::printf("%.10g\t%.10g\t%.10g\t%d\t%.10g\t%.10g\t%d\t%.10g\t%.10g\n", state.GetLength(), state.GetMeanRate(),
                state.gamma, state.nbBP, state.HPmeanNbBP, state.BPhyperParamConcentration, state.Nmode,
                state.MeanLength, state.ModeStatAlpha);
  }
  is >> CLOSE;
  return 0;
}
