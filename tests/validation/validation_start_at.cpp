// validation_start_at: starts a chain just made by brevold at a saved sample of
// another chain, so that the coverage study's second design runs each chain
// from its replicate's true state. The init-state language cannot say where
// the breakpoints sit or what their compositions are, so the state is taken
// whole from the sample record instead.
//
//   validation_start_at <chain> <source chain> <sample index>
//
// Both chains must be made from the same template (same model, alignment
// sizes and number of modes); the chain keeps its own alignment, settings and
// schedule. Its files are rewritten as brevold leaves them: one saved sample
// (the new initial state), the stop flag at 0 and the parameter record.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "Chain.h"
#include "MCParameters.h"
#include "Quorvane.h"
#include "SafeFiles.h"
#include "mystream.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::cerr << "usage: validation_start_at <chain> <source chain> <sample index>\n";
    return 1;
  }
  const std::string chain = argv[1];
  const std::string source = argv[2];
  char* end = nullptr;
  const long sample = std::strtol(argv[3], &end, 10);
  files::RequireValidChainName(chain);
  files::RequireValidChainName(source);
  if (*argv[3] == '\0' || *end != '\0' || sample < 0) {
    std::cerr << "validation_start_at: the sample index " << argv[3] << " is not a count\n";
    return 1;
  }

  auto sourceParam = std::make_unique<MCParameters>(source);
  {
    icstream is(source, "param");
    is >> *sourceParam;
    is >> CLOSE;
  }
  if (sample >= sourceParam->HowManySaved) {
    std::cerr << "validation_start_at: chain " << source << " holds " << sourceParam->HowManySaved
              << " samples, not sample " << sample << "\n";
    return 1;
  }

  auto param = std::make_unique<MCParameters>(chain);
  {
    icstream is(chain, "param");
    is >> *param;
    is >> CLOSE;
  }
  if (param->Nsite != sourceParam->Nsite || param->Ntaxa != sourceParam->Ntaxa ||
      param->Nstate != sourceParam->Nstate) {
    std::cerr << "validation_start_at: chains " << chain << " and " << source << " differ in their sizes\n";
    return 1;
  }
  Quorvane* state = param->GetCurrentState();
  state->RecordFileName = "the sample file " + source + ".chain";
  {
    icstream is(source, "chain");
    for (long k = 0; k <= sample; k++) is >> *state;
    is >> CLOSE;
  }
  // Update recomputes the energies and caches for this chain's data and
  // settings (the record carries the source's, and its tempering power).
  param->HowManySaved = 0;
  param->Update();
  // A chain is never made over an existing one: the files brevold made go first
  // (their parameters are held in memory), the sample file before the rest.
  for (const char* suffix : {".chain", ".param", ".run", ".thermo", ".size", ".current"})
    std::remove((chain + suffix).c_str());
  Chain rewritten(param.get(), chain);
  return 0;
}
